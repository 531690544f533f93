// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "assets/AssetTypes.h"
#include "platform/HostExport.h"

namespace morvane::platform::assets {

/// Walks the properties of an asset instance in their order. Made by
/// `IAssetInstance::createPropertyIterator` and given back with
/// `IAssetInstance::releasePropertyIterator`.
class QUENASSET_HOST_API IPropertyIterator {
public:
    /// True while the iterator stands on a property.
    virtual bool isValid() const = 0;
    /// The property the iterator stands on (borrowed); null once the iterator is past the end.
    virtual const IProperty* current() const = 0;
    /// Moves to the next property; does nothing past the end.
    virtual void next() = 0;

protected:
    virtual ~IPropertyIterator() = default;
};

} // namespace morvane::platform::assets
