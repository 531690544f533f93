/// Scene files: saving and loading the scene of legacy materials (N scene materials, N/10 library
/// materials and textures, N/10 mesh nodes) as a JSON scene file.

#include "BenchSupport.h"
#include "SceneGenerators.h"

#include "io/SceneFile.h"

#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace {

using namespace quenasset_bench;

/// A folder of its own under the system's temporary folder, removed with its files at exit.
const std::filesystem::path& WorkFolder() {
    struct Folder {
        std::filesystem::path path;
        Folder() {
            path = std::filesystem::temp_directory_path() /
                   ("quenasset_bench_" + std::to_string(static_cast<long>(getpid())));
            std::error_code ignored;
            std::filesystem::create_directories(path, ignored);
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

std::string ScenePath(long objectCount) {
    return (WorkFolder() / ("scene_" + std::to_string(objectCount) + ".json")).string();
}

/// The file's size in bytes per object, as an extra figure.
void ReportFileSize(const std::string& path, long objectCount) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (!error)
        PendingExtras()["file_B_per_object"] =
            static_cast<double>(size) / static_cast<double>(objectCount);
}

/// Writes the scene to its file.
class SaveRun final : public Prepared {
public:
    explicit SaveRun(long objectCount)
        : mScene(objectCount, false), mPath(ScenePath(objectCount)), mObjectCount(objectCount) {}

    void Run() override { mResult = quenasset::io::SaveScene(mScene.manager.get(), mPath); }

    const char* Verify() const override {
        if (!mResult.ok)
            return "the scene was not saved";
        ReportFileSize(mPath, mObjectCount);
        return nullptr;
    }

private:
    LegacyMaterialScene mScene;
    std::string mPath;
    long mObjectCount;
    quenasset::io::IoResult mResult;
};

/// Reads the file written by a save of the same scene into a fresh manager.
class LoadRun final : public Prepared {
public:
    explicit LoadRun(long objectCount)
        : mPath(ScenePath(objectCount)), mManager(KVyxSdkManager::Create()) {
        // The file is written once per size, by a scene that is gone before the load.
        std::error_code error;
        if (!std::filesystem::exists(mPath, error)) {
            LegacyMaterialScene scene(objectCount, false);
            quenasset::io::SaveScene(scene.manager.get(), mPath);
        }
        mExpected = objectCount;
    }

    void Run() override { mResult = quenasset::io::LoadScene(mManager.get(), mPath); }

    const char* Verify() const override {
        if (!mResult.ok || mResult.scene == nullptr)
            return "the scene was not loaded";
        if (mResult.scene->GetSrcObjectCount(KVyxSurfacePhong::ClassId) != mExpected)
            return "the loaded scene lacks materials";
        return nullptr;
    }

private:
    std::string mPath;
    ManagerPtr mManager;
    long mExpected = 0;
    quenasset::io::SceneLoadResult mResult;
};

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv, [](long maxObjects) {
        Conversions().push_back({"SaveScene: the scene of legacy materials written to a file",
                                 "SaveScene", "", 0});
        Conversions().push_back(
            {"LoadScene: the same file read into a fresh manager", "LoadScene", "", 0});
        RegisterTimed(
            "SaveScene",
            [](long n) -> std::unique_ptr<Prepared> { return std::make_unique<SaveRun>(n); },
            maxObjects);
        RegisterTimed(
            "LoadScene",
            [](long n) -> std::unique_ptr<Prepared> { return std::make_unique<LoadRun>(n); },
            maxObjects);
    });
}
