// SPDX-License-Identifier: Apache-2.0
// What scripts rely on in the report: the tool's version, the objects' ids in the file read, a
// stable code beside every reason (each one listed in the manual and in the report's schema),
// the report's levels and the report file; and for people, a change of data type that keeps the
// value shown as such.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "io/LibraryFile.h"
#include "vyx/KVyxSdkManager.h"
#include "quenasset_embedded/EmbeddedData.h"
#include "tools/engine/ReasonCodes.h"
#include "tools/engine/SceneConversion.h"
#include "tools/engine/Report.h"
#include "tools/engine/Version.h"

#include "ToolTestSupport.h"

namespace {

using Json = nlohmann::json;
using namespace tool_test;
using quenasset_tool::PropertyChange;

#ifdef QUENASSET_DOCS
// The program's list of codes is the reference: each of its codes must have a table cell in the
// manual, and the schema's enum must be the same set. A new code therefore needs all three places
// changed together.
TEST(ReasonCodes, EachIsListedOnceInTheManualAndInTheReportSchema) {
    const std::string manual = ReadFile(QUENASSET_DOCS "/tool.md");
    ASSERT_FALSE(manual.empty());
    const Json schema = Json::parse(ReadFile(QUENASSET_DOCS "/schemas/report.schema.json"));
    const std::set<std::string> inSchema = schema["$defs"]["reasonCode"]["enum"];
    std::set<std::string> codes;
    for (const char* code : quenasset_tool::reason_code::kAll) {
        // Inserting into a set reports false in `second` when the code is already there, which is
        // how a code given twice is caught.
        EXPECT_TRUE(codes.insert(code).second) << code << " is given twice";
        // The bars and backquotes are part of the search, so a code merely mentioned in running
        // text does not count as listed.
        EXPECT_TRUE(Contains(manual, std::string("| `") + code + "` |"))
            << code << " is not in the manual's table of codes";
    }
    // Comparing whole sets works in both directions: a code the schema lacks fails, and so does
    // one the schema has but the program does not.
    EXPECT_EQ(inSchema, codes);
}
#endif

// A translated property of data type `before` holding `valueBefore` that became `after`.
PropertyChange TypeChange(const std::string* before, const char* valueBefore,
                          const std::string* after, const char* valueAfter) {
    // The name stays unset, for the caller to fill in. The data types are kept as pointers, so the
    // strings must outlive the change.
    PropertyChange change;
    change.kind = PropertyChange::Kind::Changed;
    change.typeBefore = before;
    change.typeAfter = after;
    change.valueBefore = valueBefore;
    change.valueAfter = valueAfter;
    return change;
}

// Each case is written as a report of one material with one property, and the property's line is
// looked for in the text. The line either gives one value marked as the same or the two values
// with an arrow.
TEST(TextReport, ADataTypeChangeThatKeepsTheValueIsShownAsOne) {
    // Declared before the cases because their changes point at strings this pool hands out.
    quenasset_tool::StringPool pool;
    const std::string* name = pool.Intern("generic_glossiness");
    const std::string* floatType = pool.Intern("Float");
    const std::string* doubleType = pool.Intern("Double");
    const std::string* integer = pool.Intern("Integer");
    const std::string* enumeration = pool.Intern("Enum");
    const std::string* color3 = pool.Intern("Color3");
    const std::string* color4 = pool.Intern("Color4");
    struct Case {
        PropertyChange change;
        const char* line;
    };
    // Values are given as JSON text, which is why NaN is in quotes. Float 0.35 widened to double
    // is 0.3499999940395355, so the first case counts as the same value although the digits
    // differ. Arrays come out with a space after each comma: [1,0,0] is shown as [1, 0, 0]. The
    // last case keeps its type, so the type is named once, with no arrow between types.
    const Case cases[] = {
        {TypeChange(floatType, "0.35", doubleType, "0.3499999940395355"),
         "(Float -> Double, same value): 0.35\n"},
        {TypeChange(integer, "2", enumeration, "2"), "(Integer -> Enum, same value): 2\n"},
        {TypeChange(floatType, "\"NaN\"", doubleType, "\"NaN\""),
         "(Float -> Double, same value): \"NaN\"\n"},
        // The double nearest to 0.35 is not the float 0.35 widened: a change of value.
        {TypeChange(floatType, "0.35", doubleType, "0.35"), "(Float -> Double): 0.35 -> 0.35\n"},
        {TypeChange(integer, "2", enumeration, "3"), "(Integer -> Enum): 2 -> 3\n"},
        {TypeChange(color3, "[1,0,0]", color4, "[1,0,0,1]"),
         "(Color3 -> Color4): [1, 0, 0] -> [1, 0, 0, 1]\n"},
        {TypeChange(doubleType, "0.5", doubleType, "0.8500000238418579"),
         "(Double): 0.5 -> 0.8500000238418579\n"},
    };
    // A new report for each case keeps a line written for one case from satisfying the check of
    // another.
    for (const Case& c : cases) {
        quenasset_tool::TranslationReport translation;
        translation.file = "lib.json";
        quenasset_tool::TranslationEntry entry;
        entry.definition = "Oak";
        entry.schema = "Hardwood";
        entry.translated = true;
        // The table is const, so the change is copied before it gets the name that all cases
        // share.
        PropertyChange change = c.change;
        change.name = name;
        entry.properties.push_back(change);
        translation.entries.push_back(entry);
        std::ostringstream out;
        quenasset_tool::WriteTextSection(out, translation);
        // Each expected line ends in a newline, so "same value): 0.35" passes only if nothing
        // follows the value, such as an arrow and a second number.
        EXPECT_TRUE(Contains(out.str(), std::string("~ generic_glossiness ") + c.line))
            << out.str();
    }
}

// The JSON report is written as it goes; it must read as the very document the JSON library
// writes for it, and each value as the library reads and writes the value's own text.
TEST(JsonReport, WrittenAsTheLibraryWritesTheSameDocument) {
    using Ordered = nlohmann::ordered_json;
    // Two properties are checked: the whole output must equal what the library prints after
    // parsing it, and each value must equal the library's own reading of its text.
    quenasset_tool::StringPool pool;
    const std::string* type = pool.Intern("Double");
    // The texts sit at the edges of JSON. 18446744073709551615 is the largest unsigned 64-bit
    // integer and the next number no longer fits; -9223372036854775809 is one below the smallest
    // signed one; 1e400 is too large for a double. Others need rewriting, as -2.5E3 becomes
    // -2500.0, or repeat a key, where the later value wins. The last ones are not JSON at all,
    // down to the empty text.
    const char* const values[] = {
        "1", "-0", "0.458", "1e+20", "1.5e-07", "-2.5E3", "18446744073709551615",
        "18446744073709551616", "-9223372036854775809", "1e400", "[0,0.5,[1,2],[]]", "[]",
        "true", "false", "null", "\"NaN\"", "\"a\\\"b\\n\"", "\"\\u007f\\u00ff\"",
        "\"caf\xc3\xa9\"", "{\"value\":2.5,\"unit\":\"cm\"}",
        "{\"value\":0,\"items\":[0,2]}", "{}", "{\"a\":{\"b\":[1,{\"c\":null}],\"d\":{}}}",
        "{\"a\":1,\"a\":2}", "{\"a\\\"b\":1}", "{\"a\":1,}", "{\"a\" 1}", "not json", "[1,", "01",
        "[1]x", ""};
    quenasset_tool::TranslationReport translation;
    // Byte ff is not valid UTF-8 and 01 is a control character. Written raw, either would make the
    // parse below fail, so the writer has to replace the first and escape the second.
    translation.file = "lib\xff\x01.json";
    translation.written = "out.json";
    quenasset_tool::TranslationEntry entry;
    entry.definition = "Oak \"wood\"";
    entry.schema = "Hardwood";
    entry.translated = true;
    for (const char* value : values) {
        PropertyChange change;
        change.kind = PropertyChange::Kind::Changed;
        // Putting the value in the name gives each property a name of its own and sends quotes,
        // backslashes and line breaks through the escaping of names too.
        change.name = pool.Intern(std::string("p ") + value);
        change.typeBefore = type;
        change.typeAfter = type;
        change.valueBefore = "[0.1,2]";
        change.valueAfter = value;
        // All 32 bits are set, so the writer has to cope with any flag, including bits that have
        // no meaning.
        change.flagsAfter = 0xFFFFFFFFu;
        entry.properties.push_back(change);
    }
    translation.entries.push_back(entry);
    // A material that was not translated, with a reason and a code in place of properties, covers
    // the other form of an entry.
    quenasset_tool::TranslationEntry left;
    left.definition = "Pine";
    left.schema = "Softwood";
    left.reason = "no schema";
    left.reasonCode = "unknown-schema";
    translation.entries.push_back(left);

    // One report that failed with an error and one that succeeded with nothing but a note: the two
    // have no objects, so empty lists are written as well.
    quenasset_tool::FileReport failed;
    failed.command = "convert";
    failed.file = "a.json";
    failed.ok = false;
    failed.error = "a.json: line 1, column 2: bad";
    quenasset_tool::FileReport empty;
    empty.command = "convert";
    empty.file = "b.json";
    empty.notes.push_back({"", "a note"});

    std::ostringstream out;
    {
        // The inner block destroys the writer before the text is read. No other call tells it that
        // the report is complete, so reading `out` inside the block could see an unfinished
        // document.
        quenasset_tool::ReportWriter writer(out, quenasset_tool::ReportWriter::Format::Json,
                                            "convert");
        writer.Add(failed);
        writer.Add(empty);
        writer.Add(translation);
    }
    const Ordered document = Ordered::parse(out.str());
    // The ordered JSON type keeps members as they were written; the plain one would sort them and
    // the bytes would differ. Indentation is two spaces, and the writer ends the document with one
    // newline.
    EXPECT_EQ(out.str(), document.dump(2, ' ', false, Ordered::error_handler_t::replace) + "\n");
    const Ordered& properties = document["libraries"][0]["materials"][0]["properties"];
    // Stops the test on a wrong count, since the loop below pairs properties and values by index.
    ASSERT_EQ(properties.size(), std::size(values));
    for (std::size_t i = 0; i < std::size(values); ++i) {
        const std::string text = values[i];
        // With exceptions turned off, a text that does not parse gives a discarded value. Such a
        // text is expected as a JSON string: 01 becomes "01" and 1e400 becomes "1e400". The empty
        // text is expected as null.
        Ordered expected = text.empty() ? Ordered(nullptr) : Ordered::parse(text, nullptr, false);
        if (expected.is_discarded())
            expected = Ordered(text);
        // The printed forms are compared because the library treats 1 and 1.0 as equal, which
        // would hide a number changing its kind.
        EXPECT_EQ(properties[i]["valueAfter"].dump(), expected.dump()) << text;
    }
    // A single file's report is the compact form, without indentation or final newline, so it is
    // compared with a plain dump.
    for (const quenasset_tool::FileReport* file : {&failed, &empty}) {
        const std::string line = quenasset_tool::FileReportJson(*file);
        EXPECT_EQ(line, Ordered::parse(line).dump());
    }
}

#ifdef QUENASSET_TOOL

// The tool runs in the scratch folder, so that relative names land there.
class ReportContract : public SampleFilesTest {
protected:
    ReportContract() : SampleFilesTest("quenasset-report") {}
    ToolResult Tool(const std::vector<std::string>& arguments) const {
        // The base class has to be named: this method hides its Tool, so an unqualified call would
        // find only the version with one parameter.
        return SampleFilesTest::Tool(arguments, true);
    }
};

// The report of the demo run is checked against the sample scene embedded in the program: names
// are looked up by id in that file and compared with the names the report gives.
TEST_F(ReportContract, JsonReportNamesTheVersionTheIdsAndTheCodes) {
    const ToolResult run = Tool({"demo", "--report", "json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Json report = Json::parse(run.out);
    // The version of the report's format is a number of its own, apart from the tool's version on
    // the next line.
    EXPECT_EQ(report["version"], 2);
    EXPECT_EQ(report["toolVersion"], quenasset_tool::kToolVersion);

    // Every id is that of the object of that name in the sample file; objects the conversion
    // made have none.
    std::map<long long, std::string> names;
    const Json file = Json::parse(Embedded("sample_scene.json"));
    // An object without a name is entered with an empty one instead of stopping the test.
    for (const Json& object : file["objects"])
        names[object["id"].get<long long>()] = object.value("name", std::string());
    std::set<long long> seen;
    std::map<std::string, std::string> codeOf;
    for (const Json& object : report["scenes"][0]["objects"]) {
        const std::string change = object["change"];
        const std::string name = object["name"];
        if (change == "created" || change == "replaced") {
            EXPECT_TRUE(object["id"].is_null()) << name;
        } else {
            ASSERT_TRUE(object["id"].is_number_integer()) << name;
            const long long id = object["id"];
            // A renamed object has its old name in `nameBefore`, and that is the one the file
            // knows. An id the file does not have yields an empty name here, so it fails against
            // any named object.
            EXPECT_EQ(names[id], object.value("nameBefore", name));
            EXPECT_TRUE(seen.insert(id).second) << "id " << id << " twice";
        }
        // The new object has no id, but the one it took the place of was in the file, so the id
        // and name under "replaced" must match it.
        if (change == "replaced") {
            ASSERT_TRUE(object["replaced"]["id"].is_number_integer()) << name;
            EXPECT_EQ(names[object["replaced"]["id"].get<long long>()],
                      object["replaced"]["name"].get<std::string>());
        }
        for (const Json& connection : object.value("connections", Json::array())) {
            const Json& peer = connection["peer"];
            // Peers made by the conversion have a null id, and those with an `assetLibrary` member
            // are not objects of the scene file, so neither can be looked up in `names`.
            if (peer["id"].is_number_integer() && !peer.contains("assetLibrary")) {
                EXPECT_EQ(names[peer["id"].get<long long>()], peer["name"].get<std::string>());
            }
        }
        // Gathered by name for the three checks after the loop; a null code becomes an empty
        // string, which matches none of them.
        if (change == "left alone")
            codeOf[name] = object["reasonCode"].is_null() ? "" : object["reasonCode"];
    }
    EXPECT_EQ(codeOf["Hearth Stone"], quenasset_tool::reason_code::kNoDefinition);
    EXPECT_EQ(codeOf["Tyre Rubber"], quenasset_tool::reason_code::kStandardMaterial);
    EXPECT_EQ(codeOf["QUENLibrary"], quenasset_tool::reason_code::kNotLegacyClass);
    const Json& notes = report["scenes"][0]["notes"];
    ASSERT_EQ(notes.size(), 1U);
    EXPECT_EQ(notes[0]["reasonCode"], quenasset_tool::reason_code::kPartialUpgrade);
}

// Each file breaks at a different stage: one is absent, one is not JSON, one is JSON with a member
// the format does not have, and one reads well but holds a library object and no scene.
TEST_F(ReportContract, FailuresCarryTheCodeOfTheirKind) {
    WriteFile(Path("syntax.json"), "{\"format\": \"quenasset-scene\",,}");
    WriteFile(Path("content.json"), R"({"format": "quenasset-scene", "version": 1, "colour": 2})");
    WriteFile(Path("empty.json"), R"({"format": "quenasset-scene", "version": 1, "objects": [
        {"id": 1, "class": "KVyxLibrary", "name": "L"}]})");
    WriteFile(Path("bad-library.json"), R"({"format": "quenasset-library", "version": 3})");
    struct Case {
        std::vector<std::string> arguments;
        const char* code;
    };
    const Case cases[] = {
        {{"upgrade", Path("missing.json"), "--library", library}, "file-unreadable"},
        {{"upgrade", Path("syntax.json"), "--library", library}, "file-syntax"},
        {{"upgrade", Path("content.json"), "--library", library}, "file-content"},
        {{"upgrade", Path("empty.json"), "--library", library}, "no-scene-in-file"},
        {{"translate", Path("syntax.json")}, "file-syntax"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--report", "json"});
        const ToolResult run = Tool(arguments);
        // Exit code 1 means a file failed while the command line was usable, so a full JSON report
        // is still written. Code 2, further down, comes without one.
        EXPECT_EQ(run.exitCode, 1) << c.code << "\n" << run.err;
        const Json report = Json::parse(run.out);
        // A failed translation is listed under "libraries" and a failed scene under "scenes";
        // whichever list is filled holds the one file of the run.
        const Json& file = report["libraries"].empty() ? report["scenes"][0] : report["libraries"][0];
        EXPECT_FALSE(file["ok"].get<bool>());
        EXPECT_EQ(file["errorCode"], c.code) << file["error"];
        // The message is the reader's, on standard error as in the report.
        EXPECT_TRUE(Contains(run.err, file["error"].get<std::string>())) << run.err;
    }
    // A library that cannot be read fails the whole run before any scene: a usage error, said
    // once, and no report.
    for (const char* badLibrary : {"bad-library.json", "missing.json"}) {
        // The sample is given twice so that a message repeated for each scene would show up as a
        // second line on the error stream.
        const ToolResult run = Tool({"lights", sample, sample, "--library", Path(badLibrary),
                                     "--report", "json"});
        EXPECT_EQ(run.exitCode, 2) << badLibrary << "\n" << run.err;
        EXPECT_EQ(run.out, "") << badLibrary;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

// The library is parsed in place when one scene needs it and from bytes kept for the others when
// more do: either way a library that cannot be read is refused with the reader's own message.
TEST_F(ReportContract, ALibraryIsRefusedWithTheReadersMessageForOneSceneOrMany) {
    // Both pieces leave brackets open; each text below has to close them itself, apart from the
    // fault it is meant to have.
    const std::string head = R"({"format": "quenasset-library", "version": 1, "name": "L", )";
    const std::string definition = R"("objects": [{"id": 1, "definition": "D", "properties": [)";
    // In order: a missing comma on the second line, a key given twice in one object, arrays nested
    // 300 deep, and a property of an unknown kind. They cover plain syntax, repeated keys, nesting
    // depth and content.
    const std::string texts[] = {
        head + definition + R"({"name": "p", "kind": "scalar", "value": 1},)" + "\n" +
            R"(  {"name": "q" "kind": "uri"}]}]})",
        head + definition + R"({"name": "p", "kind": "uri", "name": "q"}]}]})",
        head + definition + std::string(300, '[') + std::string(300, ']') + "]}]}",
        head + definition + R"({"name": "p", "kind": "colour"}]}]})",
    };
    const std::string bad = Path("bad.library.json");
    // The message the library reader gives for `text` read as the file `name`.
    const auto readerMessage = [](const std::string& text, const std::string& name) {
        // A new manager for each call keeps objects from one text out of the reading of the next.
        std::unique_ptr<KVyxSdkManager, KVyxSdkManagerDeleter> manager{KVyxSdkManager::Create()};
        return quenasset::io::LoadLibraryFromText(manager.get(), text, name, ".").message;
    };
    for (const std::string& text : texts) {
        WriteFile(bad, text);
        // Runs each text with one scene and then with two, to go through both ways of parsing the
        // library.
        for (const std::vector<std::string>& scenes :
             {std::vector<std::string>{sample}, std::vector<std::string>{sample, sample}}) {
            std::vector<std::string> arguments{"upgrade"};
            arguments.insert(arguments.end(), scenes.begin(), scenes.end());
            arguments.insert(arguments.end(), {"--library", bad});
            const ToolResult run = Tool(arguments);
            EXPECT_EQ(run.exitCode, 2) << text << "\n" << run.err;
            EXPECT_EQ(run.out, "");
            // The whole error stream is compared, so the message must also come only once when
            // there are two scenes. The expected message is made under the same file name the
            // command line gives.
            EXPECT_EQ(run.err, "quenasset: " + readerMessage(text, bad) + "\n") << text;
        }
    }
}

TEST_F(ReportContract, LevelsSayLessOrMore) {
    const ToolResult normal = Tool({"upgrade", sample, "--library", library});
    ASSERT_EQ(normal.exitCode, 0) << normal.err;

    const ToolResult quiet = Tool({"upgrade", sample, "--library", library, "--quiet"});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
    // Quiet also holds for JSON: standard output stays empty instead of carrying an empty
    // document.
    const ToolResult quietJson =
        Tool({"upgrade", sample, "--library", library, "-q", "--report", "json"});
    EXPECT_EQ(quietJson.out, "");
    // Quiet silences the report but not failures: the message still reaches the error stream and
    // the exit code is still 1.
    const ToolResult quietFailure = Tool({"upgrade", Path("missing.json"), "--library", library, "-q"});
    EXPECT_EQ(quietFailure.exitCode, 1);
    EXPECT_EQ(quietFailure.out, "");
    EXPECT_TRUE(Contains(quietFailure.err, "missing.json: cannot open")) << quietFailure.err;

    // With two scenes `-o` names a folder, hence out/sample.json. The missing file does not stop
    // the run; it gets a line of its own and adds nothing to the counts, so the total repeats the
    // sample's 16, 2 and 39.
    const ToolResult summary = Tool(
        {"upgrade", sample, Path("missing.json"), "--library", library, "-o", Path("out"), "--summary"});
    EXPECT_EQ(summary.exitCode, 1);
    EXPECT_EQ(summary.out,
              "upgrade: " + sample + " -> " + Path("out/sample.json") +
                  ": 16 replaced, 0 converted, 2 created, 0 removed, 39 left alone\n"
                  "upgrade: " + Path("missing.json") + ": failed: " + Path("missing.json") +
                  ": cannot open: No such file or directory\n"
                  "total: 2 files, 1 failed: 16 replaced, 0 converted, 2 created, 0 removed, 39 "
                  "left alone\n");

    const ToolResult verbose = Tool({"upgrade", sample, "--library", library, "--verbose"});
    EXPECT_EQ(verbose.exitCode, 0);
    EXPECT_GT(verbose.out.size(), normal.out.size());
    // Verbose adds the object's id after a # and, as the next lines check, the reason code in
    // brackets at the end of the reason.
    EXPECT_TRUE(Contains(verbose.out, "\"Hearth Stone\" (KVyxSurfacePhong) #")) << verbose.out;
    EXPECT_TRUE(Contains(verbose.out, "in the library [no-definition]\n"));
    EXPECT_TRUE(Contains(verbose.out, ": not a legacy class [not-legacy-class]\n"))
        << "every object left alone has a line of its own";
    // Nothing may be lumped together under a count at this level, since each object has its own
    // line.
    EXPECT_FALSE(Contains(verbose.out, " objects, not a legacy class"));
    EXPECT_TRUE(Contains(verbose.out, "\ntotal: 1 file, 0 failed: "));

    // Two levels at once are a usage error in the long and the short spelling alike, not a matter
    // of the last one winning.
    for (const std::vector<std::string>& levels :
         {std::vector<std::string>{"--quiet", "--summary"}, {"--summary", "--verbose"},
          {"-q", "-v"}}) {
        std::vector<std::string> arguments = {"upgrade", sample, "--library", library};
        arguments.insert(arguments.end(), levels.begin(), levels.end());
        const ToolResult both = Tool(arguments);
        EXPECT_EQ(both.exitCode, 2) << levels[0] << " " << levels[1];
        EXPECT_EQ(both.out, "");
    }
}

TEST_F(ReportContract, ReportFileReceivesTheReportInEitherForm) {
    // The report printed to standard output is the reference; the file must then hold the same
    // bytes while standard output stays empty.
    const ToolResult text = Tool({"upgrade", sample, "--library", library});
    const ToolResult toFile =
        Tool({"upgrade", sample, "--library", library, "--report-file", Path("report.txt")});
    EXPECT_EQ(toFile.exitCode, 0) << toFile.err;
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(ReadFile(Path("report.txt")), text.out);

    const ToolResult json = Tool({"demo", "--report", "json"});
    const ToolResult quietJson =
        Tool({"demo", "--report", "json", "--quiet", "--report-file", Path("report.json")});
    EXPECT_EQ(quietJson.exitCode, 0) << quietJson.err;
    EXPECT_EQ(quietJson.out, "") << "--quiet keeps standard output silent";
    EXPECT_EQ(Json::parse(ReadFile(Path("report.json"))), Json::parse(json.out))
        << "the report file receives the whole report";

    // Unlike quiet, the summary level does shape what goes into the file: it ends with the total
    // line.
    const ToolResult summary = Tool({"demo", "--summary", "--report-file", Path("summary.txt")});
    EXPECT_EQ(summary.exitCode, 0);
    EXPECT_TRUE(Contains(ReadFile(Path("summary.txt")), "\ntotal: 2 files, 0 failed: "));

    // A missing folder gives exit code 1, not the 2 of a usage error: the command line itself was
    // in order and the file could not be written.
    const ToolResult unwritable =
        Tool({"demo", "--report-file", Path("no-such-folder/report.txt")});
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_TRUE(Contains(unwritable.err, "no-such-folder/report.txt")) << unwritable.err;
}

TEST_F(ReportContract, ReportFileOverAFileReadOrWrittenIsAUsageError) {
    // The graph exists beforehand with known text, so that writing over it would show even though
    // the command is refused.
    WriteFile(Path("graph.dot"), "old graph");
    const std::string scene = ReadFile(sample);
    const std::string lib = ReadFile(library);
    // The report file collides in turn with the scene, the library, the converted scene and the
    // graph, then with the input and output of a translation. The ./t.json case is another
    // spelling of t.json, so comparing the names as text would not find it. An empty name is
    // refused as well.
    const std::vector<std::vector<std::string>> cases = {
        {"upgrade", sample, "--library", library, "--report-file", sample},
        {"upgrade", sample, "--library", library, "--report-file", library},
        {"upgrade", sample, "--library", library, "-o", Path("out.json"), "--report-file",
         Path("out.json")},
        {"upgrade", sample, "--library", library, "--dot", Path("graph.dot"), "--report-file",
         Path("graph.dot")},
        {"translate", library, "--report-file", library},
        {"translate", library, "-o", Path("t.json"), "--report-file", Path("./t.json")},
        {"demo", "--report-file", ""},
    };
    for (const auto& arguments : cases) {
        const ToolResult run = Tool(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.back() << "\n" << run.err;
        EXPECT_FALSE(run.err.empty());
        EXPECT_EQ(run.out, "");
    }
    // The clash has to be found before anything is written: inputs and the old graph keep their
    // contents, and the outputs named with `-o` are never created.
    EXPECT_EQ(ReadFile(sample), scene);
    EXPECT_EQ(ReadFile(library), lib);
    EXPECT_EQ(ReadFile(Path("graph.dot")), "old graph");
    EXPECT_FALSE(Exists(Path("out.json")));
    EXPECT_FALSE(Exists(Path("t.json")));
}

#endif  // QUENASSET_TOOL

}  // namespace
