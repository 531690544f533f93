// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "assets/AssetTypes.h"
#include "platform/HostExport.h"

namespace morvane::platform::assets {

/// The definitions a library lookup found, in the library's order. Made by
/// `IAssetLibrary::findDefinitions` or `findDefinitionsOfType` and given back with
/// `IAssetLibrary::releaseDefinitions`.
class QUENASSET_HOST_API IAssetDefinitionList {
public:
    /// True when the lookup found no definition (whatever `next` has handed out since).
    virtual bool isEmpty() const = 0;
    /// True while `next` has a definition left to hand out.
    virtual bool hasNext() const = 0;
    /// The next definition (the first one on the first call) as a new reference that the caller
    /// gives back with `IAssetDefinition::release`; null once every definition was handed out.
    virtual IAssetDefinition* next() = 0;

protected:
    virtual ~IAssetDefinitionList() = default;
};

} // namespace morvane::platform::assets
