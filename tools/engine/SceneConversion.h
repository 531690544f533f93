#pragma once

/// One scene file converted from bytes already read, as the batch's workers do it: the same
/// conversion as the one-file commands, with the library's bytes read once by the caller.

#include <memory>
#include <string>

#include "tools/engine/Report.h"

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

/// The JSON object of one scene file in the report's "scenes" array, as one line.
std::string FileReportJson(const FileReport& file);

}  // namespace quenasset_tool
