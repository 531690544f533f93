// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "assets/IAssetLibraryManager.h"
#include "assets/PathResolver.h"
#include "platform/HostExport.h"

namespace morvane::platform::assets {

/// The process-wide library manager that `GetIAssetLibraryManager` returns: it owns the path
/// resolver (where libraries register their root folders) and the translation hook.
class QUENASSET_HOST_API AssetLibraryManager final : public IAssetLibraryManager {
public:
    /// The process-wide manager (the one `GetIAssetLibraryManager` returns).
    static AssetLibraryManager& Get();

    IPathResolver* getPathResolver() override { return &m_resolver; }
    void setTranslationHook(TranslationHook hook) override { m_hook = std::move(hook); }
    bool hasTranslationHook() const override { return static_cast<bool>(m_hook); }

    /// The concrete resolver, for libraries registering their roots.
    PathResolver& resolver() { return m_resolver; }
    /// Runs the translation hook on `instance` of `library`; null when no hook is installed.
    IAssetInstance* translate(const IAssetInstance& instance, const IAssetLibrary& library) const;

private:
    AssetLibraryManager() = default;

    PathResolver m_resolver;
    TranslationHook m_hook;
};

} // namespace morvane::platform::assets
