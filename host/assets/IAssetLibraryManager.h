// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "assets/AssetTypes.h"
#include "platform/HostExport.h"

#include <functional>

namespace morvane::platform::assets {

/// The process-wide asset-library service: the path resolver and the translation hook.
class QUENASSET_HOST_API IAssetLibraryManager {
public:
    /// Makes the "Generic" counterpart of an instance (`IAssetInstance::translateToGeneric`):
    /// given the instance and its library, returns a new reference or null.
    using TranslationHook =
        std::function<IAssetInstance*(const IAssetInstance& instance, const IAssetLibrary& library)>;

    /// The path resolver (borrowed, never null).
    virtual IPathResolver* getPathResolver() = 0;
    /// Installs the translation hook that `IAssetInstance::translateToGeneric` asks, replacing
    /// any earlier one; an empty hook removes it.
    virtual void setTranslationHook(TranslationHook hook) = 0;
    /// True while a translation hook is installed.
    virtual bool hasTranslationHook() const = 0;

protected:
    virtual ~IAssetLibraryManager() = default;
};

/// The process-wide library manager; never null. It is neither created nor released by callers.
QUENASSET_HOST_API IAssetLibraryManager* GetIAssetLibraryManager();

} // namespace morvane::platform::assets
