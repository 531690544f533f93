// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "SceneProcessorTestAccess.h"

#include "assets/AssetDefinition.h"
#include "assets/AssetSchema.h"
#include "assets/AssetTypes.h"
#include "vyx/KVyxColor.h"
#include "vyx/KVyxDocumentInfo.h"
#include "vyx/KVyxLayer.h"
#include "vyx/KVyxLayerElement.h"
#include "vyx/KVyxLibrary.h"
#include "vyx/KVyxLight.h"
#include "vyx/KVyxMesh.h"
#include "vyx/KVyxNode.h"
#include "vyx/KVyxScene.h"
#include "vyx/KVyxSurfaceLambert.h"
#include "vyx/KVyxSurfacePhong.h"
#include "vyx/KVyxTexture.h"
#include "vyx/vyxDistance.h"

#include <string>
#include <vector>

namespace scene_processor_test {

namespace assets = morvane::platform::assets;

constexpr std::int32_t kMetres = 0x2001;

/// The current asset library of the stories, built in code:
/// - textures "UnifiedBitmap" (texture_UOffset, the real-world scales X and Y as distances, a
///   file URI) and "Checker" (texture_URepeat, texture_UOffset);
/// - "Generic" materials "Oak", "Walnut" (also walnut_grain) and "Generic" (generic_diffuse,
///   generic_glossiness);
/// - "Car Paint", whose schema extends "MetallicPaintSchema" (metallicpaint_base_color);
/// - the light "Spot" (light_intensity).
inline void BuildCurrentAssets(assets::AssetLibraryBuilder& builder) {
    const assets::AssetSchema* texture = builder.AddSchema("TextureSchema", "texture");
    const assets::AssetSchema* bitmap = builder.AddSchema("UnifiedBitmapSchema", "", texture);
    const assets::AssetSchema* checker = builder.AddSchema("CheckerSchema", "", texture);
    const assets::AssetSchema* generic = builder.AddSchema("Generic", "materialappearance");
    const assets::AssetSchema* paint =
        builder.AddSchema("MetallicPaintSchema", "materialappearance");
    const assets::AssetSchema* carPaint = builder.AddSchema("CarPaintSchema", "", paint);
    const assets::AssetSchema* light = builder.AddSchema("LightSchema", "lightappearance");

    assets::AssetDefinition* unifiedBitmap = builder.AddDefinition("UnifiedBitmap", bitmap);
    builder.AddScalar(*unifiedBitmap, "texture_UOffset", 0.0);
    builder.AddScalar(*unifiedBitmap, "texture_RealWorldScaleX", 1.0, kMetres,
                      assets::PropertyFlag::Distance);
    builder.AddScalar(*unifiedBitmap, "texture_RealWorldScaleY", 1.0, kMetres,
                      assets::PropertyFlag::Distance);
    builder.AddUri(*unifiedBitmap, "unifiedbitmap_Bitmap", {"textures/default.png"});

    assets::AssetDefinition* checkerDefinition = builder.AddDefinition("Checker", checker);
    builder.AddBoolean(*checkerDefinition, "texture_URepeat", false);
    builder.AddScalar(*checkerDefinition, "texture_UOffset", 0.0);

    for (const char* name : {"Oak", "Walnut", "Generic"}) {
        assets::AssetDefinition* material = builder.AddDefinition(name, generic);
        builder.AddColor(*material, "generic_diffuse", 0, 0, 0);
        builder.AddScalar(*material, "generic_glossiness", 0.0);
        if (std::string(name) == "Walnut")
            builder.AddScalar(*material, "walnut_grain", 1.0);
    }

    assets::AssetDefinition* carPaintDefinition = builder.AddDefinition("Car Paint", carPaint);
    builder.AddColor(*carPaintDefinition, "metallicpaint_base_color", 0, 0, 0);

    assets::AssetDefinition* spot = builder.AddDefinition("Spot", light);
    builder.AddScalar(*spot, "light_intensity", 100.0);
}

/// Number of source objects of `holder` named `name`.
inline int CountNamed(const KVyxObject* holder, const char* name) {
    int count = 0;
    for (int i = 0; i < holder->GetSrcObjectCount(); ++i) {
        if (std::string(holder->GetSrcObject(i)->GetName()) == name)
            ++count;
    }
    return count;
}

inline std::vector<KVyxSurfaceMaterial*> MaterialsOf(const KVyxNode* node) {
    std::vector<KVyxSurfaceMaterial*> materials;
    for (int i = 0; i < node->GetMaterialCount(); ++i)
        materials.push_back(node->GetMaterial(i));
    return materials;
}

inline std::vector<std::string> MaterialNamesOf(const KVyxNode* node) {
    std::vector<std::string> names;
    for (const KVyxSurfaceMaterial* material : MaterialsOf(node)) {
        names.push_back(material != nullptr ? material->GetName() : "(null)");
    }
    return names;
}

/// A scene written by an older tool. Its legacy library document "QUENLibrary" holds the
/// textures "Bitmap" (bitmap_UOffset 0.25, bitmap_RealWorldScale 2.5 m) and "Checker"
/// (checker_RepeatX), the materials "Oak" (fed by "Bitmap" on generic_diffuse, a float
/// generic_glossiness) and "Car Paint", and the light "Spot". The scene has objects made from
/// them: the Phong "Oak floor" (from "Oak"), the material "Body" (from "Car Paint", fed by the
/// texture "Tiles" on metallicpaint_color), the texture "Tiles" (from "Checker") and the light
/// "Spot.1" (from "Spot") on the node "lamp"; and materials of its own: the Phong
/// "Red plastic" and the Lambert "Walnut". Nodes: "table" (a mesh using "Oak floor"), "car" (a
/// mesh using "Red plastic", "Body" and "Walnut"), "lamp".
class LegacySceneTest : public ProcessorFixture {
protected:
    void SetUp() override {
        ProcessorFixture::SetUp();
        BuildCurrentAssets(*builder);

        scene = KVyxScene::Create(manager.get(), "scene");
        legacyLibrary = KVyxLibrary::Create(manager.get(), "QUENLibrary");

        libraryBitmap = KVyxTexture::Create(legacyLibrary, "Bitmap");
        AddValue(libraryBitmap, DTDouble, "bitmap_UOffset", 0.25);
        AddValue(libraryBitmap, DTDistance, "bitmap_RealWorldScale", vyxDistance(2.5, "m"));
        libraryChecker = KVyxTexture::Create(legacyLibrary, "Checker");
        AddValue(libraryChecker, DTBool, "checker_RepeatX", true);
        libraryOak = KVyxSurfaceMaterial::Create(legacyLibrary, "Oak");
        AddValue(libraryOak, DTColor4, "generic_diffuse", KVyxColor(0.5, 0.3, 0.1))
            .ConnectSrcObject(libraryBitmap);
        AddValue(libraryOak, DTFloat, "generic_glossiness", 0.75F);
        libraryPaint = KVyxSurfaceMaterial::Create(legacyLibrary, "Car Paint");
        librarySpot = KVyxLight::Create(legacyLibrary, "Spot");

        oakFloor = KVyxSurfacePhong::Create(scene, "Oak floor");
        oakFloor->SetReferenceTo(libraryOak);
        body = KVyxSurfaceMaterial::Create(scene, "Body");
        body->SetReferenceTo(libraryPaint);
        tiles = KVyxTexture::Create(scene, "Tiles");
        tiles->SetReferenceTo(libraryChecker);
        AddValue(tiles, DTBool, "checker_RepeatX", true);
        AddValue(tiles, DTDouble, "checker_UOffset", 0.5);
        AddValue(body, DTColor4, "metallicpaint_color", KVyxColor(0, 0, 1)).ConnectSrcObject(tiles);
        redPlastic = KVyxSurfacePhong::Create(scene, "Red plastic");
        redPlastic->FindProperty("Diffuse").Set(&kRed, eVyxDouble3);
        walnut = KVyxSurfaceLambert::Create(scene, "Walnut");

        table = MeshNode("table", {oakFloor});
        car = MeshNode("car", {redPlastic, body, walnut});
        lamp = KVyxNode::Create(scene, "lamp");
        scene->GetRootNode()->AddChild(lamp);
        spot = KVyxLight::Create(scene, "Spot.1");
        spot->SetReferenceTo(librarySpot);
        lamp->SetNodeAttribute(spot);
    }

    KVyxNode* MeshNode(const char* name, const std::vector<KVyxSurfaceMaterial*>& materials) {
        KVyxNode* node = KVyxNode::Create(scene, name);
        scene->GetRootNode()->AddChild(node);
        KVyxMesh* mesh = KVyxMesh::Create(scene, name);
        mesh->CreateLayer();
        node->SetNodeAttribute(mesh);
        for (KVyxSurfaceMaterial* material : materials)
            node->AddMaterial(material);
        return node;
    }

    static KVyxLayerElementMaterial* MaterialElement(const KVyxNode* node) {
        auto* mesh = dynamic_cast<KVyxLayerContainer*>(node->GetNodeAttribute());
        KVyxLayer* layer = mesh != nullptr ? mesh->GetLayer(0) : nullptr;
        return layer != nullptr ? layer->GetMaterials() : nullptr;
    }

    /// Number of scene members of `classId`.
    int SceneCount(const kVyxClassId& classId) const { return scene->GetSrcObjectCount(classId); }

    const KVyxColor kRed{0.8, 0.1, 0.1, 1.0};

    KVyxScene* scene = nullptr;
    KVyxLibrary* legacyLibrary = nullptr;
    KVyxTexture* libraryBitmap = nullptr;
    KVyxTexture* libraryChecker = nullptr;
    KVyxSurfaceMaterial* libraryOak = nullptr;
    KVyxSurfaceMaterial* libraryPaint = nullptr;
    KVyxLight* librarySpot = nullptr;
    KVyxSurfacePhong* oakFloor = nullptr;
    KVyxSurfaceMaterial* body = nullptr;
    KVyxTexture* tiles = nullptr;
    KVyxSurfacePhong* redPlastic = nullptr;
    KVyxSurfaceLambert* walnut = nullptr;
    KVyxLight* spot = nullptr;
    KVyxNode* table = nullptr;
    KVyxNode* car = nullptr;
    KVyxNode* lamp = nullptr;
};

}  // namespace scene_processor_test
