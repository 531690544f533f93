// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/HostExport.h"
#include "platform/UTF8String.h"

#include <cstddef>
#include <functional>
#include <string>

namespace morvane {
namespace platform {
namespace core {
namespace string {

/// The wide form of a text (wchar_t units: UTF-32 where wchar_t has 32 bits, UTF-16 where it
/// has 16), used for URIs and file paths. Converts to and from UTF8String without loss for every
/// valid text. Invalid UTF-8 input never fails: each ill-formed sequence becomes U+FFFD, and so
/// does each wide unit that is not a Unicode scalar value when converting back. Every operation
/// takes null text pointers as the empty text.
class QUENASSET_HOST_API WideString {
public:
    /// An empty text.
    WideString();
    /// A copy of the zero-terminated wide `text`; empty when `text` is null.
    WideString(const wchar_t* text);
    WideString(const std::wstring& text);
    /// Decodes the UTF-8 `text`; empty when `text` is null.
    WideString(const char* text);
    WideString(const std::string& text);
    WideString(const UTF8String& text);
    WideString(const WideString& other);
    WideString(WideString&& other) noexcept;
    ~WideString();

    WideString& operator=(const WideString& other);
    WideString& operator=(WideString&& other) noexcept;
    /// Replaces the text with `text`; null makes it empty.
    WideString& operator=(const wchar_t* text);

    /// Compares unit by unit with `text`: 0 when equal, -1 when this text orders first, 1 when it
    /// orders after. Null `text` compares as the empty text.
    int compare(const wchar_t* text) const;
    int compare(const WideString& other) const;

    /// Unit index of the first occurrence of `text` at or after unit `position`, or -1 when there
    /// is none, when `position` is negative or past the end. An empty (or null) `text` is found at
    /// `position` itself while `position` is within the text or at its end.
    int find(const wchar_t* text, int position = 0) const;
    int find(const WideString& text, int position = 0) const;

    /// Appends `text` (nothing when null) and returns this string.
    WideString& concat(const wchar_t* text);
    WideString& concat(const WideString& text);

    /// True when the text has no units.
    bool isEmpty() const;
    /// Number of wchar_t units.
    std::size_t length() const;

    /// The zero-terminated units; valid until this string is changed or destroyed. Never null.
    const wchar_t* value() const;
    /// The units as a standard wide string.
    const std::wstring& string() const;
    /// Same as value().
    operator const wchar_t*() const;

    /// The text encoded as UTF-8.
    UTF8String toUTF8String() const;
    /// Same as toUTF8String().
    operator UTF8String() const;

    bool operator<(const WideString& other) const;
    bool operator==(const WideString& other) const;
    bool operator!=(const WideString& other) const;
    bool operator==(const wchar_t* text) const;
    bool operator!=(const wchar_t* text) const;

private:
    std::wstring m_text;
};

inline bool operator==(const wchar_t* text, const WideString& string) { return string == text; }
inline bool operator!=(const wchar_t* text, const WideString& string) { return string != text; }

}  // namespace string
}  // namespace core
}  // namespace platform
}  // namespace morvane

namespace std {
/// Hashes the units, consistent with WideString::operator==.
template <>
struct hash<morvane::platform::core::string::WideString> {
    std::size_t operator()(const morvane::platform::core::string::WideString& text) const noexcept {
        return std::hash<std::wstring>()(text.string());
    }
};
}  // namespace std
