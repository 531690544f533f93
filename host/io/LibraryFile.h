// SPDX-License-Identifier: Apache-2.0
#pragma once

/// Asset-library files: one in-memory asset library as JSON (format "quenasset-library",
/// version 1, described in docs/library-format.md): its name and root folder, schemas,
/// definitions with their asset and scene properties and implementations, and the instances
/// connected to them.
///
/// Nothing here throws or prints: every function reports through its result. A load that fails
/// leaves the manager exactly as it was; a save that fails leaves the destination file as it was.
/// Only `std::bad_alloc` may escape, when memory runs out. What a load adds belongs to the
/// manager. The scene SDK is single-threaded: call these from the thread that works on the
/// manager, one call at a time per process.

#include <functional>
#include <string>
#include <string_view>

#include "io/IoResult.h"

class KVyxSdkManager;

namespace morvane::platform::assets {
class AssetLibrary;
}  // namespace morvane::platform::assets

namespace quenasset::io {

/// The format name and version written into and expected from asset-library files.
inline constexpr const char* kLibraryFormatName = "quenasset-library";
inline constexpr int kLibraryFormatVersion = 1;

/// The outcome of loading an asset-library file.
struct LibraryLoadResult : IoResult {
    /// The library made (a document of the manager), or null on failure.
    morvane::platform::assets::AssetLibrary* library = nullptr;
};

/// Loads the asset-library file at `path` into `manager` as a new asset library document. A
/// relative root folder in the file is taken against the folder of `path`. Fails, naming the
/// file and the place, for a file that cannot be read, is not JSON, is not a library file of
/// this version, or whose content is inconsistent (an unknown kind, a schema whose parent chain
/// loops, a connection to an id that does not exist, ...); nothing is added then. A null
/// `manager` fails.
LibraryLoadResult LoadLibrary(KVyxSdkManager* manager, const std::string& path);

/// As `LoadLibrary`, from the file's bytes in memory; `sourceName` names them in messages. A
/// relative root folder is taken against `baseFolder` when that is not empty, otherwise kept
/// as it is (the path resolver then takes it against the current directory).
LibraryLoadResult LoadLibraryFromText(KVyxSdkManager* manager, std::string_view text,
                                      const std::string& sourceName = "<library text>",
                                      const std::string& baseFolder = "");

/// As `LoadLibraryFromText`, for bytes the caller gives up: `text` is parsed in place (its bytes
/// are overwritten) and emptied as soon as nothing needs it. In the rare case the text is left to
/// the documented parser, `readAgain` puts the same bytes in `text` again (false, with a message,
/// when it cannot); without `readAgain` the text is parsed without being overwritten.
LibraryLoadResult LoadLibraryFromOwnedText(
    KVyxSdkManager* manager, std::string& text, const std::string& sourceName,
    const std::string& baseFolder,
    const std::function<bool(std::string& text, std::string& message)>& readAgain = {});

/// Writes `library` to `path` through a temporary file in the same folder that is renamed over
/// `path` once complete. The root folder is written relative to the folder of `path` when it
/// lies inside it. Fails, writing nothing, for a null library, a library that holds what a file
/// cannot express (see the format's documentation) or a file that cannot be written.
IoResult SaveLibrary(const morvane::platform::assets::AssetLibrary* library,
                     const std::string& path);

/// As `SaveLibrary`, into `text` (replaced; left empty on failure); the root folder is written
/// as the library keeps it.
IoResult SaveLibraryToText(const morvane::platform::assets::AssetLibrary* library,
                           std::string& text);

/// As `SaveLibraryToText`, with the root folder written relative to `folder` when it lies inside
/// it, as `SaveLibrary` writes it into a file of that folder.
IoResult SaveLibraryToText(const morvane::platform::assets::AssetLibrary* library,
                           std::string& text, const std::string& folder);

}  // namespace quenasset::io
