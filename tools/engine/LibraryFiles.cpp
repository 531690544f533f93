// SPDX-License-Identifier: Apache-2.0
#include "tools/engine/LibraryFiles.h"

#include "io/LibraryFile.h"
#include "tools/engine/OutputFile.h"

namespace quenasset_tool {

LibraryLoad LoadLibraryFile(KVyxSdkManager* manager, const std::string& path) {
    const quenasset::io::LibraryLoadResult result = quenasset::io::LoadLibrary(manager, path);
    // The library is handed on only when the load succeeded, so callers can test the pointer
    // alone; the message and the kind of problem are passed on either way.
    return LibraryLoad{result.ok ? result.library : nullptr, result.message, result.problem};
}

LibraryLoad LoadLibraryText(KVyxSdkManager* manager, std::string_view text,
                            const std::string& sourceName, const std::string& baseFolder) {
    const quenasset::io::LibraryLoadResult result =
        quenasset::io::LoadLibraryFromText(manager, text, sourceName, baseFolder);
    return LibraryLoad{result.ok ? result.library : nullptr, result.message, result.problem};
}

LibraryLoad LoadLibraryTextOnce(
    KVyxSdkManager* manager, std::string& bytes, const std::string& sourceName,
    const std::string& baseFolder,
    const std::function<bool(std::string& bytes, std::string& message)>& readAgain) {
    // `bytes` is handed over to be used up, so the caller must not count on its contents
    // afterwards.
    const quenasset::io::LibraryLoadResult result = quenasset::io::LoadLibraryFromOwnedText(
        manager, bytes, sourceName, baseFolder, readAgain);
    return LibraryLoad{result.ok ? result.library : nullptr, result.message, result.problem};
}

bool SaveLibraryFile(const morvane::platform::assets::AssetLibrary& library,
                     const std::string& path, std::string& message) {
    // The root folder is written relative to where the file lands (a link's target's folder).
    std::string target = path;
    // A link that cannot be followed ends the save here, before any text is made, with the message
    // from `ResolveOutput`.
    if (path != kStandardStream && !ResolveOutput(path, target, message))
        return false;
    std::string folder;
    if (path != kStandardStream) {
        const std::string::size_type slash = target.rfind('/');
        // "out/a.quenlib" gives "out", "/a.quenlib" gives "/" and a bare "a.quenlib" gives ".".
        // For the standard stream the folder stays empty.
        folder = slash == std::string::npos ? std::string(".")
                 : slash == 0               ? std::string("/")
                                            : target.substr(0, slash);
    }
    std::string text;
    // The whole text is made in memory first, so a library that cannot be written out fails before
    // the output is opened.
    const quenasset::io::IoResult result = quenasset::io::SaveLibraryToText(&library, text, folder);
    if (!result.ok) {
        message = path + ": " + result.message;
        return false;
    }
    // Takes `path` and not `target`: `WriteFileAtomically` follows links itself, handles the
    // standard stream and names the path as the caller gave it in its messages.
    return WriteFileAtomically(path, text, message);
}

}  // namespace quenasset_tool
