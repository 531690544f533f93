// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <vector>

#include "vyx/KString.h"
#include "vyx/vyxVectorTemplate.h"

/// An ordered list value of the scene SDK (string list 25, colour list 27, scalar list 28,
/// integer list 29). Index access outside the list gives a default value and changes nothing.
template <typename T>
class vyxValueList {
public:
    vyxValueList() = default;

    /// Appends `value`; returns its index.
    int Add(const T& value) {
        mItems.push_back(value);
        return static_cast<int>(mItems.size()) - 1;
    }
    /// Number of items.
    int GetCount() const { return static_cast<int>(mItems.size()); }
    /// True when the list is empty.
    bool IsEmpty() const { return mItems.empty(); }
    /// Item at `index`, or a default-constructed value outside the list.
    T GetAt(int index) const {
        return index >= 0 && index < GetCount() ? mItems[static_cast<size_t>(index)] : T();
    }
    /// Replaces the item at `index`; returns false (and changes nothing) outside the list.
    bool SetAt(int index, const T& value) {
        if (index < 0 || index >= GetCount()) return false;
        mItems[static_cast<size_t>(index)] = value;
        return true;
    }
    /// Removes the item at `index`; returns false outside the list.
    bool RemoveAt(int index) {
        if (index < 0 || index >= GetCount()) return false;
        mItems.erase(mItems.begin() + index);
        return true;
    }
    /// Removes every item.
    void Clear() { mItems.clear(); }
    /// The items in order.
    const std::vector<T>& Items() const { return mItems; }

    bool operator==(const vyxValueList& o) const { return mItems == o.mItems; }
    bool operator!=(const vyxValueList& o) const { return mItems != o.mItems; }

private:
    std::vector<T> mItems;
};

/// Type code 25. `Add` also takes a `const char*` through `KString`.
using vyxStringList = vyxValueList<KString>;
/// Type code 27: colours as four doubles, red to alpha.
using vyxColor4List = vyxValueList<vyxVectorTemplate4<double>>;
/// Type code 28.
using vyxScalarList = vyxValueList<double>;
/// Type code 29.
using vyxIntegerList = vyxValueList<int>;
