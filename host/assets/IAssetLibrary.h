// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "assets/AssetTypes.h"
#include "platform/HostExport.h"

namespace morvane::platform::assets {

/// An asset library: schemas, definitions and the instances made from them. A library is also a
/// `KVyxLibrary` document of the SDK manager it was made with (`dynamic_cast` from the document
/// to `IAssetLibrary` succeeds, and back).
class QUENASSET_HOST_API IAssetLibrary {
public:
    /// The definitions named `name` (an exact, case-sensitive match), in the library's order.
    /// Never null; give the list back with `releaseDefinitions`.
    virtual IAssetDefinitionList* findDefinitions(const UTF8String& name) const = 0;
    /// The definitions whose schema has the asset type `assetType` (exact match), in the
    /// library's order. Never null; give the list back with `releaseDefinitions`.
    virtual IAssetDefinitionList* findDefinitionsOfType(const UTF8String& assetType) const = 0;
    /// Gives back a list made by this library. A null list gives back nothing; an unknown or
    /// already given back list is recorded by the reference ledger and changes nothing else.
    virtual void releaseDefinitions(IAssetDefinitionList* list) const = 0;
    /// A new instance of `definition`, as `IAssetDefinition::createInstance`; null when
    /// `definition` is null or belongs to another library.
    virtual IAssetInstance* createInstance(const IAssetDefinition* definition) const = 0;

protected:
    virtual ~IAssetLibrary() = default;
};

} // namespace morvane::platform::assets
