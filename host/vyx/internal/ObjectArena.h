// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>

namespace vyx_detail {

/// The memory scene objects live in. Every `KVyxObject` (subclasses included) is allocated here,
/// so that objects get rising addresses in the order they are made, whatever else the process
/// allocated and whatever objects it made and destroyed before: code that orders objects by
/// address (maps keyed by object pointers) gives the same order on every run, and a second
/// conversion in one process orders its objects as a first one does.
///
/// One address range is reserved up front and handed out front to back (bump allocation), and
/// committed as it fills. A freed block is never handed out again while any other object is
/// alive: its memory goes back to the system once every block in its stretch of the range
/// (`kReleaseUnit`) is freed and the range has moved past it. When the last object is freed the
/// arena starts again at the front of the range, so a process that destroys all of its objects
/// between two conversions gives the second the very addresses of the first.
///
/// When the range is used up, it is extended in place right behind its end where the system
/// allows. Blocks larger than the largest block, and every block once the range can grow no
/// more or could not be reserved at all (a limit on the address space below the smallest
/// reservation), come from the general heap; their addresses no longer follow creation order.
///
/// Under AddressSanitizer a freed block is poisoned; under valgrind every block is announced as
/// a heap block of its own, so both keep reporting use after free, invalid accesses and leaks
/// of objects.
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

    /// Granularity of the blocks, and so the alignment of every block.
    static constexpr std::size_t kGranule = 16;
    /// Largest block served from the range.
    static constexpr std::size_t kLargestBlock = 64 * 1024;
    /// Stretch of the range given back to the system as a whole, once all of its blocks are
    /// freed (a block spans two at most).
    static constexpr std::size_t kReleaseUnit = 64 * 1024;

    ObjectArena(const ObjectArena&) = delete;
    ObjectArena& operator=(const ObjectArena&) = delete;

private:
    ObjectArena();
    ~ObjectArena() = default;

    struct State;
    State* mState;
};

}  // namespace vyx_detail
