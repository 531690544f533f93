// SPDX-License-Identifier: Apache-2.0
#include "vyx/KString.h"

#include <cstring>
#include <utility>

namespace {

// Works on the ASCII range alone, whatever the locale, so the bytes of multi-byte UTF-8 characters
// pass through unchanged.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
const char* OrEmpty(const char* text) { return text ? text : ""; }

}  // namespace

KString::KString(const char* text) : mText(OrEmpty(text)) {}

// Pointer and length fall back together, because a null text with a non-zero length would make
// `std::string` read from null.
KString::KString(const char* text, std::size_t length)
    : mText(text ? text : "", text ? length : 0) {}

KString::KString(const std::string& text) : mText(text) {}

KString::KString(std::string&& text) noexcept : mText(std::move(text)) {}

void KString::Assign(const char* text, std::size_t length) {
    if (text == nullptr) {
        mText.clear();
        return;
    }
    mText.assign(text, length);
}

// `strcmp` stops at the first zero byte, whereas `operator==` between two `KString` objects
// compares the full length.
int KString::Compare(const char* text) const { return std::strcmp(mText.c_str(), OrEmpty(text)); }

int KString::CompareNoCase(const char* text) const {
    // Read as unsigned so that bytes from 0x80 up sort after ASCII, as they do in `strcmp`.
    const unsigned char* a = reinterpret_cast<const unsigned char*>(mText.c_str());
    const unsigned char* b = reinterpret_cast<const unsigned char*>(OrEmpty(text));
    for (;; ++a, ++b) {
        const int ca = static_cast<unsigned char>(LowerAscii(static_cast<char>(*a)));
        const int cb = static_cast<unsigned char>(LowerAscii(static_cast<char>(*b)));
        // The terminator takes part in the comparison, so a shorter text ends the loop by
        // differing: "ab" against "ABC" gives 0 - 99 = -99.
        if (ca != cb || ca == 0) return ca - cb;
    }
}

int KString::Find(const char* text, int start) const {
    // `start` may equal the length here, which lets an empty text be found at the very end; the
    // single-byte overload excludes that position because no byte lies there.
    if (start < 0 || static_cast<std::size_t>(start) > mText.size()) return -1;
    const std::size_t position = mText.find(OrEmpty(text), static_cast<std::size_t>(start));
    return position == std::string::npos ? -1 : static_cast<int>(position);
}

int KString::Find(char c, int start) const {
    if (start < 0 || static_cast<std::size_t>(start) >= mText.size()) return -1;
    const std::size_t position = mText.find(c, static_cast<std::size_t>(start));
    return position == std::string::npos ? -1 : static_cast<int>(position);
}

int KString::ReverseFind(char c) const {
    const std::size_t position = mText.rfind(c);
    return position == std::string::npos ? -1 : static_cast<int>(position);
}

KString KString::Left(int count) const {
    if (count <= 0) return KString();
    return KString(mText.substr(0, static_cast<std::size_t>(count)));
}

KString KString::Right(int count) const {
    if (count <= 0) return KString();
    const std::size_t n = static_cast<std::size_t>(count);
    return n >= mText.size() ? *this : KString(mText.substr(mText.size() - n));
}

KString KString::Mid(int start, int count) const {
    // A negative start uses up part of the count: `Mid(-2, 5)` on "abcdef" becomes start 0, count
    // 3 and gives "abc".
    if (start < 0) {
        count += start;
        start = 0;
    }
    // Must come before `substr`, which throws for a start past the end and would take a negative
    // count as a huge one.
    if (count <= 0 || static_cast<std::size_t>(start) >= mText.size()) return KString();
    return KString(mText.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(count)));
}

bool KString::FindAndReplace(const char* find, const char* replaceBy, int start) {
    if (find == nullptr || *find == '\0') return false;
    const int position = Find(find, start);
    if (position < 0) return false;
    mText.replace(static_cast<std::size_t>(position), std::strlen(find), OrEmpty(replaceBy));
    return true;
}

int KString::ReplaceAll(const char* find, const char* replaceBy) {
    // An empty `find` would match at every position, including the end, and the loop below would
    // never finish.
    if (find == nullptr || *find == '\0') return 0;
    const std::size_t findLength = std::strlen(find);
    const std::string replacement(OrEmpty(replaceBy));
    int count = 0;
    std::size_t position = 0;
    while ((position = mText.find(find, position)) != std::string::npos) {
        mText.replace(position, findLength, replacement);
        // Continues after the inserted text, so a replacement that contains `find` is not replaced
        // again: "a" by "aa" turns "aba" into "aabaa" with a count of 2.
        position += replacement.size();
        ++count;
    }
    return count;
}

KString KString::Lower() const {
    KString result(*this);
    for (char& c : result.mText) c = LowerAscii(c);
    return result;
}

KString KString::Upper() const {
    KString result(*this);
    for (char& c : result.mText) c = UpperAscii(c);
    return result;
}

KString& KString::operator+=(const KString& text) {
    mText += text.mText;
    return *this;
}

KString& KString::operator+=(const char* text) {
    mText += OrEmpty(text);
    return *this;
}

KString& KString::operator+=(char c) {
    mText += c;
    return *this;
}

KString operator+(const KString& left, const KString& right) {
    KString result(left);
    result += right;
    return result;
}

KString operator+(const KString& left, const char* right) {
    KString result(left);
    result += right;
    return result;
}

// The constructor turns a null `left` into the empty string, so the result is then a copy of
// `right`.
KString operator+(const char* left, const KString& right) {
    KString result(left);
    result += right;
    return result;
}
