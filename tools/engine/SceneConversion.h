// SPDX-License-Identifier: Apache-2.0
#pragma once

/// One scene file converted from bytes already read, as the batch's workers do it: the same
/// conversion as the one-file commands, with the library's bytes read once by the caller.
///
/// Failures are reported in the report (`ok`, `error`, `errorCode`), never by throwing; only
/// `std::bad_alloc` may escape. A report owns its snapshots and their texts (shared pointers) and
/// stays valid after the scene and its manager are gone. `ConvertLoadedScene` converts in a
/// manager the caller holds the converters module's registration with (`Module_ConvertersInit`);
/// otherwise the material conversion fails with the code "processor-unavailable". The scene SDK
/// and the asset-library manager are process-wide and single-threaded: one conversion at a time
/// per process, from the thread that works on the manager.

#include <memory>
#include <string>

#include "io/SceneFile.h"
#include "tools/engine/Report.h"

class KVyxSdkManager;

namespace morvane::platform::assets {
class AssetLibrary;
}

namespace quenasset_tool {

struct SceneConversionRequest {
    /// "upgrade", "lights" or "convert".
    std::string command;
    /// How the report and the messages name the scene file.
    std::string name;
    std::shared_ptr<const std::string> sceneBytes;
    /// The library's name and path (its folder resolves the files it refers to), and its bytes.
    std::string libraryName;
    std::string libraryPath;
    std::shared_ptr<const std::string> libraryBytes;
    bool standardMaterials = false;
    bool strict = false;
    /// Where the converted scene is written through the output layer; empty: not written.
    std::string outputPath;
};

/// Converts the scene of `request` in a manager of its own, as `RunCommand` converts each file.
FileReport ConvertSceneBytes(const SceneConversionRequest& request);

/// Converts (as `command` says) the scenes that `loaded` read into `manager`, with `library`
/// read into the same manager, as `ConvertSceneBytes` converts them after reading; `name` names
/// the scene in the report. The scene stays converted in `manager`.
FileReport ConvertLoadedScene(const std::string& command, const std::string& name,
                              KVyxSdkManager* manager,
                              morvane::platform::assets::AssetLibrary* library,
                              const quenasset::io::SceneLoadResult& loaded, bool standardMaterials,
                              bool strict, const std::string& outputPath = std::string());

/// Translates every material definition of the library in `bytes` (named `name`, read from
/// `path`, empty for one built in) to "Generic", as the translate command does. With
/// `translatedText`, the library holding the translations is put there (left as it was when the
/// report fails).
TranslationReport TranslateLibraryBytes(const std::string& name, const std::string& path,
                                        std::shared_ptr<const std::string> bytes,
                                        std::string* translatedText = nullptr);

/// The JSON object of one scene file in the report's "scenes" array, as one line.
std::string FileReportJson(const FileReport& file);

}  // namespace quenasset_tool
