// SPDX-License-Identifier: Apache-2.0
#pragma once

/// Scenes and libraries held in memory between calls, for faces that keep them (the Python
/// module): a scene read into an SDK manager of its own, converted there in place as often as
/// asked and saved when asked; a library kept as the bytes of its file. The conversions are the
/// commands' own (`ConvertLoadedScene`), so a scene read, converted and saved here gives the
/// file and the report the command line gives.
///
/// The scene SDK and the asset-library manager are process-wide and single-threaded (the class
/// table, the module's class registration, the library roots, the translation hook): callers run
/// every call of this file, and every use of a scene's objects, under one lock of their own.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "io/IoResult.h"
#include "io/SceneFile.h"
#include "tools/engine/Report.h"
#include "vyx/KVyxSdkManager.h"

class KVyxObject;

namespace morvane::platform::assets {
class AssetLibrary;
}

namespace quenasset_tool {

/// The converters module's scene processor class registered with `manager` for the length of a
/// scope. The module registers its class with one manager at a time (the first that asks while
/// no other holds it), and the SDK makes objects of a class only in the manager it was
/// registered with: a manager converts only while it holds the registration. `Held` tells
/// whether it does (false while another manager holds the class).
class ModuleRegistration {
public:
    explicit ModuleRegistration(KVyxSdkManager* manager);
    ModuleRegistration(const ModuleRegistration&) = delete;
    ModuleRegistration& operator=(const ModuleRegistration&) = delete;
    ~ModuleRegistration();
    bool Held() const { return mHeld; }

private:
    KVyxSdkManager* mManager;
    bool mHeld;
};

/// An SDK manager with the converters module's class registered, released again at the end.
class ConversionManager {
public:
    ConversionManager();
    ConversionManager(const ConversionManager&) = delete;
    ConversionManager& operator=(const ConversionManager&) = delete;
    ~ConversionManager();
    KVyxSdkManager* get() const { return mManager.get(); }
    /// Whether the manager holds the module's class registration (false while another does).
    bool Registered() const { return mRegistered; }

private:
    std::unique_ptr<KVyxSdkManager, KVyxSdkManagerDeleter> mManager;
    bool mRegistered;
};

/// Installs the module's schema table as the library manager's translation hook for the length
/// of a run, putting back none afterwards.
class TranslationHook {
public:
    TranslationHook();
    TranslationHook(const TranslationHook&) = delete;
    TranslationHook& operator=(const TranslationHook&) = delete;
    ~TranslationHook();
};

/// Why a file could not be read: the message the command line prints (file, place, problem)
/// and the kind of problem.
struct ReadFailure {
    std::string message;
    quenasset::io::IoProblem problem = quenasset::io::IoProblem::None;
};

/// A library as its file holds it: the name the report gives it, the file it was read from
/// (its folder resolves the files the library refers to; empty for one built in or translated),
/// and its bytes.
struct LibrarySource {
    std::string name;
    std::string path;
    std::shared_ptr<const std::string> bytes;
};

/// Reads the library file `path` and checks that it reads as a library. False with `failure`.
bool ReadLibrarySource(const std::string& path, LibrarySource& library, ReadFailure& failure);
/// The library built into the tool ("default_library.json"). False when it was built without.
bool EmbeddedLibrarySource(LibrarySource& library, ReadFailure& failure);
/// Writes `library` to `path` through the output layer, its root folder relative to the file's
/// folder. False with `message`.
bool SaveLibrarySource(const LibrarySource& library, const std::string& path,
                       std::string& message);
/// Translates every material definition of `library` to "Generic", as the translate command
/// does: the report, and in `translated` (when the report is ok) the library holding the
/// translations.
TranslationReport TranslateLibrarySource(const LibrarySource& library, LibrarySource& translated);

/// A scene read into a manager of its own. The manager holds the converters module's class
/// registration (`ModuleRegistration`) only while the scene is read or converted, so that any
/// number of scenes may be held and each converted in turn.
class SceneSession {
public:
    /// Reads the scene file `path` (named by it), after `libraries`: the asset libraries a
    /// converted scene refers to must be read first. Null with `failure` when a library or the
    /// scene cannot be read.
    static std::unique_ptr<SceneSession> Load(const std::string& path,
                                              const std::vector<LibrarySource>& libraries,
                                              ReadFailure& failure);
    /// Reads a scene from `text`, named `name`, after `libraries`.
    static std::unique_ptr<SceneSession> FromText(const std::string& text, const std::string& name,
                                                  const std::vector<LibrarySource>& libraries,
                                                  ReadFailure& failure);
    /// The scene built into the tool ("sample_scene.json").
    static std::unique_ptr<SceneSession> Embedded(ReadFailure& failure);

    SceneSession(const SceneSession&) = delete;
    SceneSession& operator=(const SceneSession&) = delete;
    ~SceneSession();

    /// How the report names the scene.
    const std::string& Name() const { return mName; }

    /// Runs `command` ("upgrade", "lights" or "convert") on the scene with `library`, which is
    /// read into the scene's manager once (again only for other bytes). The scene stays
    /// converted, except with `strict` when the conversion would leave an object alone for want
    /// of a definition: the report then fails the scene, as the command line does, and the scene
    /// is left as it was. False with `failure` when the library cannot be read.
    bool Convert(const std::string& command, const LibrarySource& library,
                 bool standardMaterials, bool strict, FileReport& report, ReadFailure& failure);

    /// Writes the scene to `path` through the output layer, as the command line writes a
    /// converted scene. False with `message`.
    bool Save(const std::string& path, std::string& message) const;
    /// The scene file's text, as `Save` writes it. False with `message`.
    bool Text(std::string& text, std::string& message) const;

    /// The objects of the scene documents: the documents first, then every object reached from
    /// them, asset-library objects left out.
    std::vector<KVyxObject*> Objects() const;
    /// The id of `object` in the file read, or -1 (an object a conversion made).
    long long FileId(const KVyxObject* object) const;

private:
    SceneSession() = default;
    static std::unique_ptr<SceneSession> Read(const std::string* path, const std::string* text,
                                              const std::string& name,
                                              const std::vector<LibrarySource>& libraries,
                                              ReadFailure& failure);
    morvane::platform::assets::AssetLibrary* LibraryFor(const LibrarySource& library,
                                                        ReadFailure& failure);

    std::string mName;
    /// Declared first, destroyed last.
    std::unique_ptr<KVyxSdkManager, KVyxSdkManagerDeleter> mManager;
    quenasset::io::SceneLoadResult mLoaded;
    /// The libraries read into the manager, by their bytes.
    std::vector<std::pair<std::shared_ptr<const std::string>, morvane::platform::assets::AssetLibrary*>>
        mLibraries;
    std::vector<LibrarySource> mLibrarySources;
};

}  // namespace quenasset_tool
