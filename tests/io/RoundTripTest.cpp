// SPDX-License-Identifier: Apache-2.0
// Every fixture survives load, save and load again unchanged, and saving what was loaded from a
// saved file gives the same bytes.

#include "IoTestSupport.h"

namespace {

using namespace io_test;
using quenasset::io::CompareScenes;

class SceneFixtureRoundTrip : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(SceneFixtureRoundTrip, LoadSaveLoadGivesTheSameScene) {
    const std::filesystem::path& fixture = GetParam();
    ManagerPtr first = NewManager();
    LoadLibrariesOf(first.get(), fixture);
    const auto loaded = quenasset::io::LoadScene(first.get(), fixture.string());
    ASSERT_TRUE(loaded.ok) << loaded.message;

    std::string saved;
    const auto written = quenasset::io::SaveSceneToText(first.get(), saved);
    ASSERT_TRUE(written.ok) << written.message;

    ManagerPtr second = NewManager();
    LoadLibrariesOf(second.get(), fixture);
    const auto reloaded = quenasset::io::LoadSceneFromText(second.get(), saved, "saved");
    ASSERT_TRUE(reloaded.ok) << reloaded.message << "\n" << saved;
    EXPECT_EQ(CompareScenes(first.get(), second.get()), "") << saved;

    std::string again;
    ASSERT_TRUE(quenasset::io::SaveSceneToText(second.get(), again).ok);
    EXPECT_EQ(saved, again);
}

std::string FixtureName(const ::testing::TestParamInfo<std::filesystem::path>& info) {
    std::string name = info.param.filename().string();
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SceneFixtureRoundTrip,
                         ::testing::ValuesIn(FixturesEndingWith(".scene.json")), FixtureName);

}  // namespace

namespace {

class LibraryFixtureRoundTrip : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(LibraryFixtureRoundTrip, LoadSaveLoadGivesTheSameLibrary) {
    const std::filesystem::path& fixture = GetParam();
    ManagerPtr first = NewManager();
    const auto loaded = quenasset::io::LoadLibrary(first.get(), fixture.string());
    ASSERT_TRUE(loaded.ok) << loaded.message;

    std::string saved;
    const auto written = quenasset::io::SaveLibraryToText(loaded.library, saved);
    ASSERT_TRUE(written.ok) << written.message;

    ManagerPtr second = NewManager();
    const auto reloaded = quenasset::io::LoadLibraryFromText(second.get(), saved, "saved");
    ASSERT_TRUE(reloaded.ok) << reloaded.message << "\n" << saved;
    EXPECT_EQ(quenasset::io::CompareLibraries(loaded.library, reloaded.library), "") << saved;

    std::string again;
    ASSERT_TRUE(quenasset::io::SaveLibraryToText(reloaded.library, again).ok);
    EXPECT_EQ(saved, again);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LibraryFixtureRoundTrip,
                         ::testing::ValuesIn(io_test::FixturesEndingWith(".library.json")),
                         FixtureName);

}  // namespace

namespace {

// A scene fixture "x.scene.json" with a "x.saved.json" beside it is written as exactly those
// bytes: values at the edges of their types (integers past 2^53 and near 2^63, negative zero,
// subnormals, 1e300, NaN and infinities, the largest float, texts with control characters,
// non-ASCII and bytes that are not UTF-8).
TEST(SavedBytes, AreThoseOfTheFixtureBesideTheScene) {
    int compared = 0;
    for (const auto& fixture : io_test::FixturesEndingWith(".scene.json")) {
        const std::string name = fixture.filename().string();
        const std::filesystem::path expected =
            fixture.parent_path() / (name.substr(0, name.size() - 11) + ".saved.json");
        if (!std::filesystem::exists(expected))
            continue;
        io_test::ManagerPtr manager = io_test::NewManager();
        io_test::LoadLibrariesOf(manager.get(), fixture);
        const auto loaded = quenasset::io::LoadScene(manager.get(), fixture.string());
        ASSERT_TRUE(loaded.ok) << loaded.message;
        std::string saved;
        ASSERT_TRUE(quenasset::io::SaveSceneToText(manager.get(), saved).ok);
        EXPECT_EQ(saved, io_test::ReadFileBytes(expected)) << fixture;
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

}  // namespace
