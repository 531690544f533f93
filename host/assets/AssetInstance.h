// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "assets/AssetObject.h"
#include "assets/IAssetInstance.h"
#include "platform/HostExport.h"

#include <type_traits>
#include <typeinfo>

class KVyxSdkManager;

namespace morvane::platform::assets {

class AssetDefinition;

/// An asset instance of an in-memory library: a scene object, member of the library document,
/// named after its definition. Made by `IAssetDefinition::createInstance`,
/// `IAssetLibrary::createInstance`, `clone` or `AssetLibraryBuilder::CreateInstance`.
///
/// The reference count covers the references handed out to callers and the one each connection
/// to an asset property holds. When it drops to zero the instance is retired: its own connections
/// are dropped (giving back what they held), its properties are destroyed and their memory given
/// back, it refuses new properties and connections, and the object itself (its identity) stays
/// with the library until the library is destroyed, so that a release too many is caught and
/// recorded by the reference ledger and no later instance takes its address.
class QUENASSET_HOST_API AssetInstance final : public AssetObject, public IAssetInstance {
public:
    IProperty* getProperty(const UTF8String& name) override;
    const IProperty* getProperty(const UTF8String& name) const override;
    IPropertyIterator* createPropertyIterator(int filter) const override;
    void releasePropertyIterator(IPropertyIterator* iterator) const override;
    IAssetDefinition* getDefinition() const override;
    IAssetSchema* getSchema() const override;
    IAssetInstance* clone() const override;
    void addRef() const override;
    void release() const override;
    IAssetInstance* translateToGeneric() const override;

    /// The definition the instance was made from, or null (no reference is taken).
    const AssetDefinition* definition() const { return m_definition; }
    /// Current reference count (references of callers plus those held by connections).
    int referenceCount() const { return static_cast<int>(m_references); }
    /// True once the last reference was given back.
    bool isRetired() const { return m_retired; }

private:
    friend class ::KVyxSdkManager;
    friend class AssetLibrary;
    friend class AssetProperty;

    AssetInstance(KVyxSdkManager& manager, const char* name, AssetLibrary* library,
                  const AssetSchema* schema, const AssetDefinition* definition);
    void Destruct(bool recursive, bool dependents) override;
    bool isSealed() const override { return m_retired; }

    const AssetDefinition* m_definition;
    mutable std::uint32_t m_references = 0;
    mutable bool m_retired = false;
};

/// `dynamic_cast` of `object` (a scene object or an asset instance interface) to the asset
/// instance it is, or null. The class has no subclass: an object of exactly that class is told
/// by its type alone, without the search through its bases that the checked cast makes.
template <typename Object>
std::conditional_t<std::is_const_v<Object>, const AssetInstance*, AssetInstance*>
AsAssetInstance(Object* object)
{
    using Result = std::conditional_t<std::is_const_v<Object>, const AssetInstance*, AssetInstance*>;
    if (object == nullptr)
        return nullptr;
    if (typeid(*object) == typeid(AssetInstance))
        return static_cast<Result>(object);
    return dynamic_cast<Result>(object);
}

} // namespace morvane::platform::assets
