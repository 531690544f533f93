#include "vyx/internal/ObjectArena.h"

#include "vyx/ObjectMemory.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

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
/// much address space is not to be had (valgrind keeps client mappings smaller), a quarter of
/// it is tried, down to the smallest.
constexpr std::size_t kReservedBytes = std::size_t{64} << 30;
constexpr std::size_t kSmallestReservation = std::size_t{1} << 30;
/// Bytes committed at a time as the range fills.
constexpr std::size_t kCommitStep = std::size_t{1} << 20;
constexpr std::size_t kClassCount = ObjectArena::kLargestBlock / ObjectArena::kGranule + 1;

std::size_t RoundedSize(std::size_t size) {
    if (size == 0) size = 1;
    return (size + ObjectArena::kGranule - 1) & ~(ObjectArena::kGranule - 1);
}

std::atomic<vyx_memory::ObjectBlockObserver> gObserver{nullptr};

void Observe(std::ptrdiff_t bytes) {
    if (const vyx_memory::ObjectBlockObserver observer = gObserver.load(std::memory_order_relaxed))
        observer(bytes);
}

}  // namespace

struct ObjectArena::State {
    std::mutex mutex;
    unsigned char* begin = nullptr;
    unsigned char* end = nullptr;
    /// First byte never handed out.
    unsigned char* next = nullptr;
    /// End of the committed part.
    unsigned char* committed = nullptr;
    /// Freed blocks of each size class, the most recently freed last. Kept apart from the blocks
    /// themselves, so a freed block is never written (the sanitizers see it untouched).
    std::vector<std::vector<void*>> freeBlocks = std::vector<std::vector<void*>>(kClassCount);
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
    mState->end = mState->begin + reserved;
    mState->next = mState->begin;
    mState->committed = mState->begin;
#if defined(VYX_ARENA_ASAN)
    // Objects hold the only pointers to much of the heap: the leak checker must look in here.
    __lsan_register_root_region(range, reserved);
#endif
}

bool ObjectArena::Holds(const void* block) const noexcept {
    const auto* byte = static_cast<const unsigned char*>(block);
    return mState->begin != nullptr && byte >= mState->begin && byte < mState->end;
}

void* ObjectArena::Allocate(std::size_t size) {
    const std::size_t rounded = RoundedSize(size);
    if (rounded <= kLargestBlock && mState->begin != nullptr) {
        void* block = nullptr;
        {
            const std::lock_guard<std::mutex> lock(mState->mutex);
            std::vector<void*>& freed = mState->freeBlocks[rounded / kGranule];
            if (!freed.empty()) {
                block = freed.back();
                freed.pop_back();
            } else if (static_cast<std::size_t>(mState->end - mState->next) >= rounded) {
                unsigned char* const blockEnd = mState->next + rounded;
                if (blockEnd > mState->committed) {
                    std::size_t grow = static_cast<std::size_t>(blockEnd - mState->committed);
                    grow = (grow + kCommitStep - 1) / kCommitStep * kCommitStep;
                    if (grow > static_cast<std::size_t>(mState->end - mState->committed))
                        grow = static_cast<std::size_t>(mState->end - mState->committed);
                    if (::mprotect(mState->committed, grow, PROT_READ | PROT_WRITE) != 0)
                        throw std::bad_alloc();
                    // Committed but not yet handed out: no access until then.
                    VYX_ARENA_POISON(mState->committed, grow);
                    mState->committed += grow;
                }
                block = mState->next;
                mState->next = blockEnd;
            }
        }
        if (block != nullptr) {
            Observe(static_cast<std::ptrdiff_t>(rounded));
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
    Observe(-static_cast<std::ptrdiff_t>(rounded));
    VALGRIND_FREELIKE_BLOCK(block, 0);
    VYX_ARENA_POISON(block, rounded);
    const std::lock_guard<std::mutex> lock(mState->mutex);
    try {
        mState->freeBlocks[rounded / kGranule].push_back(block);
    } catch (...) {
        // No memory to remember the block: it stays unused.
    }
}

}  // namespace vyx_detail

namespace vyx_memory {

void SetObjectBlockObserver(ObjectBlockObserver observer) noexcept {
    vyx_detail::gObserver.store(observer, std::memory_order_relaxed);
}

}  // namespace vyx_memory
