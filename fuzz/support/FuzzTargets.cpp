#include "support/FuzzSupport.h"

#include "quenasset_converters/GenericMaterialTranslator.h"
#include "quenasset_converters/KVyxDunmoConverter.h"
#include "quenasset_converters/KVyxSceneProcessor.h"

#include "asset_materialisation/AssetMaterializer.h"
#include "assets/AssetDefinition.h"
#include "assets/AssetLibrary.h"
#include "assets/IAssetInstance.h"
#include "io/LibraryFile.h"
#include "io/SceneFile.h"
#include "vyx/KVyxDocument.h"
#include "vyx/KVyxScene.h"
#include "vyx/KVyxSdkManager.h"

#include <string>
#include <vector>

namespace quenasset_fuzz {

namespace assets = morvane::platform::assets;

namespace {

/// The asset libraries among the manager's documents.
std::vector<assets::AssetLibrary*> Libraries(const KVyxSdkManager& manager) {
    std::vector<assets::AssetLibrary*> libraries;
    const int count = manager.GetDocumentCount();
    for (int index = 0; index < count; ++index) {
        if (auto* library = dynamic_cast<assets::AssetLibrary*>(manager.GetDocument(index)))
            libraries.push_back(library);
    }
    return libraries;
}

/// The scenes among the manager's documents.
std::vector<KVyxScene*> Scenes(const KVyxSdkManager& manager) {
    std::vector<KVyxScene*> scenes;
    const int count = manager.GetDocumentCount();
    for (int index = 0; index < count; ++index) {
        if (auto* scene = dynamic_cast<KVyxScene*>(manager.GetDocument(index)))
            scenes.push_back(scene);
    }
    return scenes;
}

/// One instance of every definition of `library`, materialised into a scene object and
/// translated; every reference is given back.
void UseEveryDefinition(KVyxSdkManager& manager, const assets::AssetLibrary& library) {
    quenasset_converters::GenericMaterialTranslator translator(manager, library);
    const int count = library.definitionCount();
    for (int index = 0; index < count; ++index) {
        assets::IAssetInstance* instance = library.createInstance(library.definitionAt(index));
        if (instance == nullptr)
            continue;
        quenasset_converters::AssetMaterializer materializer;
        materializer.CreateSceneObject(instance, &manager);
        if (assets::IAssetInstance* generic = translator.TranslateMaterial(*instance))
            generic->release();
        instance->release();
    }
}

/// Loads `text` as an asset-library file into `world`; the library, or null when it did not
/// load.
assets::AssetLibrary* LoadLibrary(World& world, std::string_view text) {
    return quenasset::io::LoadLibraryFromText(&world.manager(), text, "<fuzzed library>").library;
}

}  // namespace

bool RunSceneReader(std::string_view input) {
    std::string saved;
    {
        World world;
        const quenasset::io::SceneLoadResult loaded =
            quenasset::io::LoadSceneFromText(&world.manager(), input);
        if (!loaded.ok)
            return false;
        // What was read from a file can be written to one, and what was written loads again.
        const quenasset::io::IoResult written =
            quenasset::io::SaveSceneToText(&world.manager(), saved);
        Require(written.ok, "a scene that loaded can be saved: " + written.message);
        if (!written.ok)
            return true;
    }
    World world;
    const quenasset::io::SceneLoadResult reloaded =
        quenasset::io::LoadSceneFromText(&world.manager(), saved, "<saved scene>");
    Require(reloaded.ok, "a scene written by SaveSceneToText loads again: " + reloaded.message);
    return true;
}

bool RunLibraryReader(std::string_view input) {
    std::string saved;
    {
        World world;
        const assets::AssetLibrary* library = LoadLibrary(world, input);
        if (library == nullptr)
            return false;
        // What was read from a file can be written to one, and what was written loads again.
        const quenasset::io::IoResult written = quenasset::io::SaveLibraryToText(library, saved);
        Require(written.ok, "a library that loaded can be saved: " + written.message);
        UseEveryDefinition(world.manager(), *library);
        if (!written.ok)
            return true;
    }
    World world;
    const quenasset::io::LibraryLoadResult reloaded =
        quenasset::io::LoadLibraryFromText(&world.manager(), saved, "<saved library>");
    Require(reloaded.ok, "a library written by SaveLibraryToText loads again: " + reloaded.message);
    return true;
}

bool RunConversions(std::string_view input) {
    const LibraryAndScene parts = SplitLibraryAndScene(input);
    World world;
    KVyxSdkManager& manager = world.manager();
    if (!parts.library.empty() && LoadLibrary(world, parts.library) == nullptr)
        return false;
    const std::vector<assets::AssetLibrary*> libraries = Libraries(manager);
    if (!quenasset::io::LoadSceneFromText(&manager, parts.scene).ok)
        return false;

    quenasset_converters::KVyxSceneProcessor* processor =
        quenasset_converters::KVyxSceneProcessor::Create(&manager, "fuzz processor");
    Require(processor != nullptr, "the scene processor class is registered");
    if (processor == nullptr)
        return false;
    processor->SetAssetLibrary(libraries.empty() ? nullptr : libraries.front());

    const quenasset_converters::KVyxDunmoConverter converter(manager);
    for (KVyxScene* scene : Scenes(manager)) {
        processor->Process(scene, true, true);
        converter.Convert(scene, nullptr);
    }
    RequireLedgerBalanced("after material replacement and the light and exposure conversion");
    for (const assets::AssetLibrary* library : Libraries(manager))
        UseEveryDefinition(manager, *library);
    return true;
}

}  // namespace quenasset_fuzz
