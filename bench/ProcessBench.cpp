// SPDX-License-Identifier: Apache-2.0
/// Material replacement: `KVyxSceneProcessor::Process` on a scene of legacy materials, against
/// its floor, materialising the same replacement assets with `AssetMaterializer` alone.

#include "BenchSupport.h"
#include "SceneGenerators.h"

#include "asset_materialisation/AssetMaterializer.h"
#include "quenasset_converters/KVyxSceneProcessor.h"
#include "quenasset_converters/ModuleConverters.h"

namespace {

using namespace quenasset_bench;
using quenasset_converters::AssetMaterializer;
using quenasset_converters::KVyxSceneProcessor;

/// `Process` on the whole scene, as a host runs it.
class ProcessRun final : public Prepared {
public:
    explicit ProcessRun(long objectCount) : mScene(objectCount) {
        KVyxSdkManager* manager = mScene.manager.get();
        quenasset_converters::Module_ConvertersInit(manager);
        mProcessor = KVyxSceneProcessor::Create(manager, "Scene processor");
        if (mProcessor != nullptr)
            mProcessor->SetAssetLibrary(mScene.assetLibrary);

        const PropertyCensus census = TakeCensus(*manager);
        mCensus = census;
    }
    ~ProcessRun() override {
        if (mProcessor != nullptr)
            mProcessor->Destroy();
        quenasset_converters::Module_ConvertersRelease(mScene.manager.get());
    }

    void Run() override {
        if (mProcessor != nullptr)
            mResult = mProcessor->Process(mScene.scene, false, false);
    }

    const char* Verify() const override {
        if (!mResult)
            return "Process returned false";
        // Every legacy object of the library was replaced (its replacement took its place in
        // the library document): textures by UnifiedBitmap objects, materials by objects whose
        // glossiness is a double. Every scene material was replaced too.
        const KVyxLibrary& library = *mScene.legacyLibrary;
        for (int i = 0; i < library.GetSrcObjectCount(); ++i) {
            const KVyxObject* object = library.GetSrcObject(i);
            const bool replaced =
                object->Is(KVyxTexture::ClassId)
                    ? object->FindProperty("texture_UOffset").IsValid()
                    : object->FindProperty("generic_glossiness").GetPropertyDataType() ==
                          DTDouble;
            if (!replaced)
                return "a legacy library object was left";
        }
        if (mScene.scene->GetSrcObjectCount(KVyxSurfacePhong::ClassId) != 0)
            return "legacy scene materials were left";
        if (mScene.scene->GetSrcObjectCount(KVyxSurfaceMaterial::ClassId) != mScene.sceneObjects)
            return "the scene lost materials";
        return nullptr;
    }

    const PropertyCensus& census() const { return mCensus; }

private:
    LegacyMaterialScene mScene;
    KVyxSceneProcessor* mProcessor = nullptr;
    PropertyCensus mCensus;
    bool mResult = false;
};

/// What `Process` cannot avoid: one scene object, with its properties and connected textures,
/// per legacy object, each from a fresh instance of its definition and a fresh materializer.
class MaterialisationFloor final : public Prepared {
public:
    explicit MaterialisationFloor(long objectCount) : mScene(objectCount) {}

    void Run() override {
        KVyxSdkManager* manager = mScene.manager.get();
        for (const morvane::platform::assets::AssetDefinition* definition : mScene.replacements) {
            morvane::platform::assets::IAssetInstance* instance = definition->createInstance();
            {
                AssetMaterializer materializer;
                if (materializer.CreateSceneObject(instance, manager) != nullptr)
                    ++mMade;
            }
            instance->release();
        }
    }

    const char* Verify() const override {
        return mMade == static_cast<long>(mScene.replacements.size())
                   ? nullptr
                   : "an asset was not materialised";
    }

private:
    LegacyMaterialScene mScene;
    long mMade = 0;
};

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv, [](long maxObjects) {
        Conversions().push_back({"Process: legacy materials replaced (N scene objects, N/10 "
                                 "library materials with a texture each)",
                                 "Process", "Process_floor_materialisation", 2.0, "process"});
        RegisterTimed(
            "Process",
            [](long n) -> std::unique_ptr<Prepared> {
                auto run = std::make_unique<ProcessRun>(n);
                const PropertyCensus& census = run->census();
                // Bytes of the whole scene (scene, legacy library, asset library) per property
                // of a scalar kind.
                PendingExtras()["scalar_properties"] =
                    static_cast<double>(census.scalarProperties);
                PendingExtras()["properties"] = static_cast<double>(census.properties);
                return run;
            },
            maxObjects);
        RegisterTimed(
            "Process_floor_materialisation",
            [](long n) -> std::unique_ptr<Prepared> {
                return std::make_unique<MaterialisationFloor>(n);
            },
            maxObjects);
    });
}
