// SPDX-License-Identifier: Apache-2.0
#include "platform/UTF8String.h"

#include <cstring>
#include <functional>
#include <string>
#include <utility>

namespace morvane {
namespace platform {
namespace core {
namespace string {

namespace {

// Byte-string operations carried out on one std::string, adapted to C-style callers. A null
// pointer is treated as the empty text before std::string can see it, since std::string must not
// be given null. Comparisons are reduced to -1, 0 or 1, and searches return an int index with -1
// in place of npos. The bytes are not checked for being valid UTF-8, and positions and lengths
// count bytes, not characters.
const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// std::string::compare promises only the sign of its result, not its size, so a result such as -7
// becomes -1 here.
int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

int FindIn(const std::string& haystack, const char* needle, int position) {
    // A position equal to the size is allowed: in "abc" an empty needle at 3 is found at 3, while
    // position 4 gives -1.
    if (position < 0 || static_cast<std::size_t>(position) > haystack.size()) {
        return -1;
    }
    const std::size_t found = haystack.find(OrEmpty(needle), static_cast<std::size_t>(position));
    return found == std::string::npos ? -1 : static_cast<int>(found);
}

}  // namespace

UTF8String::UTF8String() = default;
UTF8String::UTF8String(const char* text) : m_text(OrEmpty(text)) {}
UTF8String::UTF8String(const std::string& text) : m_text(text) {}
UTF8String::UTF8String(const UTF8String& other) = default;
UTF8String::UTF8String(UTF8String&& other) noexcept : m_text(std::move(other.m_text)) {}
UTF8String::~UTF8String() = default;

UTF8String& UTF8String::operator=(const UTF8String& other) = default;

UTF8String& UTF8String::operator=(UTF8String&& other) noexcept {
    m_text = std::move(other.m_text);
    return *this;
}

UTF8String& UTF8String::operator=(const char* text) {
    // Emptying a text (the usual reset before it is filled again) keeps its room.
    if (text == nullptr || *text == '\0') {
        m_text.clear();
        return *this;
    }
    // A text of its own is written over the old one in its room; one that lies in this very
    // string is copied through a general assignment.
    const std::less<const char*> before;
    const char* own = m_text.data();
    // std::less orders unrelated pointers reliably, which the built-in < does not. The range
    // includes the terminator. The test must come before clear(), which writes a terminator at the
    // first byte: assigning a string its own value() would otherwise leave it empty.
    if (!before(text, own) && !before(own + m_text.size(), text)) {
        m_text = std::string(text);
        return *this;
    }
    m_text.clear();
    m_text.append(text, std::strlen(text));
    return *this;
}

UTF8String& UTF8String::operator=(const std::string& text) {
    m_text = text;
    return *this;
}

int UTF8String::compare(const char* text) const { return Sign(m_text.compare(OrEmpty(text))); }

int UTF8String::compare(const UTF8String& other) const {
    return Sign(m_text.compare(other.m_text));
}

int UTF8String::find(const char* text, int position) const {
    return FindIn(m_text, text, position);
}

// This overload searches for the whole stored text, including bytes after an embedded zero,
// whereas the pointer overload stops at the first zero.
int UTF8String::find(const UTF8String& text, int position) const {
    if (position < 0 || static_cast<std::size_t>(position) > m_text.size()) {
        return -1;
    }
    const std::size_t found = m_text.find(text.m_text, static_cast<std::size_t>(position));
    return found == std::string::npos ? -1 : static_cast<int>(found);
}

UTF8String& UTF8String::concat(const char* text) {
    m_text.append(OrEmpty(text));
    return *this;
}

UTF8String& UTF8String::concat(const UTF8String& text) {
    m_text.append(text.m_text);
    return *this;
}

bool UTF8String::isEmpty() const { return m_text.empty(); }
std::size_t UTF8String::length() const { return m_text.size(); }
const char* UTF8String::value() const { return m_text.c_str(); }
const std::string& UTF8String::string() const { return m_text; }
UTF8String::operator const char*() const { return m_text.c_str(); }

bool UTF8String::operator<(const UTF8String& other) const { return m_text < other.m_text; }
bool UTF8String::operator==(const UTF8String& other) const { return m_text == other.m_text; }
bool UTF8String::operator!=(const UTF8String& other) const { return m_text != other.m_text; }
// A stored text with an embedded zero never equals a pointer text, because the pointer text ends
// at its first zero and the lengths then differ.
bool UTF8String::operator==(const char* text) const { return m_text == OrEmpty(text); }
bool UTF8String::operator!=(const char* text) const { return m_text != OrEmpty(text); }

}  // namespace string
}  // namespace core
}  // namespace platform
}  // namespace morvane
