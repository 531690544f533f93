/*
 * Adapts the library functions of quenasset::io to the tool's own types: both loaders repack the
 * result as a LibraryLoad, and saving splits it into a returned flag and a message.
 */
#include "tools/LibraryFiles.h"

#include "io/LibraryFile.h"

namespace quenasset_tool {

LibraryLoad LoadLibraryFile(KVyxSdkManager* manager, const std::string& path) {
    const quenasset::io::LibraryLoadResult result = quenasset::io::LoadLibrary(manager, path);
    // The pointer is handed on only after a successful load, so a failed one gives null; the
    // message and problem pass through either way.
    return LibraryLoad{result.ok ? result.library : nullptr, result.message, result.problem};
}

LibraryLoad LoadLibraryText(KVyxSdkManager* manager, std::string_view text,
                            const std::string& sourceName) {
    const quenasset::io::LibraryLoadResult result =
        quenasset::io::LoadLibraryFromText(manager, text, sourceName);
    return LibraryLoad{result.ok ? result.library : nullptr, result.message, result.problem};
}

bool SaveLibraryFile(const morvane::platform::assets::AssetLibrary& library,
                     const std::string& path, std::string& message) {
    const quenasset::io::IoResult result = quenasset::io::SaveLibrary(&library, path);
    message = result.message;
    return result.ok;
}

}  // namespace quenasset_tool
