// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <typeinfo>

#include "vyx/KVyxObject.h"

namespace quenasset::io::detail {

/// `dynamic_cast<T*>` of the objects a reader makes, remembered per most-derived type: a file
/// holds objects of a few classes, and for objects of one type reached through the same base the
/// cast gives the same answer. A type is remembered only when its answer is null or the plain
/// `static_cast` (the answer then given for it); any other type, and any type past the first
/// `kTypes`, is cast each time.
template <typename T>
class CastMemo {
public:
    T* operator()(KVyxObject* object) {
        if (object == nullptr)
            return nullptr;
        const std::type_info* type = &typeid(*object);
        for (std::size_t i = 0; i < mCount; ++i) {
            if (mTypes[i] == type)
                return mIsT[i] ? static_cast<T*>(object) : nullptr;
        }
        T* cast = dynamic_cast<T*>(object);
        if (mCount < kTypes && (cast == nullptr || cast == static_cast<T*>(object))) {
            mTypes[mCount] = type;
            mIsT[mCount] = cast != nullptr;
            ++mCount;
        }
        return cast;
    }

private:
    static constexpr std::size_t kTypes = 16;
    const std::type_info* mTypes[kTypes] = {};
    bool mIsT[kTypes] = {};
    std::size_t mCount = 0;
};

}  // namespace quenasset::io::detail
