// SPDX-License-Identifier: Apache-2.0
#include "tools/engine/Commands.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "assets/AssetDefinition.h"
#include "assets/AssetInstance.h"
#include "assets/AssetLibrary.h"
#include "assets/AssetSchema.h"
#include "assets/IAssetDefinition.h"
#include "assets/IAssetDefinitionList.h"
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
#include "quenasset_embedded/EmbeddedData.h"
#include "tools/engine/DotGraph.h"
#include "tools/engine/LeftAloneReasons.h"
#include "tools/engine/LegacyLibrary.h"
#include "tools/engine/LibraryFiles.h"
#include "tools/engine/Batch.h"
#include "tools/engine/OutputFile.h"
#include "tools/engine/SceneConversion.h"
#include "tools/engine/SceneDiff.h"
#include "tools/engine/SceneSession.h"
#include "tools/engine/SceneSnapshot.h"
#include "tools/engine/TranslatedLibrary.h"
#include "tools/engine/ValueText.h"
#include "vyx/KVyxDocument.h"
#include "vyx/KVyxScene.h"
#include "vyx/KVyxSdkManager.h"

namespace quenasset_tool {

namespace {

namespace assets = morvane::platform::assets;
using morvane::platform::core::string::UTF8String;

constexpr const char* kEmbeddedLibrary = "default_library.json";
constexpr const char* kEmbeddedScene = "sample_scene.json";

/// A scene or library to read: a file, standard input (path `-`), or a file compiled into the
/// tool.
struct Input {
    /// How the report names it.
    std::string name;
    /// The file's path (empty for an embedded file).
    std::string path;
    /// The embedded file, or null.
    const quenasset_embedded::EmbeddedFile* embedded = nullptr;
    /// The file's bytes, when they were read once for every use (the library), or null.
    std::shared_ptr<const std::string> bytes;
};

Input FileInput(const std::string& path) { return Input{path, path, nullptr, nullptr}; }

// An embedded file; null `embedded` when the tool was built without it.
Input EmbeddedInput(const char* name) {
    return Input{name, std::string(), quenasset_embedded::FindEmbeddedFile(name), nullptr};
}

/// Which conversions a scene command runs.
struct Conversions {
    bool materials = false;
    bool lights = false;
};

/// A library read into a manager of its own, which a scene's conversion then goes on in.
struct LoadedLibrary {
    ConversionManager manager;
    LibraryLoad load;
};

namespace code = reason_code;

// The code of a file that could not be read: the scene or library file itself, or the library
// a scene is converted with (`library`).
const char* ReadFailureCode(quenasset::io::IoProblem problem, bool library) {
    switch (problem) {
        case quenasset::io::IoProblem::Unreadable:
            return library ? code::kLibraryUnreadable : code::kFileUnreadable;
        case quenasset::io::IoProblem::Syntax:
            return library ? code::kLibrarySyntax : code::kFileSyntax;
        case quenasset::io::IoProblem::Content:
            return library ? code::kLibraryContent : code::kFileContent;
        case quenasset::io::IoProblem::None:
        case quenasset::io::IoProblem::Other:
            break;
    }
    return library ? code::kLibraryReadFailed : code::kFileReadFailed;
}

// The folder part of `path` ("." when it has none).
std::string FolderOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

LibraryLoad LoadLibrary(KVyxSdkManager* manager, const Input& input) {
    if (input.bytes != nullptr)
        return LoadLibraryText(manager, *input.bytes, input.name, FolderOf(input.path));
    if (input.path.empty()) {
        if (input.embedded == nullptr) {
            LibraryLoad load;
            load.message = input.name + ": not built into this tool";
            load.problem = quenasset::io::IoProblem::Unreadable;
            return load;
        }
        return LoadLibraryText(
            manager, std::string_view(input.embedded->data, input.embedded->size), input.name);
    }
    return LoadLibraryFile(manager, input.path);
}

quenasset::io::SceneLoadResult LoadSceneInput(KVyxSdkManager* manager, const Input& input) {
    if (input.bytes != nullptr)
        return quenasset::io::LoadSceneFromText(manager, *input.bytes, input.name);
    if (input.path.empty()) {
        if (input.embedded == nullptr) {
            quenasset::io::SceneLoadResult result;
            result.ok = false;
            result.message = input.name + ": not built into this tool";
            result.problem = quenasset::io::IoProblem::Unreadable;
            return result;
        }
        return quenasset::io::LoadSceneFromText(
            manager, std::string_view(input.embedded->data, input.embedded->size), input.name);
    }
    if (input.path == kStandardStream) {
        quenasset::io::SceneLoadResult result;
        std::string text;
        if (!ReadInput(input.path, text, result.message)) {
            result.ok = false;
            return result;
        }
        return quenasset::io::LoadSceneFromText(manager, text, "standard input");
    }
    return quenasset::io::LoadScene(manager, input.path);
}

// The reasons of several scenes of one file: where any scene's conversion is about an object,
// that reason; otherwise the first one known.
LeftAloneReasons MergeScenes(std::vector<LeftAloneReasons>& scenes) {
    if (scenes.size() == 1)
        return std::move(scenes.front());
    LeftAloneReasons merged;
    for (const LeftAloneReasons& scene : scenes) {
        if (merged.byObject.empty()) {
            merged.byObject = scene.byObject;
            merged.subject = scene.subject;
        } else {
            for (std::size_t i = 0; i < merged.byObject.size() && i < scene.byObject.size(); ++i) {
                const bool subject = i < scene.subject.size() && scene.subject[i];
                if ((subject && !merged.subject[i]) ||
                    (merged.byObject[i].empty() && !scene.byObject[i].empty())) {
                    merged.byObject[i] = scene.byObject[i];
                    merged.subject[i] = merged.subject[i] || subject;
                }
            }
        }
        for (const Reason& note : scene.notes) {
            bool seen = false;
            for (const Reason& existing : merged.notes)
                seen = seen || existing.text == note.text;
            if (!seen)
                merged.notes.push_back(note);
        }
    }
    return merged;
}

std::vector<KVyxScene*> ScenesOf(const quenasset::io::SceneLoadResult& loaded) {
    std::vector<KVyxScene*> scenes;
    for (KVyxDocument* document : loaded.documents) {
        if (auto* scene = dynamic_cast<KVyxScene*>(document))
            scenes.push_back(scene);
    }
    return scenes;
}

// The objects of `report` that the conversion is about and left alone for want of a definition,
// as one line: how many, the first few by name, and why.
std::string LeftForWantOfDefinitions(const FileReport& report) {
    constexpr std::size_t kNamed = 3;
    std::vector<std::string> named;
    std::size_t count = 0;
    for (const ObjectChange& change : report.diff.changes) {
        if (change.kind != ChangeKind::LeftAlone || !change.subject ||
            !LeftForWantOfDefinition(change.reasonCode)) {
            continue;
        }
        ++count;
        if (named.size() < kNamed && change.before >= 0 && report.before != nullptr &&
            static_cast<std::size_t>(change.before) < report.before->objects.size()) {
            const ObjectSnapshot& object =
                report.before->objects[static_cast<std::size_t>(change.before)];
            named.push_back("\"" + object.name + "\" (" + change.reason + ")");
        }
    }
    if (count == 0)
        return std::string();
    std::string line = std::to_string(count) + (count == 1 ? " object" : " objects") +
                       " left alone for want of a definition: ";
    for (std::size_t i = 0; i < named.size(); ++i)
        line += (i == 0 ? "" : ", ") + named[i];
    if (count > named.size())
        line += ", and " + std::to_string(count - named.size()) + " more";
    return line;
}

/// A scene file that failed before it was read.
FileReport FailedFile(const std::string& command, const Input& scene, std::string message) {
    FileReport report;
    report.command = command;
    report.file = scene.name;
    report.ok = false;
    report.error = std::move(message);
    return report;
}

// The writing of a converted scene beside the comparison of its snapshots: on a thread of its
// own, or at once when no thread can be had. Waited for when it goes out of scope.
class SceneWriting {
public:
    SceneWriting() = default;
    SceneWriting(const SceneWriting&) = delete;
    SceneWriting& operator=(const SceneWriting&) = delete;
    ~SceneWriting() {
        if (mThread.joinable())
            mThread.join();
    }

    template <typename Write>
    void Start(const Write& write) {
        try {
            mThread = std::thread(write);
        } catch (const std::system_error&) {
            write();
        }
    }

private:
    std::thread mThread;
};

// Converts the scenes `loaded` read into `manager`, whose library `library` was read into the
// same manager, as `ConvertScene` describes.
FileReport ConvertLoaded(const std::string& command, const std::string& name,
                         KVyxSdkManager* manager, assets::AssetLibrary* library,
                         const quenasset::io::SceneLoadResult& loaded,
                         const Conversions& conversions, bool standardMaterials, bool strict,
                         const std::string& outputPath) {
    FileReport report;
    report.command = command;
    report.file = name;
    const auto fail = [&](std::string message, const char* errorCode) {
        report.ok = false;
        report.error = std::move(message);
        report.errorCode = errorCode;
        report.before.reset();
        report.after.reset();
        report.diff = SceneDiff();
        return report;
    };
    const std::vector<KVyxScene*> scenes = ScenesOf(loaded);
    if (scenes.empty())
        return fail(name + ": the file holds no scene", code::kNoSceneInFile);

    auto pool = std::make_shared<StringPool>();
    auto before = std::make_shared<SceneSnapshot>(
        SceneSnapshot::Take(manager, pool, &loaded.fileIds));

    // Why objects will be left alone, worked out while they are as they were.
    std::vector<LeftAloneReasons> reasons;
    for (KVyxScene* scene : scenes) {
        LeftAloneReasons materials;
        LeftAloneReasons lights;
        if (conversions.materials) {
            materials =
                ExplainMaterialReplacement(*before, scene, library, standardMaterials);
        }
        if (conversions.lights)
            lights = ExplainLightConversion(*before, scene, manager);
        if (conversions.materials && conversions.lights) {
            reasons.push_back(CombineReasons(std::move(materials), lights));
        } else {
            reasons.push_back(std::move(conversions.materials ? materials : lights));
        }
    }

    bool marked = false;
    bool leftToReplace = false;
    for (KVyxScene* scene : scenes) {
        if (conversions.materials) {
            quenasset_converters::KVyxSceneProcessor* processor =
                quenasset_converters::KVyxSceneProcessor::Create(manager, "quenasset");
            if (processor == nullptr)
                return fail(name + ": the scene processor is not available",
                            code::kProcessorUnavailable);
            processor->SetAssetLibrary(library);
            KVyxDocument* legacyLibrary = FindLegacyLibraryDocument(scene);
            const bool alreadyConverted =
                legacyLibrary != nullptr && IsBaseAssetLibrary(*legacyLibrary);
            // What an earlier upgrade replaced is set aside while the processor runs, so it is
            // not replaced a second time.
            LibraryDocumentRun run(alreadyConverted ? nullptr : legacyLibrary);
            const bool processed = processor->Process(scene, standardMaterials, false);
            processor->Destroy();
            run.Finish();
            // Once nothing convertible is left, the document is marked as the base asset
            // library, and a later upgrade leaves the scene alone. Until then each replacement
            // in the document carries the replacement marker instead, so that a later upgrade
            // with a fuller library converts what this one left, and only that.
            if (processed && legacyLibrary != nullptr && !alreadyConverted &&
                (run.AnyReplaced() || !run.SetAside().empty())) {
                const std::vector<const KVyxObject*> added(run.Added().begin(),
                                                           run.Added().end());
                if (NothingLeftToReplace(*scene, *legacyLibrary, added)) {
                    for (KVyxObject* replacement : run.SetAside())
                        UnmarkReplacement(*replacement);
                    MarkAsBaseAssetLibrary(*legacyLibrary);
                    marked = true;
                } else {
                    for (KVyxObject* replacement : run.Added()) {
                        if (IsOfLegacyClass(*replacement))
                            MarkReplacement(*replacement);
                    }
                    leftToReplace = true;
                }
            }
        }
        if (conversions.lights) {
            const quenasset_converters::KVyxDunmoConverter converter(*manager);
            converter.Convert(scene, nullptr);
        }
    }

    auto after = std::make_shared<SceneSnapshot>(SceneSnapshot::Take(manager, pool));

    // The converted scene is written while the snapshots are compared: the writer reads the
    // manager alone, the comparison the snapshots alone. It goes to the output piece by piece,
    // and is put in place only once `strict` is satisfied: a file's temporary is renamed over it
    // then (and removed otherwise), while a stream is handed the text only then. A scene that
    // cannot be written is reported before any trouble with the output: when the output cannot
    // be opened, the text is still made, into nothing, to find out.
    OutputWriter output(outputPath);
    std::string outputProblem;
    bool opened = false;
    quenasset::io::IoResult saved;
    std::exception_ptr writeFailure;
    const auto write = [&] {
        try {
            saved = quenasset::io::SaveSceneToSink(manager, [&](std::string_view piece) {
                if (opened)
                    output.Write(piece);
            });
        } catch (...) {
            writeFailure = std::current_exception();
        }
    };
    {
        SceneWriting writing;
        if (!outputPath.empty()) {
            opened = output.Open(outputProblem);
            writing.Start(write);
        }
        report.diff = CompareSnapshots(*before, *after);
    }
    if (writeFailure)
        std::rethrow_exception(writeFailure);
    if (!outputPath.empty() && !saved.ok)
        output.Discard();
    // Objects that lived through the conversion keep their ids in the file read.
    for (std::size_t i = 0; i < report.diff.beforeToAfter.size(); ++i) {
        const std::int64_t now = report.diff.beforeToAfter[i];
        if (now >= 0)
            after->objects[static_cast<std::size_t>(now)].fileId = before->objects[i].fileId;
    }
    const LeftAloneReasons merged = MergeScenes(reasons);
    ApplyReasons(merged, report.diff);
    report.notes = merged.notes;
    if (marked) {
        report.notes.push_back(Reason{code::kBaseLibraryMarked,
                                      std::string("the \"") + kLegacyLibraryName +
                                          "\" document now names the base asset library \"" +
                                          kBaseLibraryFileName +
                                          "\": a second upgrade leaves the scene alone"});
    }
    if (leftToReplace) {
        report.notes.push_back(Reason{code::kPartialUpgrade, std::string("the \"") + kLegacyLibraryName +
                               "\" document still holds objects to convert: its replacements " +
                               "carry \"" + kReplacementMarker +
                               "\", and a later upgrade converts the rest only"});
    }
    report.before = std::move(before);
    report.after = std::move(after);

    if (strict) {
        const std::string left = LeftForWantOfDefinitions(report);
        if (!left.empty()) {
            return fail(name + ": --strict: " + left +
                            (outputPath.empty() ? std::string() : "; nothing written"),
                        code::kStrictLeftAlone);
        }
    }

    if (!outputPath.empty()) {
        if (!saved.ok)
            return fail(outputPath + ": " + saved.message, code::kWriteFailed);
        if (!opened)
            return fail(outputProblem, code::kWriteFailed);
        std::string message;
        if (!output.Commit(message))
            return fail(message, code::kWriteFailed);
        report.written = outputPath;
    }
    return report;
}

/// Converts one scene file: reads the library and the scene into a fresh manager, takes the
/// snapshot, converts, compares, and writes the result through the output layer when
/// `outputPath` is not empty. With `strict`, a scene in which an object was left alone for want
/// of a definition fails, and nothing is written for it.
//
// `loadedLibrary`, when not null, is `libraryInput` already read into a manager where nothing else
// happened since: the conversion goes on in that manager instead of reading the library again.
// Objects are placed by the order in which they are made and destroyed, so a conversion in it
// gives what one in a new manager would.
//
// The manager the scene was converted in is left in `loadedLibrary` (made there when it is null).
FileReport ConvertSceneIn(const std::string& command, const Input& sceneInput,
                          const Input& libraryInput, const Conversions& conversions,
                          bool standardMaterials, bool strict, const std::string& outputPath,
                          std::unique_ptr<LoadedLibrary>& loadedLibrary) {
    FileReport report;
    report.command = command;
    report.file = sceneInput.name;
    const auto fail = [&](std::string message, const char* errorCode) {
        report.ok = false;
        report.error = std::move(message);
        report.errorCode = errorCode;
        report.before.reset();
        report.after.reset();
        report.diff = SceneDiff();
        return report;
    };

    if (loadedLibrary == nullptr) {
        loadedLibrary = std::make_unique<LoadedLibrary>();
        loadedLibrary->load = LoadLibrary(loadedLibrary->manager.get(), libraryInput);
    }
    const ConversionManager& manager = loadedLibrary->manager;
    const LibraryLoad& library = loadedLibrary->load;
    if (conversions.materials && !manager.Registered())
        return fail(sceneInput.name + ": the scene processor is not available (the converters "
                                      "module is registered with another scene manager)",
                    code::kProcessorUnavailable);
    if (library.library == nullptr)
        return fail(library.message, ReadFailureCode(library.problem, true));
    const quenasset::io::SceneLoadResult loaded = LoadSceneInput(manager.get(), sceneInput);
    if (!loaded.ok)
        return fail(loaded.message, ReadFailureCode(loaded.problem, false));
    return ConvertLoaded(command, sceneInput.name, manager.get(), library.library, loaded,
                         conversions, standardMaterials, strict, outputPath);
}

/// As `ConvertSceneIn`, the manager taken apart at the end.
FileReport ConvertScene(const std::string& command, const Input& sceneInput,
                        const Input& libraryInput, const Conversions& conversions,
                        bool standardMaterials, bool strict, const std::string& outputPath,
                        std::unique_ptr<LoadedLibrary> loadedLibrary = nullptr) {
    return ConvertSceneIn(command, sceneInput, libraryInput, conversions, standardMaterials,
                          strict, outputPath, loadedLibrary);
}

/// What the last scene of a run held (see `ToolOptions::processEndsWithRun`): kept here, where
/// it stays reachable, until the process exits.
struct LeftToExit {
    std::unique_ptr<LoadedLibrary> manager;
    FileReport report;
};
// Written once and never read: volatile, so that the store (and the objects it keeps) stay.
LeftToExit* volatile gLeftToExit = nullptr;

}  // namespace

FileReport ConvertLoadedScene(const std::string& command, const std::string& name,
                              KVyxSdkManager* manager,
                              morvane::platform::assets::AssetLibrary* library,
                              const quenasset::io::SceneLoadResult& loaded, bool standardMaterials,
                              bool strict, const std::string& outputPath) {
    Conversions conversions;
    conversions.materials = command != "lights";
    conversions.lights = command != "upgrade";
    return ConvertLoaded(command, name, manager, library, loaded, conversions, standardMaterials,
                         strict, outputPath);
}

namespace {

// ---- translation ----------------------------------------------------------------------------

std::string NameOf(const assets::IAssetSchema* schema) {
    if (schema == nullptr)
        return std::string();
    UTF8String name;
    schema->getName(name);
    return name.string();
}

bool IsMaterialSchema(const assets::IAssetSchema* schema) {
    if (schema == nullptr)
        return false;
    UTF8String type;
    schema->getAssetType(type);
    return type.string() == "materialappearance";
}

// The first "Generic" definition of `library` (no reference kept), or null.
const KVyxObject* GenericDefinition(const assets::AssetLibrary& library) {
    for (int i = 0; i < library.definitionCount(); ++i) {
        const assets::AssetDefinition* definition = library.definitionAt(i);
        if (definition != nullptr && definition->name() == "Generic")
            return definition;
    }
    return nullptr;
}

// The properties of `translated` that differ from the defaults of `generic`.
std::vector<PropertyChange> TranslatedValues(const KVyxObject& translated,
                                             const KVyxObject* generic, StringPool& pool) {
    std::vector<PropertyChange> changes;
    for (KVyxProperty property = translated.GetFirstProperty(); property.IsValid();
         property = translated.GetNextProperty(property)) {
        const std::string name = property.GetHierarchicalName().String();
        PropertyChange change;
        change.name = pool.Intern(name);
        change.typeAfter = pool.Intern(property.GetPropertyDataType().GetName());
        const std::string valueAfter = PropertyValueJson(property);
        change.flagsAfter = property.GetFlags();
        change.assetFlagsAfter = property.GetCorvelPropFlags();
        const KVyxProperty original = generic != nullptr
                                          ? generic->FindPropertyHierarchical(name.c_str(), true)
                                          : KVyxProperty();
        if (!original.IsValid()) {
            change.kind = PropertyChange::Kind::Added;
            change.valueAfter = pool.Keep(valueAfter);
            changes.push_back(std::move(change));
            continue;
        }
        change.typeBefore = pool.Intern(original.GetPropertyDataType().GetName());
        const std::string valueBefore = PropertyValueJson(original);
        change.flagsBefore = original.GetFlags();
        change.assetFlagsBefore = original.GetCorvelPropFlags();
        if (change.typeBefore == change.typeAfter && valueBefore == valueAfter)
            continue;
        change.kind = PropertyChange::Kind::Changed;
        change.valueBefore = pool.Keep(valueBefore);
        change.valueAfter = pool.Keep(valueAfter);
        changes.push_back(std::move(change));
    }
    return changes;
}

// Translates every material definition of the library `libraryInput`; with `outputPath`, the
// library holding the translations is written there; with `translatedText`, it is put there
// instead (its root folder relative to the folder of the library read).
TranslationReport TranslateLibrary(const Input& libraryInput, const std::string& outputPath,
                                   std::string* translatedText = nullptr) {
    TranslationReport report;
    report.file = libraryInput.name;
    report.pool = std::make_shared<StringPool>();
    ConversionManager manager;
    const LibraryLoad loaded = LoadLibrary(manager.get(), libraryInput);
    if (loaded.library == nullptr) {
        report.ok = false;
        report.error = loaded.message;
        report.errorCode = ReadFailureCode(loaded.problem, false);
        return report;
    }
    assets::AssetLibrary& library = *loaded.library;
    const KVyxObject* generic = GenericDefinition(library);

    // Translations are made first and kept, so that every one is made from the library as it
    // was read; the written library takes them afterwards.
    struct Translated {
        assets::AssetDefinition* definition;
        assets::AssetInstance* instance;
    };
    std::vector<Translated> translations;
    for (int i = 0; i < library.definitionCount(); ++i) {
        assets::AssetDefinition* definition = library.definitionAt(i);
        if (definition == nullptr)
            continue;
        const assets::IAssetSchema* schema = definition->schema();
        if (!IsMaterialSchema(schema))
            continue;
        TranslationEntry entry;
        entry.definition = definition->name();
        entry.schema = NameOf(schema);
        assets::IAssetInstance* instance = definition->createInstance();
        assets::IAssetInstance* translated =
            instance != nullptr ? instance->translateToGeneric() : nullptr;
        if (translated != nullptr) {
            entry.translated = true;
            if (const auto* object = dynamic_cast<const KVyxObject*>(translated)) {
                entry.properties = TranslatedValues(*object, generic, *report.pool);
            }
            auto* kept = dynamic_cast<assets::AssetInstance*>(translated);
            if (kept != nullptr && entry.schema != NameOf(kept->schema())) {
                translations.push_back(Translated{definition, kept});
            } else {
                translated->release();
            }
        } else if (instance == nullptr) {
            entry.reason = "no instance could be made of it";
            entry.reasonCode = code::kNoInstance;
        } else if (generic == nullptr) {
            entry.reason = "the library has no \"Generic\" definition";
            entry.reasonCode = code::kNoGenericDefinition;
        } else {
            entry.reason = "no translation for the schema \"" + entry.schema + "\"";
            entry.reasonCode = code::kNoTranslation;
        }
        if (instance != nullptr)
            instance->release();
        report.entries.push_back(std::move(entry));
    }

    const bool store = !outputPath.empty() || translatedText != nullptr;
    bool replaced = true;
    if (store) {
        for (const Translated& translation : translations) {
            replaced =
                ReplaceWithTranslation(library, *translation.definition, *translation.instance) &&
                replaced;
        }
    }
    for (const Translated& translation : translations)
        translation.instance->release();
    if (translatedText != nullptr) {
        if (!replaced) {
            report.ok = false;
            report.error = libraryInput.name + ": a translated material could not be put into the library";
            report.errorCode = code::kTranslationNotStored;
            return report;
        }
        const quenasset::io::IoResult saved =
            libraryInput.path.empty()
                ? quenasset::io::SaveLibraryToText(&library, *translatedText)
                : quenasset::io::SaveLibraryToText(&library, *translatedText,
                                                   FolderOf(libraryInput.path));
        if (!saved.ok) {
            report.ok = false;
            report.error = libraryInput.name + ": " + saved.message;
            report.errorCode = code::kWriteFailed;
        }
        return report;
    }
    if (!outputPath.empty()) {
        std::string message;
        if (!replaced) {
            message = outputPath + ": a translated material could not be put into the library";
            report.errorCode = code::kTranslationNotStored;
        } else if (!SaveLibraryFile(library, outputPath, message)) {
            report.errorCode = code::kWriteFailed;
        }
        if (!report.errorCode.empty()) {
            report.ok = false;
            report.error = message;
            return report;
        }
        report.written = outputPath;
    }
    return report;
}

// ---- command line checks --------------------------------------------------------------------

bool IsFolder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string BaseName(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// `path` with its folder made absolute and free of links and dots, for comparing file names that
// need not exist yet; `path` itself when the folder cannot be resolved.
std::string ResolvedPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> folder(::realpath(FolderOf(path).c_str(), nullptr),
                                                       &std::free);
    if (folder == nullptr)
        return path;
    return JoinPath(folder.get(), BaseName(path));
}

// The file a write to `path` lands in, named so that two names of one file compare equal: the
// end of its links, its folder resolved.
std::string LandingPath(const std::string& path) {
    std::string target;
    std::string ignored;
    if (!ResolveOutput(path, target, ignored))
        target = path;
    return ResolvedPath(target);
}

// True when `a` and `b` name one file: the same file when both exist, else the same resolved
// name. Standard input and output are no file.
bool SameFile(const std::string& a, const std::string& b) {
    if (a == kStandardStream || b == kStandardStream)
        return false;
    struct stat first {};
    struct stat second {};
    if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return LandingPath(a) == LandingPath(b);
}

// What the report file would be written over: the library, a scene file, a file -o writes or
// the graph; empty when it is none of them (or no report file is asked for).
std::string ReportFileClash(const ToolOptions& options, const Input& library,
                            const std::vector<Input>& scenes,
                            const std::vector<std::string>& outputs) {
    const std::string& file = options.reportFile;
    if (file.empty())
        return std::string();
    if (!library.path.empty() && SameFile(file, library.path))
        return "the library file";
    for (const Input& scene : scenes) {
        if (!scene.path.empty() && SameFile(file, scene.path))
            return "the scene file " + scene.name;
    }
    for (const std::string& path : outputs) {
        if (!path.empty() && SameFile(file, path))
            return "where -o writes";
    }
    if (!options.dotFile.empty() && SameFile(file, options.dotFile))
        return "where --dot writes the graph";
    return std::string();
}

// `path` without the slashes it ends with (a lone "/" kept).
std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

/// Where a run writes.
struct OutputPlan {
    /// The output file of each scene (empty: not written).
    std::vector<std::string> paths;
    /// The folder `-o` names, to be made before the first scene is written; empty when -o names
    /// a file or the folder exists.
    std::string folderToMake;
};

// The output file of each scene: with one scene, `output` itself (or the scene's name inside it
// when it is a folder, or ends with a slash); with several, the scene's name inside the folder
// `output`. False with `message` (a usage error) when two scenes would be written to one file,
// a scene over the library or over another scene the run reads, more than one scene to
// standard output, a scene read from standard input into a folder (it has no name there), or
// the graph over a file read or written. Nothing is made here, so that usage errors leave
// nothing behind.
bool PlanOutputs(const std::vector<Input>& scenes, const Input& library, const ToolOptions& options,
                 OutputPlan& plan, std::string& message) {
    const std::string& output = options.output;
    plan.paths.assign(scenes.size(), std::string());
    std::size_t fromInput = 0;
    for (const Input& scene : scenes)
        fromInput += scene.path == kStandardStream ? 1 : 0;
    if (fromInput > 1) {
        message = "standard input (-) is read once: it can be given as one scene only";
        return false;
    }
    if (!output.empty()) {
        const bool several = scenes.size() > 1;
        if (output == kStandardStream) {
            if (several) {
                message =
                    "-o -: standard output takes one converted scene; with several scene "
                    "files -o names a folder";
                return false;
            }
            plan.paths[0] = output;
        } else {
            const std::string folder = WithoutTrailingSlashes(output);
            struct stat status {};
            const bool exists = ::stat(folder.c_str(), &status) == 0;
            const bool intoFolder =
                several || output.back() == '/' || (exists && S_ISDIR(status.st_mode));
            if (intoFolder && exists && !S_ISDIR(status.st_mode)) {
                message = "-o " + output + ": " +
                          (several ? "with several scene files -o names a folder"
                                   : "a name ending with / names a folder") +
                          ", and this is a file";
                return false;
            }
            if (intoFolder && !exists)
                plan.folderToMake = output;
            std::map<std::string, std::string> seen;
            for (std::size_t i = 0; i < scenes.size(); ++i) {
                if (intoFolder && scenes[i].path == kStandardStream) {
                    message = "-o " + output +
                              ": a scene read from standard input has no file name to be written "
                              "under in a folder; give -o a file name";
                    return false;
                }
                const std::string name =
                    BaseName(scenes[i].path.empty() ? scenes[i].name : scenes[i].path);
                plan.paths[i] = intoFolder ? JoinPath(output, name) : output;
                const auto [place, fresh] =
                    seen.emplace(LandingPath(plan.paths[i]), scenes[i].name);
                if (!fresh) {
                    message = scenes[i].name + " and " + place->second +
                              " would both be written to " + plan.paths[i];
                    return false;
                }
            }
        }
    }
    // No scene is written over the library, nor over another scene of the run, which would then
    // be read converted (a scene written back over itself is an upgrade in place, and allowed).
    std::map<std::pair<dev_t, ino_t>, std::size_t> inputs;
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        struct stat status {};
        if (!scenes[i].path.empty() && scenes[i].path != kStandardStream &&
            ::stat(scenes[i].path.c_str(), &status) == 0) {
            inputs.emplace(std::make_pair(status.st_dev, status.st_ino), i);
        }
    }
    for (std::size_t i = 0; i < plan.paths.size(); ++i) {
        const std::string& path = plan.paths[i];
        if (path.empty() || path == kStandardStream)
            continue;
        if (!library.path.empty() && SameFile(path, library.path)) {
            message = "-o " + output + ": " + (path == output ? std::string() : path + " ") +
                      "is the library file; the converted scene would be written over it";
            return false;
        }
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0)
            continue;
        const auto input = inputs.find(std::make_pair(status.st_dev, status.st_ino));
        if (input != inputs.end() && input->second != i) {
            message = "-o " + output + ": " + path + " is the scene file " +
                      scenes[input->second].name + ", which this run reads; " + scenes[i].name +
                      " would be written over it";
            return false;
        }
    }
    const std::string& dot = options.dotFile;
    if (!dot.empty()) {
        std::string taken;
        if (dot == kStandardStream && output == kStandardStream)
            taken = "standard output, where -o - writes the converted scene";
        if (taken.empty() && !library.path.empty() && SameFile(dot, library.path))
            taken = "the library file";
        for (const Input& scene : scenes) {
            if (taken.empty() && !scene.path.empty() && SameFile(dot, scene.path))
                taken = "the scene file " + scene.name;
        }
        for (const std::string& path : plan.paths) {
            if (taken.empty() && !path.empty() && SameFile(dot, path))
                taken = "where -o writes the converted scene";
        }
        if (!taken.empty()) {
            message = "--dot " + dot + ": is " + taken + "; the graph would be written over it";
            return false;
        }
    }
    const std::string taken = ReportFileClash(options, library, scenes, plan.paths);
    if (!taken.empty()) {
        message = "--report-file " + options.reportFile + ": is " + taken +
                  "; the report would be written over it";
        return false;
    }
    return true;
}

void ShowProgress(std::ostream& err, bool show, std::size_t index, std::size_t count,
                  const std::string& name) {
    if (!show)
        return;
    err << "\r\033[K[" << index + 1 << '/' << count << "] " << name << std::flush;
}

void EndProgress(std::ostream& err, bool show) {
    if (show)
        err << "\r\033[K" << std::flush;
}

/// The report of a run, written section by section under the report's lock, and finished with
/// "interrupted" by an interruption that comes before its end.
class RunReport {
public:
    RunReport(std::ostream& out, ReportWriter::Format format, const std::string& command,
              ReportWriter::Level level)
        : mWriter(out, format, command, level) {
        SetInterruptionFinisher([this] { mWriter.Interrupt(); });
    }
    RunReport(const RunReport&) = delete;
    RunReport& operator=(const RunReport&) = delete;
    ~RunReport() {
        Finish();
        SetInterruptionFinisher(nullptr);
    }

    template <typename Section>
    void Add(const Section& section) {
        const std::lock_guard<std::timed_mutex> lock(ReportMutex());
        mWriter.Add(section);
    }
    void Finish() {
        const std::lock_guard<std::timed_mutex> lock(ReportMutex());
        mWriter.Finish();
    }

private:
    ReportWriter mWriter;
};

// Takes the lock on `path` for the length of a write, saying on `err` when it waits for another
// run. False with `message` when the lock cannot be taken.
bool LockOutput(OutputLock& lock, const std::string& path, std::ostream& err,
                std::string& message) {
    return lock.Acquire(
        path,
        [&err, &path] {
            err << "quenasset: waiting for another run writing " << path << '\n' << std::flush;
        },
        message);
}

// Converts `scenes` one by one into `report`. With `keepLast`, what the last scene's conversion
// holds is left to the process's exit (see `ToolOptions::processEndsWithRun`).
void RunScenes(const std::string& command, const std::vector<Input>& scenes,
               const std::vector<std::string>& outputs, const Input& library,
               const Conversions& conversions, const ToolOptions& options, RunReport& report,
               std::size_t total, std::ostream& err, bool& anyFailed,
               std::unique_ptr<LoadedLibrary> loaded, bool keepLast) {
    std::ostringstream graph;
    int graphs = 0;
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        ShowProgress(err, options.showProgress, i, scenes.size(), scenes[i].name);
        // Held from before the scene is read until its result is written: a second run on the
        // same output reads what the first wrote.
        OutputLock lock;
        std::string message;
        std::unique_ptr<LoadedLibrary> manager = std::move(loaded);
        FileReport file = LockOutput(lock, outputs[i], err, message)
                              ? ConvertSceneIn(command, scenes[i], library, conversions,
                                               options.standardMaterials, options.strict,
                                               outputs[i], manager)
                              : FailedFile(command, scenes[i], message);
        const bool last = i + 1 == scenes.size();
        if (!(last && keepLast))
            manager.reset();
        lock.Release();
        EndProgress(err, options.showProgress);
        if (!file.ok) {
            anyFailed = true;
            err << "quenasset: " << file.error << '\n';
        } else if (!options.dotFile.empty()) {
            WriteDotGraph(graph, file, DotGraphOptions{options.dotChangesOnly});
            ++graphs;
        }
        report.Add(file);
        SetRunProgress(i + 1, total);
        if (last && keepLast) {
            // Taking a scene of a million objects apart costs seconds that nothing needs.
            gLeftToExit = new LeftToExit{std::move(manager), std::move(file)};
        }
    }
    if (!options.dotFile.empty() && graphs > 0) {
        OutputLock lock;
        std::string message;
        if (!LockOutput(lock, options.dotFile, err, message) ||
            !WriteFileAtomically(options.dotFile, graph.str(), message)) {
            err << "quenasset: " << message << '\n';
            anyFailed = true;
        }
    }
}

// The library the scenes are converted with, read once: false with `message` when it cannot be
// read or is not a library file. What was read is kept in `loaded` for the first scene's
// conversion; with `otherScenes`, the other scenes read the bytes kept in `library` again, and
// without, the bytes are parsed in place and freed once parsed.
bool ReadLibraryOnce(Input& library, std::unique_ptr<LoadedLibrary>& loaded, bool otherScenes,
                     std::string& message) {
    std::string bytes;
    if (!ReadInput(library.path, bytes, message))
        return false;
    auto read = std::make_unique<LoadedLibrary>();
    if (otherScenes) {
        read->load =
            LoadLibraryText(read->manager.get(), bytes, library.name, FolderOf(library.path));
    } else {
        // What streams through standard input, a pipe or a device cannot be read twice.
        std::function<bool(std::string&, std::string&)> readAgain;
        struct stat info {};
        if (library.path != kStandardStream && ::stat(library.path.c_str(), &info) == 0 &&
            S_ISREG(info.st_mode)) {
            readAgain = [&library](std::string& again, std::string& problem) {
                return ReadInput(library.path, again, problem);
            };
        }
        read->load = LoadLibraryTextOnce(read->manager.get(), bytes, library.name,
                                         FolderOf(library.path), readAgain);
    }
    if (read->load.library == nullptr) {
        message = read->load.message;
        return false;
    }
    if (otherScenes)
        library.bytes = std::make_shared<const std::string>(std::move(bytes));
    loaded = std::move(read);
    return true;
}

}  // namespace

TranslationReport TranslateLibraryBytes(const std::string& name, const std::string& path,
                                        std::shared_ptr<const std::string> bytes,
                                        std::string* translatedText) {
    const Input library{name, path, nullptr, std::move(bytes)};
    return TranslateLibrary(library, std::string(), translatedText);
}

FileReport ConvertSceneBytes(const SceneConversionRequest& request) {
    Conversions conversions;
    conversions.materials = request.command != "lights";
    conversions.lights = request.command != "upgrade";
    const Input scene{request.name, std::string(), nullptr, request.sceneBytes};
    const Input library{request.libraryName, request.libraryPath, nullptr, request.libraryBytes};
    return ConvertScene(request.command, scene, library, conversions, request.standardMaterials,
                        request.strict, request.outputPath);
}

int RunCommand(const ToolOptions& options, std::ostream& out, std::ostream& err) {
    if (options.command == "merge")
        return RunMergeCommand(options, out, err);
    if (IsBatchRun(options))
        return RunBatchCommand(options, out, err);
    const std::string& command = options.command;
    Conversions conversions;
    if (command == "upgrade") {
        conversions.materials = true;
    } else if (command == "lights") {
        conversions.lights = true;
    } else if (command == "convert" || command == "demo") {
        conversions.materials = true;
        conversions.lights = true;
    } else if (command != "translate") {
        err << "quenasset: unknown command \"" << command << "\"\n";
        return kExitUsage;
    }
    const bool sceneCommand = command != "translate" && command != "demo";
    if (sceneCommand && options.scenes.empty()) {
        err << "quenasset " << command << ": no scene file given\n";
        return kExitUsage;
    }
    if (command != "demo" && options.library.empty()) {
        err << "quenasset " << command << ": no library file given"
            << (command == "translate" ? " (LIB)" : " (--library LIB)") << '\n';
        return kExitUsage;
    }
    // The report goes to `out`, or to the error stream when a result goes to standard output,
    // or is gathered for the report file and written at the end.
    std::ostringstream gathered;
    const bool toFile = !options.reportFile.empty();
    const bool resultOnOut =
        options.output == kStandardStream || options.dotFile == kStandardStream;
    std::ostream& reportOut = toFile ? gathered : resultOnOut ? err : out;
    const ReportWriter::Level level = toFile && options.reportLevel == ReportWriter::Level::Quiet
                                          ? ReportWriter::Level::Normal
                                          : options.reportLevel;
    const auto writeReportFile = [&](bool ok) {
        std::string problem;
        if (toFile && !WriteFileAtomically(options.reportFile, gathered.str(), problem)) {
            err << "quenasset: " << problem << '\n';
            return kExitFailure;
        }
        return ok ? kExitSuccess : kExitFailure;
    };

    const TranslationHook hook;
    if (command == "translate") {
        const Input library = FileInput(options.library);
        const std::vector<std::string> outputs{options.output};
        const std::string taken = ReportFileClash(options, library, {}, outputs);
        if (!taken.empty()) {
            err << "quenasset: --report-file " << options.reportFile << ": is " << taken
                << "; the report would be written over it\n";
            return kExitUsage;
        }
        SetRunProgress(0, 1);
        RunReport report(reportOut, options.reportFormat, command, level);
        OutputLock lock;
        TranslationReport translation;
        if (LockOutput(lock, options.output, err, translation.error)) {
            translation = TranslateLibrary(library, options.output);
        } else {
            translation.file = options.library;
            translation.ok = false;
        }
        lock.Release();
        if (!translation.ok)
            err << "quenasset: " << translation.error << '\n';
        report.Add(translation);
        SetRunProgress(1, 1);
        report.Finish();
        return writeReportFile(translation.ok);
    }

    std::vector<Input> scenes;
    Input library;
    if (command == "demo") {
        scenes.push_back(EmbeddedInput(kEmbeddedScene));
        library = EmbeddedInput(kEmbeddedLibrary);
    } else {
        for (const std::string& scene : options.scenes)
            scenes.push_back(FileInput(scene));
        library = FileInput(options.library);
    }
    OutputPlan plan;
    std::string message;
    if (!PlanOutputs(scenes, library, options, plan, message)) {
        err << "quenasset: " << message << '\n';
        return kExitUsage;
    }
    // A library that cannot be read would fail every scene: one usage error instead.
    std::unique_ptr<LoadedLibrary> loadedLibrary;
    if (!library.path.empty() &&
        !ReadLibraryOnce(library, loadedLibrary, scenes.size() > 1, message)) {
        err << "quenasset: " << message << '\n';
        return kExitUsage;
    }
    if (!plan.folderToMake.empty() && ::mkdir(plan.folderToMake.c_str(), 0777) != 0) {
        const int error = errno;
        if (error != EEXIST || !IsFolder(plan.folderToMake)) {
            err << "quenasset: " << plan.folderToMake
                << ": cannot make the folder: " << std::strerror(error) << '\n';
            return kExitFailure;
        }
    }

    const std::size_t total = scenes.size() + (command == "demo" ? 1 : 0);
    SetRunProgress(0, total);
    RunReport report(reportOut, options.reportFormat, command, level);
    bool anyFailed = false;
    RunScenes(command == "demo" ? "convert" : command, scenes, plan.paths, library, conversions,
              options, report, total, err, anyFailed, std::move(loadedLibrary),
              options.processEndsWithRun && command != "demo");
    if (command == "demo") {
        const TranslationReport translation = TranslateLibrary(library, std::string());
        if (!translation.ok) {
            anyFailed = true;
            err << "quenasset: " << translation.error << '\n';
        }
        report.Add(translation);
        SetRunProgress(total, total);
    }
    report.Finish();
    return writeReportFile(!anyFailed);
}

}  // namespace quenasset_tool
