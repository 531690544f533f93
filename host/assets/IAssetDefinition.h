// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "assets/AssetTypes.h"
#include "platform/HostExport.h"

namespace morvane::platform::assets {

/// An asset definition of a library: a named asset of a schema with default property values,
/// from which instances are made. A definition is also a scene object of its library document
/// (`dynamic_cast` to `KVyxObject` succeeds), whose scene properties are the defaults and whose
/// implementations are the definition's.
///
/// A definition handed out by a list (`IAssetDefinitionList::next`) or an instance
/// (`IAssetInstance::getDefinition`) is a new reference, given back with `release`.
class QUENASSET_HOST_API IAssetDefinition {
public:
    /// Writes the definition's name into `name`.
    virtual void getName(UTF8String& name) const = 0;
    /// A new instance of the definition, carrying the default values and the default connected
    /// instances (shared, each with a reference of the new instance's own). A new reference
    /// that the caller gives back with `IAssetInstance::release`.
    virtual IAssetInstance* createInstance() const = 0;
    /// Gives back one reference. A release without a reference to give back is recorded by the
    /// library's reference ledger and changes nothing else.
    virtual void release() const = 0;

protected:
    virtual ~IAssetDefinition() = default;
};

} // namespace morvane::platform::assets
