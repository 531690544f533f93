// SPDX-License-Identifier: Apache-2.0
/// Scene files: saving and loading the scene of legacy materials (N scene materials, N/10 library
/// materials and textures, N/10 mesh nodes) as a JSON scene file, and the built tool's
/// `convert -o` of that file as a process. Each is set against simdjson's DOM parse and full walk
/// of the file it reads or writes, measured in the same run.

#include "BenchSupport.h"
#include "SceneGenerators.h"

#include "io/LibraryFile.h"
#include "io/SceneFile.h"

#include <simdjson.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>

extern char** environ;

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

/// The file `LoadScene` reads and the tool converts: the scene saved once per size.
std::string ScenePath(long objectCount) {
    return (WorkFolder() / ("scene_" + std::to_string(objectCount) + ".json")).string();
}

/// The file `SaveScene` writes.
std::string SavedPath(long objectCount) {
    return (WorkFolder() / ("saved_" + std::to_string(objectCount) + ".json")).string();
}

/// Saves the scene of `objectCount` objects to `path` unless the file is there already.
void EnsureSceneFile(long objectCount, const std::string& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        LegacyMaterialScene scene(objectCount, false);
        quenasset::io::SaveScene(scene.manager.get(), path);
    }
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
        : mScene(objectCount, false), mPath(SavedPath(objectCount)), mObjectCount(objectCount) {}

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
        EnsureSceneFile(objectCount, mPath);
        mExpected = objectCount;
    }

    void Run() override {
        const std::size_t before = HeapCounter::Current();
        mResult = quenasset::io::LoadScene(mManager.get(), mPath);
        mLoadedBytes = BytesAbove(HeapCounter::Current(), before);
    }

    const char* Verify() const override {
        if (!mResult.ok || mResult.scene == nullptr)
            return "the scene was not loaded";
        // What the loaded scene holds, beside which the load's peak is read.
        if (HeapCounter::Enabled())
            PendingExtras()["loaded_scene_B_per_object"] =
                mLoadedBytes / static_cast<double>(mExpected);
        if (mResult.scene->GetSrcObjectCount(KVyxSurfacePhong::ClassId) != mExpected)
            return "the loaded scene lacks materials";
        return nullptr;
    }

private:
    std::string mPath;
    ManagerPtr mManager;
    long mExpected = 0;
    double mLoadedBytes = 0;
    quenasset::io::SceneLoadResult mResult;
};

/// What a walk of a parsed document saw: enough to keep every visit.
struct WalkTally {
    std::uint64_t elements = 0;
    std::uint64_t textBytes = 0;
    double numbers = 0;
};

void Walk(simdjson::dom::element element, WalkTally& tally) {
    ++tally.elements;
    switch (element.type()) {
    case simdjson::dom::element_type::ARRAY:
        for (simdjson::dom::element child : simdjson::dom::array(element))
            Walk(child, tally);
        break;
    case simdjson::dom::element_type::OBJECT:
        for (simdjson::dom::key_value_pair field : simdjson::dom::object(element)) {
            tally.textBytes += field.key.size();
            Walk(field.value, tally);
        }
        break;
    case simdjson::dom::element_type::STRING:
        tally.textBytes += std::string_view(element).size();
        break;
    case simdjson::dom::element_type::INT64:
        tally.numbers += static_cast<double>(std::int64_t(element));
        break;
    case simdjson::dom::element_type::UINT64:
        tally.numbers += static_cast<double>(std::uint64_t(element));
        break;
    case simdjson::dom::element_type::DOUBLE:
        tally.numbers += double(element);
        break;
    case simdjson::dom::element_type::BOOL:
        tally.numbers += bool(element) ? 1 : 0;
        break;
    case simdjson::dom::element_type::NULL_VALUE:
        break;
    }
}

/// simdjson's DOM parse of a scene file, read from disk, and a walk of every value of it: what
/// reading the file costs at the speed of the hardware.
class SimdjsonWalk final : public Prepared {
public:
    /// `saved`: the file `SaveScene` writes (saved here first); otherwise the file `LoadScene`
    /// reads.
    SimdjsonWalk(long objectCount, bool saved)
        : mPath(saved ? SavedPath(objectCount) : ScenePath(objectCount)) {
        EnsureSceneFile(objectCount, mPath);
    }

    void Run() override {
        simdjson::dom::parser parser;
        simdjson::padded_string text;
        if (simdjson::padded_string::load(mPath).get(text) != simdjson::SUCCESS)
            return;
        simdjson::dom::element root;
        if (parser.parse(text).get(root) != simdjson::SUCCESS)
            return;
        Walk(root, mTally);
    }

    const char* Verify() const override {
        return mTally.elements > 0 && mTally.textBytes > 0 ? nullptr
                                                           : "simdjson did not parse the file";
    }

private:
    std::string mPath;
    WalkTally mTally;
};

#ifdef QUENASSET_BENCH_TOOL
/// The built tool's `convert -o` of the scene file with the library its materials are replaced
/// from, run as a process with the default report (written to a file). The tool's heap and its
/// resident peak are counted by the preloaded counter. Under callgrind the
/// tool itself runs under a callgrind of its own, writing its counts to the folder bench/run
/// names in QUENASSET_BENCH_CALLGRIND_DIR as process.ToolConvert.<N>.out.
class ToolConvertRun final : public Prepared {
public:
    explicit ToolConvertRun(long objectCount)
        : mObjectCount(objectCount),
          mScenePath(ScenePath(objectCount)),
          mLibraryPath((WorkFolder() / ("library_" + std::to_string(objectCount) + ".json")).string()),
          mOutputPath((WorkFolder() / ("converted_" + std::to_string(objectCount) + ".json")).string()),
          mReportPath((WorkFolder() / "tool_report.txt").string()),
          mErrorPath((WorkFolder() / "tool_errors.txt").string()),
          mCountPath((WorkFolder() / "tool_heap.txt").string()) {
        EnsureSceneFile(objectCount, mScenePath);
        std::error_code error;
        if (!std::filesystem::exists(mLibraryPath, error)) {
            LegacyMaterialScene scene(objectCount, true);
            quenasset::io::SaveLibrary(scene.assetLibrary, mLibraryPath);
        }
        for (const std::string* path : {&mOutputPath, &mCountPath, &mReportPath, &mErrorPath})
            std::filesystem::remove(*path, error);
    }

    void Run() override {
        std::vector<std::string> command;
        const char* callgrindFolder = std::getenv("QUENASSET_BENCH_CALLGRIND_DIR");
        const bool counted = RUNNING_ON_VALGRIND != 0 && callgrindFolder != nullptr;
        if (counted) {
            command = {"valgrind", "--tool=callgrind", "--quiet",
                       std::string("--callgrind-out-file=") + callgrindFolder +
                           "/process.ToolConvert." + std::to_string(mObjectCount) + ".out"};
        }
        for (const char* argument : {QUENASSET_BENCH_TOOL, "convert"})
            command.push_back(argument);
        command.insert(command.end(),
                       {mScenePath, "--library", mLibraryPath, "-o", mOutputPath});

        std::vector<std::string> environment;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string_view text(*variable);
            if (text.rfind("LD_PRELOAD=", 0) != 0 && text.rfind("QUENASSET_HEAP_COUNT_OUT=", 0) != 0)
                environment.emplace_back(text);
        }
#ifdef QUENASSET_BENCH_HEAP_COUNT
        if (!counted) {
            environment.push_back(std::string("LD_PRELOAD=") + QUENASSET_BENCH_HEAP_COUNT);
            environment.push_back("QUENASSET_HEAP_COUNT_OUT=" + mCountPath);
        }
#endif

        std::vector<char*> argv;
        for (std::string& argument : command)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, mReportPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, mErrorPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t child = 0;
        const int spawned =
            posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            mProblem = "the tool could not be started";
            return;
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child) {
            mProblem = "the tool's process was lost";
            return;
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            mProblem = "the tool failed (see its standard error)";
            return;
        }
        ReadHeapCounts();
    }

    const char* Verify() const override {
        if (mProblem != nullptr)
            return mProblem;
        std::error_code error;
        if (std::filesystem::file_size(mOutputPath, error) == 0 || error)
            return "the tool wrote no converted scene";
        if (std::filesystem::file_size(mReportPath, error) == 0 || error)
            return "the tool printed no report";
        return nullptr;
    }

    const ProcessFigures* OtherProcess() const override { return &mFigures; }

private:
    void ReadHeapCounts() {
        std::ifstream in(mCountPath);
        std::string key;
        double value = 0;
        while (in >> key >> value) {
            if (key == "allocations")
                mFigures.allocations = value;
            else if (key == "peak_bytes")
                mFigures.peakHeapBytes = value;
            else if (key == "peak_resident_bytes" && value > 0)
                mFigures.maxResidentBytes = value;
        }
    }

    long mObjectCount;
    std::string mScenePath;
    std::string mLibraryPath;
    std::string mOutputPath;
    std::string mReportPath;
    std::string mErrorPath;
    std::string mCountPath;
    const char* mProblem = nullptr;
    ProcessFigures mFigures;
};
#endif

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv, [](long maxObjects) {
        Conversions().push_back({"SaveScene: the scene of legacy materials written to a file "
                                 "(floor: simdjson's parse and walk of the file written)",
                                 "SaveScene", "SaveScene_simdjson", 4.0, "save_scene"});
        Conversions().push_back({"LoadScene: the same file read into a fresh manager (floor: "
                                 "simdjson's parse and walk of the file read)",
                                 "LoadScene", "LoadScene_simdjson", 4.0, "load_scene"});
#ifdef QUENASSET_BENCH_TOOL
        Conversions().push_back({"quenasset convert -o of the same file, as a process, with the "
                                 "default report (floor: simdjson's parse and walk of the file)",
                                 "ToolConvert", "LoadScene_simdjson", 25.0, "tool_convert"});
#endif
        RegisterTimed(
            "SaveScene",
            [](long n) -> std::unique_ptr<Prepared> { return std::make_unique<SaveRun>(n); },
            maxObjects);
        RegisterTimed(
            "SaveScene_simdjson",
            [](long n) -> std::unique_ptr<Prepared> {
                return std::make_unique<SimdjsonWalk>(n, true);
            },
            maxObjects);
        RegisterTimed(
            "LoadScene",
            [](long n) -> std::unique_ptr<Prepared> { return std::make_unique<LoadRun>(n); },
            maxObjects);
        RegisterTimed(
            "LoadScene_simdjson",
            [](long n) -> std::unique_ptr<Prepared> {
                return std::make_unique<SimdjsonWalk>(n, false);
            },
            maxObjects);
#ifdef QUENASSET_BENCH_TOOL
        RegisterTimed(
            "ToolConvert",
            [](long n) -> std::unique_ptr<Prepared> {
                return std::make_unique<ToolConvertRun>(n);
            },
            maxObjects, 5);  // a process of its own: a few runs are stable enough
#endif
    });
}
