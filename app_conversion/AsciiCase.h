// SPDX-License-Identifier: Apache-2.0
#pragma once

/// Name comparisons of the light converter that fold ASCII upper case to lower case and leave
/// every other byte as it is.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quenasset_converters {

/// `c` with an ASCII upper-case letter folded to lower case.
inline char FoldAsciiCase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

/// Byte-wise equality of two texts with ASCII case folded (neither may be null).
inline bool EqualIgnoringAsciiCase(const char* left, const char* right) {
    for (; *left != '\0' && *right != '\0'; ++left, ++right) {
        if (FoldAsciiCase(*left) != FoldAsciiCase(*right))
            return false;
    }
    return *left == *right;
}

/// True when `text` lower-cased (ASCII) contains `lowerWord`, a lower-case word; compared in
/// place, without a lower-cased copy. A null `text` contains nothing.
inline bool ContainsIgnoringAsciiCase(const char* text, const char* lowerWord) {
    if (text == nullptr)
        return false;
    const std::size_t size = std::strlen(text);
    const std::size_t length = std::strlen(lowerWord);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (length != 0 && length <= size && lowerWord[0] >= 'a' && lowerWord[0] <= 'z') {
        // Eight places at a time, only those whose byte is the word's first letter in either
        // case are compared further (setting bit 5 of a byte gives that letter from its two
        // cases and from no other byte).
        constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
        constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
        const std::uint64_t first = kOnes * static_cast<unsigned char>(lowerWord[0]);
        const std::size_t starts = size - length + 1;
        for (std::size_t block = 0; block < starts; block += 8) {
            std::uint64_t word = 0;
            const std::size_t left = size - block;
            if (left >= 8) {
                std::memcpy(&word, text + block, 8);
            } else if (size >= 8) {
                // The text's last eight bytes, shifted down to those from `block` on.
                std::memcpy(&word, text + size - 8, 8);
                word >>= 8 * (8 - left);
            } else {
                std::memcpy(&word, text + block, left);
            }
            const std::uint64_t differs = (word | (kOnes * 0x20)) ^ first;
            // A high bit at (at least) every byte that is zero in `differs`.
            std::uint64_t candidates = (differs - kOnes) & ~differs & kHighs;
            while (candidates != 0) {
                const std::size_t start =
                    block + static_cast<std::size_t>(__builtin_ctzll(candidates) / 8);
                candidates &= candidates - 1;
                if (start >= starts)
                    break;
                std::size_t matched = 0;
                while (matched < length &&
                       FoldAsciiCase(text[start + matched]) == lowerWord[matched])
                    ++matched;
                if (matched == length)
                    return true;
            }
        }
        return false;
    }
#endif
    for (std::size_t start = 0; start + length <= size; ++start) {
        std::size_t matched = 0;
        while (matched < length && FoldAsciiCase(text[start + matched]) == lowerWord[matched])
            ++matched;
        if (matched == length)
            return true;
    }
    return false;
}

}  // namespace quenasset_converters
