// SPDX-License-Identifier: Apache-2.0
// The converted file's bytes depend on the scene and the library alone: not on where the result
// goes, where the scene lies, whether the report file is there already or which files one run
// of the tool converted before it.

#include <sys/stat.h>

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

// Several scenes given to one command are converted one after another in one process (no batch
// option: no worker processes). The sample's replacements used to be written in an order that
// depended on the objects the scenes before it had made and destroyed.
TEST_F(OutputBytesTest, ConvertedBytesIgnoreScenesConvertedBeforeInTheSameRun) {
    ASSERT_EQ(::mkdir(Path("in").c_str(), 0755), 0);
    const std::string first = Path("in/first.json");
    const std::string second = Path("in/second.json");
    WriteFile(first, ReadFile(sample));
    // A scene of its own: the sample with its lights converted, its materials still legacy.
    const ToolResult lit = Tool({"lights", sample, "--library", library, "-o", second});
    ASSERT_EQ(lit.exitCode, 0) << lit.err;

    for (const char* command : {"upgrade", "convert", "lights"}) {
        SCOPED_TRACE(command);
        const std::string alone = Path(std::string(command) + "-alone/");
        const std::string after = Path(std::string(command) + "-after/");
        const ToolResult one = Tool({command, sample, "--library", library, "-o", alone});
        ASSERT_EQ(one.exitCode, 0) << one.err;
        const ToolResult three =
            Tool({command, second, first, sample, "--library", library, "-o", after});
        ASSERT_EQ(three.exitCode, 0) << three.err;
        const std::string bytes = ReadFile(alone + "sample.json");
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(ReadFile(after + "sample.json"), bytes);
        EXPECT_EQ(ReadFile(after + "first.json"), bytes);
    }
}

}  // namespace

#endif  // QUENASSET_TOOL
