// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "assets/AssetObject.h"
#include "assets/IAssetDefinition.h"
#include "platform/HostExport.h"

#include <string>

class KVyxSdkManager;

namespace morvane::platform::assets {

/// An asset definition of an in-memory library (made by `AssetLibraryBuilder::AddDefinition`):
/// a scene object, member of the library document, named after the definition. Its asset
/// properties are the defaults that instances start from; its other scene properties and its
/// implementations are the definition's as well. Lives as long as the library.
class QUENASSET_HOST_API AssetDefinition final : public AssetObject, public IAssetDefinition {
public:
    void getName(UTF8String& name) const override;
    IAssetInstance* createInstance() const override;
    void release() const override;

    /// The definition's name as bytes (fixed when it was made).
    const std::string& name() const { return m_name; }
    /// References handed out and not given back yet.
    int referenceCount() const { return static_cast<int>(m_references); }
    /// Hands out one more reference (counted by the ledger).
    void acquire() const { ++m_references; }

private:
    friend class ::KVyxSdkManager;
    friend class AssetLibrary;

    AssetDefinition(KVyxSdkManager& manager, const char* name, AssetLibrary* library,
                    const AssetSchema* schema);
    void Destruct(bool recursive, bool dependents) override;

    std::string m_name;
    mutable std::uint32_t m_references = 0;
};

} // namespace morvane::platform::assets
