// The converted file's bytes depend on the scene and the library alone: not on where the result
// goes, where the scene lies or whether the report file is there already.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ToolTestSupport.h"

#ifdef QUENASSET_TOOL

namespace {

using namespace tool_test;

class OutputBytesTest : public SampleFilesTest {
protected:
    OutputBytesTest() : SampleFilesTest("output-bytes") {}
};

TEST_F(OutputBytesTest, ConvertedBytesIgnoreOutputPathScenePathAndReportFile) {
    ASSERT_EQ(::mkdir(Path("a-rather-long-folder-name-for-the-scene-to-sit-in").c_str(), 0755), 0);
    const std::string farScene =
        Path("a-rather-long-folder-name-for-the-scene-to-sit-in/sample-scene-copy.json");
    WriteFile(farScene, ReadFile(sample));
    WriteFile(Path("existing-report.txt"), "an earlier report\n");

    struct Run {
        const char* what;
        std::string scene;
        std::string output;
        std::vector<std::string> extra;
    };
    const std::vector<Run> runs = {
        {"short output name", sample, Path("a.json"), {}},
        {"long output name", sample,
         Path("a-much-longer-name-here-that-makes-the-path-longer-still.json"), {}},
        {"scene elsewhere", farScene, Path("b.json"), {}},
        {"new report file", sample, Path("c.json"), {"--report-file", Path("new-report.txt")}},
        {"existing report file", sample, Path("d.json"),
         {"--report-file", Path("existing-report.txt")}},
    };
    std::string first;
    for (const Run& run : runs) {
        std::vector<std::string> arguments = {"convert", run.scene, "--library", library, "-o",
                                              run.output};
        arguments.insert(arguments.end(), run.extra.begin(), run.extra.end());
        const ToolResult result = Tool(arguments);
        ASSERT_EQ(result.exitCode, 0) << run.what << ": " << result.err;
        const std::string bytes = ReadFile(run.output);
        ASSERT_FALSE(bytes.empty()) << run.what;
        if (first.empty())
            first = bytes;
        else
            EXPECT_EQ(bytes, first) << run.what << " changed the converted file";
    }
}

}  // namespace

#endif  // QUENASSET_TOOL
