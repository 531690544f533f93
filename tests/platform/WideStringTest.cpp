// SPDX-License-Identifier: Apache-2.0
#include "platform/WideString.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using morvane::platform::core::string::UTF8String;
using morvane::platform::core::string::WideString;

namespace {

// Checks a wide string class and its conversion from and to UTF-8. Tables pair byte sequences with
// wide text: valid input must survive the round trip unchanged, and malformed input must turn into
// U+FFFD replacement characters. Hex labels the table cases in failure messages, since broken
// UTF-8 may not print; it takes bytes as unsigned so that both halves index the digits from 0 to
// 15, and 0xC3 0xA9 becomes "C3 A9 ". The other tests cover comparison, search and concatenation,
// which count wchar_t units, and the independence of copies.
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char byte : bytes) {
        out += digits[byte >> 4];
        out += digits[byte & 0xF];
        out += ' ';
    }
    return out;
}

}  // namespace

TEST(WideString, ConstructsEmptyFromNothingOrNull) {
    // The casts choose between the wide and the narrow constructor; a null of either kind must
    // give an empty string.
    const WideString cases[] = {WideString(), WideString(static_cast<const wchar_t*>(nullptr)),
                                WideString(static_cast<const char*>(nullptr)),
                                WideString(UTF8String())};
    for (const WideString& text : cases) {
        EXPECT_TRUE(text.isEmpty());
        EXPECT_STREQ(L"", text.value());
        EXPECT_TRUE(text.toUTF8String().isEmpty());
    }
}

TEST(WideString, ValidUtf8RoundTripsByteForByte) {
    struct Case {
        const char* utf8;
        const wchar_t* wide;
    };
    // For 0xC3 0xA9 the low bits 3 and 0x29 join as 3 * 64 + 41 = 233, which is U+00E9. In the
    // last row the leading U+FEFF must be kept as text, not dropped.
    const Case cases[] = {
        {"C:/textures/wood.png", L"C:/textures/wood.png"},
        {"caf\xC3\xA9", L"caf\u00E9"},                  // 2-byte sequence
        {"\xE2\x82\xAC 5", L"\u20AC 5"},                // 3-byte sequence
        {"\xF0\x9D\x84\x9E clef", L"\U0001D11E clef"},  // 4-byte sequence
        {"\xF4\x8F\xBF\xBF", L"\U0010FFFF"},            // highest code point
        {"\xEF\xBB\xBF\xE4\xB8\xAD", L"\uFEFF\u4E2D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.utf8));
        const WideString wide{UTF8String(c.utf8)};
        EXPECT_EQ(std::wstring(c.wide), wide.string());
        EXPECT_EQ(std::string(c.utf8), wide.toUTF8String().string());
        // Written without a cast so that the implicit conversion from wide to UTF-8 is covered
        // too.
        const UTF8String back = WideString(c.wide);
        EXPECT_EQ(std::string(c.utf8), back.string());
    }
}

TEST(WideString, InvalidUtf8BecomesReplacementCharacters) {
    struct Case {
        const char* utf8;
        const wchar_t* wide;
    };
    // A sequence cut short gives one U+FFFD for all the bytes it got right: E2 82 before 'z'
    // yields one. Where the second byte is already out of range for its lead, as in E0 80 AF, each
    // byte yields its own, so three.
    const Case cases[] = {
        {"\xFF", L"\uFFFD"},
        {"a\x80z", L"a\uFFFDz"},                            // stray continuation byte
        {"\xC0\xAF", L"\uFFFD\uFFFD"},                      // overlong '/'
        {"\xE0\x80\xAF", L"\uFFFD\uFFFD\uFFFD"},            // overlong, 3 bytes
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
        {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
        {"\xE2\x82z", L"\uFFFDz"},                          // truncated, then ASCII
        {"x\xF0\x9D\x84", L"x\uFFFD"},                      // truncated at the end
        {"\xC3\xA9\xC3", L"\u00E9\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.utf8));
        const WideString wide(c.utf8);
        EXPECT_EQ(std::wstring(c.wide), wide.string());
        const std::string utf8 = wide.toUTF8String().string();
        // Decoding the output again must change nothing; an invalid byte in it would come back as
        // U+FFFD and make the two sides differ.
        EXPECT_EQ(utf8, WideString(utf8).toUTF8String().string()) << "output is valid UTF-8";
    }
}

TEST(WideString, UnitsThatAreNotCodePointsEncodeAsReplacement) {
    // Built unit by unit, because a string literal cannot name a lone surrogate.
    std::wstring units;
    units.push_back(static_cast<wchar_t>(0xD800));
    units.push_back(L'z');
    // 0x110000 is one past the highest code point and only fits a wchar_t of four bytes, so
    // narrower platforms test the surrogate alone.
    if (sizeof(wchar_t) >= 4) {
        units.push_back(static_cast<wchar_t>(0x110000));
        EXPECT_EQ("\xEF\xBF\xBDz\xEF\xBF\xBD", WideString(units).toUTF8String().string());
    } else {
        EXPECT_EQ("\xEF\xBF\xBDz", WideString(units).toUTF8String().string());
    }
}

TEST(WideString, CompareFindConcatWorkOnUnits) {
    WideString path(L"C:/lib/");
    WideString& result = path.concat(L"\u00E9t\u00E9").concat(WideString("/a.png")).concat(nullptr);
    EXPECT_EQ(&path, &result);
    EXPECT_EQ(L"C:/lib/\u00E9t\u00E9/a.png", path.string());

    // "C:/lib/" takes units 0 to 6 and the accented letter unit 7, so 't' is at 8; counted in
    // UTF-8 bytes it would be 9.
    EXPECT_EQ(8, path.find(L"t"));
    EXPECT_EQ(-1, path.find(L"t", 9));
    EXPECT_EQ(-1, path.find(L"t", -2));
    // An empty needle is found right at the end of the text, but not one unit further.
    EXPECT_EQ(static_cast<int>(path.length()),
              path.find(WideString(), static_cast<int>(path.length())));
    EXPECT_EQ(-1, path.find(L"", static_cast<int>(path.length()) + 1));

    EXPECT_EQ(0, path.compare(L"C:/lib/\u00E9t\u00E9/a.png"));
    EXPECT_EQ(-1, WideString(L"a").compare(L"b"));
    EXPECT_EQ(1, WideString(L"a").compare(nullptr));
    EXPECT_TRUE(WideString(L"a") < WideString(L"b"));
    EXPECT_TRUE(WideString("a") == L"a");
    EXPECT_TRUE(L"b" != WideString("a"));
    EXPECT_STREQ(L"a", static_cast<const wchar_t*>(WideString("a")));

    std::map<WideString, int> ordered{{L"b", 2}, {L"a", 1}};
    EXPECT_EQ(1, ordered.begin()->second);
}

TEST(WideString, CopiesAreIndependent) {
    WideString original(L"x");
    WideString copy(original);
    WideString assigned;
    assigned = original;
    copy.concat(L"y");
    assigned = L"z";
    EXPECT_EQ(L"x", original.string());
    EXPECT_EQ(L"xy", copy.string());
    EXPECT_EQ(L"z", assigned.string());
}
