// SPDX-License-Identifier: Apache-2.0
// A host of the converters module built against the installed package only, as docs/host.md
// describes it: it registers the module with its own scene manager, reads the sample scene and
// library with the file API, runs the scene processor, the light and exposure conversion and a
// material translation through the module, then has the engine convert the scene again and
// reads the change report as data.
//
// Usage: consumer <sample_scene.json> <default_library.json>

#include "assets/AssetDefinition.h"
#include "assets/AssetLibrary.h"
#include "assets/AssetSchema.h"
#include "assets/IAssetInstance.h"
#include "assets/IAssetLibraryManager.h"
#include "assets/IAssetSchema.h"
#include "io/LibraryFile.h"
#include "io/SceneFile.h"
#include "platform/UTF8String.h"
#include "quenasset_converters/GenericMaterialTranslator.h"
#include "quenasset_converters/KVyxDunmoConverter.h"
#include "quenasset_converters/KVyxSceneProcessor.h"
#include "quenasset_converters/ModuleConverters.h"
#include "quenasset_converters/Version.h"
#include "tools/engine/Report.h"
#include "tools/engine/SceneConversion.h"
#include "tools/engine/SceneDiff.h"
#include "tools/engine/SceneSnapshot.h"
#include "vyx/KVyxSdkManager.h"

#include <cstring>
#include <iostream>
#include <memory>
#include <string>

namespace {

namespace assets = morvane::platform::assets;
namespace converters = quenasset_converters;
using Manager = std::unique_ptr<KVyxSdkManager, KVyxSdkManagerDeleter>;

int gFailures = 0;

void Check(bool condition, const std::string& what) {
    if (!condition) {
        std::cerr << "consumer: FAILED: " << what << "\n";
        ++gFailures;
    }
}

// The first definition of `library` whose schema is named `schemaName`, or null.
assets::AssetDefinition* DefinitionOfSchema(const assets::AssetLibrary& library,
                                            const char* schemaName) {
    for (int i = 0; i < library.definitionCount(); ++i) {
        assets::AssetDefinition* definition = library.definitionAt(i);
        if (definition == nullptr || definition->schema() == nullptr)
            continue;
        morvane::platform::core::string::UTF8String name;
        definition->schema()->getName(name);
        if (name.compare(schemaName) == 0)
            return definition;
    }
    return nullptr;
}

// The module used directly: Process, the light and exposure conversion, one translation.
void ConvertWithTheModule(const std::string& scenePath, const std::string& libraryPath) {
    const Manager manager(KVyxSdkManager::Create());
    Check(converters::Module_ConvertersInit(manager.get()), "init with the host's manager");
    {
        // The class is registered with one manager at a time: another one is told so.
        const Manager other(KVyxSdkManager::Create());
        Check(!converters::Module_ConvertersInit(other.get()), "init with a second manager fails");
        Check(!converters::Module_ConvertersRelease(other.get()),
              "release with a second manager fails");
    }

    const quenasset::io::LibraryLoadResult library =
        quenasset::io::LoadLibrary(manager.get(), libraryPath);
    Check(library.ok && library.library != nullptr, "library read: " + library.message);
    const quenasset::io::SceneLoadResult scene = quenasset::io::LoadScene(manager.get(), scenePath);
    Check(scene.ok && scene.scene != nullptr, "scene read: " + scene.message);
    if (library.library == nullptr || scene.scene == nullptr) {
        converters::Module_ConvertersRelease(manager.get());
        return;
    }

    converters::KVyxSceneProcessor* processor =
        converters::KVyxSceneProcessor::Create(manager.get(), "host processor");
    Check(processor != nullptr, "a processor is made after init");
    if (processor != nullptr) {
        processor->SetAssetLibrary(library.library);
        Check(processor->Process(scene.scene, false, false), "Process");
        processor->Destroy();
    }
    const converters::KVyxDunmoConverter lights(*manager);
    lights.Convert(scene.scene, nullptr);

    std::string text;
    Check(quenasset::io::SaveSceneToText(manager.get(), text).ok, "converted scene written");
    Check(text.find("unifiedbitmap_Bitmap") != std::string::npos,
          "legacy bitmaps were replaced by unified bitmaps");

    // Translation goes through the asset library's hook: installed for the length of the use.
    assets::GetIAssetLibraryManager()->setTranslationHook(&converters::TranslateToGenericBySchema);
    converters::GenericMaterialTranslator translator(*manager, *library.library);
    assets::AssetDefinition* ceramic = DefinitionOfSchema(*library.library, "Ceramic");
    Check(ceramic != nullptr, "the library has a ceramic material");
    if (ceramic != nullptr) {
        assets::IAssetInstance* instance = ceramic->createInstance();
        assets::IAssetInstance* generic =
            instance != nullptr ? translator.TranslateMaterial(*instance) : nullptr;
        Check(generic != nullptr, "a ceramic material translates to Generic");
        if (generic != nullptr)
            generic->release();
        if (instance != nullptr)
            instance->release();
    }
    assets::GetIAssetLibraryManager()->setTranslationHook(nullptr);

    Check(converters::Module_ConvertersRelease(manager.get()), "release");
}

// The engine's conversion and report, in a manager the host registered the module with.
void ConvertWithTheEngine(const std::string& scenePath, const std::string& libraryPath) {
    const Manager manager(KVyxSdkManager::Create());
    Check(converters::Module_ConvertersInit(manager.get()), "init for the engine");
    const quenasset::io::LibraryLoadResult library =
        quenasset::io::LoadLibrary(manager.get(), libraryPath);
    const quenasset::io::SceneLoadResult scene = quenasset::io::LoadScene(manager.get(), scenePath);
    Check(library.ok && scene.ok, "files read for the engine");
    if (library.ok && scene.ok) {
        const quenasset_tool::Report report = quenasset_tool::ConvertLoadedScene(
            "convert", "sample_scene.json", manager.get(), library.library, scene, false, false);
        Check(report.ok, "the engine's conversion: " + report.error);
        Check(report.before != nullptr && report.after != nullptr, "the report has its snapshots");
        using quenasset_tool::ChangeKind;
        Check(report.diff.Count(ChangeKind::Replaced) > 0, "something was replaced");
        Check(report.diff.Count(ChangeKind::Converted) > 0, "something was converted");
        if (report.before != nullptr) {
            for (const quenasset_tool::ObjectChange& change : report.diff.changes) {
                if (change.kind != ChangeKind::Replaced)
                    continue;
                // A replaced object is named by its id in the file read, never by an address.
                const quenasset_tool::ObjectSnapshot& legacy =
                    report.before->objects[static_cast<std::size_t>(change.before)];
                Check(legacy.fileId >= 0, "replaced \"" + legacy.name + "\" has its file id");
                Check(!change.properties.empty(), "replaced \"" + legacy.name + "\" lists properties");
            }
        }
        quenasset_tool::WriteTextSection(std::cout, report);
    }
    Check(converters::Module_ConvertersRelease(manager.get()), "release after the engine");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: consumer <sample_scene.json> <default_library.json>\n";
        return 2;
    }
    Check(std::strcmp(converters::Version(), QUENASSET_VERSION_STRING) == 0,
          "the library's version is the headers' one");
    ConvertWithTheModule(argv[1], argv[2]);
    ConvertWithTheEngine(argv[1], argv[2]);
    if (gFailures != 0)
        return 1;
    std::cout << "consumer: converted the sample scene with module " << converters::Version()
              << "\n";
    return 0;
}
