#include "tools/LibraryFiles.h"

namespace quenasset_tool {

LibraryLoad LoadLibraryFile(KVyxSdkManager* /*manager*/, const std::string& path) {
    LibraryLoad load;
    load.message = path + ": library files cannot be read yet";
    return load;
}

LibraryLoad LoadLibraryText(KVyxSdkManager* /*manager*/, std::string_view /*text*/,
                            const std::string& sourceName) {
    LibraryLoad load;
    load.message = sourceName + ": library files cannot be read yet";
    return load;
}

bool SaveLibraryFile(const morvane::platform::assets::AssetLibrary& /*library*/,
                     const std::string& path, std::string& message) {
    message = path + ": library files cannot be written yet";
    return false;
}

}  // namespace quenasset_tool
