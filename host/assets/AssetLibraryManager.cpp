// SPDX-License-Identifier: Apache-2.0
#include "assets/AssetLibraryManager.h"

namespace morvane::platform::assets {

AssetLibraryManager& AssetLibraryManager::Get()
{
    // Never destroyed: libraries released during static destruction still find it.
    static AssetLibraryManager* const manager = new AssetLibraryManager();
    return *manager;
}

IAssetInstance* AssetLibraryManager::translate(const IAssetInstance& instance,
                                               const IAssetLibrary& library) const
{
    // A copy, so that a hook which replaces itself keeps running on valid state.
    const TranslationHook hook = m_hook;
    if (!hook)
        return nullptr;
    return hook(instance, library);
}

IAssetLibraryManager* GetIAssetLibraryManager() { return &AssetLibraryManager::Get(); }

} // namespace morvane::platform::assets
