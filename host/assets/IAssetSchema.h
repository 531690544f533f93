// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "assets/AssetTypes.h"
#include "platform/HostExport.h"

namespace morvane::platform::assets {

/// The schema of an asset: its name, the schema it extends and its asset type. Schemas belong to
/// their library and are borrowed; they never change once made.
class QUENASSET_HOST_API IAssetSchema {
public:
    /// Writes the schema's name into `name` ("Generic", "MetallicPaintSchema", ...).
    virtual void getName(UTF8String& name) const = 0;
    /// The schema this one extends (borrowed), or null at the root of the chain.
    virtual IAssetSchema* getParent() const = 0;
    /// Writes the asset type into `assetType` ("materialappearance", "texture", ...); a schema
    /// made without a type of its own has the type of its parent, or the empty type at the root.
    virtual void getAssetType(UTF8String& assetType) const = 0;

protected:
    virtual ~IAssetSchema() = default;
};

} // namespace morvane::platform::assets
