#pragma once

#include <cstddef>

namespace vyx_detail {

/// The memory scene objects live in. Every `KVyxObject` (subclasses included) is allocated here,
/// so that the addresses objects get depend only on the order in which objects were made and
/// destroyed, never on what else the process allocated: code that orders objects by address
/// (maps keyed by object pointers) gives the same order on every run.
///
/// One address range is reserved up front and committed as it fills, so fresh objects get rising
/// addresses in creation order. A freed block goes onto the free list of its size class and the
/// next object of that class takes the most recently freed block first. Blocks larger than the
/// largest size class, and every block once the range is full or could not be reserved, come
/// from the general heap.
///
/// Under AddressSanitizer a freed block is poisoned until it is handed out again; under valgrind
/// every block is announced as a heap block of its own, so both keep reporting use after free,
/// invalid accesses and leaks of objects.
class ObjectArena {
public:
    /// The arena of the process (made on first use, never destroyed: objects may be freed while
    /// the process exits).
    static ObjectArena& Instance();

    /// A block of at least `size` bytes, aligned for any object; throws std::bad_alloc when no
    /// memory is left.
    void* Allocate(std::size_t size);
    /// Gives back a block `Allocate(size)` returned.
    void Free(void* block, std::size_t size) noexcept;

    /// True when `block` lies in the reserved range (false for blocks of the general heap).
    bool Holds(const void* block) const noexcept;

    /// Granularity of the size classes, and so the alignment of every block.
    static constexpr std::size_t kGranule = 16;
    /// Largest block served from the range.
    static constexpr std::size_t kLargestBlock = 64 * 1024;

    ObjectArena(const ObjectArena&) = delete;
    ObjectArena& operator=(const ObjectArena&) = delete;

private:
    ObjectArena();
    ~ObjectArena() = default;

    struct State;
    State* mState;
};

}  // namespace vyx_detail
