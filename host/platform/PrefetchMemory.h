// SPDX-License-Identifier: Apache-2.0
#pragma once

/// A hint to the processor to start bringing memory into its caches before it is read.

#include <cstddef>

namespace morvane::platform {

/// The most `PrefetchMemory` asks for from one block: enough for the storage of a few dozen
/// properties, little enough to leave the caches alone for a large block.
constexpr std::size_t kPrefetchLimit = 2048;

/// Asks for the first `bytes` (at most `kPrefetchLimit`) at `start` to be brought into cache, so
/// that reads that follow do not wait on memory one after another. Reads and changes nothing;
/// does nothing on a compiler without the hint.
inline void PrefetchMemory(const void* start, std::size_t bytes) {
#if defined(__GNUC__) || defined(__clang__)
    constexpr std::size_t kLine = 64;
    const char* first = static_cast<const char*>(start);
    const std::size_t count = bytes < kPrefetchLimit ? bytes : kPrefetchLimit;
    for (std::size_t offset = 0; offset < count; offset += kLine)
        __builtin_prefetch(first + offset);
#else
    (void)start;
    (void)bytes;
#endif
}

}  // namespace morvane::platform
