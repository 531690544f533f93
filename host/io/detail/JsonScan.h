// SPDX-License-Identifier: Apache-2.0
#pragma once

// Private to the file readers: a scanner of a JSON text that is decoded where it stands, for a
// text followed by at least `kScanPadding` zero bytes. It hands a handler the events of the text
// in order (the calls of RapidJSON's SAX interface: `Null`, `Bool`, `RawNumber`, `String`,
// `Key`, `StartObject`, `EndObject`, `StartArray`, `EndArray`), texts decoded in place, and
// numbers as their text, except the short ones most files hold, which come as their value
// (`Unsigned`, `Integer`, `Float`). It takes only well-formed JSON and refuses anything else, and every text it
// is not sure of, by returning false; the caller then reads the text with a parser that says
// why. Texts and white space are looked through sixteen bytes at a time, starting wherever they
// start.

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quenasset::io::detail {

/// The zero bytes `ScanInSitu` needs past the end of its text.
constexpr std::size_t kScanPadding = 16;

namespace scan {

#if defined(__GNUC__)
#define QUENASSET_SCAN_INLINE inline __attribute__((always_inline))
#else
#define QUENASSET_SCAN_INLINE inline
#endif

inline bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

/// The first byte at or after `p` that is not white space (the zero past the end is not),
/// looked for sixteen bytes at a time.
inline char* SkipLongSpace(char* p) {
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i newline = _mm_set1_epi8('\n');
    const __m128i ret = _mm_set1_epi8('\r');
    const __m128i tab = _mm_set1_epi8('\t');
    for (;; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i white =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, space), _mm_cmpeq_epi8(bytes, newline)),
                         _mm_or_si128(_mm_cmpeq_epi8(bytes, ret), _mm_cmpeq_epi8(bytes, tab)));
        const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(white)) & 0xFFFFU;
        if (other != 0)
            return p + __builtin_ctz(other);
    }
#else
    while (IsSpace(*p))
        ++p;
    return p;
#endif
}

/// The first byte at or after `p` that is not white space: mostly `p` itself or the byte after
/// one space (after a colon or a comma), told without a call.
QUENASSET_SCAN_INLINE char* SkipSpace(char* p) {
    if (static_cast<unsigned char>(*p) > ' ')
        return p;
    if (*p == ' ' && static_cast<unsigned char>(p[1]) > ' ')
        return p + 1;
    return SkipLongSpace(p);
}

/// The first byte at or after `p` that is a quote, a backslash or a control character (the
/// zero past the end is one).
inline char* FindSpecial(char* p) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i control = _mm_set1_epi8(0x1F);
    for (;; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
            _mm_cmpeq_epi8(_mm_max_epu8(bytes, control), control));
        const unsigned found = static_cast<unsigned>(_mm_movemask_epi8(special));
        if (found != 0)
            return p + __builtin_ctz(found);
    }
#else
    while (*p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20)
        ++p;
    return p;
#endif
}

inline int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/// The four hex digits at `p` as a number, or -1.
inline long Hex4(const char* p) {
    long value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = HexDigit(p[i]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

inline char* PutUtf8(char* out, unsigned long code) {
    if (code < 0x80) {
        *out++ = static_cast<char>(code);
    } else if (code < 0x800) {
        *out++ = static_cast<char>(0xC0 | (code >> 6));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (code >> 12));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (code >> 18));
        *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

template <typename Handler>
class Scanner {
public:
    Scanner(char* text, Handler& handler) : mAt(text), mHandler(handler) {}

    /// Scans one value and the white space around it; `end` is where the text ends.
    bool Document(const char* end) {
        mAt = SkipSpace(mAt);
        if (!Value())
            return false;
        mAt = SkipSpace(mAt);
        return mAt == end;
    }

private:
    /// Reads the text whose opening quote `mAt` is past; `start` and `length` give its decoded
    /// bytes, in place. False for a text that is not well-formed.
    QUENASSET_SCAN_INLINE bool Text(char*& start, std::size_t& length) {
        char* const head = mAt;
        char* p = FindSpecial(head);
        if (*p == '"') {
            start = head;
            length = static_cast<std::size_t>(p - head);
            mAt = p + 1;
            return true;
        }
        // An escape: the rest is decoded to where the text started, behind the reading.
        char* out = p;
        for (;;) {
            const char c = *p;
            if (c == '"')
                break;
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c != '\\') {
                *out++ = c;
                ++p;
                continue;
            }
            const char escape = p[1];
            p += 2;
            switch (escape) {
                case '"':
                    *out++ = '"';
                    break;
                case '\\':
                    *out++ = '\\';
                    break;
                case '/':
                    *out++ = '/';
                    break;
                case 'b':
                    *out++ = '\b';
                    break;
                case 'f':
                    *out++ = '\f';
                    break;
                case 'n':
                    *out++ = '\n';
                    break;
                case 'r':
                    *out++ = '\r';
                    break;
                case 't':
                    *out++ = '\t';
                    break;
                case 'u': {
                    long code = Hex4(p);
                    if (code < 0)
                        return false;
                    p += 4;
                    if (code >= 0xDC00 && code <= 0xDFFF)
                        return false;  // a low surrogate alone
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        if (p[0] != '\\' || p[1] != 'u')
                            return false;
                        const long low = Hex4(p + 2);
                        if (low < 0xDC00 || low > 0xDFFF)
                            return false;
                        p += 6;
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    }
                    // Never longer than the escape it stands for.
                    out = PutUtf8(out, static_cast<unsigned long>(code));
                    break;
                }
                default:
                    return false;
            }
        }
        start = head;
        length = static_cast<std::size_t>(out - head);
        mAt = p + 1;
        return true;
    }

    static bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

    /// Reads a number. Most numbers of a file are short: an integer of at most 18 digits, or a
    /// fraction without exponent of at most 15 digits, is read as it is scanned and handed over
    /// as its value (`Unsigned`, `Integer`, `Float`): its digits (exact in a double) over a
    /// power of ten (exact too), which the division rounds as a full parse does. Any other number
    /// is handed over as its text (`RawNumber`).
    bool Number() {
        char* const start = mAt;
        char* p = start;
        const bool negative = *p == '-';
        if (negative)
            ++p;
        char* const first = p;
        // Digits past the 19th wrap around: such numbers go as their text.
        std::uint64_t digits = 0;
        if (*p == '0') {
            ++p;
        } else if (*p >= '1' && *p <= '9') {
            do {
                digits = digits * 10 + static_cast<unsigned>(*p - '0');
            } while (IsDigit(*++p));
        } else {
            return false;
        }
        const std::ptrdiff_t whole = p - first;
        std::ptrdiff_t fraction = 0;
        if (*p == '.') {
            char* const point = p;
            if (!IsDigit(*++p))
                return false;
            do {
                digits = digits * 10 + static_cast<unsigned>(*p - '0');
            } while (IsDigit(*++p));
            fraction = p - point - 1;
        } else if (*p != 'e' && *p != 'E') {
            mAt = p;
            if (whole <= 18) {
                return negative ? mHandler.Integer(-static_cast<std::int64_t>(digits))
                                : mHandler.Unsigned(digits);
            }
            return RawNumber(start, p);
        }
        if (*p == 'e' || *p == 'E') {
            ++p;
            if (*p == '+' || *p == '-')
                ++p;
            if (!IsDigit(*p))
                return false;
            while (IsDigit(*++p)) {
            }
            mAt = p;
            return RawNumber(start, p);
        }
        mAt = p;
        if (whole + fraction <= 15) {
            const double value = static_cast<double>(digits) / kPowersOfTen[fraction];
            return mHandler.Float(negative ? -value : value);
        }
        return RawNumber(start, p);
    }

    bool RawNumber(char* start, char* end) {
        const std::size_t length = static_cast<std::size_t>(end - start);
        if (length > 0xFFFFFFFFULL)
            return false;
        return mHandler.RawNumber(start, static_cast<unsigned>(length), false);
    }

    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

    bool Word(const char* word, std::size_t size) {
        if (std::memcmp(mAt, word, size) != 0)
            return false;
        mAt += size;
        return true;
    }

    bool Value() {
        switch (*mAt) {
            case '{':
                ++mAt;
                return Object();
            case '[':
                ++mAt;
                return Array();
            default:
                return Scalar();
        }
    }

    /// A value within an object or an array: one that holds no other is read where it stands,
    /// without a call (most are texts and numbers).
    QUENASSET_SCAN_INLINE bool Member() {
        const char c = *mAt;
        if (c == '{' || c == '[')
            return Value();
        return Scalar();
    }

    /// A value that is neither an object nor an array.
    QUENASSET_SCAN_INLINE bool Scalar() {
        switch (*mAt) {
            case '"': {
                ++mAt;
                char* start = nullptr;
                std::size_t length = 0;
                if (!Text(start, length) || length > 0xFFFFFFFFULL)
                    return false;
                return mHandler.String(start, static_cast<unsigned>(length), false);
            }
            case 't':
                return Word("true", 4) && mHandler.Bool(true);
            case 'f':
                return Word("false", 5) && mHandler.Bool(false);
            case 'n':
                return Word("null", 4) && mHandler.Null();
            default:
                return Number();
        }
    }

    bool Object() {
        if (!mHandler.StartObject())
            return false;
        mAt = SkipSpace(mAt);
        unsigned members = 0;
        if (*mAt == '}') {
            ++mAt;
            return mHandler.EndObject(0);
        }
        for (;;) {
            if (*mAt != '"')
                return false;
            ++mAt;
            char* start = nullptr;
            std::size_t length = 0;
            if (!Text(start, length) || length > 0xFFFFFFFFULL ||
                !mHandler.Key(start, static_cast<unsigned>(length), false)) {
                return false;
            }
            mAt = SkipSpace(mAt);
            if (*mAt != ':')
                return false;
            mAt = SkipSpace(mAt + 1);
            if (!Member())
                return false;
            ++members;
            mAt = SkipSpace(mAt);
            if (*mAt == ',') {
                mAt = SkipSpace(mAt + 1);
                continue;
            }
            if (*mAt != '}')
                return false;
            ++mAt;
            return mHandler.EndObject(members);
        }
    }

    bool Array() {
        if (!mHandler.StartArray())
            return false;
        mAt = SkipSpace(mAt);
        unsigned items = 0;
        if (*mAt == ']') {
            ++mAt;
            return mHandler.EndArray(0);
        }
        for (;;) {
            if (!Member())
                return false;
            ++items;
            mAt = SkipSpace(mAt);
            if (*mAt == ',') {
                mAt = SkipSpace(mAt + 1);
                continue;
            }
            if (*mAt != ']')
                return false;
            ++mAt;
            return mHandler.EndArray(items);
        }
    }

    char* mAt;
    Handler& mHandler;
};

}  // namespace scan

/// Scans the `size` bytes at `text` (followed by `kScanPadding` zero bytes, which are read but
/// never written) with `handler`, decoding texts in place: their bytes are overwritten. False
/// when the text is not well-formed JSON, is not sure to be, or the handler refuses an event.
/// The handler bounds the nesting (the scanner goes one call deeper per level it opens).
template <typename Handler>
bool ScanInSitu(char* text, std::size_t size, Handler& handler) {
    for (std::size_t i = 0; i < kScanPadding; ++i) {
        if (text[size + i] != '\0')
            return false;
    }
    scan::Scanner<Handler> scanner(text, handler);
    return scanner.Document(text + size);
}

}  // namespace quenasset::io::detail
