// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "assets/IProperty.h"
#include "platform/HostExport.h"
#include "vyx/KVyxDataType.h"
#include "vyx/KVyxProperty.h"

#include <cstdint>
#include <string>

namespace morvane::platform::assets {

class AssetObject;
class AssetInstance;

/// Storage for one property object, whatever its kind (see `AssetProperty::Construct`).
struct alignas(8) PropertySlot {
    unsigned char bytes[56];
};

/// The scene data type that holds an asset property of `kind` with the flag word `flags` and,
/// for a scalar without the list flag, `count` elements:
///
/// | kind | list flag 0x4 | scene data type |
/// |---|---|---|
/// | 1 binary | ignored | `DTBlob` |
/// | 2, 3, 11 string | set / clear | `DTStringList` / `DTString` |
/// | 4 URI | ignored | `DTXRefUri` (a list of URIs) |
/// | 5 boolean | ignored | `DTBool` |
/// | 6 integer | set / clear | `DTIntegerList` / `DTInteger` |
/// | 7 scalar | set | `DTScalarList` |
/// | 7 scalar | clear | `DTDouble`, `DTDouble2`, `DTDouble3`, `DTDouble4` or `DTDouble44` for a count of 1, 2, 3, 4 or 16 |
/// | 8 colour | set / clear | `DTColor4List` / `DTColor4` |
/// | 9, 12 reference | ignored | `DTReference` (no value, connections only) |
/// | 10 enumeration | set / clear | `DTIntegerList` / `DTEnum` |
///
/// The invalid data type for a kind outside 1 to 12, or a scalar without the list flag whose
/// count is none of 1, 2, 3, 4 and 16.
QUENASSET_HOST_API KVyxDataType SceneDataTypeOf(int kind, std::uint32_t flags, int count);

/// The one text of the process that holds the `length` bytes of `name`: property objects share
/// their names through it instead of each keeping a copy. The text lives as long as the process.
QUENASSET_HOST_API const std::string* InternPropertyName(const char* name, std::size_t length);

/// One asset property of an in-memory definition or instance. The value, the flag word, the
/// default text and the connected objects live in the scene property of the same name on the
/// owning object (`sceneProperty`); the kind, the unit code and the texts of other selectors are
/// kept here. Switching connections off creates the scene child "connectionEnabled" (`DTBool`,
/// false); switching them on removes it. Owned by its object; made by `AssetObject::addProperty`.
///
/// Every connected asset instance holds one reference of the property's own, taken when it is
/// connected (`connect`, `addConnection`) and given back when it is disconnected or the owning
/// instance is retired. An instance connected on the scene side (`KVyxProperty::ConnectSrcObject`)
/// needs its reference taken there as well (`IAssetInstance::addRef`).
class QUENASSET_HOST_API AssetProperty : public IProperty {
public:
    AssetProperty(const AssetProperty&) = delete;
    AssetProperty& operator=(const AssetProperty&) = delete;
    ~AssetProperty() override;

    void getName(UTF8String& name) const override;
    int getType() const override { return m_kind; }
    std::uint32_t getFlags() const override;
    IValue* getValue() override { return valueView(); }
    IValue* getValue() const override { return const_cast<AssetProperty*>(this)->valueView(); }
    void getText(UTF8String& text, const UTF8String& selector) const override;
    bool isConnectionEnabled() const override;
    void setConnectionEnabled(bool enabled) override;
    int getConnectedInstanceCount() const override;
    IAssetInstance* getConnectedInstance(int index) const override;
    bool connect(IAssetInstance* instance) override;

    /// The object owning the property (null once its scene property was destroyed).
    AssetObject* owner() const;
    /// The scene property holding the value (invalid once someone destroyed it on the scene side).
    const KVyxProperty& sceneProperty() const { return m_scene; }
    /// The scene property's name as `InternPropertyName` keeps it (whether or not the scene
    /// property still exists).
    const std::string* internedName() const { return m_name; }
    /// The unit code of a scalar (0 for none and for every other kind).
    std::int32_t unit() const { return m_unit; }
    /// Sets the unit code; false (no change) for a property that is not a scalar.
    bool setUnit(std::int32_t unit);
    /// Sets the text of `selector` (empty: the default text, kept as the scene property's
    /// label). An empty `text` removes a selector's own text.
    void setText(const std::string& selector, const std::string& text);
    /// Connects `instance` after the ones already connected (the property takes its own
    /// reference). False, changing nothing, for null, a retired instance, one of another library,
    /// one already connected, or when the owner is a retired instance.
    bool addConnection(AssetInstance* instance);
    /// Makes a list value hold `count` elements (new ones neutral, extra ones dropped). False for
    /// a value that is not a list or a negative count.
    virtual bool resize(int count) = 0;

    /// Builds, in `slot`, the property object for the scene property `scene` (of an asset object)
    /// holding a value of `kind`. Null (and `slot` left unused) for a kind outside 1 to 12. The
    /// caller destroys it with its destructor and keeps `slot` in place while it lives.
    /// `name` is the scene property's name as kept by `InternPropertyName`, or null to have it
    /// looked up.
    static AssetProperty* Construct(PropertySlot& slot, const KVyxProperty& scene, int kind,
                                    std::int32_t unit, const std::string* name = nullptr);

    /// Builds, in `slot`, the property object of `owner` that copies `original` (kind, unit and
    /// shape), over the scene property of `owner` in the place `original`'s scene property holds
    /// on its own object: `owner`'s scene table is a copy of that object's
    /// (`KVyxObject::CopyPropertyTableFrom`). Null (and `slot` left unused) when that place holds
    /// no property on `owner`.
    static AssetProperty* ConstructCopy(PropertySlot& slot, const AssetObject& owner,
                                        const AssetProperty& original);

    /// What a copy of a property takes from it: its name, unit, kind and shape.
    struct Shape {
        const std::string* name;
        std::int32_t unit;
        std::uint8_t kind;
        std::uint8_t list;
        std::uint8_t count;
    };
    Shape shape() const { return {m_name, m_unit, m_kind, m_list, m_count}; }

    /// Builds, in `slot`, the property object of `owner` of `shape` over the scene property of
    /// `owner` in the place `placeOf` holds on its own object (`KVyxObject::GetPropertyInPlaceOf`);
    /// its scene property is invalid when that place holds none. Null (and `slot` left unused) for
    /// a kind outside 1 to 12.
    static AssetProperty* ConstructInPlaceOf(PropertySlot& slot, const AssetObject& owner,
                                             const KVyxProperty& placeOf, const Shape& shape);
    /// Builds, in `slot`, a property object of `shape` over no scene property yet (the first half
    /// of `ConstructInPlaceOf`). Null (and `slot` left unused) for a kind outside 1 to 12.
    static AssetProperty* ConstructOfShape(PropertySlot& slot, const Shape& shape);

    /// The part every typed property shares (the typed properties are made by `Construct`).
    AssetProperty(const KVyxProperty& scene, int kind, std::int32_t unit, const std::string* name);
    /// A property of `like`'s kind, unit, shape (list or not, element count) and name, over no
    /// scene property yet.
    explicit AssetProperty(const AssetProperty* like);
    /// A property of `shape` over no scene property yet.
    explicit AssetProperty(const Shape& shape);

protected:
    // An object copied whole points the property objects it makes on demand at its own scene
    // properties (`ConstructOfShape`).
    friend class AssetObject;

    /// The value view of the property's kind.
    virtual IValue* valueView() = 0;

    KVyxProperty m_scene;
    /// The scene property's name, kept once per process for every property that bears it
    /// (scene properties are never renamed).
    const std::string* m_name;
    std::int32_t m_unit;
    std::uint8_t m_kind;
    std::uint8_t m_list;  // the scene data type is a list type
    std::uint8_t m_count; // element count of a scalar that is not a list
};

} // namespace morvane::platform::assets
