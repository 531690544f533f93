// SPDX-License-Identifier: Apache-2.0
// The embedded defaults as data: both files load, and the default library holds every
// definition, property, kind and data type the conversions look for. A misspelt or mistyped
// property would not make a conversion fail, only quietly do less, so these tests name them.

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EmbeddedDefaults.h"
#include "assets/AssetDefinition.h"
#include "assets/AssetProperty.h"
#include "assets/AssetSchema.h"
#include "assets/AssetTypes.h"
#include "assets/IAssetDefinition.h"
#include "assets/IAssetDefinitionList.h"
#include "assets/IAssetInstance.h"
#include "assets/IAssetSchema.h"
#include "io/SceneCompare.h"
#include "material_translation/SchemaTable.h"
#include "platform/UTF8String.h"
#include "quenasset_converters/GenericMaterialTranslator.h"
#include "tests/app_conversion/LightDefinitions.h"
#include "tests/material_translation/RecordingInstance.h"
#include "vyx/KVyxArray.h"
#include "vyx/KVyxLibrary.h"
#include "vyx/KVyxNode.h"

namespace data_test {
namespace {

namespace assets = morvane::platform::assets;
using morvane::platform::core::string::UTF8String;

/// The first definition named `name` of `library` (exact bytes), or null.
const assets::AssetDefinition* DefinitionNamed(const assets::AssetLibrary& library,
                                               const std::string& name) {
    // Walks the library's own list instead of calling findDefinitions, so the caller gets the
    // concrete AssetDefinition with its schema and properties. The pointer is borrowed: unlike a
    // definition taken from a lookup list, it must not be released.
    for (int i = 0; i < library.definitionCount(); ++i) {
        const assets::AssetDefinition* definition = library.definitionAt(i);
        if (definition != nullptr && definition->name() == name)
            return definition;
    }
    return nullptr;
}

/// The names of the definitions that the library's lookup of `assetType` hands out, in order.
std::vector<std::string> NamesOfType(const assets::AssetLibrary& library, const char* assetType) {
    std::vector<std::string> names;
    // Uses the public lookup, which hands out references, so both the list and each definition
    // taken from it have to be given back before the test ends; TearDown checks the ledger.
    assets::IAssetDefinitionList* list = library.findDefinitionsOfType(UTF8String(assetType));
    // A null list counts as no definitions: the loop is skipped and the result stays empty, which
    // makes the callers' searches fail instead of crashing.
    while (list != nullptr && list->hasNext()) {
        const assets::IAssetDefinition* definition = list->next();
        if (definition == nullptr)
            continue;
        UTF8String name;
        definition->getName(name);
        // Keeps a copy of the text, so the names remain usable after the definition is released.
        names.push_back(name.string());
        definition->release();
    }
    // The list goes back through the library that made it, and only once the last definition has
    // been read from it.
    library.releaseDefinitions(list);
    return names;
}

TEST_F(EmbeddedDefaultsTest, BothFilesAreEmbeddedAndLoad) {
    // SetUp loaded both; here what they hold at the top.
    EXPECT_STREQ(library->GetName(), "Default Assets");
    EXPECT_STREQ(scene->GetName(), "Sample Scene");
    // Fatal, because the next check goes through the root node.
    ASSERT_NE(scene->GetRootNode(), nullptr);
    EXPECT_GT(scene->GetRootNode()->GetChildCount(false), 0);

    // The scene refers to the legacy library through its objects' references.
    KVyxArray<KVyxDocument*> documents;
    const int count = scene->GetReferencedDocuments(documents);
    bool refersToLegacyLibrary = false;
    for (int i = 0; i < count; ++i) {
        // The match is by pointer against the document that SetUp picked out by name, so a second
        // document of the same name would not count. Once true, the flag stays true whatever
        // documents follow.
        refersToLegacyLibrary = refersToLegacyLibrary || documents.GetAt(i) == legacyLibrary;
    }
    KBaseArrayFree(documents);
    EXPECT_TRUE(refersToLegacyLibrary);
}

// Saves library and scene from the fixture's manager, loads both texts into a second manager, then
// saves again from there. The texts compared are the first and second save, never the embedded
// file itself, so the embedded file may be laid out differently from what the writer produces.
TEST_F(EmbeddedDefaultsTest, BothFilesSurviveASaveAndAReloadUnchanged) {
    std::string savedLibrary;
    const quenasset::io::IoResult libraryWritten =
        quenasset::io::SaveLibraryToText(library, savedLibrary);
    ASSERT_TRUE(libraryWritten.ok) << libraryWritten.message;
    std::string savedScene;
    const quenasset::io::IoResult written =
        quenasset::io::SaveSceneToText(manager.get(), savedScene);
    ASSERT_TRUE(written.ok) << written.message;

    // A separate manager keeps the reloaded objects apart from the originals, so the comparison
    // cannot meet the same object on both sides. It is destroyed when the test body ends, before
    // TearDown checks the ledger.
    ManagerPtr again(KVyxSdkManager::Create());
    const quenasset::io::LibraryLoadResult reloadedLibrary =
        quenasset::io::LoadLibraryFromText(again.get(), savedLibrary, "saved library");
    ASSERT_TRUE(reloadedLibrary.ok) << reloadedLibrary.message;
    const quenasset::io::SceneLoadResult reloadedScene =
        quenasset::io::LoadSceneFromText(again.get(), savedScene, "saved scene");
    ASSERT_TRUE(reloadedScene.ok) << reloadedScene.message;
    // An empty text means that no difference was found; otherwise the returned text appears in the
    // failure message.
    EXPECT_EQ(quenasset::io::CompareScenes(manager.get(), again.get()), "");

    std::string libraryAgain;
    ASSERT_TRUE(quenasset::io::SaveLibraryToText(reloadedLibrary.library, libraryAgain).ok);
    // Both sides come from the same writer, so equal content has to give equal text, byte for
    // byte. This also catches a change in order or number formatting between the two saves.
    EXPECT_EQ(libraryAgain, savedLibrary);
    std::string sceneAgain;
    ASSERT_TRUE(quenasset::io::SaveSceneToText(again.get(), sceneAgain).ok);
    EXPECT_EQ(sceneAgain, savedScene);
}

// Checks each row twice: through the reference-counted lookup by name, and through a direct scan
// that gives access to the schema and its asset type.
TEST_F(EmbeddedDefaultsTest, LibraryHoldsEveryDefinitionTheConversionsLookUp) {
    struct Expected {
        const char* definition;
        const char* assetType;
    };
    const Expected expected[] = {
        {"Generic", "materialappearance"},
        {"UnifiedBitmap", "texture"},
        {"Ceramic", "materialappearance"},
        {"Concrete", "materialappearance"},
        {"Glazing", "materialappearance"},
        {"Hardwood", "materialappearance"},
        {"MasonryCMU", "materialappearance"},
        {"Metal", "materialappearance"},
        {"MetallicPaint", "materialappearance"},
        {"Mirror", "materialappearance"},
        {"PlasticVinyl", "materialappearance"},
        {"SolidGlass", "materialappearance"},
        {"Stone", "materialappearance"},
        {"WallPaint", "materialappearance"},
        {"Water", "materialappearance"},
        {"Decal", "materialappearance"},
        {"DecalAppearance", "materialappearance"},
        {"Fabric", "materialappearance"},
        {"GenericPhotometricLight", "lightappearance"},
        {"DaylightPortal", "lightappearance"},
        {"SunAndSky", "environment"},
        {"SimpleToneMapper", "sceneeffect"},
    };
    for (const Expected& row : expected) {
        SCOPED_TRACE(row.definition);
        // The lookup the replacement and the translation make: by name, first definition.
        assets::IAssetDefinitionList* list = library->findDefinitions(UTF8String(row.definition));
        ASSERT_NE(list, nullptr);
        // Not fatal, so an empty list still reaches the release below; the null test on next()
        // covers that case.
        EXPECT_FALSE(list->isEmpty());
        if (const assets::IAssetDefinition* first = list->next())
            first->release();
        // Released before the fatal checks that follow: an ASSERT leaves the test body at once,
        // and a list still held then would never be given back.
        library->releaseDefinitions(list);

        const assets::AssetDefinition* definition = DefinitionNamed(*library, row.definition);
        ASSERT_NE(definition, nullptr);
        ASSERT_NE(definition->schema(), nullptr);
        EXPECT_EQ(definition->schema()->assetType(), row.assetType);
    }

    // The lookup the light walk makes: by asset type, then by name.
    const std::vector<std::string> lights = NamesOfType(*library, "lightappearance");
    // Searches for the name instead of comparing whole lists, so the library may hold further
    // lights without breaking the test.
    EXPECT_NE(std::find(lights.begin(), lights.end(), "GenericPhotometricLight"), lights.end());
    EXPECT_NE(std::find(lights.begin(), lights.end(), "DaylightPortal"), lights.end());
    const std::vector<std::string> environments = NamesOfType(*library, "environment");
    EXPECT_NE(std::find(environments.begin(), environments.end(), "SunAndSky"), environments.end());
}

TEST_F(EmbeddedDefaultsTest, EverySchemaOfTheSchemaTableHasADefinitionOfThatSchema) {
    // A set, because several definitions can share one schema: "MetallicPaint" and "Car Paint"
    // both add "MetallicPaint", which is stored once. The count below is therefore either 0 or 1.
    std::set<std::string> covered;
    for (int i = 0; i < library->definitionCount(); ++i) {
        const assets::AssetSchema* schema = library->definitionAt(i)->schema();
        if (schema != nullptr)
            covered.insert(schema->name());
    }
    for (const auto& row : quenasset_converters::detail::kSchemaTable) {
        // A row with a null schema name ends the table. Stopping here also keeps the null pointer
        // from being turned into a string for the lookup.
        if (row.schemaName == nullptr)
            break;
        EXPECT_EQ(covered.count(row.schemaName), 1u) << row.schemaName;
    }
}

// Two different lookups depend on these definitions, one on the chain of base schemas and one on
// the schema's own name. Both must hold at once: renaming the schema to its base's name would
// satisfy the first and break the second.
TEST_F(EmbeddedDefaultsTest, MetallicPaintExtendsMetallicPaintSchemaAndKeepsItsTableName) {
    // Replacement maps the legacy metallic-paint names for a schema chain holding
    // "MetallicPaintSchema"; translation looks the schema's own name up in the schema table.
    for (const char* name : {"MetallicPaint", "Car Paint"}) {
        SCOPED_TRACE(name);
        const assets::AssetDefinition* definition = DefinitionNamed(*library, name);
        ASSERT_NE(definition, nullptr);
        ASSERT_NE(definition->schema(), nullptr);
        EXPECT_EQ(definition->schema()->name(), "MetallicPaint");
        EXPECT_TRUE(definition->schema()->extends("MetallicPaintSchema"));
    }
    // The counter-example: it shows that extends() does not simply answer true for any schema.
    EXPECT_FALSE(DefinitionNamed(*library, "Generic")->schema()->extends("MetallicPaintSchema"));
}

TEST_F(EmbeddedDefaultsTest, GenericHasEveryPropertyTheTranslationsWriteWithTheKindTheyWrite) {
    namespace Kind = assets::ValueKind;
    // The kind is held as an int, the form in which it is compared with the property's getType().
    struct Expected {
        const char* name;
        int kind;
    };
    // A write goes through only to a property of the kind its step sets; textures connect to
    // "generic_diffuse" and "generic_bump_map" whatever their kind.
    const Expected expected[] = {
        {"generic_diffuse", Kind::Color},
        {"generic_glossiness", Kind::Scalar},
        {"generic_reflectivity_at_0deg", Kind::Scalar},
        {"generic_reflectivity_at_90deg", Kind::Scalar},
        {"generic_reflection_glossy_samples", Kind::Integer},
        {"generic_refraction_glossy_samples", Kind::Integer},
        {"generic_bump_map", Kind::Color},
        {"generic_bump_amount", Kind::Scalar},
        {"generic_transparency", Kind::Scalar},
        {"generic_refraction_index", Kind::Scalar},
        {"generic_refraction_translucency_weight", Kind::Scalar},
        {"generic_cutout_opacity", Kind::Scalar},
        {"generic_self_illum_luminance", Kind::Scalar},
        {"generic_self_illum_color_temperature", Kind::Scalar},
        {"generic_self_illum_filter_map", Kind::Color},
        {"generic_backface_cull", Kind::Boolean},
        {"color_by_object", Kind::Boolean},
    };
    const assets::AssetDefinition* generic = DefinitionNamed(*library, "Generic");
    ASSERT_NE(generic, nullptr);
    for (const Expected& row : expected) {
        const assets::AssetProperty* property = generic->findAssetProperty(row.name);
        // A missing property ends the test, since the next line reads through the pointer. A wrong
        // kind does not, so one run can report several of them.
        ASSERT_NE(property, nullptr) << row.name;
        EXPECT_EQ(property->getType(), row.kind) << row.name;
    }
}

TEST_F(EmbeddedDefaultsTest, EveryPropertyATranslationReadsIsOnItsSchemasDefinition) {
    // Each material definition's instance is translated through a recorder of the names looked
    // up on it: every one of them must be a property of the instance.
    int translated = 0;
    for (int i = 0; i < library->definitionCount(); ++i) {
        const assets::AssetDefinition* definition = library->definitionAt(i);
        const assets::AssetSchema* schema = definition->schema();
        // Definitions whose schema has no row in the table, or that have no schema, are passed
        // over; there is no translation whose lookups could be recorded.
        if (schema == nullptr || quenasset_converters::detail::FindTranslationFunction(
                                     schema->name().c_str()) == nullptr) {
            continue;
        }
        SCOPED_TRACE(definition->name());
        assets::IAssetInstance* instance = definition->createInstance();
        ASSERT_NE(instance, nullptr);
        // The recorder wraps the instance by reference, so the instance must stay alive until the
        // translation is done.
        translation_test::RecordingInstance recorder(*instance);
        // Calls the translation hook directly with the recorder in place of the real instance.
        // Going through the fixture's library manager would need the hook to be installed, which
        // this fixture does not do.
        assets::IAssetInstance* generic =
            quenasset_converters::TranslateToGenericBySchema(recorder, *library);
        // Not fatal, so that after a failed translation the recorded names are still checked and
        // the source instance is still released.
        EXPECT_NE(generic, nullptr);
        for (const std::string& name : recorder.lookedUp) {
            // Looks the name up on the definition, not through the recorder, so the check itself
            // adds nothing to the list being walked.
            EXPECT_NE(definition->findAssetProperty(name.c_str()), nullptr) << name;
        }
        if (generic != nullptr)
            generic->release();
        // createInstance and the translation each gave a reference of their own, so both are
        // released, the translation only when there is one.
        instance->release();
        ++translated;
    }
    // The seventeen schemas, plus the catalogue's materials.
    EXPECT_GE(translated, 17);
}

TEST_F(EmbeddedDefaultsTest, LightAndEnvironmentDefinitionsHaveTheScenePropertiesTheStepsWrite) {
    using app_conversion_test::DefinitionProperty;
    // The property tables have different lengths and become plain pointers here, so each row
    // carries its table's length. Pointer and count must come from the same array, or the loop
    // below would run past its end or stop short.
    struct Expected {
        const char* definition;
        const DefinitionProperty* properties;
        std::size_t count;
    };
    const Expected expected[] = {
        {"GenericPhotometricLight", app_conversion_test::kGenericPhotometricLightProperties,
         std::size(app_conversion_test::kGenericPhotometricLightProperties)},
        {"DaylightPortal", app_conversion_test::kDaylightPortalProperties,
         std::size(app_conversion_test::kDaylightPortalProperties)},
        {"SunAndSky", app_conversion_test::kSunAndSkyProperties,
         std::size(app_conversion_test::kSunAndSkyProperties)},
    };
    for (const Expected& row : expected) {
        const assets::AssetDefinition* definition = DefinitionNamed(*library, row.definition);
        ASSERT_NE(definition, nullptr) << row.definition;
        // Each has an implementation for the walk to copy into the scene.
        EXPECT_GE(definition->GetImplementationCount(), 1) << row.definition;
        for (std::size_t i = 0; i < row.count; ++i) {
            const DefinitionProperty& want = row.properties[i];
            const KVyxProperty property = definition->FindProperty(want.name, true);
            // Fatal, so the data type is only asked of a property that was found.
            ASSERT_TRUE(property.IsValid()) << row.definition << " " << want.name;
            // Presence alone is not enough: a property of the right name but another data type
            // fails here too.
            EXPECT_EQ(property.GetPropertyDataType(), want.dataType)
                << row.definition << " " << want.name;
        }
    }
}

// Checks that the six settings exist as scalars, then reads two defaults. It does not look for
// further properties, so adding one to the definition leaves this test passing.
TEST_F(EmbeddedDefaultsTest, ToneMapperSettingsAreTheSixTheExposureStepWrites) {
    const assets::AssetDefinition* toneMapper = DefinitionNamed(*library, "SimpleToneMapper");
    ASSERT_NE(toneMapper, nullptr);
    for (const char* name :
         {"ExposureValue", "Highlights", "Midtones", "Shadows", "WhitePoint", "Saturation"}) {
        const assets::AssetProperty* property = toneMapper->findAssetProperty(name);
        ASSERT_NE(property, nullptr) << name;
        EXPECT_EQ(property->getType(), assets::ValueKind::Scalar) << name;
    }
    // The defaults are the tone mapper's own.
    EXPECT_DOUBLE_EQ(ReadDouble(toneMapper, "WhitePoint"), 6500.0);
    // ReadDouble gives -12345 when a property cannot be read, so a missing one fails here as well.
    // The sample scene's exposure control converts to 0.3 for this setting, which differs from the
    // default 0.25, so a conversion that left it unwritten would show.
    EXPECT_DOUBLE_EQ(ReadDouble(toneMapper, "Highlights"), 0.25);
}

}  // namespace
}  // namespace data_test
