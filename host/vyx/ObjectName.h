// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstring>
#include <new>

namespace vyx_detail {

/// An object's name, in the room of a standard string: a text of up to `kInPlaceLength` bytes is
/// kept in place, so naming an object costs no heap block; a longer one is kept on the heap,
/// whose block is reused by a later name that fits it. A null text counts as the empty one.
class ObjectName {
public:
    static constexpr std::size_t kInPlaceLength = 30;

    explicit ObjectName(const char* text) { Assign(text); }
    ObjectName(const ObjectName& other) { Assign(other.Text()); }
    ObjectName& operator=(const ObjectName&) = delete;
    ~ObjectName() {
        if (OnHeap())
            ::operator delete(HeapText());
    }

    /// The zero-terminated text; valid until the name is changed or destroyed. Never null.
    const char* Text() const { return OnHeap() ? HeapText() : mBytes; }

    /// Becomes a copy of `text`, which may be this name's own text.
    void Assign(const char* text) {
        if (text == nullptr)
            text = "";
        const std::size_t length = std::strlen(text);
        if (OnHeap() && length <= HeapCapacity()) {
            std::memmove(HeapText(), text, length + 1);
            return;
        }
        if (length <= kInPlaceLength) {
            if (OnHeap()) {
                // The text may lie in the block given back: it is copied out first.
                char* block = HeapText();
                std::memcpy(mBytes, text, length + 1);
                ::operator delete(block);
            } else {
                std::memmove(mBytes, text, length + 1);
            }
            mBytes[kMarkAt] = 0;
            return;
        }
        char* block = static_cast<char*>(::operator new(length + 1));
        std::memcpy(block, text, length + 1);
        if (OnHeap())
            ::operator delete(HeapText());
        std::memcpy(mBytes, &block, sizeof block);
        std::memcpy(mBytes + sizeof block, &length, sizeof length);
        mBytes[kMarkAt] = kHeapMark;
    }

private:
    static constexpr std::size_t kBytes = 32;
    static constexpr std::size_t kMarkAt = kBytes - 1;
    static constexpr char kHeapMark = 1;
    static_assert(kInPlaceLength < kMarkAt, "the in-place text and its end leave the mark free");
    static_assert(sizeof(char*) + sizeof(std::size_t) <= kMarkAt, "the heap fields fit");

    bool OnHeap() const { return mBytes[kMarkAt] == kHeapMark; }
    char* HeapText() const {
        char* block = nullptr;
        std::memcpy(&block, mBytes, sizeof block);
        return block;
    }
    std::size_t HeapCapacity() const {
        std::size_t capacity = 0;
        std::memcpy(&capacity, mBytes + sizeof(char*), sizeof capacity);
        return capacity;
    }

    alignas(8) char mBytes[kBytes] = {};
};

}  // namespace vyx_detail
