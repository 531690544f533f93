// SPDX-License-Identifier: Apache-2.0
#include "tools/engine/PropertyValue.h"

#include <cstdint>

#include "vyx/EVyxType.h"
#include "vyx/KString.h"
#include "vyx/KVyxProperty.h"
#include "vyx/vyxBlob.h"
#include "vyx/vyxDistance.h"
#include "vyx/vyxLists.h"
#include "vyx/vyxURI.h"

namespace quenasset_tool {

namespace {

using Kind = PropertyValue::Kind;

// Nothing here ties `T` to `type`: `Get` receives the address of a `T` and the type code
// separately, so every caller must pair a code with the storage that belongs to it. The result is
// false when `Get` fails, and the callers turn that into `Kind::None`.
template <typename T>
bool Read(const KVyxProperty& property, EVyxType type, T& value) {
    return property.Get(&value, type);
}

// `Stored` has the width of the property's own type and is widened only after the read, which
// keeps the sign: a signed char of -1 becomes the integer -1, not 255. A failed read returns the
// untouched `value`, whose kind is still `None`.
template <typename Stored>
PropertyValue Signed(const KVyxProperty& property, EVyxType type) {
    Stored stored{};
    PropertyValue value;
    if (Read(property, type, stored)) {
        value.kind = Kind::Integer;
        value.integer = static_cast<long long>(stored);
    }
    return value;
}

// Kept apart from `Signed` so that the upper half of the unsigned long long range survives, which
// `integer` could not hold.
template <typename Stored>
PropertyValue Unsigned(const KVyxProperty& property, EVyxType type) {
    Stored stored{};
    PropertyValue value;
    if (Read(property, type, stored)) {
        value.kind = Kind::Unsigned;
        value.unsignedInteger = static_cast<unsigned long long>(stored);
    }
    return value;
}

PropertyValue Real(double real) {
    PropertyValue value;
    value.kind = Kind::Real;
    value.real = real;
    return value;
}

PropertyValue Text(std::string text) {
    PropertyValue value;
    value.kind = Kind::Text;
    value.text = std::move(text);
    return value;
}

// Copies `count` doubles, so `reals` must point to at least that many but need not outlive the
// call.
PropertyValue Reals(const double* reals, int count) {
    PropertyValue value;
    value.kind = Kind::Reals;
    value.reals.assign(reals, reals + count);
    return value;
}

// A list of `count` items, each made by `item(index)`.
template <typename Item>
PropertyValue List(int count, Item item) {
    // Items are made in index order before this returns, so `item` may refer to the caller's
    // locals. A count of 0 gives an empty `List`, which is distinct from `None`.
    PropertyValue value;
    value.kind = Kind::List;
    for (int i = 0; i < count; ++i)
        value.items.push_back(item(i));
    return value;
}

}  // namespace

PropertyValue ReadPropertyValue(const KVyxProperty& property) {
    // The property's own type code selects the case and is also what `Get` is asked for, so no
    // case requests a conversion.
    const EVyxType type = property.GetPropertyDataType().GetType();
    PropertyValue none;
    switch (type) {
        case eVyxChar:
            return Signed<signed char>(property, type);
        case eVyxUChar:
            return Unsigned<unsigned char>(property, type);
        case eVyxShort:
            return Signed<short>(property, type);
        case eVyxUShort:
            return Unsigned<unsigned short>(property, type);
        case eVyxUInt:
            return Unsigned<unsigned int>(property, type);
        case eVyxLongLong:
        // Time is handed on as its raw 64-bit count, not converted to seconds.
        case eVyxTime:
            return Signed<long long>(property, type);
        case eVyxULongLong:
            return Unsigned<unsigned long long>(property, type);
        case eVyxInt:
        // An enumeration yields its number, not the name of the entry.
        case eVyxEnum:
            return Signed<std::int32_t>(property, type);
        case eVyxBool: {
            bool stored = false;
            if (!Read(property, type, stored))
                return none;
            PropertyValue value;
            value.kind = Kind::Bool;
            value.boolean = stored;
            return value;
        }
        case eVyxFloat: {
            float stored = 0;
            return Read(property, type, stored) ? Real(stored) : none;
        }
        case eVyxDouble: {
            double stored = 0;
            return Read(property, type, stored) ? Real(stored) : none;
        }
        case eVyxDouble2:
        case eVyxDouble3:
        case eVyxDouble4:
        case eVyxDouble4x4: {
            const int count = type == eVyxDouble2   ? 2
                              : type == eVyxDouble3 ? 3
                              : type == eVyxDouble4 ? 4
                                                    : 16;
            // Sized for the largest case, the matrix; only the first `count` entries are handed
            // on, so a `eVyxDouble3` gives three reals, not sixteen.
            double stored[16] = {};
            // Calls `Get` directly because `Read` would pass a pointer to the whole array instead
            // of a pointer to its first double.
            return property.Get(stored, type) ? Reals(stored, count) : none;
        }
        case eVyxString: {
            KString stored;
            return Read(property, type, stored) ? Text(stored.String()) : none;
        }
        case eVyxBlob: {
            vyxBlob stored;
            if (!Read(property, type, stored))
                return none;
            PropertyValue value;
            value.kind = Kind::Bytes;
            const auto* bytes = static_cast<const char*>(stored.Access());
            // An empty blob stays `Bytes` with empty `text`, so it differs from a failed read.
            // Assigning with an explicit length keeps zero bytes inside the data.
            if (bytes != nullptr && stored.Size() > 0)
                value.text.assign(bytes, static_cast<std::size_t>(stored.Size()));
            return value;
        }
        case eVyxDistance: {
            vyxDistance stored;
            if (!Read(property, type, stored))
                return none;
            PropertyValue value = Real(stored.value());
            // Must follow the call to `Real`, which sets its own kind. A stored 2.5 with unit name
            // "cm" ends as `Distance`, `real` 2.5, `text` "cm", with no unit conversion.
            value.kind = Kind::Distance;
            value.text = stored.unitName().String();
            return value;
        }
        case eVyxURI: {
            vyxURI stored;
            if (!Read(property, type, stored))
                return none;
            return List(stored.GetCount(), [&](int i) { return Text(stored.GetURI(i).String()); });
        }
        case eVyxStringList: {
            vyxStringList stored;
            if (!Read(property, type, stored))
                return none;
            return List(stored.GetCount(), [&](int i) { return Text(stored.GetAt(i).String()); });
        }
        case eVyxColor4List: {
            vyxColor4List stored;
            if (!Read(property, type, stored))
                return none;
            // Each colour is an item of its own: two colours give two `Reals` items of four
            // numbers, not one run of eight.
            return List(stored.GetCount(), [&](int i) { return Reals(stored.GetAt(i).mData, 4); });
        }
        case eVyxScalarList: {
            vyxScalarList stored;
            if (!Read(property, type, stored))
                return none;
            return List(stored.GetCount(), [&](int i) { return Real(stored.GetAt(i)); });
        }
        case eVyxIntegerList: {
            vyxIntegerList stored;
            if (!Read(property, type, stored))
                return none;
            return List(stored.GetCount(), [&](int i) {
                PropertyValue item;
                item.kind = Kind::Integer;
                item.integer = stored.GetAt(i);
                return item;
            });
        }
        default:
            // Type codes without a case end here, so a caller cannot tell an unsupported type from
            // a failed read.
            return none;
    }
}

}  // namespace quenasset_tool
