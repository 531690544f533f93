// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <string>

#include "platform/HostExport.h"

/// The scene SDK's byte string (UTF-8 by convention). Positions and lengths are byte counts;
/// search functions return -1 when nothing is found. A null `const char*` argument counts as the
/// empty text everywhere.
class QUENASSET_HOST_API KString {
public:
    /// Empty string.
    KString() = default;
    /// Copy of a zero-terminated text; null gives the empty string.
    KString(const char* text);  // NOLINT: implicit on purpose, as text is passed everywhere
    /// Copy of the first `length` bytes of `text` (null gives the empty string).
    KString(const char* text, std::size_t length);
    /// Copy of a standard string.
    explicit KString(const std::string& text);
    /// Takes over the contents of a standard string.
    explicit KString(std::string&& text) noexcept;
    /// Becomes a copy of the first `length` bytes of `text` (null gives the empty string),
    /// keeping the room it already has when that is enough.
    void Assign(const char* text, std::size_t length);

    /// Zero-terminated contents; valid until the string is changed or destroyed. Never null.
    const char* Buffer() const { return mText.c_str(); }
    /// Contents as a standard string.
    const std::string& String() const { return mText; }
    /// Length in bytes.
    int GetLen() const { return static_cast<int>(mText.size()); }
    /// Length in bytes.
    std::size_t Size() const { return mText.size(); }
    /// True when the string holds no byte.
    bool IsEmpty() const { return mText.empty(); }
    /// Makes the string empty.
    void Clear() { mText.clear(); }

    /// Byte-wise comparison: 0 when equal, negative when this sorts first, positive otherwise.
    int Compare(const char* text) const;
    /// As `Compare`, folding ASCII upper case to lower case first.
    int CompareNoCase(const char* text) const;

    /// Position of the first occurrence of `text` at or after `start`, or -1. An empty `text`
    /// is found at `start` when `start` lies within the string (or at its end).
    int Find(const char* text, int start = 0) const;
    /// Position of the first byte `c` at or after `start`, or -1.
    int Find(char c, int start = 0) const;
    /// Position of the last byte `c`, or -1.
    int ReverseFind(char c) const;

    /// The first `count` bytes (all of them when `count` exceeds the length; empty when
    /// `count` is 0 or negative).
    KString Left(int count) const;
    /// The last `count` bytes (clamped as for `Left`).
    KString Right(int count) const;
    /// `count` bytes from `start` (clamped to the string).
    KString Mid(int start, int count) const;

    /// Replaces the first occurrence of `find` at or after `start` by `replaceBy`. Returns true
    /// when a replacement was made; an empty or null `find` replaces nothing and returns false.
    bool FindAndReplace(const char* find, const char* replaceBy, int start = 0);
    /// Replaces every occurrence of `find` by `replaceBy`; returns the number of replacements
    /// (0 for an empty `find`).
    int ReplaceAll(const char* find, const char* replaceBy);

    /// Lower-case copy (ASCII letters only; other bytes unchanged).
    KString Lower() const;
    /// Upper-case copy (ASCII letters only).
    KString Upper() const;

    /// Appends `text`.
    KString& operator+=(const KString& text);
    /// Appends `text` (null appends nothing).
    KString& operator+=(const char* text);
    /// Appends one byte.
    KString& operator+=(char c);

    bool operator==(const KString& other) const { return mText == other.mText; }
    bool operator!=(const KString& other) const { return mText != other.mText; }
    bool operator==(const char* text) const { return Compare(text) == 0; }
    bool operator!=(const char* text) const { return Compare(text) != 0; }
    bool operator<(const KString& other) const { return mText < other.mText; }

private:
    std::string mText;
};

/// Concatenations.
QUENASSET_HOST_API KString operator+(const KString& left, const KString& right);
QUENASSET_HOST_API KString operator+(const KString& left, const char* right);
QUENASSET_HOST_API KString operator+(const char* left, const KString& right);
inline bool operator==(const char* left, const KString& right) { return right == left; }
inline bool operator!=(const char* left, const KString& right) { return right != left; }
