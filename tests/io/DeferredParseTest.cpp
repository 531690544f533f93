// SPDX-License-Identifier: Apache-2.0
// Scene files are parsed in one pass with the objects' property lists left out of the tree,
// each list kept in a compact form and built when its object is made: which values are left
// out, and that the tree and the lists together are exactly the file, or fail exactly as the
// whole file does.

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include <unistd.h>

#include "IoTestSupport.h"
#include "io/detail/Files.h"
#include "io/detail/Json.h"

namespace {

using namespace io_test;
using quenasset::io::detail::DeferredValues;
using quenasset::io::detail::Json;
using quenasset::io::detail::ParseDeferred;
using quenasset::io::detail::ParseJson;
using quenasset::io::detail::ParseJsonDeferring;
using quenasset::io::detail::ParseJsonDeferringPadded;

/// How a deferring parse gets its text.
enum class Feed {
    /// `ParseJsonDeferring` of the text.
    kPlain,
    /// `ParseJsonDeferringPadded` of a copy followed by exactly the padding it may read.
    kPadded,
    /// `ParseJsonDeferringInSitu` of a padded copy, read again from the original when asked.
    kInSitu,
};
constexpr Feed kFeeds[] = {Feed::kPlain, Feed::kPadded, Feed::kInSitu};

/// A deferring parse of `text`, fed as `feed` says.
bool DeferringParse(Feed feed, const std::string& text, Json& tree, DeferredValues& deferred,
                    std::string& message) {
    const std::size_t padding = quenasset::io::detail::kJsonTextPadding;
    if (feed == Feed::kPlain)
        return ParseJsonDeferring(text, "f", tree, deferred, message);
    if (feed == Feed::kPadded) {
        const std::string copy = text + std::string(padding, '\0');
        return ParseJsonDeferringPadded(std::string_view(copy.data(), text.size()), "f", tree,
                                        deferred, message);
    }
    auto fill = [&](std::string& bytes) {
        bytes.clear();
        bytes.reserve(text.size() + padding);
        bytes.append(text).append(padding, '\0');
        bytes.resize(text.size());
    };
    std::string bytes;
    fill(bytes);
    const quenasset::io::detail::TextSource again = [&](std::string& into, std::string&) {
        fill(into);
        return true;
    };
    return quenasset::io::detail::ParseJsonDeferringInSitu(bytes, again, "f", tree, deferred,
                                                           message);
}

DeferredValues ObjectProperties() {
    DeferredValues deferred;
    deferred.arrayKey = "objects";
    deferred.key = "properties";
    return deferred;
}

/// The entries whose lists were left out.
std::set<std::size_t> DeferredEntries(const DeferredValues& deferred) {
    std::set<std::size_t> out;
    for (std::size_t i = 0; i < deferred.lists.size(); ++i) {
        if (!deferred.lists[i].empty())
            out.insert(i);
    }
    return out;
}

/// `tree` with every list left out parsed back in; fails the test where a list's stand-in is
/// not an empty array.
Json Reassembled(Json tree, const DeferredValues& deferred) {
    for (std::size_t i : DeferredEntries(deferred)) {
        Json& stand = tree["objects"][i]["properties"];
        EXPECT_EQ(stand, Json::array()) << "entry " << i;
        stand = ParseDeferred(deferred.lists[i]);
    }
    return tree;
}

struct DeferCase {
    const char* name;
    std::string text;
    std::set<std::size_t> deferred;
};

/// Test output names a case by its name (not by the raw bytes of the struct).
void PrintTo(const DeferCase& deferCase, std::ostream* out) { *out << deferCase.name; }

const DeferCase kDeferCases[] = {
    {"ListsOfEntries",
     R"({"objects": [{"id": 1, "properties": [{"name": "a", "value": [1, 2.5e3]} ], "id2": 0},)"
     R"( {"id": 2}, {"properties": []}, {"properties": [[[]], {}]}]})",
     {0, 2, 3}},
    {"BracketsAndEscapesInStrings",
     R"({"objects": [{"properties": [{"name": "a]\"}[", "label": "\\", "x": "\u005d"}]}]})",
     {0}},
    {"NumbersAndBreaksBeforeTheEnd",
     "{\"objects\":[{\"properties\":[1,\n-2e-3]\n},\n{\"properties\":\n[true]}]}",
     {0, 1}},
    {"ListsOfOtherShapes",
     R"({"objects": [{"properties": "a"}, {"properties": {"x": [1]}}, [{"properties": [1]}], 3,)"
     R"( {"properties": null}]})",
     {}},
    {"OtherPlaces",
     R"({"properties": [1], "x": {"objects": [{"properties": [1]}]},)"
     R"( "objects": [{"layers": [{"properties": [1]}]}], "y": [{"properties": [1]}]})",
     {}},
    {"ObjectsNotAList", R"({"objects": {"a": {"properties": [1]}}})", {}},
    {"TopLevelList", R"([{"objects": [{"properties": [1]}]}])", {}},
};

class DeferredParse : public ::testing::TestWithParam<DeferCase> {};

TEST_P(DeferredParse, LeavesOutTheObjectsListsAndReadsThemBackTheSame) {
    const DeferCase& c = GetParam();
    Json whole;
    std::string message;
    ASSERT_TRUE(ParseJson(c.text, "t", whole, message)) << message;
    Json tree;
    DeferredValues deferred = ObjectProperties();
    ASSERT_TRUE(ParseJsonDeferring(c.text, "t", tree, deferred, message)) << message;
    EXPECT_EQ(DeferredEntries(deferred), c.deferred);
    EXPECT_EQ(Reassembled(tree, deferred), whole);
}

INSTANTIATE_TEST_SUITE_P(Texts, DeferredParse, ::testing::ValuesIn(kDeferCases),
                         [](const ::testing::TestParamInfo<DeferCase>& info) {
                             return info.param.name;
                         });

/// `text` as the sole item of an object's property list, where the one-pass parser puts it on
/// its tape, or as the value of a top-level key, where it builds the tree.
std::string InList(const std::string& text) {
    return "{\"objects\": [{\"id\": 1, \"properties\": [" + text + "]}]}";
}
std::string AtTop(const std::string& text) { return "{\"x\": " + text + ", \"objects\": []}"; }

std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Texts at the edges of what JSON and the documented parser take: the deferring parse (one pass,
// then the documented parser for what it refuses) accepts exactly what the whole parse accepts,
// with the same message, and the same values (types, signs and bits of numbers included).
TEST(DeferredParseAtTheEdges, AgreesWithTheWholeParse) {
    const std::vector<std::string> values = {
        R"({"name": "a", "name": "b"})",  // a key twice
        R"({"a": 1, "b": {"a": 2, "a": 3}})",
        R"("\udc00")",  // escapes of lone and paired surrogates
        R"("\ud800")",
        R"("\ud800x")",
        R"("\ud83d\ude00")",
        "\"\xff\"",  // bytes that are not UTF-8: stray, overlong, a surrogate, cut short
        "\"\xc0\xaf\"",
        "\"\xed\xa0\x80\"",
        "\"\xe2\x82\"",
        "\"caf\xc3\xa9 \xe2\x82\xac\"",
        std::string("\"a\0b\"", 5),  // raw zero and control bytes in a text
        "\"a\x01\"",
        R"("\u0000\u001f\"\\\/\b\f\n\r\t")",
        "0.087",  // short numbers, read as digits over a power of ten, and just too long
        "-0.25",
        "123456789.012345",
        "1234567890.123456",
        "0.000000000000001",
        "0.0000000000000001",
        "999999999999999999",
        "-999999999999999999",
        "1000000000000000000",
        "-1000000000000000000",
        "9007199254740993",
        "18446744073709551615",
        "18446744073709551616",
        "-9223372036854775808",
        "-9223372036854775809",
        "-0",
        "-0.0",
        "4.9e-324",
        "2.2250738585072011e-308",
        "1e300",
        "-1e300",
        "1e400",
        "1E5",
        "1e+5",
        "0.1e-1",
        "12345678901234.5",  // fifteen digits with a fraction, and sixteen
        "-123456789012345.6",
        "1.5e3",  // a fraction and an exponent
        "-0.5E-2",
        "01",
        "1.",
        "-",
        "NaN",
        "[1, 2,]",
        "[1 /* no */]",
        Nested(250),
        Nested(253),
        Nested(254),
        Nested(255),
        Nested(300),
    };
    int accepted = 0;
    for (const std::string& value : values) {
        for (const std::string& text : {InList(value), AtTop(value)}) {
            Json whole;
            std::string wholeMessage;
            const bool wholeOk = ParseJson(text, "f", whole, wholeMessage);
            for (const Feed feed : kFeeds) {
                Json tree;
                DeferredValues deferred = ObjectProperties();
                std::string message;
                const bool ok = DeferringParse(feed, text, tree, deferred, message);
                ASSERT_EQ(ok, wholeOk) << wholeMessage << "\n"
                                       << text << "\nfeed " << static_cast<int>(feed);
                if (!ok) {
                    EXPECT_EQ(message, wholeMessage) << text;
                    continue;
                }
                ++accepted;
                EXPECT_EQ(Reassembled(tree, deferred).dump(), whole.dump()) << text;
            }
        }
    }
    EXPECT_GT(accepted, 40);
}

// The pass that decodes a file in place takes every form of well-formed text itself, rather
// than leaving it to the documented parser: escapes of every kind, surrogate pairs, numbers of
// every shape, texts across the blocks it scans, any white space between tokens.
TEST(DeferredParseInPlace, TakesEveryWellFormedFormItself) {
    const std::vector<std::string> values = {
        R"("\u0000\u001f\"\\\/\b\f\n\r\t")",
        R"("\u00e9\u20ac\ud83d\ude00 and \uD83D\uDE00")",
        R"("before an escape that comes late in the text: \"")",
        "\"caf\xc3\xa9 \xe2\x82\xac\"",
        R"("")",
        "\"" + std::string(100, 'a') + "\"",
        "0", "-0", "-0.0", "12", "-12", "0.5", "1e5", "1E+5", "2.5e-3", "18446744073709551615",
        "true", "false", "null", "[]", "{}", "[ 1 , [ ] , { } ]",
        "{\"a\" :\t1 ,\r\n \"b\":[true,false,null]}",
    };
    for (const std::string& value : values) {
        const std::string text = "{\"objects\": [{\"id\": 1, \"properties\": [\n  " + value +
                                 " ,{\"name\" : " + value + "}\n]}], \"x\" : " + value + "}";
        Json whole;
        std::string wholeMessage;
        ASSERT_TRUE(ParseJson(text, "f", whole, wholeMessage)) << wholeMessage;
        Json tree;
        DeferredValues deferred = ObjectProperties();
        std::string message;
        ASSERT_TRUE(DeferringParse(Feed::kInSitu, text, tree, deferred, message)) << message;
        EXPECT_EQ(DeferredEntries(deferred), std::set<std::size_t>{0}) << text;
        EXPECT_EQ(Reassembled(tree, deferred).dump(), whole.dump()) << text;
    }
}

// What the documented parser takes beside the document itself: a byte-order mark before it,
// and a zero byte (the end of the text for it) after it; and texts cut or ended early inside a
// text, where a parse that scans blocks of bytes meets the end.
TEST(DeferredParseAtTheEdges, AgreesOnWhatSurroundsTheDocument) {
    const std::string body = InList(R"({"name": "a", "type": "Double", "value": 1.5})");
    const std::string longName = InList(R"({"name": "abcdefghijklmnopqrstuvwxyz0123456789"})");
    const std::string zeroInName =
        InList(std::string("{\"name\": \"abcdefghijklmnopq") + '\0' + "rstuvwxyz\"}");
    for (const std::string& text :
         {"\xef\xbb\xbf" + body, body + std::string(1, '\0'), body + std::string("\0x", 2),
          " \n\t\r" + body + " \n", body + "x", std::string(), std::string(" "),
          std::string(1, '\0'), longName, longName.substr(0, longName.find("xyz")),
          longName.substr(0, longName.find("abc") + 1), zeroInName, body + std::string(40, ' '),
          std::string("\"abcdefghijklmnopqrstuvwxyz"),
          body.substr(0, body.size() - 1) + std::string(1, '\0') + "}"}) {
        Json whole;
        std::string wholeMessage;
        const bool wholeOk = ParseJson(text, "f", whole, wholeMessage);
        for (const Feed feed : kFeeds) {
            Json tree;
            DeferredValues deferred = ObjectProperties();
            std::string message;
            const bool ok = DeferringParse(feed, text, tree, deferred, message);
            ASSERT_EQ(ok, wholeOk) << wholeMessage << "\nfeed " << static_cast<int>(feed);
            if (ok)
                EXPECT_EQ(Reassembled(tree, deferred).dump(), whole.dump());
            else
                EXPECT_EQ(message, wholeMessage) << "feed " << static_cast<int>(feed);
        }
    }
}

// A file read for the padded parse keeps its bytes exactly, followed by the zero padding within
// the text's own room: the padded parse reads it.
TEST(DeferredParsePadding, FileReadsAreFollowedByZeroBytes) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("quenasset-padding-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::size_t padding = quenasset::io::detail::kJsonTextPadding;
    for (const std::string& contents :
         {std::string(), std::string("{}"), std::string(70000, 'x') + std::string(1, '\0')}) {
        const std::string path = (folder / "file.json").string();
        {
            std::ofstream out(path, std::ios::binary);
            out << contents;
        }
        std::string bytes(5, 'y');
        ASSERT_TRUE(quenasset::io::detail::ReadWholeFile(path, bytes, padding).ok);
        EXPECT_EQ(bytes, contents);
        ASSERT_GE(bytes.capacity(), bytes.size() + padding);
        for (std::size_t i = 0; i < padding; ++i)
            EXPECT_EQ(bytes.data()[bytes.size() + i], '\0') << i;
    }
    std::filesystem::remove_all(folder);
}

// The scene fixtures, whole and damaged at random (a fixed seed): a deferring parse succeeds
// exactly when the whole parse does, with the same message when it fails and the same tree once
// its lists are read back when it succeeds.
TEST(DeferredParseOfDamagedFiles, AgreesWithTheWholeParse) {
    std::mt19937 random(20261224);
    int failures = 0;
    for (const auto& fixture : FixturesEndingWith(".scene.json")) {
        const std::string original = ReadFileBytes(fixture);
        for (int round = 0; round < 400; ++round) {
            const std::string text = round == 0 ? original : DamageBytes(original, random);
            Json whole;
            std::string wholeMessage;
            const bool wholeOk = ParseJson(text, "f", whole, wholeMessage);
            for (const Feed feed : kFeeds) {
                Json tree;
                DeferredValues deferred = ObjectProperties();
                std::string message;
                const bool ok = DeferringParse(feed, text, tree, deferred, message);
                ASSERT_EQ(ok, wholeOk) << wholeMessage << "\n"
                                       << text << "\nfeed " << static_cast<int>(feed);
                if (!ok) {
                    ++failures;
                    ASSERT_EQ(message, wholeMessage) << text;
                    EXPECT_TRUE(deferred.lists.empty());
                    continue;
                }
                if (round == 0) {
                    EXPECT_FALSE(DeferredEntries(deferred).empty()) << fixture;
                }
                ASSERT_EQ(Reassembled(tree, deferred), whole) << text;
            }
        }
    }
    EXPECT_GT(failures, 0);
}

// A tree taken apart from its innermost containers out ends an empty container of its kind,
// whatever it held; one nested far deeper than any file may be goes too (its depths past the
// cleared ones by its own teardown).
TEST(ClearJsonTree, EmptiesTreesOfEveryShape) {
    Json parsed;
    std::string message;
    ASSERT_TRUE(ParseJson(R"({"a": [1, "a text longer than sixteen bytes", {"b": [[], {}]}],
                              "c": {"d": null, "e": [true, 2.5]}, "f": "x"})",
                          "f", parsed, message))
        << message;
    quenasset::io::detail::ClearJsonTree(parsed);
    EXPECT_EQ(parsed, Json::object());

    Json mixed = Json::array({Json::array(), 1, "s"});
    quenasset::io::detail::ClearJsonTree(mixed);
    EXPECT_EQ(mixed, Json::array());

    // Built and cleared in place: a copy of it would recurse as deep as it is.
    Json deep = Json::array();
    Json* innermost = &deep;
    for (int level = 0; level < 2000; ++level) {
        innermost->push_back(level % 2 == 0 ? Json::object() : Json::array());
        Json& added = innermost->back();
        if (added.is_object()) {
            added["k"] = Json::array();
            innermost = &added["k"];
        } else {
            innermost = &added;
        }
    }
    quenasset::io::detail::ClearJsonTree(deep);
    EXPECT_TRUE(deep.is_array() && deep.empty());

    Json scalar = "kept";
    quenasset::io::detail::ClearJsonTree(scalar);
    EXPECT_EQ(scalar, "kept");
}

}  // namespace
