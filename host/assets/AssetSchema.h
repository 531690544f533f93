// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "assets/IAssetSchema.h"
#include "platform/HostExport.h"

#include <string>

namespace morvane::platform::assets {

/// A schema of an in-memory asset library (made by `AssetLibraryBuilder::AddSchema`). Owned by
/// its library; never changes once made.
class QUENASSET_HOST_API AssetSchema final : public IAssetSchema {
public:
    /// A schema named `name` extending `parent` (null at the root). An empty `assetType` takes the
    /// parent's type (the empty type at the root).
    AssetSchema(std::string name, std::string assetType, const AssetSchema* parent);

    void getName(UTF8String& name) const override;
    IAssetSchema* getParent() const override;
    void getAssetType(UTF8String& assetType) const override;

    /// The name as bytes.
    const std::string& name() const { return m_name; }
    /// The asset type as bytes (inherited from the parent when made without one).
    const std::string& assetType() const { return m_assetType; }
    /// The parent schema, or null.
    const AssetSchema* parent() const { return m_parent; }
    /// True when this schema is `name` or extends a schema of that name.
    bool extends(const std::string& name) const;

private:
    std::string m_name;
    std::string m_assetType;
    const AssetSchema* m_parent;
};

} // namespace morvane::platform::assets
