// SPDX-License-Identifier: Apache-2.0
#include "tools/engine/SceneSession.h"

#include "assets/AssetLibrary.h"
#include "assets/IAssetLibraryManager.h"
#include "io/LibraryFile.h"
#include "quenasset_converters/GenericMaterialTranslator.h"
#include "quenasset_converters/ModuleConverters.h"
#include "quenasset_embedded/EmbeddedData.h"
#include "tools/engine/LibraryFiles.h"
#include "tools/engine/OutputFile.h"
#include "tools/engine/ReasonCodes.h"
#include "tools/engine/SceneConversion.h"
#include "tools/engine/SceneSnapshot.h"
#include "vyx/KVyxDocument.h"

namespace quenasset_tool {

namespace {

namespace assets = morvane::platform::assets;

// Both names serve twice: as the key handed to `FindEmbeddedFile`, and as the name that reports
// and messages show for the built-in library or scene.
constexpr const char* kEmbeddedLibrary = "default_library.json";
constexpr const char* kEmbeddedScene = "sample_scene.json";

// Only '/' separates folders: "lib/a.json" gives "lib" and a bare "a.json" gives ".". For
// "/a.json" the slash is at 0, where `substr(0, 0)` would be empty, so the root is returned by
// hand.
std::string FolderOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

ReadFailure NotBuiltIn(const char* name) {
    return ReadFailure{std::string(name) + ": not built into this tool",
                       quenasset::io::IoProblem::Unreadable};
}

// Reads `library` into `manager`; null with `failure`.
assets::AssetLibrary* ReadInto(KVyxSdkManager* manager, const LibrarySource& library,
                               ReadFailure& failure) {
    // An empty path is passed on as an empty folder; through `FolderOf` it would become ".", the
    // current folder. The returned library belongs to `manager`, so callers use it only while that
    // manager lives.
    const LibraryLoad load = LoadLibraryText(manager, *library.bytes, library.name,
                                             library.path.empty() ? "" : FolderOf(library.path));
    if (load.library == nullptr)
        failure = ReadFailure{load.message, load.problem};
    return load.library;
}

// The report of a material conversion that cannot run: the module's class is registered with
// a manager other than the scene's.
FileReport Unregistered(const std::string& command, const std::string& name) {
    // The refusal travels as a failed report rather than a `ReadFailure`, so `Convert` returns
    // true with it.
    FileReport report;
    report.command = command;
    report.file = name;
    report.ok = false;
    report.error = name + ": the scene processor is not available (the converters module is "
                          "registered with another scene manager)";
    report.errorCode = reason_code::kProcessorUnavailable;
    return report;
}

}  // namespace

// The registration call uses `mManager`, which works because `mManager` is declared before
// `mRegistered` and so is initialized first.
ConversionManager::ConversionManager()
    : mManager(KVyxSdkManager::Create()),
      mRegistered(quenasset_converters::Module_ConvertersInit(mManager.get())) {}

// The destructor body runs before the members are destroyed, so the release still gets a live
// manager. It is skipped when this manager never got the class, which leaves another holder's
// registration alone.
ConversionManager::~ConversionManager() {
    if (mRegistered)
        quenasset_converters::Module_ConvertersRelease(mManager.get());
}

// The manager is borrowed, not owned, and must outlive this object because the destructor may pass
// it to the release call. Declare the registration after whatever owns the manager.
ModuleRegistration::ModuleRegistration(KVyxSdkManager* manager)
    : mManager(manager), mHeld(quenasset_converters::Module_ConvertersInit(manager)) {}

ModuleRegistration::~ModuleRegistration() {
    if (mHeld)
        quenasset_converters::Module_ConvertersRelease(mManager);
}

// The library manager has a single hook slot, so these scopes must not nest: the inner one's
// destructor would clear the hook while the outer one still needs it.
TranslationHook::TranslationHook() {
    assets::GetIAssetLibraryManager()->setTranslationHook(
        &quenasset_converters::TranslateToGenericBySchema);
}

TranslationHook::~TranslationHook() { assets::GetIAssetLibraryManager()->setTranslationHook(nullptr); }

// ---- libraries ------------------------------------------------------------------------------

bool ReadLibrarySource(const std::string& path, LibrarySource& library, ReadFailure& failure) {
    std::string bytes;
    std::string message;
    if (!ReadInput(path, bytes, message)) {
        failure = ReadFailure{message, quenasset::io::IoProblem::Unreadable};
        return false;
    }
    // The path becomes both the name and the path of the source. The trial read below only proves
    // that the bytes parse; the parsed library is dropped with its temporary manager, and
    // `library` is assigned only on success.
    LibrarySource read{path, path, std::make_shared<const std::string>(std::move(bytes))};
    const ConversionManager manager;
    if (ReadInto(manager.get(), read, failure) == nullptr)
        return false;
    library = std::move(read);
    return true;
}

bool EmbeddedLibrarySource(LibrarySource& library, ReadFailure& failure) {
    const quenasset_embedded::EmbeddedFile* file =
        quenasset_embedded::FindEmbeddedFile(kEmbeddedLibrary);
    if (file == nullptr) {
        failure = NotBuiltIn(kEmbeddedLibrary);
        return false;
    }
    // The empty path marks a source without a folder. Unlike `ReadLibrarySource`, nothing is
    // parsed here, so bad content would first show when the library is read into a manager.
    library = LibrarySource{kEmbeddedLibrary, std::string(),
                            std::make_shared<const std::string>(file->data, file->size)};
    return true;
}

bool SaveLibrarySource(const LibrarySource& library, const std::string& path,
                       std::string& message) {
    // A source holds only bytes, so they are parsed again into a temporary manager, which has to
    // stay alive until `SaveLibraryFile` has written the result.
    const ConversionManager manager;
    ReadFailure failure;
    assets::AssetLibrary* read = ReadInto(manager.get(), library, failure);
    if (read == nullptr) {
        message = failure.message;
        return false;
    }
    return SaveLibraryFile(*read, path, message);
}

TranslationReport TranslateLibrarySource(const LibrarySource& library, LibrarySource& translated) {
    // The hook has to be in place before `TranslateLibraryBytes` runs and stays until the report
    // is returned.
    const TranslationHook hook;
    std::string text;
    TranslationReport report = TranslateLibraryBytes(library.name, library.path, library.bytes, &text);
    if (report.ok) {
        // The translated library's root folder was written relative to the folder of the library
        // read, and is resolved against it again.
        translated = LibrarySource{library.name, library.path,
                                   std::make_shared<const std::string>(std::move(text))};
    }
    return report;
}

// ---- scenes ---------------------------------------------------------------------------------

SceneSession::~SceneSession() = default;

// Exactly one of `path` and `text` is given: a non-null `path` wins, otherwise `text` is
// dereferenced unchecked. On failure the half-built session is dropped along with its manager and
// the libraries already read.
std::unique_ptr<SceneSession> SceneSession::Read(const std::string* path, const std::string* text,
                                                 const std::string& name,
                                                 const std::vector<LibrarySource>& libraries,
                                                 ReadFailure& failure) {
    std::unique_ptr<SceneSession> session(new SceneSession());
    session->mName = name;
    session->mManager.reset(KVyxSdkManager::Create());
    // Declared after `session`, so on an early return the class is released before the manager
    // goes. On success it is released on the way out, leaving the class free for the next session.
    const ModuleRegistration registration(session->mManager.get());
    for (const LibrarySource& library : libraries) {
        if (session->LibraryFor(library, failure) == nullptr)
            return nullptr;
    }
    quenasset::io::SceneLoadResult loaded =
        path != nullptr ? quenasset::io::LoadScene(session->mManager.get(), *path)
                        : quenasset::io::LoadSceneFromText(session->mManager.get(), *text, name);
    if (!loaded.ok) {
        failure = ReadFailure{loaded.message, loaded.problem};
        return nullptr;
    }
    session->mLoaded = std::move(loaded);
    return session;
}

std::unique_ptr<SceneSession> SceneSession::Load(const std::string& path,
                                                 const std::vector<LibrarySource>& libraries,
                                                 ReadFailure& failure) {
    return Read(&path, nullptr, path, libraries, failure);
}

std::unique_ptr<SceneSession> SceneSession::FromText(const std::string& text,
                                                     const std::string& name,
                                                     const std::vector<LibrarySource>& libraries,
                                                     ReadFailure& failure) {
    return Read(nullptr, &text, name, libraries, failure);
}

std::unique_ptr<SceneSession> SceneSession::Embedded(ReadFailure& failure) {
    const quenasset_embedded::EmbeddedFile* file =
        quenasset_embedded::FindEmbeddedFile(kEmbeddedScene);
    if (file == nullptr) {
        failure = NotBuiltIn(kEmbeddedScene);
        return nullptr;
    }
    return FromText(std::string(file->data, file->size), kEmbeddedScene, {}, failure);
}

// Sources match by content, not by name or path: the shared pointer is compared first as a
// shortcut, then the text. Equal bytes under a second path give the library read first. `bytes`
// must not be null.
assets::AssetLibrary* SceneSession::LibraryFor(const LibrarySource& library,
                                               ReadFailure& failure) {
    for (const auto& [bytes, read] : mLibraries) {
        if (bytes == library.bytes || *bytes == *library.bytes)
            return read;
    }
    assets::AssetLibrary* read = ReadInto(mManager.get(), library, failure);
    if (read != nullptr) {
        // The two lists grow together and only after a successful read. `mLibraries` answers later
        // lookups, while `mLibrarySources` lets a strict `Convert` read the same libraries, in the
        // same order, into its trial copy.
        mLibraries.emplace_back(library.bytes, read);
        mLibrarySources.push_back(library);
    }
    return read;
}

// False means only that a library could not be read. Every other outcome, a failed conversion
// included, returns true, so callers must also look at `report.ok`.
bool SceneSession::Convert(const std::string& command, const LibrarySource& library,
                           bool standardMaterials, bool strict, FileReport& report,
                           ReadFailure& failure) {
    // Covers both the strict trial and the real conversion, which is why neither installs a hook
    // of its own.
    const TranslationHook hook;
    if (strict) {
        // The conversion is tried on a copy first: a scene the strict conversion fails stays as
        // it was.
        std::string text;
        std::string message;
        if (!Text(text, message)) {
            report = FileReport();
            report.command = command;
            report.file = mName;
            report.ok = false;
            report.error = mName + ": " + message;
            report.errorCode = reason_code::kWriteFailed;
            return true;
        }
        // The copy is assembled here rather than through `Read`, which gives up its registration
        // on returning; the trial conversion needs the class held until it is done.
        SceneSession copy;
        copy.mName = mName;
        copy.mManager.reset(KVyxSdkManager::Create());
        // This scope must end with the strict block. One manager holds the class at a time, so if
        // the copy still held it, the registration for `mManager` further down would fail.
        const ModuleRegistration registration(copy.mManager.get());
        // Only "lights" goes on without the class; the other commands stop here with a failed
        // report.
        if (!registration.Held() && command != "lights") {
            report = Unregistered(command, mName);
            return true;
        }
        // The libraries go in before the scene text, which may refer to their objects once an
        // earlier conversion has run.
        for (const LibrarySource& earlier : mLibrarySources) {
            if (copy.LibraryFor(earlier, failure) == nullptr)
                return false;
        }
        assets::AssetLibrary* copyLibrary = copy.LibraryFor(library, failure);
        if (copyLibrary == nullptr)
            return false;
        quenasset::io::SceneLoadResult loaded =
            quenasset::io::LoadSceneFromText(copy.mManager.get(), text, mName);
        if (loaded.ok) {
            FileReport tried = ConvertLoadedScene(command, mName, copy.mManager.get(), copyLibrary,
                                                  loaded, standardMaterials, true);
            // Only the strict refusal ends the call here, before `library` is read into the
            // scene's own manager. After any other result the real conversion below runs and gives
            // the report.
            if (!tried.ok && tried.errorCode == reason_code::kStrictLeftAlone) {
                report = std::move(tried);
                return true;
            }
        }
    }
    const ModuleRegistration registration(mManager.get());
    if (!registration.Held() && command != "lights") {
        report = Unregistered(command, mName);
        return true;
    }
    assets::AssetLibrary* read = LibraryFor(library, failure);
    if (read == nullptr)
        return false;
    report = ConvertLoadedScene(command, mName, mManager.get(), read, mLoaded, standardMaterials,
                                strict);
    // The objects that lived through keep their ids in the file read; the manager's documents
    // are the scene's from now on.
    if (report.before != nullptr) {
        // The id table is rebuilt from the snapshot taken before the conversion. Its keys are raw
        // pointers, so destroyed objects must go: a new object at a reused address would inherit
        // the old id. If objects 0, 1 and 2 came from the file and 1 was replaced, 0 and 2 keep
        // their ids and `FileId` gives -1 for the replacement.
        std::vector<quenasset::io::FileIds::value_type> ids;
        for (const ObjectSnapshot& object : report.before->objects) {
            if (!object.external && object.fileId >= 0 && object.IsAlive())
                ids.emplace_back(object.object, object.fileId);
        }
        mLoaded.fileIds = quenasset::io::FileIds(std::move(ids));
        mLoaded.documents.clear();
        KVyxSdkManager* manager = mManager.get();
        for (int i = 0; i < manager->GetDocumentCount(); ++i)
            mLoaded.documents.push_back(manager->GetDocument(i));
    }
    return true;
}

// `message` is written only on failure.
bool SceneSession::Text(std::string& text, std::string& message) const {
    const quenasset::io::IoResult saved = quenasset::io::SaveSceneToText(mManager.get(), text);
    if (!saved.ok)
        message = saved.message;
    return saved.ok;
}

bool SceneSession::Save(const std::string& path, std::string& message) const {
    std::string text;
    // The whole text is made before the output is touched, so a scene that cannot be serialized
    // leaves an existing file at `path` as it was.
    if (!Text(text, message)) {
        message = path + ": " + message;
        return false;
    }
    return WriteFileAtomically(path, text, message);
}

std::vector<KVyxObject*> SceneSession::Objects() const {
    // A fresh snapshot is taken on each call, so the list reflects earlier conversions. The
    // pointers still belong to the session's manager and can dangle after a later `Convert` or
    // once the session is gone.
    const SceneSnapshot snapshot =
        SceneSnapshot::Take(mManager.get(), std::make_shared<StringPool>());
    std::vector<KVyxObject*> objects;
    for (const ObjectSnapshot& object : snapshot.objects) {
        if (!object.external && object.IsAlive())
            objects.push_back(object.handle.GetVyxObject());
    }
    return objects;
}

// Looks up the object's address in the table filled by loading and rebuilt by `Convert`; an
// address not in it gives -1.
long long SceneSession::FileId(const KVyxObject* object) const {
    const auto found = mLoaded.fileIds.find(object);
    return found == mLoaded.fileIds.end() ? -1 : found->second;
}

}  // namespace quenasset_tool
