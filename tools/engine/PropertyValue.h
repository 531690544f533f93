// SPDX-License-Identifier: Apache-2.0
#pragma once

/// The value of a scene property as plain data, for faces that hand values on (the Python
/// module) rather than print them.

#include <string>
#include <vector>

class KVyxProperty;

namespace quenasset_tool {

/// One value, read with the value type code of the property's data type.
struct PropertyValue {
    enum class Kind {
        /// No value (a compound, a reference, a value that cannot be read).
        None,
        Bool,
        /// Signed integers, enumerations, time ticks.
        Integer,
        /// Unsigned integers.
        Unsigned,
        /// Float and double.
        Real,
        /// A string (`text`).
        Text,
        /// Vectors, colours and the 4x4 matrix (row by row): `reals`.
        Reals,
        /// URI, string, colour, scalar and integer lists: `items`.
        List,
        /// A blob: its bytes in `text`.
        Bytes,
        /// A distance: `real` in the unit `text`.
        Distance
    };
    Kind kind = Kind::None;
    bool boolean = false;
    long long integer = 0;
    unsigned long long unsignedInteger = 0;
    double real = 0.0;
    std::string text;
    std::vector<double> reals;
    std::vector<PropertyValue> items;
};

/// The value of `property`; `Kind::None` for an invalid handle.
PropertyValue ReadPropertyValue(const KVyxProperty& property);

}  // namespace quenasset_tool
