// SPDX-License-Identifier: Apache-2.0
// Asset libraries built in code, with asset properties of every kind and what can be changed on
// them afterwards, are written and read back unchanged; passing instances are left out; what a
// library file cannot express is refused.

#include <array>
#include <fstream>
#include <iterator>

#include "IoTestSupport.h"
#include "assets/AssetDefinition.h"
#include "assets/AssetInstance.h"
#include "assets/AssetLibrary.h"
#include "assets/AssetLibraryBuilder.h"
#include "assets/AssetProperty.h"
#include "assets/AssetSchema.h"
#include "assets/IAssetDefinitionList.h"
#include "assets/IValue.h"
#include "assets/ReferenceLedger.h"
#include "platform/UTF8String.h"
#include "vyx/vyxsdk.h"

namespace {

using namespace io_test;
namespace assets = morvane::platform::assets;
using assets::AssetDefinition;
using assets::AssetInstance;
using assets::AssetLibrary;
using assets::AssetLibraryBuilder;
using assets::AssetProperty;
using quenasset::io::CompareLibraries;

/// A library with something of everything the library can hold.
AssetLibrary* BuildRichLibrary(KVyxSdkManager* manager, const char* root) {
    AssetLibrary* library = AssetLibraryBuilder::CreateLibrary(manager, "Rich", root);
    AssetLibraryBuilder b(*library);
    const auto* base = b.AddSchema("Base", "materialappearance");
    const auto* generic = b.AddSchema("Generic", "", base);
    const auto* twin = b.AddSchema("Generic", "special", base);  // same name: named by position
    const auto* bitmap = b.AddSchema("UnifiedBitmapSchema", "texture");

    AssetDefinition* texture = b.AddDefinition("UnifiedBitmap", bitmap);
    b.AddUri(*texture, "unifiedbitmap_Bitmap", {"placeholder.png"});
    b.AddScalar(*texture, "texture_RealWorldScaleX", 1.0, 0x200d, assets::PropertyFlag::Distance);

    AssetDefinition* material = b.AddDefinition("Everything", generic);
    const unsigned char bytes[] = {0, 1, 2, 255};
    b.AddBinary(*material, "binary", bytes, sizeof bytes);
    b.AddString(*material, "string", "plain");
    b.AddString(*material, "text", "shown", assets::ValueKind::Text,
                assets::PropertyFlag::Labelled);
    b.AddString(*material, "identifier", "id-1", assets::ValueKind::Identifier);
    b.AddStringList(*material, "strings", {"a", "", "c"});
    b.AddUri(*material, "uris", {"one.png", "two.png"});
    b.AddBoolean(*material, "boolean", true);
    b.AddInteger(*material, "integer", -42);
    b.AddIntegerList(*material, "integers", {1, 2, 3});
    b.AddEnumeration(*material, "enumeration", 3);
    b.AddIntegerList(*material, "enumerations", {4, 5}, assets::ValueKind::Enumeration);
    b.AddScalar(*material, "scalar", 0.25, 0x2001, 0x10000 | assets::PropertyFlag::Distance);
    b.AddScalars(*material, "vector", {1, 2, 3});
    std::vector<double> matrix(16);
    for (int i = 0; i < 16; ++i)
        matrix[static_cast<std::size_t>(i)] = i;
    b.AddScalars(*material, "matrix", matrix);
    b.AddScalars(*material, "scalars", {0.5, 1.5}, 0, assets::PropertyFlag::List);
    AssetProperty* colour = b.AddColor(*material, "colour", 0.1, 0.2, 0.3, 0.4);
    b.AddColorList(*material, "colours", {{{1, 0, 0, 1}}, {{0, 1, 0, 0.5}}});
    AssetProperty* reference = b.AddReference(*material, "reference");
    b.AddReference(*material, "assetReference", assets::ValueKind::AssetReference);

    colour->setText("", "Colour");
    colour->setText("fr", "Couleur");
    colour->setText("de", "Farbe");
    AssetInstance* map = b.ConnectNewInstance(*colour, *texture);
    map->SetName("colour map");
    map->getProperty(assets::UTF8String("unifiedbitmap_Bitmap"))->getValue();
    auto* uri = dynamic_cast<assets::IUriValue*>(
        map->getProperty(assets::UTF8String("unifiedbitmap_Bitmap"))->getValue());
    uri->set(assets::UTF8String("brick.png"), 0);
    colour->setConnectionEnabled(false);
    // An instance held by two properties, and an instance feeding another.
    b.Connect(*reference, *map);
    AssetInstance* detail =
        b.ConnectNewInstance(*map->findAssetProperty("texture_RealWorldScaleX"), *texture);
    detail->SetName("detail");

    // Scene-side properties of the definition, children of an asset property included.
    KVyxProperty extra = KVyxProperty::Create(material, DTString, "notes");
    const KString note("scene side only");
    extra.Set(&note, eVyxString);
    KVyxProperty::Create(material->FindProperty("scalar"), DTBool, "locked");
    material->SetName("Everything (shown)");

    // An instance of its own: no definition, another schema, an extra property.
    AssetInstance* lone = library->makeInstance(nullptr, twin);
    b.AddBoolean(*lone, "own", false);
    b.Connect(*b.AddReference(*material, "lone"), *lone);
    lone->release();

    // An implementation with binding tables, which belong to no document.
    KVyxImplementation* implementation = b.AddImplementation(*material, "shader", "GLSL", "OpenGL");
    KVyxBindingTable* table = implementation->AddNewTable("root", "shader");
    KVyxBindingTableEntry& entry = table->AddNewEntry();
    KVyxPropertyEntryView(&entry, true, true).SetProperty("colour");
    KVyxSemanticEntryView(&entry, false, true).SetSemantic("diffuse");

    // A definition without schema, and the library document's own property.
    b.AddDefinition("Bare", nullptr);
    KVyxProperty::Create(library, DTString, "author");
    return library;
}

TEST(LibraryStates, ARichLibraryIsWrittenAndReadBackUnchanged) {
    ManagerPtr built = NewManager();
    AssetLibrary* library = BuildRichLibrary(built.get(), "/libraries/rich");
    // Passing instances: one a caller still holds, one given back already.
    assets::IAssetInstance* passing = library->definitionAt(1)->createInstance();
    library->definitionAt(0)->createInstance()->release();

    std::string saved;
    const auto written = quenasset::io::SaveLibraryToText(library, saved);
    ASSERT_TRUE(written.ok) << written.message;
    EXPECT_EQ(saved.find("\"instance\": 2,\n      \"name\": \"Everything\""), std::string::npos)
        << "passing instances are not written";

    ManagerPtr loaded = NewManager();
    const auto read = quenasset::io::LoadLibraryFromText(loaded.get(), saved, "saved");
    ASSERT_TRUE(read.ok) << read.message << "\n" << saved;
    passing->release();
    EXPECT_EQ(CompareLibraries(library, read.library), "") << saved;

    std::string again;
    ASSERT_TRUE(quenasset::io::SaveLibraryToText(read.library, again).ok);
    EXPECT_EQ(saved, again);

    // What the loaded library hands out works as the built one's does.
    auto* list = read.library->findDefinitions(assets::UTF8String("Everything"));
    assets::IAssetDefinition* definition = list->next();
    ASSERT_NE(definition, nullptr);
    assets::IAssetInstance* instance = definition->createInstance();
    const assets::IProperty* colour = instance->getProperty(assets::UTF8String("colour"));
    ASSERT_NE(colour, nullptr);
    EXPECT_FALSE(colour->isConnectionEnabled());
    ASSERT_EQ(colour->getConnectedInstanceCount(), 1);
    assets::UTF8String text;
    colour->getText(text, assets::UTF8String("fr"));
    EXPECT_EQ(text.string(), "Couleur");
    instance->release();
    definition->release();
    read.library->releaseDefinitions(list);
    EXPECT_TRUE(assets::GetReferenceLedger().isBalanced())
        << assets::GetReferenceLedger().audit().front();
}

TEST(LibraryStates, TheRootFolderIsWrittenRelativeToTheFile) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("quenasset-root-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ManagerPtr built = NewManager();
    AssetLibrary* library = BuildRichLibrary(built.get(), (folder / "textures").string().c_str());
    const std::string file = (folder / "rich.library.json").string();
    ASSERT_TRUE(quenasset::io::SaveLibrary(library, file).ok);
    std::string bytes;
    {
        std::ifstream in(file);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_NE(bytes.find("\"rootFolder\": \"textures\""), std::string::npos) << bytes;
    ManagerPtr loaded = NewManager();
    const auto read = quenasset::io::LoadLibrary(loaded.get(), file);
    ASSERT_TRUE(read.ok) << read.message;
    EXPECT_EQ(read.library->rootFolder(), (folder / "textures").string());
    std::filesystem::remove_all(folder);
}

// ---- refusals -----------------------------------------------------------------------------------

TEST(LibrarySaveRefusals, AnInstanceLackingItsDefinitionsPropertiesIsRefused) {
    ManagerPtr manager = NewManager();
    AssetLibrary* library = AssetLibraryBuilder::CreateLibrary(manager.get(), "L");
    AssetLibraryBuilder b(*library);
    AssetDefinition* texture = b.AddDefinition("Texture", nullptr);
    AssetDefinition* material = b.AddDefinition("Material", nullptr);
    b.ConnectNewInstance(*b.AddReference(*material, "map"), *texture);
    b.AddScalar(*texture, "added later", 1.0);  // the instance was made without it
    std::string text;
    const auto saved = quenasset::io::SaveLibraryToText(library, text);
    EXPECT_EQ(saved.message,
              "cannot save the asset library: instance \"Texture\" lacks asset properties of its "
              "definition \"Texture\", which a library file cannot express");
}

TEST(LibrarySaveRefusals, TakingFromAPassingInstanceIsRefused) {
    ManagerPtr manager = NewManager();
    AssetLibrary* library = AssetLibraryBuilder::CreateLibrary(manager.get(), "L");
    AssetLibraryBuilder b(*library);
    AssetDefinition* texture = b.AddDefinition("Texture", nullptr);
    AssetDefinition* material = b.AddDefinition("Material", nullptr);
    AssetInstance* instance = b.CreateInstance(*texture);
    KVyxProperty::Create(material, DTReference, "scene side").ConnectSrcObject(instance);
    std::string text;
    const auto saved = quenasset::io::SaveLibraryToText(library, text);
    EXPECT_EQ(saved.message,
              "cannot save the asset library: \"Material\" takes from the instance \"Texture\", "
              "which no property of the library holds; a library file cannot keep it");
    instance->release();
}

TEST(LibrarySaveRefusals, ANullLibraryIsRefused) {
    std::string text;
    EXPECT_EQ(quenasset::io::SaveLibraryToText(nullptr, text).message, "no asset library given");
    EXPECT_EQ(quenasset::io::LoadLibraryFromText(nullptr, "{}", "x").message,
              "x: no SDK manager given");
}

// Hand-written files list only what they change: an instance keeps its definition's connected
// instances unless its entry lists sources for that property.
TEST(LibraryPartialFiles, AnInstanceKeepsWhatItsDefinitionHasUnlessTheFileSaysOtherwise) {
    const std::string text = R"({
      "format": "quenasset-library", "version": 1, "name": "Partial",
      "objects": [
        {"id": 1, "definition": "Map", "properties": [{"name": "file", "kind": "uri", "value": ["a.png"]}]},
        {"id": 2, "definition": "Brick", "properties": [
          {"name": "colour", "kind": "color", "value": [1, 0, 0, 1], "sources": [3]},
          {"name": "bump", "kind": "reference", "sources": [3]}]},
        {"id": 3, "instance": 1, "name": "brick map"},
        {"id": 4, "instance": 2, "name": "kept"},
        {"id": 5, "instance": 2, "name": "changed", "properties": [{"name": "bump", "kind": "reference", "sources": []}]},
        {"id": 6, "definition": "Holder", "properties": [
          {"name": "a", "kind": "reference", "sources": [4]}, {"name": "b", "kind": "reference", "sources": [5]}]}
      ]})";
    ManagerPtr manager = NewManager();
    const auto loaded = quenasset::io::LoadLibraryFromText(manager.get(), text, "partial.json");
    ASSERT_TRUE(loaded.ok) << loaded.message;
    auto instanceNamed = [&](const char* name) -> AssetInstance* {
        for (int i = 0; i < loaded.library->instanceCount(); ++i) {
            AssetInstance* instance = loaded.library->instanceAt(i);
            if (std::string(instance->GetName()) == name)
                return instance;
        }
        return nullptr;
    };
    AssetInstance* kept = instanceNamed("kept");
    AssetInstance* changed = instanceNamed("changed");
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(kept->findAssetProperty("colour")->getConnectedInstanceCount(), 1);
    EXPECT_EQ(kept->findAssetProperty("bump")->getConnectedInstanceCount(), 1);
    EXPECT_EQ(changed->findAssetProperty("colour")->getConnectedInstanceCount(), 1);
    EXPECT_EQ(changed->findAssetProperty("bump")->getConnectedInstanceCount(), 0);
    EXPECT_TRUE(assets::GetReferenceLedger().isBalanced());
}

}  // namespace
