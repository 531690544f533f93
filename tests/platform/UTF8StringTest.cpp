// SPDX-License-Identifier: Apache-2.0
#include "platform/UTF8String.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <unordered_set>

using morvane::platform::core::string::UTF8String;

// Checks a UTF-8 string class by value: empty and null input, copying, assignment, comparison,
// search, concatenation and use as a container key. Null text counts as empty in these tests, and
// search positions count bytes, so an accented letter takes two. The comparison and search tests
// run their tables through both the raw-pointer and the string-object overload, so the two must
// agree. Each test builds its own strings, and no state passes between tests.
TEST(UTF8String, ConstructsEmptyFromNothingOrNull) {
    const UTF8String fromNothing;
    const UTF8String fromNull(static_cast<const char*>(nullptr));
    for (const UTF8String* text : {&fromNothing, &fromNull}) {
        EXPECT_TRUE(text->isEmpty());
        EXPECT_STREQ("", text->value());
        EXPECT_EQ(0u, text->length());
    }
}

TEST(UTF8String, CopiesAreIndependent) {
    UTF8String original(std::string("phong"));
    UTF8String copy(original);
    UTF8String assigned;
    assigned = original;
    // Both changes come after the copies were taken, so a buffer shared with the original would
    // show up in its text.
    copy.concat("_1");
    assigned = "lambert";
    EXPECT_EQ("phong", original.string());
    EXPECT_EQ("phong_1", copy.string());
    EXPECT_STREQ("lambert", assigned);

    assigned = static_cast<const char*>(nullptr);
    EXPECT_TRUE(assigned.isEmpty());
}

TEST(UTF8String, AssigningATextReplacesItWhereverItLies) {
    // Shorter, longer, empty and then again: each assignment leaves exactly the new text.
    UTF8String text;
    for (const char* value : {"generic_diffuse_color", "a", "", "a much longer name than before",
                              "x"}) {
        text = value;
        EXPECT_EQ(std::string(value), text.string());
    }
    // A text taken from the string itself, whole or a tail of it.
    text = "metallicpaint_flake_color";
    // The source pointer lies in the string's own buffer, so releasing or overwriting that buffer
    // before reading from it would lose the text.
    text = text.value();
    EXPECT_EQ("metallicpaint_flake_color", text.string());
    // "metallicpaint_" is 14 bytes long, so the source starts at "flake_color" and overlaps the
    // place it is written to.
    text = text.value() + 14;
    EXPECT_EQ("flake_color", text.string());
    // Points at the terminator: an empty text that still lies inside the string's own buffer.
    text = text.value() + text.length();
    EXPECT_TRUE(text.isEmpty());
}

TEST(UTF8String, CompareOrdersBytesAsUnsigned) {
    struct Case {
        const char* left;
        const char* right;
        int expected;
    };
    // Results must be exactly -1, 0 or 1. "\xC3\xA9" starts with 195, above 'z' at 122, hence 1;
    // read as signed char it would be -61 and sort first.
    const Case cases[] = {
        {"abc", "abc", 0}, {"abc", "abd", -1}, {"abd", "abc", 1},    {"ab", "abc", -1}, {"", "", 0},
        {"", nullptr, 0},  {"a", nullptr, 1},  {"\xC3\xA9", "z", 1}, {"Z", "a", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " vs " + (c.right ? c.right : "(null)"));
        const UTF8String left(c.left);
        EXPECT_EQ(c.expected, left.compare(c.right));
        EXPECT_EQ(c.expected, left.compare(UTF8String(c.right)));
        EXPECT_EQ(c.expected < 0, left < UTF8String(c.right));
        EXPECT_EQ(c.expected == 0, left == c.right);
        EXPECT_EQ(c.expected != 0, left != UTF8String(c.right));
    }
}

TEST(UTF8String, FindReturnsByteIndexOrMinusOne) {
    struct Case {
        const char* text;
        const char* needle;
        int position;
        int expected;
    };
    // "C:/lib/" fills bytes 0 to 6, hence 7. An empty or null needle is found at the start
    // position itself, even at the end of the text (3 in "abc"); a start past the end or below
    // zero gives -1.
    const Case cases[] = {
        {"C:/lib/assetlibrary_base.quenlib", "assetlibrary_base.quenlib", 0, 7},
        {"assetlibrary.quenlib", "assetlibrary_base.quenlib", 0, -1},
        {"a_b_c", "_", 2, 3},
        {"a_b_c", "_", 4, -1},
        {"abc", "", 3, 3},
        {"abc", nullptr, 1, 1},
        {"abc", "a", 4, -1},
        {"abc", "a", -1, -1},
        {"", "", 0, 0},
        {"\xC3\xA9t\xC3\xA9", "t", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + (c.needle ? c.needle : "(null)") + " @" +
                     std::to_string(c.position));
        const UTF8String text(c.text);
        EXPECT_EQ(c.expected, text.find(c.needle, c.position));
        EXPECT_EQ(c.expected, text.find(UTF8String(c.needle), c.position));
    }
}

TEST(UTF8String, ConcatAppendsAndReturnsItself) {
    UTF8String name("ceramic");
    UTF8String& result = name.concat("_").concat(UTF8String("color_by_object")).concat(nullptr);
    EXPECT_EQ(&name, &result);
    EXPECT_EQ("ceramic_color_by_object", name.string());
}

TEST(UTF8String, OrdersMapsAndHashesConsistently) {
    // Inserted out of order; the walk must give byte order: B (66), a (97), b (98), then the
    // accented letter (195).
    std::map<UTF8String, int> ordered{{"b", 2}, {"a", 1}, {"\xC3\xA9", 3}, {"B", 0}};
    std::string keys;
    for (const auto& entry : ordered) {
        keys += entry.first.string() + ",";
    }
    EXPECT_EQ("B,a,b,\xC3\xA9,", keys);
    EXPECT_EQ(1, ordered.at(UTF8String(std::string("a"))));

    // The two "x" keys come from different constructors, so they must both compare equal and hash
    // alike; hashing the pointer instead of the text would leave three entries.
    std::unordered_set<UTF8String> set{"x", UTF8String(std::string("x")), "y"};
    EXPECT_EQ(2u, set.size());
}
