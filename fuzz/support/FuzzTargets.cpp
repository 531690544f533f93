// SPDX-License-Identifier: Apache-2.0
#include "support/FuzzSupport.h"

#include "quenasset_converters/GenericMaterialTranslator.h"
#include "quenasset_converters/KVyxDunmoConverter.h"
#include "quenasset_converters/KVyxSceneProcessor.h"
#include "quenasset_converters/ModuleConverters.h"

#include "asset_materialisation/AssetMaterializer.h"
#include "assets/AssetDefinition.h"
#include "assets/AssetLibrary.h"
#include "assets/IAssetInstance.h"
#include "io/LibraryFile.h"
#include "io/SceneFile.h"
#include "vyx/KVyxDocument.h"
#include "vyx/KVyxImageProcess.h"
#include "vyx/KVyxImageProcessSimpleToneMapper.h"
#include "vyx/KVyxScene.h"
#include "vyx/KVyxSdkManager.h"

#include <string>
#include <utility>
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

/// The manager's documents saved as a scene file; a save must succeed on a scene that was read
/// from a file and converted.
std::string SaveAll(const KVyxSdkManager& manager) {
    std::string text;
    const quenasset::io::IoResult written = quenasset::io::SaveSceneToText(&manager, text);
    Require(written.ok, "a converted scene can be saved: " + written.message);
    return written.ok ? text : std::string();
}

/// The first image process among the members of `scene`, or null.
KVyxImageProcess* FirstImageProcess(const KVyxScene& scene) {
    const int count = scene.GetMemberCount();
    for (int index = 0; index < count; ++index) {
        KVyxObject* member = scene.GetMember(index);
        if (member != nullptr && member->Is(KVyxImageProcess::ClassId))
            return static_cast<KVyxImageProcess*>(member);
    }
    return nullptr;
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
    const std::vector<std::string_view> parts = SplitLibrariesAndScene(input);
    const std::vector<std::string_view> libraryTexts(parts.begin(), parts.end() - 1);
    // Choices the input's length makes, so that every input takes some of them.
    const std::size_t choices = input.size();
    std::vector<std::pair<std::string, std::string>> saved;
    {
        World world;
        KVyxSdkManager& manager = world.manager();
        for (const std::string_view library : libraryTexts) {
            if (!library.empty() && LoadLibrary(world, library) == nullptr)
                return false;
        }
        const std::vector<assets::AssetLibrary*> libraries = Libraries(manager);
        if (!quenasset::io::LoadSceneFromText(&manager, parts.back()).ok)
            return false;

        namespace converters = quenasset_converters;
        converters::KVyxSceneProcessor* processor =
            converters::KVyxSceneProcessor::Create(&manager, "fuzz processor");
        Require(processor != nullptr, "the scene processor class is registered");
        if (processor == nullptr)
            return false;
        // The first library, or with several now and then the last.
        const assets::AssetLibrary* library =
            libraries.empty() ? nullptr
                              : ((choices & 1) != 0 ? libraries.back() : libraries.front());
        processor->SetAssetLibrary(library);

        const converters::KVyxDunmoConverter converter(manager);
        const std::vector<KVyxScene*> scenes = Scenes(manager);
        for (std::size_t index = 0; index < scenes.size(); ++index) {
            KVyxScene* scene = scenes[index];
            converters::KVyxSceneProcessor* working = processor;
            if ((choices & 2) != 0) {
                // A clone works as the original does once it has a library of its own.
                working = processor->TypedClone(index % 2 == 0 ? scene : nullptr,
                                                KVyxObject::eDeepClone);
                Require(working != nullptr, "a scene processor clones into a scene processor");
                if (working == nullptr)
                    return false;
                working->SetAssetLibrary(library);
            }
            working->Process(scene, (choices & 4) != 0, (choices & 8) != 0);
            saved.emplace_back("after material replacement", SaveAll(manager));

            // The scene's own image process when it has one, else now and then a new one.
            KVyxImageProcess* imageProcess = FirstImageProcess(*scene);
            if (imageProcess == nullptr && (choices & 16) != 0) {
                imageProcess = KVyxImageProcessSimpleToneMapper::Create(scene, "exposure");
            }
            converter.Convert(scene, imageProcess);
            saved.emplace_back("after the light and exposure conversion", SaveAll(manager));

            if ((choices & 32) != 0) {
                // The host stops and starts the module: the class is registered anew, and a
                // processor made now works as the first one did.
                converters::Module_ConvertersRelease(&manager);
                converters::Module_ConvertersInit(&manager);
                processor = converters::KVyxSceneProcessor::Create(&manager, "restarted");
                Require(processor != nullptr, "the class is registered again after a restart");
                if (processor == nullptr)
                    return false;
                processor->SetAssetLibrary(library);
            }
        }
        RequireLedgerBalanced("after material replacement and the light and exposure conversion");
        for (const assets::AssetLibrary* each : Libraries(manager))
            UseEveryDefinition(manager, *each);
    }
    // What was saved after each conversion loads again beside the same libraries.
    for (const auto& [when, text] : saved) {
        if (text.empty())
            continue;
        World world;
        for (const std::string_view library : libraryTexts) {
            if (!library.empty())
                LoadLibrary(world, library);
        }
        const quenasset::io::SceneLoadResult reloaded =
            quenasset::io::LoadSceneFromText(&world.manager(), text, "<saved scene>");
        Require(reloaded.ok, "a scene saved " + when + " loads again: " + reloaded.message);
    }
    return true;
}

}  // namespace quenasset_fuzz
