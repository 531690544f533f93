// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "assets/AssetTypes.h"
#include "platform/HostExport.h"

namespace morvane::platform::assets {

/// An asset instance: a set of property values made from a definition. An instance is also a
/// scene object of its library document (`dynamic_cast` to `KVyxObject` succeeds, and back);
/// its asset properties and its scene properties are one store seen two ways.
///
/// Instances are reference counted. Every call that hands one out (`createInstance`, `clone`,
/// `getConnectedInstance`, `translateToGeneric`) gives the caller a new reference, given back
/// with `release`. An instance whose last reference is given back is retired: it gives back the
/// references its properties hold and must not be used again; the library keeps its memory, so a
/// release too many is recorded by the reference ledger instead of touching freed memory.
class QUENASSET_HOST_API IAssetInstance {
public:
    /// The property named `name` (write side; borrowed), or null when the instance has none.
    /// Names match exactly.
    virtual IProperty* getProperty(const UTF8String& name) = 0;
    /// The property named `name` (read side; borrowed), or null when the instance has none.
    virtual const IProperty* getProperty(const UTF8String& name) const = 0;

    /// A new iterator over the properties in their order, given back with
    /// `releasePropertyIterator`. `filter` 0 yields every property; another value yields only
    /// the properties whose flag word shares a bit with it.
    virtual IPropertyIterator* createPropertyIterator(int filter) const = 0;
    /// Gives back an iterator made by this instance. A null iterator gives back nothing; an
    /// unknown or already given back one is recorded by the reference ledger and changes nothing
    /// else.
    virtual void releasePropertyIterator(IPropertyIterator* iterator) const = 0;

    /// The definition the instance was made from, as a new reference given back with
    /// `IAssetDefinition::release`; null when it was made without one.
    virtual IAssetDefinition* getDefinition() const = 0;
    /// The instance's schema (borrowed), or null when it has none.
    virtual IAssetSchema* getSchema() const = 0;

    /// A new instance of the same definition and schema with the same values, texts, flags and
    /// connection switches; connected instances are shared, not copied (the copy takes its own
    /// references on them). A new reference given back with `release`.
    virtual IAssetInstance* clone() const = 0;
    /// Takes one more reference on the instance.
    virtual void addRef() const = 0;
    /// Gives back one reference. A release without a reference to give back is recorded by the
    /// reference ledger and changes nothing else.
    virtual void release() const = 0;

    /// A new instance of the "Generic" schema approximating this one, made by the translation
    /// hook installed on the library manager (`IAssetLibraryManager::setTranslationHook`); a new
    /// reference given back with `release`. Null when no hook is installed or the hook makes none.
    virtual IAssetInstance* translateToGeneric() const = 0;

protected:
    virtual ~IAssetInstance() = default;
};

} // namespace morvane::platform::assets
