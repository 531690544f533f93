// SPDX-License-Identifier: Apache-2.0
#pragma once

/// Name comparisons of the light converter that fold ASCII upper case to lower case and leave
/// every other byte as it is.

#include <cstddef>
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
