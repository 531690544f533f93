// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "assets/AssetTypes.h"
#include "platform/HostExport.h"

#include <cstdint>

namespace morvane::platform::assets {

/// One property of an asset instance: a name, a value kind (`ValueKind`), a flag word
/// (`PropertyFlag`), a value, optional texts, and the asset instances connected to it (a texture
/// feeding a colour, for instance). Borrowed from its instance; lives as long as the instance.
///
/// The instance is also a scene object, and the property is also the scene property of the same
/// name on it: both views show the same value and the same connected objects.
class QUENASSET_HOST_API IProperty {
public:
    /// Writes the property's name into `name`.
    virtual void getName(UTF8String& name) const = 0;
    /// The value kind (1 to 12, see `ValueKind`).
    virtual int getType() const = 0;
    /// The flag word (see `PropertyFlag`; other bits are carried unchanged).
    virtual std::uint32_t getFlags() const = 0;

    /// The value (write side); never null. Cast it to the typed view of the kind.
    virtual IValue* getValue() = 0;
    /// The value (read side); never null. The library lets a value obtained on the read side be
    /// set, as the write side's.
    virtual IValue* getValue() const = 0;

    /// Writes the property's text for `selector` into `text` (an empty selector asks for the
    /// default text; a selector without a text of its own gives the default text). `text` is
    /// empty when the property has no text.
    virtual void getText(UTF8String& text, const UTF8String& selector) const = 0;

    /// Whether the connected instances take effect (true unless switched off).
    virtual bool isConnectionEnabled() const = 0;
    /// Switches the effect of the connected instances on or off; nothing is connected or
    /// disconnected.
    virtual void setConnectionEnabled(bool enabled) = 0;

    /// Number of objects connected to the property, counted once per connection.
    virtual int getConnectedInstanceCount() const = 0;
    /// Connected instance `index` as a new reference that the caller gives back with
    /// `IAssetInstance::release`; null for an index out of range or a connected object that is
    /// not an asset instance.
    virtual IAssetInstance* getConnectedInstance(int index) const = 0;
    /// Makes `instance` the property's one connected instance: whatever was connected before is
    /// disconnected and the property's references on it given back, and the property takes
    /// a reference of its own on `instance` (the caller keeps its own). A null `instance` only
    /// disconnects. Returns false, changing nothing, when `instance` is not a live instance of the
    /// property's library (another library's, or one whose last reference was given back), or
    /// when the property's own instance was retired.
    virtual bool connect(IAssetInstance* instance) = 0;

protected:
    virtual ~IProperty() = default;
};

} // namespace morvane::platform::assets
