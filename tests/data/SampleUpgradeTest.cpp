// SPDX-License-Identifier: Apache-2.0
// Material replacement on the sample scene with the default library: what each legacy object of
// the sample is there to show.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EmbeddedDefaults.h"
#include "vyx/KVyxLayer.h"
#include "vyx/KVyxLayerContainer.h"
#include "vyx/KVyxLayerElement.h"
#include "vyx/KVyxNode.h"
#include "vyx/KVyxSurfaceLambert.h"
#include "vyx/KVyxSurfaceMaterial.h"
#include "vyx/KVyxSurfacePhong.h"
#include "vyx/KVyxTexture.h"
#include "vyx/vyxDistance.h"
#include "vyx/vyxURI.h"

namespace data_test {
namespace {

/// The names of `node`'s materials in order ("(null)" for a missing one).
std::vector<std::string> MaterialNames(const KVyxNode* node) {
    std::vector<std::string> names;
    for (int i = 0; i < node->GetMaterialCount(); ++i) {
        const KVyxSurfaceMaterial* material = node->GetMaterial(i);
        names.push_back(material != nullptr ? material->GetName() : "(null)");
    }
    return names;
}

/// The material element of the layer 0 of `node`'s mesh, or null.
const KVyxLayerElementMaterial* MaterialElement(const KVyxNode* node) {
    const auto* mesh = dynamic_cast<const KVyxLayerContainer*>(node->GetNodeAttribute());
    const KVyxLayer* layer = mesh != nullptr ? mesh->GetLayer(0) : nullptr;
    return layer != nullptr ? layer->GetMaterials() : nullptr;
}

/// The first source object of the property `name` of `object`, or null.
KVyxObject* SourceOf(const KVyxObject* object, const char* name) {
    if (object == nullptr)
        return nullptr;
    const KVyxProperty property = object->FindProperty(name, true);
    return property.GetSrcObjectCount() > 0 ? property.GetSrcObject(0) : nullptr;
}

class SampleUpgradeTest : public EmbeddedDefaultsTest {};

TEST_F(SampleUpgradeTest, LegacyMaterialBecomesItsCatalogueDefinitionUnderItsOwnName) {
    Upgrade();

    // "Wall Brick" referred to the legacy "Red Brick": it is now made from the catalogue's
    // "Red Brick" (a Generic material), keeps its name and carries its legacy values.
    EXPECT_EQ(SceneObject("Wall Brick", KVyxSurfacePhong::ClassId), nullptr);
    KVyxObject* wallBrick = SceneObject("Wall Brick", KVyxSurfaceMaterial::ClassId);
    ASSERT_NE(wallBrick, nullptr);
    EXPECT_EQ(wallBrick->GetReferenceTo(), nullptr);
    EXPECT_EQ(ReadDouble4(wallBrick, "generic_diffuse"),
              (std::vector<double>{0.7, 0.3, 0.22, 1.0}));
    // A legacy float arrives as the double nearest it.
    EXPECT_DOUBLE_EQ(ReadDouble(wallBrick, "generic_glossiness"), static_cast<double>(0.35f));
    // What the legacy material did not have comes from the catalogue.
    EXPECT_DOUBLE_EQ(ReadDouble(wallBrick, "generic_self_illum_color_temperature"), 6500.0);

    // The legacy library's own objects are replaced too.
    KVyxObject* libraryRedBrick = FindMember(legacyLibrary, "Red Brick");
    ASSERT_NE(libraryRedBrick, nullptr);
    EXPECT_EQ(ReadDouble4(libraryRedBrick, "generic_diffuse"),
              (std::vector<double>{0.62, 0.26, 0.2, 1.0}));
    EXPECT_TRUE(libraryRedBrick->FindProperty("generic_refraction_index", true).IsValid());
}

TEST_F(SampleUpgradeTest, LegacyBitmapsBecomeUnifiedBitmapsWithTheirOffsetsAndScales) {
    Upgrade();

    KVyxObject* wallBrick = SceneObject("Wall Brick", KVyxSurfaceMaterial::ClassId);
    KVyxObject* diffuse = SceneObject("Brick Diffuse", KVyxTexture::ClassId);
    ASSERT_NE(diffuse, nullptr);
    EXPECT_EQ(diffuse->GetReferenceTo(), nullptr);
    // Still the texture of the material's diffuse colour, now the replacement of both.
    EXPECT_EQ(SourceOf(wallBrick, "generic_diffuse"), diffuse);

    EXPECT_EQ(ReadString(diffuse, "unifiedbitmap_Bitmap"), "textures/red_brick.png");
    // "bitmap_UOffset" (a float) reaches "texture_UOffset" through the name map.
    EXPECT_DOUBLE_EQ(ReadDouble(diffuse, "texture_UOffset"), 0.25);
    EXPECT_DOUBLE_EQ(ReadDouble(diffuse, "texture_VOffset"), 0.5);
    EXPECT_DOUBLE_EQ(ReadDouble(diffuse, "texture_WAngle"), 15.0);
    // The one legacy real-world scale sets both of the new ones.
    for (const char* name : {"unifiedbitmap_RealWorldScaleX", "unifiedbitmap_RealWorldScaleY"}) {
        const vyxDistance scale = Read<vyxDistance>(diffuse, name, eVyxDistance);
        EXPECT_DOUBLE_EQ(scale.value(), 1.2) << name;
        EXPECT_EQ(scale.unitName().String(), "m") << name;
    }

    // The bump map's image lay among the legacy "Materials": the new texture keeps its own.
    KVyxObject* bump = SceneObject("Brick Bump", KVyxTexture::ClassId);
    ASSERT_NE(bump, nullptr);
    EXPECT_EQ(SourceOf(wallBrick, "generic_bump_map"), bump);
    EXPECT_EQ(ReadString(bump, "unifiedbitmap_Bitmap"), "");
    EXPECT_DOUBLE_EQ(ReadDouble(bump, "texture_UOffset"), 0.25);
}

TEST_F(SampleUpgradeTest, CatalogueTextureTakesTheLegacyCheckerNamesAndStaysConnected) {
    Upgrade();

    KVyxObject* checker = SceneObject("Tile Checker", KVyxTexture::ClassId);
    ASSERT_NE(checker, nullptr);
    EXPECT_FALSE(ReadBool(checker, "texture_URepeat", true));  // from "checker_RepeatX"
    EXPECT_DOUBLE_EQ(ReadDouble(checker, "texture_UOffset"), 0.5);
    EXPECT_EQ(ReadDouble4(checker, "checker_color1"), (std::vector<double>{0.1, 0.2, 0.5, 1.0}));
    EXPECT_EQ(SourceOf(SceneObject("Splashback", KVyxSurfaceMaterial::ClassId), "ceramic_color"),
              checker);
}

TEST_F(SampleUpgradeTest, MetallicPaintTakesTheLegacyNamesUnderTheirCurrentOnes) {
    Upgrade();

    KVyxObject* paint = SceneObject("Body Paint", KVyxSurfaceMaterial::ClassId);
    ASSERT_NE(paint, nullptr);
    EXPECT_EQ(ReadDouble4(paint, "metallicpaint_base_color"),
              (std::vector<double>{0.05, 0.3, 0.1, 1.0}));
    EXPECT_EQ(ReadInt(paint, "metallicpaint_topcoat"), 2);
    EXPECT_FALSE(ReadBool(paint, "metallicpaint_flecks", true));
    EXPECT_EQ(ReadDouble4(paint, "metallicpaint_flecks_color"),
              (std::vector<double>{0.95, 0.85, 0.4, 1.0}));
    EXPECT_FALSE(paint->FindProperty("metallicpaint_color", true).IsValid());
}

TEST_F(SampleUpgradeTest, CatalogueMaterialBringsItsConnectedTexture) {
    Upgrade();

    KVyxObject* parquet = SceneObject("Parquet", KVyxSurfaceMaterial::ClassId);
    ASSERT_NE(parquet, nullptr);
    EXPECT_EQ(ReadInt(parquet, "hardwood_finish"), 2);  // the legacy value
    KVyxObject* grain = SourceOf(parquet, "hardwood_color");
    ASSERT_NE(grain, nullptr);
    EXPECT_TRUE(grain->Is(KVyxTexture::ClassId));
    EXPECT_EQ(ReadString(grain, "unifiedbitmap_Bitmap"), "textures/oak_floor.png");
}

TEST_F(SampleUpgradeTest, NodesKeepTheirMaterialsInPlaceWithOneMaterialElement) {
    Upgrade();

    struct Expected {
        const char* node;
        std::vector<std::string> materials;
    };
    const Expected expected[] = {
        {"Wall", {"Wall Brick"}},
        {"Car", {"Tyre Rubber", "Body Paint", "Windscreen"}},
    };
    for (const Expected& row : expected) {
        SCOPED_TRACE(row.node);
        const auto* node = static_cast<KVyxNode*>(SceneObject(row.node, KVyxNode::ClassId));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(MaterialNames(node), row.materials);
        const KVyxLayerElementMaterial* element = MaterialElement(node);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->GetMappingMode(), 5);
        EXPECT_EQ(element->GetReferenceMode(), 2);
        ASSERT_EQ(element->GetIndexArray().GetCount(), 1);
        EXPECT_EQ(element->GetIndexArray().GetAt(0), 0);
    }
    const auto* car = static_cast<KVyxNode*>(SceneObject("Car", KVyxNode::ClassId));
    // Without standard materials the scene's own Lambert stays; the other two are replaced.
    EXPECT_TRUE(car->GetMaterial(0)->Is(KVyxSurfaceLambert::ClassId));
    EXPECT_FALSE(car->GetMaterial(1)->Is(KVyxSurfaceLambert::ClassId));
    EXPECT_FALSE(car->GetMaterial(2)->Is(KVyxSurfaceLambert::ClassId));
}

TEST_F(SampleUpgradeTest, MaterialWithoutADefinitionIsLeftAlone) {
    Upgrade();

    // "Hearth Stone" refers to the legacy "Travertine", which the catalogue does not hold.
    KVyxObject* hearth = SceneObject("Hearth Stone", KVyxSurfacePhong::ClassId);
    ASSERT_NE(hearth, nullptr);
    ASSERT_NE(hearth->GetReferenceTo(), nullptr);
    EXPECT_STREQ(hearth->GetReferenceTo()->GetName(), "Travertine");
    EXPECT_NE(FindMember(legacyLibrary, "Travertine", KVyxSurfaceMaterial::ClassId), nullptr);
    // The scene's own materials stay without the standard materials.
    EXPECT_NE(SceneObject("Ceiling Plaster", KVyxSurfacePhong::ClassId), nullptr);
}

TEST_F(SampleUpgradeTest, StandardMaterialsFallBackToGenericWithTheirDiffuseColour) {
    Upgrade(true);

    EXPECT_EQ(SceneObject("Ceiling Plaster", KVyxSurfacePhong::ClassId), nullptr);
    KVyxObject* plaster = SceneObject("Ceiling Plaster", KVyxSurfaceMaterial::ClassId);
    ASSERT_NE(plaster, nullptr);
    // The Phong's three-component "Diffuse" fills the colour; the alpha stays the Generic one.
    EXPECT_EQ(ReadDouble4(plaster, "generic_diffuse"),
              (std::vector<double>{0.93, 0.92, 0.88, 1.0}));
    // Nothing else is taken over.
    EXPECT_DOUBLE_EQ(ReadDouble(plaster, "generic_glossiness"), 0.5);

    KVyxObject* rubber = SceneObject("Tyre Rubber", KVyxSurfaceMaterial::ClassId);
    ASSERT_NE(rubber, nullptr);
    EXPECT_FALSE(rubber->Is(KVyxSurfaceLambert::ClassId));
    EXPECT_EQ(ReadDouble4(rubber, "generic_diffuse"), (std::vector<double>{0.05, 0.05, 0.05, 1.0}));
    const auto* car = static_cast<KVyxNode*>(SceneObject("Car", KVyxNode::ClassId));
    EXPECT_EQ(car->GetMaterial(0), rubber);
}

}  // namespace
}  // namespace data_test
