// SPDX-License-Identifier: Apache-2.0
#include "assets/AssetInstance.h"

#include "assets/AssetDefinition.h"
#include "assets/AssetLibrary.h"
#include "assets/AssetLibraryManager.h"
#include "assets/AssetSchema.h"
#include "platform/UTF8String.h"

namespace morvane::platform::assets {

AssetInstance::AssetInstance(KVyxSdkManager& manager, const char* name, AssetLibrary* library,
                             const AssetSchema* schema, const AssetDefinition* definition)
    : AssetObject(manager, name, library, schema), m_definition(definition)
{
}

IProperty* AssetInstance::getProperty(const UTF8String& name)
{
    const std::string& text = name.string();
    return findAssetProperty(text.c_str(), text.size());
}

const IProperty* AssetInstance::getProperty(const UTF8String& name) const
{
    const std::string& text = name.string();
    return findAssetProperty(text.c_str(), text.size());
}

IPropertyIterator* AssetInstance::createPropertyIterator(int filter) const
{
    // The library owns the iterator and lists it as out until it is given back to this same
    // instance; another instance handing it in is recorded as a problem.
    return library() != nullptr ? library()->openIterator(*this, filter) : nullptr;
}

void AssetInstance::releasePropertyIterator(IPropertyIterator* iterator) const
{
    if (library() != nullptr)
        library()->closeIterator(*this, iterator);
}

IAssetDefinition* AssetInstance::getDefinition() const
{
    if (m_definition == nullptr)
        return nullptr;
    // The reference is counted before the pointer leaves, so the caller owes one release on the
    // definition. The plain definition() accessor takes none.
    m_definition->acquire();
    return const_cast<AssetDefinition*>(m_definition);
}

IAssetSchema* AssetInstance::getSchema() const
{
    // Schemas never change once made; handing one out as mutable changes nothing.
    return const_cast<AssetSchema*>(schema());
}

IAssetInstance* AssetInstance::clone() const
{
    return library() != nullptr ? library()->cloneInstance(*this) : nullptr;
}

void AssetInstance::addRef() const
{
    if (library() == nullptr)
        return;
    // Retirement is final: the properties are already gone, so raising the count again would
    // present an empty object as a live one.
    if (m_retired) {
        library()->recordProblem("addRef on a retired instance of '" +
                                 std::string(GetName()) + "' (its last reference was given back)");
        return;
    }
    ++m_references;
}

void AssetInstance::release() const
{
    // Dropping the last reference retires this instance at once and may go on to retire instances
    // it was connected to.
    if (library() != nullptr)
        library()->dropReference(*this);
}

IAssetInstance* AssetInstance::translateToGeneric() const
{
    // A retired instance has no properties left to translate.
    if (library() == nullptr || m_retired)
        return nullptr;
    // A translation reads many of the instance's properties by name.
    prefetchProperties();
    return AssetLibraryManager::Get().translate(*this, *library());
}

void AssetInstance::Destruct(bool recursive, bool dependents)
{
    // Comes before the base call because forget still needs the instance's connections and name.
    // It also removes iterators and queue entries that would otherwise point at a destroyed
    // object.
    if (library() != nullptr)
        library()->forget(*this);
    AssetObject::Destruct(recursive, dependents);
}

} // namespace morvane::platform::assets
