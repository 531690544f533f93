// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/HostExport.h"

#include <cstddef>
#include <functional>
#include <string>

namespace morvane {
namespace platform {
namespace core {
namespace string {

/// A text held as UTF-8 bytes. Every operation takes null text pointers as the empty text.
/// Ordering and equality compare bytes (as unsigned values), so every map keyed by UTF8String
/// orders its keys the same way on every platform.
class QUENASSET_HOST_API UTF8String {
public:
    /// An empty text.
    UTF8String();
    /// A copy of the zero-terminated `text`; empty when `text` is null.
    UTF8String(const char* text);
    /// A copy of `text`.
    UTF8String(const std::string& text);
    UTF8String(const UTF8String& other);
    UTF8String(UTF8String&& other) noexcept;
    ~UTF8String();

    UTF8String& operator=(const UTF8String& other);
    UTF8String& operator=(UTF8String&& other) noexcept;
    /// Replaces the text with `text`; null makes it empty.
    UTF8String& operator=(const char* text);
    UTF8String& operator=(const std::string& text);

    /// Compares byte by byte with `text`: 0 when equal, -1 when this text orders first, 1 when
    /// it orders after. Null `text` compares as the empty text.
    int compare(const char* text) const;
    int compare(const UTF8String& other) const;

    /// Byte index of the first occurrence of `text` at or after byte `position`, or -1 when there
    /// is none, when `position` is negative or past the end. An empty (or null) `text` is found at
    /// `position` itself while `position` is within the text or at its end.
    int find(const char* text, int position = 0) const;
    int find(const UTF8String& text, int position = 0) const;

    /// Appends `text` (nothing when null) and returns this string.
    UTF8String& concat(const char* text);
    UTF8String& concat(const UTF8String& text);

    /// True when the text has no bytes.
    bool isEmpty() const;
    /// Number of bytes (not characters).
    std::size_t length() const;

    /// The zero-terminated bytes; valid until this string is changed or destroyed. Never null.
    const char* value() const;
    /// The bytes as a standard string.
    const std::string& string() const;
    /// Same as value().
    operator const char*() const;

    bool operator<(const UTF8String& other) const;
    bool operator==(const UTF8String& other) const;
    bool operator!=(const UTF8String& other) const;
    bool operator==(const char* text) const;
    bool operator!=(const char* text) const;

private:
    std::string m_text;
};

inline bool operator==(const char* text, const UTF8String& string) { return string == text; }
inline bool operator!=(const char* text, const UTF8String& string) { return string != text; }

}  // namespace string
}  // namespace core
}  // namespace platform
}  // namespace morvane

namespace std {
/// Hashes the bytes, consistent with UTF8String::operator==.
template <>
struct hash<morvane::platform::core::string::UTF8String> {
    std::size_t operator()(const morvane::platform::core::string::UTF8String& text) const noexcept {
        return std::hash<std::string>()(text.string());
    }
};
}  // namespace std
