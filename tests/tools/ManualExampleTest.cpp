// SPDX-License-Identifier: Apache-2.0
// The manual's worked example run as a reader runs it: the files docs/tool.md shows are the files
// in docs/examples, the reports it shows are what the tool prints for the commands it shows, and
// the mistakes it describes give the messages it quotes, exit as it says and write nothing.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "ToolTestSupport.h"

// QUENASSET_TOOL names the built program; without the tool there is nothing to run here.
#if defined(QUENASSET_TOOL) && defined(QUENASSET_DOCS)

namespace {

const char* const kExampleFiles[] = {"studio.scene.json", "studio.library.json"};

using namespace tool_test;

#define EXPECT_IN_MANUAL(part) \
    EXPECT_TRUE(Contains(manual, part)) << "the manual does not show:\n" << (part)

// `text` as a fenced block of the manual shows it: without its trailing blank lines.
std::string FencedBlock(std::string text) {
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return "```\n" + text + "\n```\n";
}

// The first line of `text`.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The command line as the manual writes it.
std::string CommandLine(const std::vector<std::string>& arguments) {
    std::string line = "quenasset";
    for (const std::string& argument : arguments)
        line += " " + argument;
    return line;
}

// Each test works in a folder of its own holding copies of the example files, so that report
// headings name the files as the manual does and nothing is written into the source tree.
class ManualExample : public ::testing::Test {
protected:
    void SetUp() override {
        folder = MakeScratchFolder("quenasset-manual");
        ASSERT_FALSE(folder.empty());
        for (const char* file : kExampleFiles) {
            const std::string contents = ReadFile(Example(file));
            ASSERT_FALSE(contents.empty()) << Example(file);
            WriteFile(Path(file), contents);
        }
        manual = ReadFile(QUENASSET_DOCS "/tool.md");
        ASSERT_FALSE(manual.empty());
    }

    void TearDown() override { RemoveFolder(folder); }

    static std::string Example(const std::string& name) {
        return std::string(QUENASSET_DOCS) + "/examples/" + name;
    }

    std::string Path(const std::string& name) const { return folder + "/" + name; }

    // A copy of the example file `from` named `to`, with `search` replaced by `replacement`.
    void WriteEdited(const std::string& from, const std::string& to, const std::string& search,
                     const std::string& replacement) const {
        std::string text = ReadFile(Path(from));
        const std::string::size_type place = text.find(search);
        ASSERT_NE(place, std::string::npos) << search;
        text.replace(place, search.size(), replacement);
        WriteFile(Path(to), text);
    }

    // Runs the tool in the test's folder with `arguments`; output and errors captured.
    ToolResult Tool(const std::vector<std::string>& arguments) const {
        return RunProgram(QUENASSET_TOOL, arguments, folder, folder);
    }

    std::string folder;
    std::string manual;
};

TEST_F(ManualExample, ShowsTheExampleFilesAsTheyAre) {
    for (const char* file : kExampleFiles) {
        EXPECT_IN_MANUAL("```json\n" + ReadFile(Example(file)) + "```\n");
    }
}

// The commands of the walk-through, in its order (the later ones read what the earlier wrote),
// and the reports the manual shows for them: whole, or their first or last line.
TEST_F(ManualExample, ReportsAreThoseTheManualShows) {
    enum class Shown { Whole, Heading, Summary };
    struct Step {
        std::vector<std::string> arguments;
        Shown shown;
    };
    const Step steps[] = {
        {{"convert", "studio.scene.json", "--library", "studio.library.json"}, Shown::Whole},
        {{"upgrade", "studio.scene.json", "--library", "studio.library.json"}, Shown::Summary},
        {{"lights", "studio.scene.json", "--library", "studio.library.json"}, Shown::Summary},
        {{"convert", "studio.scene.json", "--library", "studio.library.json", "-o",
          "studio.converted.json", "--dot", "studio.dot"},
         Shown::Heading},
        {{"upgrade", "studio.converted.json", "--library", "studio.library.json"}, Shown::Whole},
        {{"translate", "studio.library.json"}, Shown::Whole},
    };
    for (const Step& step : steps) {
        const std::string line = CommandLine(step.arguments);
        SCOPED_TRACE(line);
        EXPECT_IN_MANUAL(line);
        const ToolResult run = Tool(step.arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        switch (step.shown) {
            case Shown::Whole:
                EXPECT_IN_MANUAL(FencedBlock(run.out));
                break;
            case Shown::Heading:
                EXPECT_IN_MANUAL(FirstLine(run.out) + "\n");
                break;
            case Shown::Summary: {
                const std::string::size_type summary = run.out.rfind("summary: ");
                ASSERT_NE(summary, std::string::npos);
                EXPECT_IN_MANUAL(FirstLine(run.out.substr(summary)) + "\n");
                break;
            }
        }
    }
    EXPECT_TRUE(Exists(Path("studio.converted.json")));
    EXPECT_TRUE(Exists(Path("studio.dot")));

    // The JSON report says what the text report says.
    const std::vector<std::string> json = {
        "convert", "studio.scene.json", "--library", "studio.library.json", "--report", "json"};
    EXPECT_IN_MANUAL(CommandLine(json));
    const ToolResult run = Tool(json);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json report = nlohmann::json::parse(run.out);
    const nlohmann::json& summary = report["scenes"][0]["summary"];
    EXPECT_IN_MANUAL("summary: " + std::to_string(summary["replaced"].get<int>()) + " replaced, " +
                     std::to_string(summary["converted"].get<int>()) + " converted, " +
                     std::to_string(summary["created"].get<int>()) + " created, " +
                     std::to_string(summary["removed"].get<int>()) + " removed, " +
                     std::to_string(summary["left alone"].get<int>()) + " left alone\n");
}

// The mistakes of the manual: each gives the message the manual quotes (the first line on the
// error stream, quoted as code), exits with the code it says, and writes nothing for the file
// that is wrong.
TEST_F(ManualExample, MistakesGiveTheMessagesTheManualQuotes) {
    struct Mistake {
        // A copy of an example file with one edit, or no edit when `from` is empty.
        std::string from, to, search, replacement;
        std::vector<std::string> arguments;
        int exitCode;
        // A file the run must not write.
        std::string notWritten;
    };
    const std::vector<std::string> broken = {"convert",   "broken.scene.json",
                                             "--library", "studio.library.json",
                                             "-o",        "broken.converted.json"};
    const Mistake mistakes[] = {
        {"studio.scene.json", "broken.scene.json", "\"KVyxSurfacePhong\"", "\"KVyxSurfacePhonq\"",
         broken, 1, "broken.converted.json"},
        {"studio.scene.json", "broken.scene.json", "{ \"id\": 7, ", "{ ", broken, 1,
         "broken.converted.json"},
        {"studio.scene.json", "broken.scene.json", "\"Wall Mesh\" },", "\"Wall Mesh\" }", broken, 1,
         "broken.converted.json"},
        {"studio.scene.json", "broken.scene.json", "\"reference\": 13,", "\"reference\": 31,",
         broken, 1, "broken.converted.json"},
        {"",
         "",
         "",
         "",
         {"convert", "studio.scene.json", "--libary", "studio.library.json"},
         2,
         ""},
        {"",
         "",
         "",
         "",
         {"convert", "studio.scen.json", "--library", "studio.library.json", "-o",
          "studio.converted.json"},
         1,
         "studio.converted.json"},
        {"studio.scene.json",
         "broken.scene.json",
         "\"KVyxSurfacePhong\"",
         "\"KVyxSurfacePhonq\"",
         {"convert", "studio.scene.json", "broken.scene.json", "--library", "studio.library.json",
          "-o", "converted"},
         1,
         "converted/broken.scene.json"},
        {"",
         "",
         "",
         "",
         {"convert", "studio.scene.json", "--library", "studio.library.json", "-o",
          "studio.library.json"},
         2,
         ""},
        {"",
         "",
         "",
         "",
         {"convert", "studio.scene.json", "--library", "studio.librar.json", "-o", "out/"},
         2,
         "out"},
        {"",
         "",
         "",
         "",
         {"convert", "studio.scene.json", "broken.scene.json", "--library", "studio.library.json",
          "-o", "-"},
         2,
         ""},
    };
    for (const Mistake& mistake : mistakes) {
        const std::string line = CommandLine(mistake.arguments);
        SCOPED_TRACE(line + (mistake.from.empty() ? "" : " with " + mistake.replacement));
        if (!mistake.from.empty())
            WriteEdited(mistake.from, mistake.to, mistake.search, mistake.replacement);
        const std::string libraryBefore = ReadFile(Path("studio.library.json"));
        EXPECT_IN_MANUAL(line);
        const ToolResult run = Tool(mistake.arguments);
        EXPECT_EQ(run.exitCode, mistake.exitCode) << run.err;
        EXPECT_IN_MANUAL("`" + FirstLine(run.err) + "`");
        if (!mistake.notWritten.empty()) {
            EXPECT_FALSE(Exists(Path(mistake.notWritten))) << mistake.notWritten;
        }
        EXPECT_EQ(ReadFile(Path("studio.library.json")), libraryBefore);
    }
    // With one bad file among two, the good one is still converted and written.
    EXPECT_TRUE(Exists(Path("converted/studio.scene.json")));

    // A definition the library does not have is no error: the object is left alone, with why.
    WriteEdited("studio.library.json", "typo.library.json", "\"definition\": \"Painted Plaster\"",
                "\"definition\": \"Painted Plaister\"");
    const std::vector<std::string> typo = {"convert", "studio.scene.json", "--library",
                                           "typo.library.json"};
    EXPECT_IN_MANUAL(CommandLine(typo));
    const ToolResult run = Tool(typo);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string leftAlone =
        "    \"Wall Paint\" (KVyxSurfacePhong): no definition \"Painted Plaster\" in the library\n";
    EXPECT_TRUE(Contains(run.out, leftAlone)) << run.out;
    EXPECT_IN_MANUAL(leftAlone);
}

// Output files: a file read is never written over (an upgrade in place excepted), and a command
// line the tool cannot use says what is wrong with it. Each is a usage error that leaves every
// file as it was.
TEST_F(ManualExample, FilesReadAreNotWrittenOverAndUsageErrorsSayWhy) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"convert", "studio.scene.json", "--library", "studio.library.json", "-o",
          "./studio.library.json"},
         "quenasset: -o ./studio.library.json: is the library file; the converted scene would be "
         "written over it"},
        {{"convert", "studio.scene.json", "--library", "studio.library.json", "--dot",
          "studio.scene.json"},
         "quenasset: --dot studio.scene.json: is the scene file studio.scene.json; the graph would "
         "be written over it"},
        {{"lights", "studio.scene.json", "--library", "studio.library.json", "--dot",
          "studio.library.json"},
         "quenasset: --dot studio.library.json: is the library file; the graph would be written "
         "over it"},
        {{"convert", "studio.scene.json", "--library", "studio.library.json", "-o", "out.json",
          "--dot", "out.json"},
         "quenasset: --dot out.json: is where -o writes the converted scene; the graph would be "
         "written over it"},
        {{"upgrade", "studio.scene.json", "studio.scene.json", "--library", "studio.library.json",
          "-o", "folder"},
         "quenasset: studio.scene.json and studio.scene.json would both be written to "
         "folder/studio.scene.json"},
        {{"converter", "studio.scene.json"},
         "quenasset: unknown command \"converter\": the commands are upgrade, lights, convert, "
         "check, translate, demo and merge"},
        {{"--report", "json"},
         "quenasset: no command given: the commands are upgrade, lights, convert, check, "
         "translate, demo and merge"},
        {{"convert", "studio.scene.json", "--library", "studio.library.json", "--report", "xml"},
         "quenasset convert: --report: \"xml\" is not a report form: use text or json"},
        {{"convert", "studio.scene.json"},
         "quenasset convert: no library file given (--library LIB)"},
    };
    const std::string scene = ReadFile(Path("studio.scene.json"));
    const std::string library = ReadFile(Path("studio.library.json"));
    for (const Case& usage : cases) {
        SCOPED_TRACE(CommandLine(usage.arguments));
        const ToolResult run = Tool(usage.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(FirstLine(run.err), usage.message);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(ReadFile(Path("studio.scene.json")), scene);
        EXPECT_EQ(ReadFile(Path("studio.library.json")), library);
        EXPECT_FALSE(Exists(Path("out.json")));
        // Found before the folder for several scenes is made.
        EXPECT_FALSE(Exists(Path("folder")));
    }

    // A scene written back over itself is an upgrade in place.
    const ToolResult inPlace = Tool({"upgrade", "studio.scene.json", "--library",
                                     "studio.library.json", "-o", "studio.scene.json"});
    EXPECT_EQ(inPlace.exitCode, 0) << inPlace.err;
    EXPECT_NE(ReadFile(Path("studio.scene.json")), scene);
}

}  // namespace

#endif  // QUENASSET_TOOL && QUENASSET_DOCS
