// SPDX-License-Identifier: Apache-2.0
#pragma once

/// Nested properties made by path, as the modelling application nests its parameter blocks
/// ("Dunmo" > "TPointParameters" > "intensity"). Header-only and free of any test framework, so
/// that the benchmarks and the fuzz targets build their scenes with it too.

#include <cstddef>
#include <string>

#include "vyx/KVyxDataType.h"
#include "vyx/KVyxObject.h"
#include "vyx/KVyxProperty.h"

namespace quenasset_test_support {

/// The property at the "|"-joined `path` of `object`, created with `dataType` when it is missing;
/// the levels above it are found by their exact names or created as compounds. Invalid when a
/// level can be neither found nor made.
inline KVyxProperty MakePath(KVyxObject* object, const std::string& path,
                             const KVyxDataType& dataType) {
    KVyxProperty parent = object->RootProperty;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = path.find('|', start);
        const bool last = bar == std::string::npos;
        const std::string part = path.substr(start, last ? std::string::npos : bar - start);
        KVyxProperty child = parent.Find(part.c_str(), true);
        if (!child.IsValid())
            child = KVyxProperty::Create(parent, last ? dataType : DTCompound, part.c_str());
        if (last || !child.IsValid())
            return child;
        parent = child;
        start = bar + 1;
    }
}

}  // namespace quenasset_test_support
