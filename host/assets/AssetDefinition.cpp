// SPDX-License-Identifier: Apache-2.0
#include "assets/AssetDefinition.h"

#include "assets/AssetInstance.h"
#include "assets/AssetLibrary.h"
#include "platform/UTF8String.h"

namespace morvane::platform::assets {

AssetDefinition::AssetDefinition(KVyxSdkManager& manager, const char* name, AssetLibrary* library,
                                 const AssetSchema* schema)
    : AssetObject(manager, name, library, schema), m_name(name != nullptr ? name : "")
{
}

void AssetDefinition::getName(UTF8String& name) const { name = m_name; }

IAssetInstance* AssetDefinition::createInstance() const
{
    return library() != nullptr ? library()->makeInstance(this, schema()) : nullptr;
}

void AssetDefinition::release() const
{
    // The library keeps the count: a release at zero is recorded there instead of wrapping the
    // unsigned counter.
    if (library() != nullptr)
        library()->dropReference(*this);
}

void AssetDefinition::Destruct(bool recursive, bool dependents)
{
    // Has to run before the base call: forget still reads the definition's name and reference
    // count, takes it out of the lookup tables and drops its connections, so the object must still
    // be whole.
    if (library() != nullptr)
        library()->forget(*this);
    AssetObject::Destruct(recursive, dependents);
}

} // namespace morvane::platform::assets
