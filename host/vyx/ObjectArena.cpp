// SPDX-License-Identifier: Apache-2.0
#include "vyx/internal/ObjectArena.h"

#include "vyx/ObjectMemory.h"
#include "vyx/internal/VyxInternal.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#include <valgrind/memcheck.h>
#include <valgrind/valgrind.h>

#if defined(__SANITIZE_ADDRESS__)
#define VYX_ARENA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VYX_ARENA_ASAN 1
#endif
#endif

#if defined(VYX_ARENA_ASAN)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#define VYX_ARENA_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define VYX_ARENA_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define VYX_ARENA_POISON(address, size) ((void)(address), (void)(size))
#define VYX_ARENA_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace vyx_detail {

namespace {

/// Address range reserved for objects: no memory is taken until it is committed. Where that
/// much address space is not to be had (valgrind keeps client mappings smaller, a limit on the
/// address space may be set), a quarter of it is tried, down to the smallest. A range used up
/// is extended by as much again right behind its end.
constexpr std::size_t kReservedBytes = std::size_t{64} << 30;
constexpr std::size_t kSmallestReservation = std::size_t{1} << 30;
/// Bytes committed at a time as the range fills (a whole number of release units).
constexpr std::size_t kCommitStep = std::size_t{1} << 20;
static_assert(kCommitStep % ObjectArena::kReleaseUnit == 0, "commit whole release units");
static_assert(ObjectArena::kLargestBlock <= ObjectArena::kReleaseUnit,
              "a block spans two release units at most");

std::size_t RoundedSize(std::size_t size) {
    if (size == 0) size = 1;
    return (size + ObjectArena::kGranule - 1) & ~(ObjectArena::kGranule - 1);
}

std::atomic<vyx_memory::ObjectBlockObserver> gObserver{nullptr};

void Observe(std::ptrdiff_t bytes) {
    if (const vyx_memory::ObjectBlockObserver observer = gObserver.load(std::memory_order_relaxed))
        observer(bytes);
}

/// Gives the memory of [`from`, `from + bytes`) back to the system; it stays mapped (reading
/// zeros) and inaccessible to the sanitizers.
void GiveBack(unsigned char* from, std::size_t bytes) {
    if (bytes == 0) return;
    ::madvise(from, bytes, MADV_DONTNEED);  // on failure the memory is merely kept
    VALGRIND_MAKE_MEM_NOACCESS(from, bytes);
    VYX_ARENA_POISON(from, bytes);
}

}  // namespace

struct ObjectArena::State {
    std::mutex mutex;
    unsigned char* begin = nullptr;
    /// End of the reserved range (it only grows; read without the lock by `Holds`).
    std::atomic<unsigned char*> end{nullptr};
    /// Bytes of each reservation, and whether the range may still be extended.
    std::size_t reservation = 0;
    bool extensible = true;
    /// First byte never handed out since the arena last started at the front.
    unsigned char* next = nullptr;
    /// End of the committed part.
    unsigned char* committed = nullptr;
    /// Live blocks lying (partly) in each release unit of the committed part.
    std::vector<std::uint32_t> unitBlocks;
    /// Live blocks in the range.
    std::size_t liveBlocks = 0;
    /// Bytes handed out and not yet given back to the system (what the observer was told).
    std::size_t held = 0;

    std::size_t UnitOf(const unsigned char* byte) const {
        return static_cast<std::size_t>(byte - begin) / kReleaseUnit;
    }
    unsigned char* UnitStart(std::size_t unit) const { return begin + unit * kReleaseUnit; }

    /// True when `bytes` more fit past `next`, the range extended in place if need be; false
    /// when the system puts no further reservation right behind it.
    bool MakeRoom(std::size_t bytes) {
        unsigned char* const last = end.load(std::memory_order_relaxed);
        if (static_cast<std::size_t>(last - next) >= bytes) return true;
        if (!extensible) return false;
        void* const more = ::mmap(last, reservation, PROT_NONE,
                                  MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (more != static_cast<void*>(last)) {
            if (more != MAP_FAILED) ::munmap(more, reservation);
            extensible = false;
            return false;
        }
#if defined(VYX_ARENA_ASAN)
        __lsan_register_root_region(more, reservation);
#endif
        end.store(last + reservation, std::memory_order_release);
        return true;
    }

    /// Commits the range up to at least `upTo` (within it). Throws std::bad_alloc when the
    /// system refuses.
    void Commit(unsigned char* upTo) {
        const unsigned char* const last = end.load(std::memory_order_relaxed);
        std::size_t grow = static_cast<std::size_t>(upTo - committed);
        grow = (grow + kCommitStep - 1) / kCommitStep * kCommitStep;
        if (grow > static_cast<std::size_t>(last - committed))
            grow = static_cast<std::size_t>(last - committed);
        const std::size_t units =
            (static_cast<std::size_t>(committed - begin) + grow + kReleaseUnit - 1) / kReleaseUnit;
        unitBlocks.resize(units, 0);
        if (::mprotect(committed, grow, PROT_READ | PROT_WRITE) != 0) throw std::bad_alloc();
        // Committed but not yet handed out: no access until then.
        VYX_ARENA_POISON(committed, grow);
        committed += grow;
    }

    /// The last object is gone: the memory handed out goes back to the system and the arena
    /// starts again at the front of the range.
    void StartAgain() {
        std::size_t used = static_cast<std::size_t>(next - begin);
        used = (used + kReleaseUnit - 1) / kReleaseUnit * kReleaseUnit;
        if (used > static_cast<std::size_t>(committed - begin))
            used = static_cast<std::size_t>(committed - begin);
        GiveBack(begin, used);
        Observe(-static_cast<std::ptrdiff_t>(held));
        held = 0;
        next = begin;
    }
};

ObjectArena& ObjectArena::Instance() {
    // Built in static storage and never destroyed: objects outliving static destruction (a
    // manager freed from another static's destructor) can still give their blocks back.
    alignas(ObjectArena) static unsigned char storage[sizeof(ObjectArena)];
    static ObjectArena* const arena = new (storage) ObjectArena();
    return *arena;
}

ObjectArena::ObjectArena() : mState(new State) {
    std::size_t reserved = kReservedBytes;
    void* range = MAP_FAILED;
    for (; reserved >= kSmallestReservation; reserved /= 4) {
        range = ::mmap(nullptr, reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                       -1, 0);
        if (range != MAP_FAILED) break;
    }
    if (range == MAP_FAILED) return;  // every block from the general heap
    mState->begin = static_cast<unsigned char*>(range);
    mState->end.store(mState->begin + reserved, std::memory_order_release);
    mState->reservation = reserved;
    mState->next = mState->begin;
    mState->committed = mState->begin;
#if defined(VYX_ARENA_ASAN)
    // Objects hold the only pointers to much of the heap: the leak checker must look in here.
    __lsan_register_root_region(range, reserved);
#endif
}

bool ObjectArena::Holds(const void* block) const noexcept {
    const auto* byte = static_cast<const unsigned char*>(block);
    return mState->begin != nullptr && byte >= mState->begin &&
           byte < mState->end.load(std::memory_order_acquire);
}

void* ObjectArena::Allocate(std::size_t size) {
    const std::size_t rounded = RoundedSize(size);
    if (rounded <= kLargestBlock && mState->begin != nullptr) {
        void* block = nullptr;
        {
            State& state = *mState;
            const std::lock_guard<std::mutex> lock(state.mutex);
            if (state.MakeRoom(rounded)) {
                unsigned char* const blockEnd = state.next + rounded;
                if (blockEnd > state.committed) state.Commit(blockEnd);
                block = state.next;
                state.next = blockEnd;
                const std::size_t first = state.UnitOf(static_cast<unsigned char*>(block));
                const std::size_t last = state.UnitOf(blockEnd - 1);
                ++state.unitBlocks[first];
                if (last != first) ++state.unitBlocks[last];
                ++state.liveBlocks;
                state.held += rounded;
                Observe(static_cast<std::ptrdiff_t>(rounded));
            }
        }
        if (block != nullptr) {
            VYX_ARENA_UNPOISON(block, size);
            VALGRIND_MALLOCLIKE_BLOCK(block, size, 0, 0);
            return block;
        }
    }
    return ::operator new(size);
}

void ObjectArena::Free(void* block, std::size_t size) noexcept {
    if (block == nullptr) return;
    if (!Holds(block)) {
        ::operator delete(block);
        return;
    }
    const std::size_t rounded = RoundedSize(size);
    VALGRIND_FREELIKE_BLOCK(block, 0);
    VYX_ARENA_POISON(block, rounded);
    State& state = *mState;
    const std::lock_guard<std::mutex> lock(state.mutex);
    auto* const start = static_cast<unsigned char*>(block);
    const std::size_t first = state.UnitOf(start);
    const std::size_t last = state.UnitOf(start + rounded - 1);
    --state.liveBlocks;
    for (std::size_t unit = first; unit <= last; ++unit) {
        // A unit the arena has moved past takes no more blocks: once empty, it goes back.
        if (--state.unitBlocks[unit] == 0 && state.liveBlocks > 0 &&
            state.next >= state.UnitStart(unit) + kReleaseUnit) {
            GiveBack(state.UnitStart(unit), kReleaseUnit);
            state.held -= kReleaseUnit;
            Observe(-static_cast<std::ptrdiff_t>(kReleaseUnit));
        }
    }
    if (state.liveBlocks == 0) state.StartAgain();
}

// ---- anchors ----------------------------------------------------------------------------------

namespace {

/// Room for object anchors, handed out from chunks and taken back into a list of free ones:
/// an anchor costs no allocation of its own. Under AddressSanitizer and valgrind every anchor
/// is a heap block of its own, so that both keep telling a leaked or freed one.
struct AnchorStore {
    static constexpr std::size_t kChunkAnchors = 256;
    std::mutex mutex;
    ObjectAnchor* freed = nullptr;  // a list through the `object` member of each
    ObjectAnchor* next = nullptr;   // room not handed out yet, in the newest chunk
    std::size_t left = 0;           // anchors of it
};

/// The store of the process (made on first use, never destroyed: anchors may be dropped while
/// the process exits).
AnchorStore& Anchors() {
    static AnchorStore* const store = new AnchorStore();
    return *store;
}

/// Whether anchors are heap blocks of their own, decided once for the process.
bool AnchorsOnTheHeap() {
#if defined(VYX_ARENA_ASAN)
    return true;
#else
    static const bool onTheHeap = RUNNING_ON_VALGRIND != 0;
    return onTheHeap;
#endif
}

}  // namespace

ObjectAnchor* ObjectAnchor::Make(KVyxObject* owner) {
    if (AnchorsOnTheHeap()) return new ObjectAnchor{owner, 1U};
    AnchorStore& store = Anchors();
    ObjectAnchor* room = nullptr;
    {
        std::lock_guard<std::mutex> lock(store.mutex);
        if (store.freed != nullptr) {
            room = store.freed;
            store.freed = reinterpret_cast<ObjectAnchor*>(room->object);
        } else {
            if (store.left == 0) {
                store.next = static_cast<ObjectAnchor*>(
                    ::operator new(AnchorStore::kChunkAnchors * sizeof(ObjectAnchor)));
                store.left = AnchorStore::kChunkAnchors;
            }
            room = store.next++;
            --store.left;
        }
    }
    return new (room) ObjectAnchor{owner, 1U};
}

void ObjectAnchor::Release(ObjectAnchor* anchor) noexcept {
    if (AnchorsOnTheHeap()) {
        delete anchor;
        return;
    }
    AnchorStore& store = Anchors();
    std::lock_guard<std::mutex> lock(store.mutex);
    anchor->object = reinterpret_cast<KVyxObject*>(store.freed);
    anchor->refs = 0;
    store.freed = anchor;
}

}  // namespace vyx_detail

namespace vyx_memory {

void SetObjectBlockObserver(ObjectBlockObserver observer) noexcept {
    vyx_detail::gObserver.store(observer, std::memory_order_relaxed);
}

}  // namespace vyx_memory
