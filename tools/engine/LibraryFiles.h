// SPDX-License-Identifier: Apache-2.0
#pragma once

/// Asset-library files as the tool uses them: read into a manager, and the translated library
/// written out.

#include <functional>
#include <string>
#include <string_view>

#include "io/IoResult.h"

class KVyxSdkManager;

namespace morvane::platform::assets {
class AssetLibrary;
}

namespace quenasset_tool {

/// The outcome of reading a library file.
struct LibraryLoad {
    /// The library made in the manager, or null on failure.
    morvane::platform::assets::AssetLibrary* library = nullptr;
    /// Why it failed: the file, the place and the problem.
    std::string message;
    /// The kind of failure.
    quenasset::io::IoProblem problem = quenasset::io::IoProblem::None;
};

/// Reads the library file at `path` into `manager`.
LibraryLoad LoadLibraryFile(KVyxSdkManager* manager, const std::string& path);
/// Reads a library from its bytes in memory; `sourceName` names them in messages. A relative
/// root folder is taken against `baseFolder` when it is not empty (the folder of the file the
/// bytes were read from).
LibraryLoad LoadLibraryText(KVyxSdkManager* manager, std::string_view text,
                            const std::string& sourceName, const std::string& baseFolder = "");

/// As `LoadLibraryText`, for bytes nothing needs afterwards: they are parsed in place and freed
/// as soon as they are parsed. `readAgain`, when given, reads the same bytes again for the rare
/// text the one-pass parser leaves to the documented one.
LibraryLoad LoadLibraryTextOnce(
    KVyxSdkManager* manager, std::string& bytes, const std::string& sourceName,
    const std::string& baseFolder,
    const std::function<bool(std::string& bytes, std::string& message)>& readAgain);

/// Writes `library` to `path` through the output layer (OutputFile.h), its root folder relative
/// to the folder of the file written. False with `message` on failure, `path` untouched.
bool SaveLibraryFile(const morvane::platform::assets::AssetLibrary& library,
                     const std::string& path, std::string& message);

}  // namespace quenasset_tool
