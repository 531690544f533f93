// SPDX-License-Identifier: Apache-2.0
#include "platform/WideString.h"

#include <utility>

namespace morvane {
namespace platform {
namespace core {
namespace string {

namespace {

// Wide text kept in one std::wstring, converted from and to UTF-8 at its edges. Narrow input is
// decoded once, at construction, and toUTF8String encodes a new copy on each call. Both directions
// put U+FFFD in place of ill-formed input instead of reporting an error. A wchar_t of four bytes
// or more holds a whole code point; a narrower one holds UTF-16 units, with a surrogate pair above
// U+FFFF. Lengths and positions count wchar_t units, so they can differ between platforms for the
// same text.
constexpr char32_t kReplacement = 0xFFFD;

const wchar_t* OrEmpty(const wchar_t* text) { return text != nullptr ? text : L""; }

int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// D800 to DFFF are reserved for the halves of UTF-16 pairs and stand for no character, so UTF-8
// has no valid form for them.
bool IsScalarValue(char32_t codePoint) {
    return codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);
}

void AppendWide(std::wstring& out, char32_t codePoint) {
    if constexpr (sizeof(wchar_t) >= 4) {
        out.push_back(static_cast<wchar_t>(codePoint));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<wchar_t>(codePoint));
    } else {
        // The 20 bits left after subtracting 0x10000 are split in two halves of ten. For U+1F600
        // the offset is 0xF600, which gives D83D and then DE00.
        const char32_t offset = codePoint - 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (offset >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (offset & 0x3FF)));
    }
}

// Lead byte of a multi-byte sequence: its length and the range its second byte must fall in
// (narrower than 80..BF where that rules out overlong forms, surrogates or values past U+10FFFF).
struct LeadByte {
    unsigned char first;
    unsigned char last;
    int length;
    unsigned char secondMin;
    unsigned char secondMax;
};

// Bytes 80 to C1 and F5 to FF appear in no row, so they cannot start a sequence. As an example of
// the narrowed ranges, ED A0 would begin the surrogate D800, so ED accepts a second byte only up
// to 9F.
constexpr LeadByte kLeadBytes[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

const LeadByte* FindLeadByte(unsigned char byte) {
    for (const LeadByte& lead : kLeadBytes) {
        if (byte >= lead.first && byte <= lead.last) {
            return &lead;
        }
    }
    return nullptr;
}

// Decodes UTF-8; each maximal ill-formed subpart becomes one U+FFFD.
std::wstring DecodeUtf8(const std::string& text) {
    std::wstring out;
    // Enough for the whole result: each input byte yields at most one wide unit, and a four-byte
    // sequence at most two.
    out.reserve(text.size());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            out.push_back(static_cast<wchar_t>(byte));
            ++i;
            continue;
        }
        const LeadByte* lead = FindLeadByte(byte);
        // A stray continuation byte or an impossible lead is replaced on its own, and decoding
        // resumes at the very next byte.
        if (lead == nullptr) {
            AppendWide(out, kReplacement);
            ++i;
            continue;
        }
        // The shifted mask keeps the payload bits of the lead: 0x1F, 0x0F or 0x07 for lengths 2, 3
        // and 4. For E2 82 AC the value goes from 2 to 0x82 and then to 0x20AC.
        char32_t codePoint = byte & (0x7F >> lead->length);
        std::size_t next = i + 1;
        bool complete = true;
        for (int k = 1; k < lead->length; ++k, ++next) {
            // Only the second byte has a range that depends on the lead. With these checks passed,
            // the finished code point is a scalar value, so AppendWide needs no check of its own.
            const unsigned char min = k == 1 ? lead->secondMin : 0x80;
            const unsigned char max = k == 1 ? lead->secondMax : 0xBF;
            if (next >= size) {
                complete = false;
                break;
            }
            const unsigned char continuation = static_cast<unsigned char>(text[next]);
            if (continuation < min || continuation > max) {
                complete = false;
                break;
            }
            codePoint = (codePoint << 6) | (continuation & 0x3F);
        }
        AppendWide(out, complete ? codePoint : kReplacement);
        // After a failure, next points at the byte that did not fit, which is not consumed but
        // decoded afresh: E2 82 41 gives one U+FFFD followed by "A". As next starts at i + 1, the
        // loop always advances.
        i = next;
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t codePoint) {
    // This must precede the choice of length, so that a lone surrogate is written as the three
    // bytes of U+FFFD and not as an ill-formed sequence.
    if (!IsScalarValue(codePoint)) {
        codePoint = kReplacement;
    }
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        // The top four bits go into the lead and six into each following byte: 0x20AC becomes E2
        // 82 AC.
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

// Encodes wide units as UTF-8; units that are not scalar values (and unpaired UTF-16
// surrogates) become U+FFFD.
std::string EncodeUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size; ++i) {
        char32_t unit = static_cast<char32_t>(text[i]);
        if constexpr (sizeof(wchar_t) < 4) {
            unit &= 0xFFFF;
            // A high surrogate counts only together with a low one right after it. Otherwise it is
            // passed on unchanged for AppendUtf8 to replace, and the next unit is read on its own.
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < size) {
                const char32_t low = static_cast<char32_t>(text[i + 1]) & 0xFFFF;
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    // The reverse of the split in AppendWide: D83D DE00 gives 0x10000 + 0xF400 +
                    // 0x200 = 0x1F600. The extra increment of i skips the low half, which would
                    // otherwise be written again as U+FFFD.
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
        }
        AppendUtf8(out, unit);
    }
    return out;
}

int FindIn(const std::wstring& haystack, const std::wstring& needle, int position) {
    // The end of the text is a valid start, where only an empty needle is found.
    if (position < 0 || static_cast<std::size_t>(position) > haystack.size()) {
        return -1;
    }
    const std::size_t found = haystack.find(needle, static_cast<std::size_t>(position));
    return found == std::wstring::npos ? -1 : static_cast<int>(found);
}

}  // namespace

WideString::WideString() = default;
WideString::WideString(const wchar_t* text) : m_text(OrEmpty(text)) {}
WideString::WideString(const std::wstring& text) : m_text(text) {}
// Decoding stops at the first zero byte here, while the two overloads below also decode bytes
// after an embedded zero.
WideString::WideString(const char* text) : m_text(DecodeUtf8(text != nullptr ? text : "")) {}
WideString::WideString(const std::string& text) : m_text(DecodeUtf8(text)) {}
WideString::WideString(const UTF8String& text) : m_text(DecodeUtf8(text.string())) {}
WideString::WideString(const WideString& other) = default;
WideString::WideString(WideString&& other) noexcept : m_text(std::move(other.m_text)) {}
WideString::~WideString() = default;

WideString& WideString::operator=(const WideString& other) = default;

WideString& WideString::operator=(WideString&& other) noexcept {
    m_text = std::move(other.m_text);
    return *this;
}

WideString& WideString::operator=(const wchar_t* text) {
    m_text = OrEmpty(text);
    return *this;
}

int WideString::compare(const wchar_t* text) const { return Sign(m_text.compare(OrEmpty(text))); }

int WideString::compare(const WideString& other) const {
    return Sign(m_text.compare(other.m_text));
}

int WideString::find(const wchar_t* text, int position) const {
    return FindIn(m_text, OrEmpty(text), position);
}

int WideString::find(const WideString& text, int position) const {
    return FindIn(m_text, text.m_text, position);
}

WideString& WideString::concat(const wchar_t* text) {
    m_text.append(OrEmpty(text));
    return *this;
}

WideString& WideString::concat(const WideString& text) {
    m_text.append(text.m_text);
    return *this;
}

bool WideString::isEmpty() const { return m_text.empty(); }
std::size_t WideString::length() const { return m_text.size(); }
const wchar_t* WideString::value() const { return m_text.c_str(); }
const std::wstring& WideString::string() const { return m_text; }
WideString::operator const wchar_t*() const { return m_text.c_str(); }

// Text that was decoded from ill-formed UTF-8 does not come back byte for byte, since its bad
// parts are already U+FFFD.
UTF8String WideString::toUTF8String() const { return UTF8String(EncodeUtf8(m_text)); }
WideString::operator UTF8String() const { return toUTF8String(); }

// Orders by wchar_t units. Where these are 16 bits wide, characters above U+FFFF sort before
// U+E000 to U+FFFF, because their first unit lies in D800 to DBFF.
bool WideString::operator<(const WideString& other) const { return m_text < other.m_text; }
bool WideString::operator==(const WideString& other) const { return m_text == other.m_text; }
bool WideString::operator!=(const WideString& other) const { return m_text != other.m_text; }
bool WideString::operator==(const wchar_t* text) const { return m_text == OrEmpty(text); }
bool WideString::operator!=(const wchar_t* text) const { return m_text != OrEmpty(text); }

}  // namespace string
}  // namespace core
}  // namespace platform
}  // namespace morvane
