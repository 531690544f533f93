// SPDX-License-Identifier: Apache-2.0
/// Counts the heap allocations of the process it is preloaded into (LD_PRELOAD), and the most heap
/// in use at once, and writes both to the file named by QUENASSET_HEAP_COUNT_OUT at exit:
///
///     allocations <calls of malloc, calloc, realloc and the aligned forms>
///     peak_bytes <most bytes in use at once, each block counted at its usable size>
///     peak_resident_bytes <the most memory the process held resident (VmHWM)>
///
/// The resident peak is read here because the one wait4 reports for a spawned child also holds
/// what the parent had resident before the child's exec.
///
/// The file benchmarks preload it into the tool they run; nothing links it.

#include <malloc.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<unsigned long long> gAllocations{0};
std::atomic<long long> gCurrent{0};
std::atomic<long long> gPeak{0};

void Taken(void* block) {
    if (block == nullptr)
        return;
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    const long long now = gCurrent.fetch_add(static_cast<long long>(malloc_usable_size(block)),
                                             std::memory_order_relaxed) +
                          static_cast<long long>(malloc_usable_size(block));
    long long peak = gPeak.load(std::memory_order_relaxed);
    while (now > peak && !gPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void Given(void* block) {
    if (block != nullptr)
        gCurrent.fetch_sub(static_cast<long long>(malloc_usable_size(block)),
                           std::memory_order_relaxed);
}

/// The process's resident peak in bytes (VmHWM of /proc/self/status), or -1.
long long ResidentPeak() {
    const int file = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return -1;
    char text[8192];
    std::size_t length = 0;
    for (ssize_t got = 0;
         length < sizeof text - 1 && (got = read(file, text + length, sizeof text - 1 - length)) > 0;)
        length += static_cast<std::size_t>(got);
    close(file);
    text[length] = '\0';
    const char* line = std::strstr(text, "VmHWM:");
    if (line == nullptr)
        return -1;
    return std::strtoll(line + 6, nullptr, 10) * 1024;  // the kernel gives kB
}

__attribute__((destructor)) void WriteCounts() {
    const char* path = std::getenv("QUENASSET_HEAP_COUNT_OUT");
    if (path == nullptr || *path == '\0')
        return;
    char text[160];
    const int length = std::snprintf(text, sizeof text,
                                     "allocations %llu\npeak_bytes %lld\npeak_resident_bytes %lld\n",
                                     gAllocations.load(), gPeak.load(), ResidentPeak());
    const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0)
        return;
    if (length > 0 && write(file, text, static_cast<std::size_t>(length)) < 0) {
        // Nothing to do: the reader finds no figures and says so.
    }
    close(file);
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
    void* block = __libc_malloc(size);
    Taken(block);
    return block;
}

void* calloc(std::size_t count, std::size_t size) {
    void* block = __libc_calloc(count, size);
    Taken(block);
    return block;
}

void* realloc(void* block, std::size_t size) {
    if (block == nullptr)
        return malloc(size);
    const long long before = static_cast<long long>(malloc_usable_size(block));
    void* moved = __libc_realloc(block, size);
    if (moved == nullptr && size != 0)
        return nullptr;  // the block is left as it was
    gCurrent.fetch_sub(before, std::memory_order_relaxed);
    Taken(moved);
    return moved;
}

void free(void* block) {
    Given(block);
    __libc_free(block);
}

void* memalign(std::size_t alignment, std::size_t size) {
    void* block = __libc_memalign(alignment, size);
    Taken(block);
    return block;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }

int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* block = memalign(alignment, size);
    if (block == nullptr)
        return ENOMEM;
    *result = block;
    return 0;
}

}  // extern "C"
