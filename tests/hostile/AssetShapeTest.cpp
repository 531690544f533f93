// SPDX-License-Identifier: Apache-2.0
// Asset libraries of hostile shape: empty values of every kind, connected instances in a cycle
// or in a very long chain, definitions without a schema, instances without a definition.

#include "HostileFixture.h"

#include "asset_materialisation/AssetMaterializer.h"
#include "assets/AssetProperty.h"
#include "assets/IAssetInstance.h"
#include "assets/IProperty.h"
#include "platform/UTF8String.h"
#include "vyx/KVyxLibrary.h"
#include "vyx/KVyxLight.h"
#include "vyx/KVyxNode.h"
#include "vyx/KVyxSurfaceMaterial.h"
#include "vyx/KVyxSurfacePhong.h"
#include "vyx/KVyxTexture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hostile_test {
namespace {

using morvane::platform::core::string::UTF8String;

/// Every property name a material translation reads or writes, so that translating a source
/// carrying them all reaches every read with whatever value the source holds.
constexpr const char* kTranslationPropertyNames[] = {
    "broom_curved",
    "broom_straight",
    "ceramic_application",
    "ceramic_bump",
    "ceramic_bump_amount",
    "ceramic_bump_map",
    "ceramic_color",
    "ceramic_color_by_object",
    "ceramic_pattern",
    "ceramic_pattern_amount",
    "ceramic_pattern_map",
    "ceramic_type",
    "color_by_object",
    "concrete_bump_amount",
    "concrete_bump_map",
    "concrete_color",
    "concrete_color_by_object",
    "concrete_finish",
    "concrete_sealant",
    "decApp_backface_cull",
    "decApp_bump_amount",
    "decApp_bump_map",
    "decApp_cutout_opacity",
    "decApp_diffuse",
    "decApp_glossiness",
    "decApp_reflection_glossy_samples",
    "decApp_reflectivity_at_0deg",
    "decApp_reflectivity_at_90deg",
    "decApp_refraction_glossy_samples",
    "decApp_refraction_index",
    "decApp_refraction_translucency_weight",
    "decApp_self_illum_color_temperature",
    "decApp_self_illum_filter_map",
    "decApp_self_illum_luminance",
    "decApp_transparency",
    "fabric_application",
    "fabric_bump",
    "fabric_bump_amount",
    "fabric_bump_map",
    "fabric_color",
    "fabric_type",
    "generic_backface_cull",
    "generic_bump_amount",
    "generic_bump_map",
    "generic_cutout_opacity",
    "generic_diffuse",
    "generic_glossiness",
    "generic_reflection_glossy_samples",
    "generic_reflectivity_at_0deg",
    "generic_reflectivity_at_90deg",
    "generic_refraction_glossy_samples",
    "generic_refraction_index",
    "generic_refraction_translucency_weight",
    "generic_self_illum_color_temperature",
    "generic_self_illum_filter_map",
    "generic_self_illum_luminance",
    "generic_transparency",
    "glazing_color_by_object",
    "glazing_reflectance",
    "glazing_transmittance_color",
    "glazing_transmittance_map",
    "hardwood_color",
    "hardwood_finish",
    "hardwood_imperfections",
    "hardwood_imperfections_amount",
    "hardwood_imperfections_shader",
    "masonrycmu_application",
    "masonrycmu_color",
    "masonrycmu_color_by_object",
    "masonrycmu_pattern",
    "masonrycmu_pattern_height",
    "masonrycmu_pattern_map",
    "masonrycmu_type",
    "metal_color",
    "metal_color_by_object",
    "metal_finish",
    "metal_pattern",
    "metal_pattern_height",
    "metal_pattern_shader",
    "metal_type",
    "metallicpaint_base_color",
    "metallicpaint_base_color_by_object",
    "metallicpaint_finish",
    "metallicpaint_finish_peelamount",
    "metallicpaint_reflection_glossy_samples",
    "mirror_color_by_object",
    "mirror_tintcolor",
    "plasticvinyl_application",
    "plasticvinyl_bump",
    "plasticvinyl_bump_amount",
    "plasticvinyl_bump_map",
    "plasticvinyl_color",
    "plasticvinyl_color_by_object",
    "plasticvinyl_pattern",
    "plasticvinyl_pattern_amount",
    "plasticvinyl_pattern_map",
    "plasticvinyl_type",
    "solidglass_bump_amount",
    "solidglass_bump_enable",
    "solidglass_bump_map",
    "solidglass_color_by_object",
    "solidglass_glossiness",
    "solidglass_reflectance",
    "solidglass_refr_ior",
    "solidglass_transmittance",
    "solidglass_transmittance_custom_color",
    "stone_application",
    "stone_bump",
    "stone_bump_amount",
    "stone_bump_map",
    "stone_color",
    "stone_pattern",
    "stone_pattern_amount",
    "stone_pattern_map",
    "unifiedbitmap_Bitmap",
    "wallpaint_application",
    "wallpaint_color",
    "wallpaint_color_by_object",
    "wallpaint_finish",
    "wallpaint_reflection_glossy_samples",
    "water_tint_color",
    "water_tint_enable",
    "water_type",
};

/// The schemas of the schema table, and one it does not know.
constexpr const char* kSchemaNames[] = {
    "Ceramic",   "Concrete",      "Generic", "Glazing",         "Hardwood",   "MasonryCMU",
    "Metal",     "MetallicPaint", "Mirror",  "PlasticVinyl",    "SolidGlass", "Stone",
    "WallPaint", "Water",         "Decal",   "DecalAppearance", "Fabric",     "UnknownSchema",
};

// Serves both as the number of value kinds, numbered 1 to 12 below, and as the number of variants
// per schema. The two must stay equal, or the rotation of kinds over the property names no longer
// meets every kind.
constexpr int kKindCount = 12;

using AssetShapeTest = HostileTest;

/// A scene whose legacy library holds one material per name in `names`, each used by a scene
/// material, so that `Process` materialises the definitions of those names.
KVyxScene* SceneUsing(KVyxSdkManager* manager, const std::vector<std::string>& names) {
    KVyxScene* scene = KVyxScene::Create(manager, "scene");
    // The library hangs under the manager, not the scene, so its materials are not among the
    // scene's own source objects that the tests count and index.
    KVyxLibrary* legacy = KVyxLibrary::Create(manager, "QUENLibrary");
    for (const std::string& name : names) {
        // The legacy material's name is the link to the asset library: it must equal the name of a
        // definition added through the builder. The scene material gets a name of its own, "Bare
        // user" for "Bare", and reaches the definition only through its reference.
        KVyxSurfaceMaterial* material = KVyxSurfaceMaterial::Create(legacy, name.c_str());
        KVyxSurfaceMaterial* user = KVyxSurfaceMaterial::Create(scene, (name + " user").c_str());
        user->SetReferenceTo(material);
    }
    return scene;
}

// Builds 18 schema names times 12 variants, 216 definitions in all, and converts them in one
// scene. The conversion has to get through every mix of schema, kind and value form; the checks at
// the end only ask that each scene material was replaced.
TEST_F(AssetShapeTest, PropertiesOfEveryKindWithEmptyValuesAndTheListBitAreConverted) {
    // For each schema, twelve variants; variant v gives name i the kind ((i + v) mod 12) + 1, so
    // that every name meets every kind. Half the variants carry the list bit and no element,
    // the other half one neutral element without the list bit.
    std::vector<std::string> names;
    for (const char* schemaName : kSchemaNames) {
        // Each round works with two schemas: one under a made-up name such as "Ceramic schema",
        // and one under the exact name. The exact one is looked up first, so that a schema already
        // in the library is used again and not added a second time.
        const assets::AssetSchema* schema =
            builder->AddSchema((std::string(schemaName) + " schema").c_str(), "materialappearance");
        const assets::AssetSchema* named = library->findSchema(schemaName);
        if (named == nullptr)
            named = builder->AddSchema(schemaName, "materialappearance");
        for (int variant = 0; variant < kKindCount; ++variant) {
            const std::string name = std::string(schemaName) + " " + std::to_string(variant);
            // Even variants take the schema with the exact name, odd ones the made-up one. As the
            // list form covers variants 0 to 5, both schemas are met with empty lists (0, 2, 4
            // against 1, 3, 5) and with single values (6, 8, 10 against 7, 9, 11).
            assets::AssetDefinition* definition =
                builder->AddDefinition(name.c_str(), variant % 2 == 0 ? named : schema);
            ASSERT_NE(definition, nullptr);
            const bool list = variant < kKindCount / 2;
            int index = 0;
            for (const char* property : kTranslationPropertyNames) {
                // The index moves on with each property, and the variant shifts the start. In
                // variant 3, "broom_curved" (index 0) gets (0 + 3) % 12 + 1 = 4, and
                // "ceramic_type" (index 11) gets 14 % 12 + 1 = 3. Adding 1 keeps the kind in 1 to
                // 12, never 0.
                const int kind = (index++ + variant) % kKindCount + 1;
                // Labelled and Distance are set on every property whatever its kind, so kinds that
                // have no use for a unit or a label carry those bits too. Only the list bit
                // differs between variants.
                const std::uint32_t flags = (list ? assets::PropertyFlag::List : 0) |
                                            assets::PropertyFlag::Labelled |
                                            assets::PropertyFlag::Distance;
                const bool made = builder->AddProperty(*definition, property, kind, flags,
                                                       list ? 0 : 1, list ? 0 : 0x2001) != nullptr;
                // A refused property is reported with its definition, name and kind, and the loop
                // goes on, so one run shows every combination that fails.
                EXPECT_TRUE(made) << name << " " << property << " kind " << kind;
            }
            names.push_back(name);
        }
    }

    // The scene is built only after all definitions exist, with one legacy material and one user
    // for each collected name.
    KVyxScene* scene = SceneUsing(manager.get(), names);
    ConvertEverything(scene);

    // Every scene material was replaced by a materialised definition.
    const int count = scene->GetSrcObjectCount(KVyxSurfaceMaterial::ClassId);
    EXPECT_EQ(count, static_cast<int>(names.size()));
    for (int index = 0; index < count; ++index) {
        const KVyxObject* material = scene->GetSrcObject(KVyxSurfaceMaterial::ClassId, index);
        // Each user started with a reference to its legacy material, set in SceneUsing. A null
        // reference therefore tells a replacement from a material that was left as it was.
        EXPECT_EQ(material->GetReferenceTo(), nullptr) << material->GetName();
    }
}

/// Adds the reference property "next" to `object`.
assets::AssetProperty* Next(assets::AssetLibraryBuilder& builder, assets::AssetObject& object) {
    // Asking twice for the same object gives the same property, so several connections can be
    // gathered on one "next". The ring test relies on this when it connects b to two targets.
    if (assets::AssetProperty* existing = object.findAssetProperty("next"))
        return existing;
    return builder.AddReference(object, "next");
}

// The graph is: holder to a, a to b, b to both a and itself, and the holder's colour to b. A walk
// that made a new object at each visit would never end, so each instance must map to one scene
// object, which the pointer comparisons at the end check.
TEST_F(AssetShapeTest, ConnectedInstancesInACycleAreMaterialisedOnceEach) {
    const assets::AssetSchema* schema = builder->AddSchema("RingSchema", "texture");
    assets::AssetDefinition* ringA = builder->AddDefinition("Ring A", schema);
    assets::AssetDefinition* ringB = builder->AddDefinition("Ring B", schema);
    Next(*builder, *ringA);
    Next(*builder, *ringB);
    // The holder is the entry to the ring: its name is the one handed to SceneUsing, and a and b
    // are reached only through its properties.
    assets::AssetDefinition* holder = builder->AddDefinition("Ring holder", genericSchema);
    assets::AssetInstance* a = builder->ConnectNewInstance(*Next(*builder, *holder), *ringA);
    ASSERT_NE(a, nullptr);
    assets::AssetInstance* b = builder->ConnectNewInstance(*Next(*builder, *a), *ringB);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(builder->Connect(*Next(*builder, *b), *a));  // b -> a closes the ring
    EXPECT_TRUE(builder->Connect(*Next(*builder, *b), *b));  // and b feeds itself
    // A second ring reached through a colour channel as well as the reference.
    builder->AddColor(*holder, "generic_diffuse", 1, 0, 0);
    // The result is not checked here; the last expectation of the test fails if this connection
    // was not made.
    builder->Connect(*holder->findAssetProperty("generic_diffuse"), *b);

    KVyxScene* scene = SceneUsing(manager.get(), {"Ring holder"});
    ConvertEverything(scene);

    const KVyxObject* replaced = scene->GetSrcObject(KVyxSurfaceMaterial::ClassId, 0);
    ASSERT_NE(replaced, nullptr);
    const KVyxProperty next = replaced->FindProperty("next");
    // The count must be exactly one before the source is fetched, since sceneA is dereferenced on
    // the next step without a null check.
    ASSERT_EQ(next.GetSrcObjectCount(), 1);
    const KVyxObject* sceneA = next.GetSrcObject(0);
    const KVyxObject* sceneB = sceneA->FindProperty("next").GetSrcObject(0);
    ASSERT_NE(sceneB, nullptr);
    // Two sources, in the order in which they were connected: first a, then b itself. Both must be
    // the objects already met on the way down, not copies.
    EXPECT_EQ(sceneB->FindProperty("next").GetSrcObjectCount(), 2);
    EXPECT_EQ(sceneB->FindProperty("next").GetSrcObject(0), sceneA);
    EXPECT_EQ(sceneB->FindProperty("next").GetSrcObject(1), sceneB);
    EXPECT_EQ(replaced->FindProperty("generic_diffuse").GetSrcObject(0), sceneB);
}

// The depth is the point of this test: a walk that called itself once per link would need 100000
// nested calls and could exhaust the stack.
TEST_F(AssetShapeTest, ChainOfAHundredThousandConnectedInstancesIsMaterialised) {
    constexpr int kDepth = 100000;
    const assets::AssetSchema* schema = builder->AddSchema("LinkSchema", "texture");
    assets::AssetDefinition* link = builder->AddDefinition("Link", schema);
    Next(*builder, *link);
    assets::AssetDefinition* holder = builder->AddDefinition("Chain holder", genericSchema);
    // The first link is made here and the loop starts at level 1, so exactly kDepth instances hang
    // below the holder. A failed connection ends the loop with null, which the assertion after it
    // catches.
    assets::AssetInstance* current = builder->ConnectNewInstance(*Next(*builder, *holder), *link);
    for (int level = 1; level < kDepth && current != nullptr; ++level)
        current = builder->ConnectNewInstance(*Next(*builder, *current), *link);
    ASSERT_NE(current, nullptr);

    KVyxScene* scene = SceneUsing(manager.get(), {"Chain holder"});
    ConvertEverything(scene);

    // The whole chain became scene objects, one below the other.
    const KVyxObject* object = scene->GetSrcObject(KVyxSurfaceMaterial::ClassId, 0);
    ASSERT_NE(object, nullptr);
    int depth = 0;
    // The walk stops at the last link, whose "next" has no source object. The holder's own object
    // is the start and is not counted, so the expected depth is kDepth and not kDepth + 1.
    while (const KVyxObject* below = object->FindProperty("next").GetSrcObject(0)) {
        object = below;
        ++depth;
    }
    EXPECT_EQ(depth, kDepth);
}

TEST_F(AssetShapeTest, DefinitionsWithoutSchemaAndInstancesWithoutDefinitionAreHandled) {
    assets::AssetDefinition* bare = builder->AddDefinition("Bare", nullptr);
    ASSERT_NE(bare, nullptr);
    builder->AddScalar(*bare, "generic_glossiness", 0.5);
    builder->AddReference(*bare, "next");
    // The definition's own "next" holds an instance of that same definition, so the missing schema
    // is met at the top and again one level down.
    builder->ConnectNewInstance(*bare->findAssetProperty("next"), *bare);
    // Empty and null names are refused with a null result, whether or not a schema is given.
    EXPECT_EQ(builder->AddDefinition("", genericSchema), nullptr);
    EXPECT_EQ(builder->AddDefinition(nullptr, nullptr), nullptr);
    EXPECT_EQ(builder->AddSchema(""), nullptr);

    // A second library whose light definitions have no schema: the light conversion finds none.
    assets::AssetLibrary* lights = assets::AssetLibraryBuilder::CreateLibrary(manager.get(), "L");
    assets::AssetLibraryBuilder lightBuilder(*lights);
    // The definition is there by name but has no schema, which is the case the light conversion
    // has to cope with.
    lightBuilder.AddDefinition("GenericPhotometricLight", nullptr);

    KVyxScene* scene = SceneUsing(manager.get(), {"Bare"});
    KVyxLight* light = KVyxLight::Create(scene, "light");
    MakePhotometric(light);
    scene->GetRootNode()->ConnectSrcObject(light);
    ConvertEverything(scene);
    // The light must still read 1500 after a conversion that found no usable light definition.
    EXPECT_EQ(ReadDouble(light, "intensityValue"), 1500.0);

    // Instances with neither definition nor schema, straight through materialisation and
    // translation.
    for (const assets::AssetSchema* schema :
         {genericSchema, static_cast<const assets::AssetSchema*>(nullptr)}) {
        // The first pass gives the instance the Generic schema, the second none at all; the
        // definition is null in both. The cast in the loop's list is needed because a bare nullptr
        // would not share a type with the other element.
        assets::AssetInstance* orphan = library->makeInstance(nullptr, schema);
        ASSERT_NE(orphan, nullptr);
        quenasset_converters::AssetMaterializer materializer;
        const KVyxObject* object = materializer.CreateSceneObject(orphan, manager.get());
        ASSERT_NE(object, nullptr);
        // With no definition to take a name from, the scene object gets an empty name, not a null
        // one.
        EXPECT_STREQ(object->GetName(), "");
        quenasset_converters::GenericMaterialTranslator translator(*manager, *library);
        // Either outcome is accepted: the translation may give no instance. If it gives one, the
        // caller holds a reference to it and must release it, apart from the orphan's own.
        if (assets::IAssetInstance* generic = translator.TranslateMaterial(*orphan))
            generic->release();
        orphan->release();
    }
}

TEST_F(AssetShapeTest, GenericCopyOfTwoSameNamedConnectedInstancesGivesEveryReferenceBack) {
    // Found by the scene-program fuzzer: a Generic definition whose property holds two
    // instances of one name. The fresh copy already holds both; carrying the connections over
    // must neither take a second reference on one nor give back the other's.
    assets::AssetLibrary* own = assets::AssetLibraryBuilder::CreateLibrary(manager.get(), "Own");
    // The test uses a library of its own, and the translator below is given that one, so the
    // "Generic" definition it works with is the one built here.
    assets::AssetLibraryBuilder ownBuilder(*own);
    const assets::AssetSchema* schema = ownBuilder.AddSchema("Generic", "materialappearance");
    assets::AssetDefinition* definition = ownBuilder.AddDefinition("Generic", schema);
    assets::AssetProperty* property =
        ownBuilder.AddProperty(*definition, "generic_bump_map", assets::ValueKind::Reference);
    ASSERT_NE(property, nullptr);
    // Both instances come from the same definition, hence the shared name, and both are connected
    // before the source instance is created from that definition.
    ASSERT_NE(ownBuilder.ConnectNewInstance(*property, *definition), nullptr);
    ASSERT_NE(ownBuilder.ConnectNewInstance(*property, *definition), nullptr);

    assets::IAssetInstance* source = own->createInstance(definition);
    ASSERT_NE(source, nullptr);
    quenasset_converters::GenericMaterialTranslator translator(*manager, *own);
    assets::IAssetInstance* copy = translator.TranslateMaterial(*source);
    ASSERT_NE(copy, nullptr);
    // A count of 1 would mean that the two were taken for one because of their name, and a higher
    // count that connections were added again to a copy that already had them.
    EXPECT_EQ(copy->getProperty(UTF8String("generic_bump_map"))->getConnectedInstanceCount(), 2);
    // The copy and the source are separate references, and each is given back once.
    copy->release();
    source->release();
}

}  // namespace
}  // namespace hostile_test
