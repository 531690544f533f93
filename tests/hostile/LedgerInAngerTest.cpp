// SPDX-License-Identifier: Apache-2.0
// Every conversion on the embedded defaults, on the fuzz targets' seeds and on the inputs of the
// bugs the fuzzers found, with the reference ledger checked after each.

#include "support/AssetLedger.h"
#include "support/FuzzSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#if __has_include("quenasset_embedded/EmbeddedData.h")
#include "quenasset_embedded/EmbeddedData.h"
// Defined only when the embedded data header is on the include path; without it the test of the
// embedded defaults is compiled out and the replay tests remain.
#define QUENASSET_HAVE_EMBEDDED_DATA 1
#endif

namespace hostile_test {
namespace {

namespace fs = std::filesystem;

/// Fuzz checks that fail inside a test are test failures rather than aborts.
class FuzzReplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SetFailureHandler hands back the handler it replaces, which is kept so that TearDown can
        // restore it. ADD_FAILURE records the message and returns, so one failed check does not
        // end the process.
        previous = quenasset_fuzz::SetFailureHandler(
            [](const std::string& message) { ADD_FAILURE() << message; });
    }
    void TearDown() override {
        quenasset_fuzz::SetFailureHandler(previous);
        quenasset_test_support::ExpectLedgerBalanced();
    }
    quenasset_fuzz::FailureHandler previous = nullptr;
};

std::string ReadFile(const fs::path& path) {
    // Binary mode keeps line endings and NUL bytes as they are on disk, since the bytes themselves
    // are the input. A file that cannot be opened reads as an empty string.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

/// The files of fuzz/<kind>/<target>/, sorted.
std::vector<fs::path> Inputs(const char* kind, const char* target) {
    std::vector<fs::path> inputs;
    const fs::path folder = fs::path(QUENASSET_SOURCE_DIR) / "fuzz" / kind / target;
    std::error_code error;
    // With the error code a missing folder gives an empty range instead of an exception, so a
    // target without, say, a regressions folder has nothing to replay from it.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_regular_file())
            inputs.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes every run replay the inputs in the same order.
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

using Run = bool (*)(std::string_view);

/// Runs every seed (each a valid file, so it must load) and every regression input (which may
/// or may not load) of `target`.
void ReplayAll(const char* target, Run run) {
    for (const fs::path& input : Inputs("corpus", target)) {
        SCOPED_TRACE(input.string());
        // The string from ReadFile is a temporary that lives until the end of the full expression,
        // so the view passed to `run` stays valid during the call but must not be kept after it.
        EXPECT_TRUE(run(ReadFile(input))) << "a seed that does not load";
        // Checked inside the loop, while the trace is in scope, so that an imbalance is reported
        // with the path of the input being replayed.
        quenasset_test_support::ExpectLedgerBalanced();
    }
    for (const fs::path& input : Inputs("regressions", target)) {
        SCOPED_TRACE(input.string());
        run(ReadFile(input));
        quenasset_test_support::ExpectLedgerBalanced();
    }
}

// The name given to ReplayAll is a folder name: "scene_reader" replays fuzz/corpus/scene_reader
// and then fuzz/regressions/scene_reader. The tests below follow the same pattern.
TEST_F(FuzzReplayTest, SceneReaderSeedsAndRegressions) {
    ReplayAll("scene_reader", &quenasset_fuzz::RunSceneReader);
}

TEST_F(FuzzReplayTest, LibraryReaderSeedsAndRegressions) {
    ReplayAll("library_reader", &quenasset_fuzz::RunLibraryReader);
}

TEST_F(FuzzReplayTest, ConversionSeedsAndRegressions) {
    ReplayAll("conversions", &quenasset_fuzz::RunConversions);
}

TEST_F(FuzzReplayTest, SceneProgramSeedsAndRegressions) {
    ReplayAll("scene_program", &quenasset_fuzz::RunSceneProgram);
}

TEST_F(FuzzReplayTest, ToolCommandSeedsAndRegressions) {
    ReplayAll("tool_commands", &quenasset_fuzz::RunToolCommands);
}

TEST_F(FuzzReplayTest, StoredReportSeedsAndRegressions) {
    ReplayAll("stored_report", &quenasset_fuzz::RunStoredReport);
}

#ifdef QUENASSET_HAVE_EMBEDDED_DATA
TEST_F(FuzzReplayTest, EveryConversionOnTheEmbeddedDefaultsLeavesTheLedgerBalanced) {
    std::size_t count = 0;
    const quenasset_embedded::EmbeddedFile* files = quenasset_embedded::EmbeddedFiles(count);
    std::vector<std::string> libraries;
    std::vector<std::string> scenes;
    for (std::size_t index = 0; index < count; ++index) {
        const std::string text(files[index].data, files[index].size);
        // A file counts as a scene when it contains this quoted marker anywhere; whatever lacks it
        // is taken for an asset library.
        if (text.find("\"quenasset-scene\"") != std::string::npos)
            scenes.push_back(text);
        else
            libraries.push_back(text);
    }
    ASSERT_FALSE(scenes.empty());
    if (libraries.empty())
        GTEST_SKIP() << "no embedded asset library to convert the embedded scene with";
    for (const std::string& library : libraries) {
        for (const std::string& scene : scenes) {
            // Library and scene travel as one string with a NUL between them: 3 bytes of library
            // and 5 of scene make 9. The separator has to be a char, as appending the literal "\0"
            // would add nothing. An empty library leaves the scene alone, without a separator.
            const std::string input = library.empty() ? scene : library + '\0' + scene;
            EXPECT_TRUE(quenasset_fuzz::RunConversions(input)) << "the embedded defaults load";
            quenasset_test_support::ExpectLedgerBalanced();
        }
    }
}
#endif

}  // namespace
}  // namespace hostile_test
