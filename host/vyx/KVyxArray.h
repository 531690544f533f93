// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>

#include "platform/HostExport.h"

/// Untyped storage of the SDK's arrays. The storage is released by `KBaseArrayFree` or by the
/// destructor, whichever comes first; releasing twice is harmless.
class QUENASSET_HOST_API KBaseArray {
public:
    KBaseArray() = default;
    KBaseArray(const KBaseArray&) = delete;
    KBaseArray& operator=(const KBaseArray&) = delete;
    ~KBaseArray();

    /// Number of items.
    int GetCount() const { return mCount; }
    /// True when there is no item.
    bool IsEmpty() const { return mCount == 0; }

protected:
    /// Appends `itemSize` bytes copied from `item` (grows the storage as needed).
    void AppendBytes(const void* item, std::size_t itemSize);
    /// Address of item `index` of size `itemSize`, or null outside the array.
    void* ItemAddress(int index, std::size_t itemSize) const;
    /// Frees the storage and empties the array.
    void Release();

private:
    friend QUENASSET_HOST_API void KBaseArrayFree(KBaseArray& array);
    friend QUENASSET_HOST_API void KBaseArrayFree(KBaseArray* array);
    void* mStorage = nullptr;
    int mCount = 0;
    int mCapacity = 0;
};

/// Frees the storage of `array` and leaves it empty (usable again).
QUENASSET_HOST_API void KBaseArrayFree(KBaseArray& array);
/// As above; null is ignored.
QUENASSET_HOST_API void KBaseArrayFree(KBaseArray* array);

/// Array of trivially copyable items (pointers, numbers) used by the SDK to return lists, for
/// example `KVyxDocument::GetReferencedDocuments`.
template <typename T>
class KVyxArray : public KBaseArray {
public:
    KVyxArray() = default;

    /// Appends `item`; returns its index.
    int Add(const T& item) {
        AppendBytes(&item, sizeof(T));
        return GetCount() - 1;
    }
    /// Item at `index`, or a value-initialised `T` (null for pointers) outside the array.
    T GetAt(int index) const {
        const void* address = ItemAddress(index, sizeof(T));
        return address ? *static_cast<const T*>(address) : T();
    }
    /// Same as `GetAt`.
    T operator[](int index) const { return GetAt(index); }
    /// Index of the first item equal to `item`, or -1.
    int Find(const T& item) const {
        for (int i = 0; i < GetCount(); ++i) {
            if (GetAt(i) == item) return i;
        }
        return -1;
    }
    /// Empties the array and frees its storage.
    void Clear() { Release(); }
};
