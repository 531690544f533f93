// SPDX-License-Identifier: Apache-2.0
#pragma once

// Private to the file readers and writers: an open-addressing hash map from pointers or integers
// to small values, for the million-entry id maps of large files (std::unordered_map spends most
// of its time allocating nodes and chasing them).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quenasset::io::detail {

/// Maps keys (pointers or integers, as 64-bit numbers) to values; a key of `Empty` is not
/// allowed. Lookups and insertions are O(1) on average; nothing is ever removed.
template <typename Value>
class FlatMap {
public:
    static constexpr std::uint64_t Empty = ~std::uint64_t{0};

    /// The value of `key`, or null.
    const Value* Find(std::uint64_t key) const {
        if (mSlots.empty())
            return nullptr;
        for (std::size_t i = Home(key);; i = (i + 1) & mMask) {
            const Slot& slot = mSlots[i];
            if (slot.key == key)
                return &slot.value;
            if (slot.key == Empty)
                return nullptr;
        }
    }
    Value* Find(std::uint64_t key) {
        return const_cast<Value*>(static_cast<const FlatMap*>(this)->Find(key));
    }

    /// Inserts `key` with `value` unless it is there; returns the stored value and whether it
    /// was inserted.
    std::pair<Value*, bool> Insert(std::uint64_t key, const Value& value) {
        if ((mSize + 1) * 2 > mSlots.size())
            Grow();
        for (std::size_t i = Home(key);; i = (i + 1) & mMask) {
            Slot& slot = mSlots[i];
            if (slot.key == key)
                return {&slot.value, false};
            if (slot.key == Empty) {
                slot.key = key;
                slot.value = value;
                ++mSize;
                return {&slot.value, true};
            }
        }
    }

    std::size_t Size() const { return mSize; }

    static std::uint64_t KeyOf(const void* pointer) {
        return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer));
    }

private:
    struct Slot {
        std::uint64_t key = Empty;
        Value value{};
    };

    std::size_t Home(std::uint64_t key) const {
        key ^= key >> 33;
        key *= 0xff51afd7ed558ccdULL;
        key ^= key >> 33;
        return static_cast<std::size_t>(key) & mMask;
    }

    void Grow() {
        std::vector<Slot> old;
        old.swap(mSlots);
        const std::size_t capacity = old.empty() ? 16 : old.size() * 2;
        mSlots.assign(capacity, Slot());
        mMask = capacity - 1;
        mSize = 0;
        for (const Slot& slot : old) {
            if (slot.key != Empty)
                Insert(slot.key, slot.value);
        }
    }

    std::vector<Slot> mSlots;
    std::size_t mMask = 0;
    std::size_t mSize = 0;
};

}  // namespace quenasset::io::detail
