// SPDX-License-Identifier: Apache-2.0
// Saving goes through a temporary file that replaces the destination only once complete: a
// save that fails, early or halfway, leaves the old file as it was and no temporary behind.

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sys/resource.h>
#include <sys/stat.h>

#include "IoTestSupport.h"
#include "assets/AssetInstance.h"
#include "assets/AssetLibrary.h"
#include "assets/AssetLibraryBuilder.h"
#include "vyx/vyxsdk.h"

namespace {

using namespace io_test;
namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class AtomicWrite : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("quenasset-io-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        target = folder / "scene.json";
        std::ofstream(target) << "old contents\n";
    }
    void TearDown() override { fs::remove_all(folder); }

    /// Files of the folder other than the target.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path() != target)
                names.push_back(entry.path().filename().string());
        }
        return names;
    }

    /// A scene big enough that writing it takes more than one small block.
    static ManagerPtr BigScene() {
        ManagerPtr manager = NewManager();
        KVyxScene* scene = KVyxScene::Create(manager.get(), "Big");
        for (int i = 0; i < 300; ++i)
            KVyxSurfacePhong::Create(scene, "material");
        return manager;
    }

    fs::path folder;
    fs::path target;
};

TEST_F(AtomicWrite, ReplacesTheFileAndKeepsItsPermissions) {
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ManagerPtr manager = BigScene();
    const auto saved = quenasset::io::SaveScene(manager.get(), target.string());
    ASSERT_TRUE(saved.ok) << saved.message;
    std::string expected;
    ASSERT_TRUE(quenasset::io::SaveSceneToText(manager.get(), expected).ok);
    EXPECT_EQ(Contents(target), expected);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(Leftovers().empty());
}

// The system refuses the write halfway (the file size limit): the old file stays.
TEST_F(AtomicWrite, AWriteFailingHalfwayKeepsTheOldFile) {
    ManagerPtr manager = BigScene();
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto saved = quenasset::io::SaveScene(manager.get(), target.string());
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.message, target.string() + ": cannot write: File too large");
    EXPECT_EQ(Contents(target), "old contents\n");
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(AtomicWrite, ARefusedSceneWritesNothing) {
    ManagerPtr manager = NewManager();
    auto* library =
        morvane::platform::assets::AssetLibraryBuilder::CreateLibrary(manager.get(), "L");
    morvane::platform::assets::AssetLibraryBuilder builder(*library);
    auto* instance = builder.CreateInstance(*builder.AddDefinition("D", nullptr));
    KVyxScene* scene = KVyxScene::Create(manager.get(), "Scene");
    scene->ConnectSrcObject(instance);
    const auto saved = quenasset::io::SaveScene(manager.get(), target.string());
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(
        saved.message.rfind(target.string() + ": cannot save the scene: object 1 \"Scene\"", 0), 0u)
        << saved.message;
    EXPECT_EQ(Contents(target), "old contents\n");
    EXPECT_TRUE(Leftovers().empty());
    scene->DisconnectSrcObject(instance);
    instance->release();
}

// The file is written as its text is made, in pieces: a scene of a few megabytes comes out as
// the whole text would.
TEST_F(AtomicWrite, ALargeSceneIsWrittenAsItsWholeText) {
    ManagerPtr manager = NewManager();
    KVyxScene* scene = KVyxScene::Create(manager.get(), "Large");
    for (int i = 0; i < 4000; ++i)
        KVyxSurfacePhong::Create(scene, ("material " + std::to_string(i)).c_str());
    std::string expected;
    ASSERT_TRUE(quenasset::io::SaveSceneToText(manager.get(), expected).ok);
    ASSERT_GT(expected.size(), std::size_t(2) << 20);
    const auto saved = quenasset::io::SaveScene(manager.get(), target.string());
    ASSERT_TRUE(saved.ok) << saved.message;
    EXPECT_EQ(Contents(target), expected);
    EXPECT_TRUE(Leftovers().empty());
}

// A sink takes the same text in pieces, in order, none of them the whole file; a scene that
// cannot be written fails as the text does, and no manager fails before any piece.
TEST_F(AtomicWrite, ASinkTakesTheTextInPieces) {
    ManagerPtr manager = NewManager();
    KVyxScene* scene = KVyxScene::Create(manager.get(), "Large");
    for (int i = 0; i < 4000; ++i)
        KVyxSurfacePhong::Create(scene, ("material " + std::to_string(i)).c_str());
    std::string expected;
    ASSERT_TRUE(quenasset::io::SaveSceneToText(manager.get(), expected).ok);
    std::string joined;
    std::size_t pieces = 0;
    std::size_t largest = 0;
    const auto sunk = quenasset::io::SaveSceneToSink(manager.get(), [&](std::string_view piece) {
        ++pieces;
        largest = std::max(largest, piece.size());
        joined.append(piece);
    });
    ASSERT_TRUE(sunk.ok) << sunk.message;
    EXPECT_EQ(joined, expected);
    EXPECT_GT(pieces, 2u);
    EXPECT_LT(largest, expected.size() / 2);

    auto* library =
        morvane::platform::assets::AssetLibraryBuilder::CreateLibrary(manager.get(), "L");
    morvane::platform::assets::AssetLibraryBuilder builder(*library);
    auto* instance = builder.CreateInstance(*builder.AddDefinition("D", nullptr));
    scene->ConnectSrcObject(instance);
    std::string refusedText;
    const auto refused = quenasset::io::SaveSceneToText(manager.get(), refusedText);
    ASSERT_FALSE(refused.ok);
    const auto refusedSink =
        quenasset::io::SaveSceneToSink(manager.get(), [](std::string_view) {});
    EXPECT_FALSE(refusedSink.ok);
    EXPECT_EQ(refusedSink.message, refused.message);
    scene->DisconnectSrcObject(instance);
    instance->release();

    // A sink that fails is the writing's failure, and takes nothing more once it has failed.
    pieces = 0;
    const auto failing = quenasset::io::SaveSceneToSink(manager.get(), [&](std::string_view) {
        if (++pieces == 2)
            throw std::runtime_error("the disk is gone");
    });
    EXPECT_FALSE(failing.ok);
    EXPECT_EQ(failing.message, "cannot save the scene: the disk is gone");
    EXPECT_EQ(pieces, 2u);

    pieces = 0;
    const auto none =
        quenasset::io::SaveSceneToSink(nullptr, [&](std::string_view) { ++pieces; });
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.message, "no SDK manager given");
    EXPECT_EQ(pieces, 0u);
}

// A scene that cannot be written is reported as such, whatever the trouble with the file: the
// file's own failure is reported only for a scene that could be written.
TEST_F(AtomicWrite, ARefusedSceneIsReportedBeforeTheFile) {
    ManagerPtr manager = NewManager();
    KVyxScene* scene = KVyxScene::Create(manager.get(), "Scene");
    for (int i = 0; i < 2000; ++i)
        KVyxSurfacePhong::Create(scene, "material");
    auto* library =
        morvane::platform::assets::AssetLibraryBuilder::CreateLibrary(manager.get(), "L");
    morvane::platform::assets::AssetLibraryBuilder builder(*library);
    auto* instance = builder.CreateInstance(*builder.AddDefinition("D", nullptr));
    // The refused connection is met at the last material, after the first pieces are written.
    KVyxObject* last = scene->GetSrcObject(scene->GetSrcObjectCount() - 1);
    ASSERT_TRUE(last->ConnectSrcObject(instance));
    const std::string refused = ": cannot save the scene: object ";

    const std::string missing = (folder / "no" / "such" / "scene.json").string();
    const auto toMissing = quenasset::io::SaveScene(manager.get(), missing);
    EXPECT_EQ(toMissing.message.rfind(missing + refused, 0), 0u) << toMissing.message;

    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto halfway = quenasset::io::SaveScene(manager.get(), target.string());
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(halfway.message.rfind(target.string() + refused, 0), 0u) << halfway.message;

    const auto written = quenasset::io::SaveScene(manager.get(), target.string());
    EXPECT_EQ(written.message.rfind(target.string() + refused, 0), 0u) << written.message;
    EXPECT_EQ(Contents(target), "old contents\n");
    EXPECT_TRUE(Leftovers().empty());
    last->DisconnectSrcObject(instance);
    instance->release();
}

TEST_F(AtomicWrite, AMissingFolderOrAFolderAsTargetIsReported) {
    ManagerPtr manager = BigScene();
    const std::string missing = (folder / "no" / "such" / "scene.json").string();
    EXPECT_EQ(quenasset::io::SaveScene(manager.get(), missing).message,
              missing + ": cannot create a temporary file in " + (folder / "no" / "such").string() +
                  ": No such file or directory");
    EXPECT_EQ(quenasset::io::SaveScene(manager.get(), folder.string()).message,
              folder.string() + ": is a folder");
    EXPECT_EQ(Contents(target), "old contents\n");
}

TEST_F(AtomicWrite, LibrariesAreWrittenTheSameWay) {
    ManagerPtr manager = NewManager();
    const auto loaded =
        quenasset::io::LoadLibrary(manager.get(), Fixture("library-objects.library.json"));
    ASSERT_TRUE(loaded.ok) << loaded.message;
    const fs::path file = folder / "library.json";
    ASSERT_TRUE(quenasset::io::SaveLibrary(loaded.library, file.string()).ok);
    ManagerPtr other = NewManager();
    const auto reloaded = quenasset::io::LoadLibrary(other.get(), file.string());
    ASSERT_TRUE(reloaded.ok) << reloaded.message;
    // The root folder was relative to the fixture; it is absolute now, outside the new folder.
    EXPECT_EQ(reloaded.library->rootFolder(), loaded.library->rootFolder());
    EXPECT_EQ(quenasset::io::CompareLibraries(loaded.library, reloaded.library), "");
}

}  // namespace
