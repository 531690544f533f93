// SPDX-License-Identifier: Apache-2.0
// Translation of the default library's materials to "Generic", as the tool's translate command
// does it: the translator hands each instance to its library, whose translation hook runs the
// schema table.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EmbeddedDefaults.h"
#include "assets/AssetDefinition.h"
#include "assets/AssetSchema.h"
#include "assets/IAssetInstance.h"
#include "assets/IAssetLibraryManager.h"
#include "assets/IAssetSchema.h"
#include "assets/IProperty.h"
#include "material_translation/SchemaTable.h"
#include "platform/UTF8String.h"
#include "quenasset_converters/GenericMaterialTranslator.h"

namespace data_test {
namespace {

namespace assets = morvane::platform::assets;
using morvane::platform::core::string::UTF8String;

/// A reference to an asset instance, given back when it goes.
struct Instance {
    explicit Instance(assets::IAssetInstance* instance) : instance(instance) {}
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    ~Instance() {
        if (instance != nullptr)
            instance->release();
    }
    /// The instance viewed as the scene object it also is.
    const KVyxObject* object() const { return dynamic_cast<const KVyxObject*>(instance); }

    assets::IAssetInstance* instance;
};

/// The name of `instance`'s schema, or "" when it has none.
std::string SchemaName(const assets::IAssetInstance& instance) {
    UTF8String name;
    if (const assets::IAssetSchema* schema = instance.getSchema())
        schema->getName(name);
    return name.string();
}

/// The first instance connected to the property `name` of `instance` (a new reference), or null.
assets::IAssetInstance* Connected(const assets::IAssetInstance& instance, const char* name) {
    const assets::IProperty* property = instance.getProperty(UTF8String(name));
    if (property == nullptr || property->getConnectedInstanceCount() == 0)
        return nullptr;
    return property->getConnectedInstance(0);
}

class DefaultTranslationTest : public EmbeddedDefaultsTest {
protected:
    void SetUp() override {
        EmbeddedDefaultsTest::SetUp();
        assets::GetIAssetLibraryManager()->setTranslationHook(
            &quenasset_converters::TranslateToGenericBySchema);
    }
    void TearDown() override {
        assets::GetIAssetLibraryManager()->setTranslationHook({});
        EmbeddedDefaultsTest::TearDown();
    }

    /// A new instance of the first definition named `name`, or null.
    assets::IAssetInstance* NewInstance(const std::string& name) const {
        for (int i = 0; i < library->definitionCount(); ++i) {
            if (library->definitionAt(i)->name() == name) {
                return library->definitionAt(i)->createInstance();
            }
        }
        return nullptr;
    }

    /// The "Generic" translation of a new instance of the definition `name`, through the
    /// translator (a new reference, or null).
    assets::IAssetInstance* Translate(const std::string& name) const {
        Instance source(NewInstance(name));
        if (source.instance == nullptr)
            return nullptr;
        quenasset_converters::GenericMaterialTranslator translator(*manager, *library);
        return translator.TranslateMaterial(*source.instance);
    }
};

TEST_F(DefaultTranslationTest, EveryMaterialOfTheLibraryTranslatesToANewGenericInstance) {
    int translated = 0;
    for (int i = 0; i < library->definitionCount(); ++i) {
        const assets::AssetDefinition* definition = library->definitionAt(i);
        const assets::AssetSchema* schema = definition->schema();
        if (schema == nullptr || schema->assetType() != "materialappearance")
            continue;
        SCOPED_TRACE(definition->name());
        // Every material definition of the library has a schema the table knows.
        EXPECT_NE(quenasset_converters::detail::FindTranslationFunction(schema->name().c_str()),
                  nullptr);
        const Instance generic(Translate(definition->name()));
        ASSERT_NE(generic.instance, nullptr);
        EXPECT_EQ(SchemaName(*generic.instance), "Generic");
        ++translated;
    }
    // The seventeen schemas and the catalogue's five materials.
    EXPECT_EQ(translated, 17 + 5);
}

TEST_F(DefaultTranslationTest, DefaultsOfEachSchemaGiveTheirTablesFirstRow) {
    struct Expected {
        const char* definition;
        const char* property;
        double value;
    };
    const Expected expected[] = {
        {"Ceramic", "generic_glossiness", 0.85f},  // type 0, application 0
        {"Ceramic", "generic_reflectivity_at_90deg", 5.0},
        {"Concrete", "generic_reflectivity_at_0deg", 0.9f * 0.6},  // finish 0, unsealed
        {"Glazing", "generic_transparency", 1.0 - 0.1f},           // 1 - reflectance
        {"Hardwood", "generic_glossiness", 0.7f},                  // finish 0
        {"Oak Floor", "generic_glossiness", 0.55f},                // finish 1
        {"MasonryCMU", "generic_bump_amount", 0.2f},               // the pattern height
        {"Metal", "generic_glossiness", 1.0},                      // type 0, finish 0
        {"MetallicPaint", "generic_bump_amount", 1.0},             // smooth finish
        {"PlasticVinyl", "generic_glossiness", 0.8f},
        {"SolidGlass", "generic_refraction_index", 1.52f},
        {"SolidGlass", "generic_transparency", 0.75f},
        {"Stone", "generic_reflectivity_at_0deg", 0.15f},
        {"WallPaint", "generic_glossiness", 0.3f},
        {"Water", "generic_transparency", 1.0 - 0.9f},  // type 0
        {"Fabric", "generic_reflectivity_at_0deg", 0.2f * 0.65},
        {"DecalAppearance", "generic_cutout_opacity", 1.0},
        {"Decal", "generic_glossiness", 0.5},  // the Generic default
        {"Generic", "generic_glossiness", 0.5},
        {"Red Brick", "generic_glossiness", 0.2},  // copied
    };
    for (const Expected& row : expected) {
        SCOPED_TRACE(std::string(row.definition) + " " + row.property);
        const Instance generic(Translate(row.definition));
        ASSERT_NE(generic.object(), nullptr);
        EXPECT_DOUBLE_EQ(ReadDouble(generic.object(), row.property), row.value);
    }

    struct ExpectedColor {
        const char* definition;
        std::vector<double> diffuse;
    };
    const ExpectedColor colors[] = {
        {"Mirror", {1.0, 1.0, 1.0, 1.0}},           {"Car Paint", {0.1, 0.2, 0.6, 1.0}},
        {"SolidGlass", {0.858, 0.893, 0.879, 1.0}},  // transmittance 0
        {"Water", {0.2, 0.92, 0.77, 1.0}},           // tint 0
        {"Red Brick", {0.58, 0.24, 0.18, 1.0}},
    };
    for (const ExpectedColor& row : colors) {
        SCOPED_TRACE(row.definition);
        const Instance generic(Translate(row.definition));
        ASSERT_NE(generic.object(), nullptr);
        EXPECT_EQ(ReadDouble4(generic.object(), "generic_diffuse"), row.diffuse);
    }
}

TEST_F(DefaultTranslationTest, TexturesReachTheGenericMaps) {
    // The catalogue's oak floor shows its grain texture on the diffuse colour.
    {
        const Instance generic(Translate("Oak Floor"));
        ASSERT_NE(generic.instance, nullptr);
        const Instance grain(Connected(*generic.instance, "generic_diffuse"));
        ASSERT_NE(grain.object(), nullptr);
        EXPECT_EQ(SchemaName(*grain.instance), "UnifiedBitmap");
        EXPECT_EQ(ReadString(grain.object(), "unifiedbitmap_Bitmap"), "textures/oak_floor.png");
    }
    // A straight-broom concrete gets a new bitmap of its broom image, resolved against the
    // library's root folder.
    {
        const Instance generic(Translate("Concrete"));
        ASSERT_NE(generic.instance, nullptr);
        const Instance broom(Connected(*generic.instance, "generic_bump_map"));
        ASSERT_NE(broom.object(), nullptr);
        EXPECT_EQ(SchemaName(*broom.instance), "UnifiedBitmap");
        const std::string path = ReadString(broom.object(), "unifiedbitmap_Bitmap");
        const std::string image = "images/concrete_broom_straight.png";
        ASSERT_GT(path.size(), image.size()) << path;
        EXPECT_EQ(path.substr(path.size() - image.size()), image);
    }
}

}  // namespace
}  // namespace data_test
