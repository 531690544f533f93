// SPDX-License-Identifier: Apache-2.0
/// The tool's report engine on the scene of legacy materials: the snapshot of the scene before
/// material replacement with the left-alone reasons, and, once `Process` has run, the snapshot
/// after, the comparison of the two and the text report. The same on a scene whose library and
/// scene materials all share one name ("Material"), replaced from one definition of that name.
///
/// `--save_scene=FILE --objects=N [--shared_name] [--save_library=LIB]` writes the scene (its
/// legacy library, without the asset library) as a scene file instead, and with `--save_library`
/// its asset library as a library file, for runs of the built tool.
///
/// The engine's sources are compiled into this program by the build.

#include "BenchSupport.h"
#include "SceneGenerators.h"

#include "io/LibraryFile.h"
#include "io/SceneFile.h"
#include "quenasset_converters/KVyxSceneProcessor.h"
#include "quenasset_converters/ModuleConverters.h"
#include "tools/engine/LeftAloneReasons.h"
#include "tools/engine/Report.h"
#include "tools/engine/SceneDiff.h"
#include "tools/engine/SceneSnapshot.h"

#include <cstring>
#include <ostream>
#include <streambuf>

namespace {

using namespace quenasset_bench;
using quenasset_converters::KVyxSceneProcessor;
namespace tool = quenasset_tool;

/// Gives every material of the scene and of its legacy library the name "Material", and the
/// asset library one definition of that name (when it has an asset library).
void ShareOneName(LegacyMaterialScene& scene) {
    for (int i = 0; i < scene.legacyLibrary->GetSrcObjectCount(); ++i) {
        KVyxObject* object = scene.legacyLibrary->GetSrcObject(i);
        if (object->Is(KVyxSurfaceMaterial::ClassId))
            object->SetName("Material");
    }
    for (int i = 0; i < scene.scene->GetSrcObjectCount(); ++i) {
        KVyxObject* object = scene.scene->GetSrcObject(i);
        if (object->Is(KVyxSurfacePhong::ClassId))
            object->SetName("Material");
    }
    if (scene.assetLibrary != nullptr) {
        assets::AssetLibraryBuilder builder(*scene.assetLibrary);
        const assets::AssetSchema* generic = builder.AddSchema("Generic", "materialappearance");
        assets::AssetDefinition* definition = builder.AddDefinition("Material", generic);
        for (const MaterialProperty& row : MaterialProperties())
            AddMaterialAssetProperty(builder, *definition, row, 0);
    }
}

/// A stream that only counts what is written to it.
class CountingBuffer final : public std::streambuf {
public:
    std::size_t count = 0;

protected:
    int_type overflow(int_type c) override {
        ++count;
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char*, std::streamsize n) override {
        count += static_cast<std::size_t>(n);
        return n;
    }
};

/// A scene of legacy materials with the module's class registered.
class ReportScene {
public:
    ReportScene(long objectCount, bool sharedName) : mScene(objectCount) {
        if (sharedName)
            ShareOneName(mScene);
        quenasset_converters::Module_ConvertersInit(mScene.manager.get());
    }
    ~ReportScene() { quenasset_converters::Module_ConvertersRelease(mScene.manager.get()); }

    LegacyMaterialScene& scene() { return mScene; }

    tool::LeftAloneReasons Explain(const tool::SceneSnapshot& before) const {
        return tool::CombineReasons(
            tool::ExplainMaterialReplacement(before, mScene.scene, mScene.assetLibrary, false),
            tool::ExplainLightConversion(before, mScene.scene, mScene.manager.get()));
    }

    bool Process() {
        KVyxSceneProcessor* processor =
            KVyxSceneProcessor::Create(mScene.manager.get(), "Scene processor");
        if (processor == nullptr)
            return false;
        processor->SetAssetLibrary(mScene.assetLibrary);
        const bool processed = processor->Process(mScene.scene, false, false);
        processor->Destroy();
        return processed;
    }

private:
    LegacyMaterialScene mScene;
};

/// The snapshot before the conversion and the reasons.
class SnapshotRun final : public Prepared {
public:
    SnapshotRun(long objectCount, bool sharedName) : mScene(objectCount, sharedName) {}

    void Run() override {
        const auto before = tool::SceneSnapshot::Take(mScene.scene().manager.get(),
                                                      std::make_shared<tool::StringPool>());
        mReasons = mScene.Explain(before).byObject.size();
        mObjects = before.objects.size();
    }

    const char* Verify() const override {
        return mObjects > 0 && mReasons == mObjects ? nullptr : "no reason for every object";
    }

private:
    ReportScene mScene;
    std::size_t mObjects = 0;
    std::size_t mReasons = 0;
};

/// The snapshot after the conversion, the comparison, the reasons applied and the text report.
class CompareRun final : public Prepared {
public:
    CompareRun(long objectCount, bool sharedName)
        : mScene(objectCount, sharedName), mPool(std::make_shared<tool::StringPool>()) {
        mReport.command = "upgrade";
        mReport.file = "scene.json";
        mReport.before = std::make_shared<tool::SceneSnapshot>(
            tool::SceneSnapshot::Take(mScene.scene().manager.get(), mPool));
        mReasons = mScene.Explain(*mReport.before);
        mProcessed = mScene.Process();
        const long objects = mScene.scene().sceneObjects;
        mExpected = static_cast<std::size_t>(objects + 2 * std::max(1L, objects / 10));
    }

    void Run() override {
        mReport.after = std::make_shared<tool::SceneSnapshot>(
            tool::SceneSnapshot::Take(mScene.scene().manager.get(), mPool));
        mReport.diff = tool::CompareSnapshots(*mReport.before, *mReport.after);
        tool::ApplyReasons(mReasons, mReport.diff);
        CountingBuffer buffer;
        std::ostream out(&buffer);
        tool::WriteTextSection(out, mReport, false);
        mWritten = buffer.count;
    }

    const char* Verify() const override {
        if (!mProcessed)
            return "Process returned false";
        if (mWritten == 0)
            return "no report written";
        // Every legacy library object and every scene material was replaced.
        if (static_cast<std::size_t>(mReport.diff.Count(tool::ChangeKind::Replaced)) < mExpected)
            return "a replacement was not paired with its legacy object";
        return nullptr;
    }

private:
    ReportScene mScene;
    std::shared_ptr<tool::StringPool> mPool;
    tool::FileReport mReport;
    tool::LeftAloneReasons mReasons;
    bool mProcessed = false;
    std::size_t mExpected = 0;
    std::size_t mWritten = 0;
};

/// Writes the scene file of `--save_scene` and, when `libraryPath` is not null, the asset
/// library file of `--save_library`; the exit status of the program.
int SaveSceneFile(const char* path, const char* libraryPath, long objectCount, bool sharedName) {
    quenasset::io::IoResult result;
    {
        LegacyMaterialScene scene(objectCount, false);
        if (sharedName)
            ShareOneName(scene);
        result = quenasset::io::SaveScene(scene.manager.get(), path);
    }
    if (result.ok && libraryPath != nullptr) {
        LegacyMaterialScene scene(objectCount, true);
        if (sharedName)
            ShareOneName(scene);
        result = quenasset::io::SaveLibrary(scene.assetLibrary, libraryPath);
    }
    if (!result.ok) {
        std::fprintf(stderr, "%s\n", result.message.c_str());
        return 1;
    }
    return 0;
}

const char* FlagValue(int argc, char** argv, const char* flag) {
    const std::size_t length = std::strlen(flag);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], flag, length) == 0)
            return argv[i] + length;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* path = FlagValue(argc, argv, "--save_scene=")) {
        const char* objects = FlagValue(argc, argv, "--objects=");
        bool sharedName = false;
        for (int i = 1; i < argc; ++i)
            sharedName = sharedName || std::strcmp(argv[i], "--shared_name") == 0;
        return SaveSceneFile(path, FlagValue(argc, argv, "--save_library="),
                             objects != nullptr ? std::atol(objects) : 100000, sharedName);
    }
    return RunBenchmarks(argc, argv, [](long maxObjects) {
        Conversions().push_back({"Report: snapshot before and left-alone reasons (scene of legacy "
                                 "materials)",
                                 "ReportSnapshot", "", 0, ""});
        Conversions().push_back({"Report: the same, every material named \"Material\"",
                                 "ReportSnapshotSharedName", "", 0, ""});
        Conversions().push_back({"Report: snapshot after, comparison, reasons applied, text "
                                 "report (scene of legacy materials)",
                                 "ReportCompare", "", 0, ""});
        Conversions().push_back({"Report: the same, every material named \"Material\"",
                                 "ReportCompareSharedName", "", 0, ""});
        RegisterTimed(
            "ReportSnapshot",
            [](long n) -> std::unique_ptr<Prepared> {
                return std::make_unique<SnapshotRun>(n, false);
            },
            maxObjects);
        RegisterTimed(
            "ReportSnapshotSharedName",
            [](long n) -> std::unique_ptr<Prepared> {
                return std::make_unique<SnapshotRun>(n, true);
            },
            maxObjects);
        RegisterTimed(
            "ReportCompare",
            [](long n) -> std::unique_ptr<Prepared> {
                return std::make_unique<CompareRun>(n, false);
            },
            maxObjects);
        RegisterTimed(
            "ReportCompareSharedName",
            [](long n) -> std::unique_ptr<Prepared> {
                return std::make_unique<CompareRun>(n, true);
            },
            maxObjects);
    });
}
