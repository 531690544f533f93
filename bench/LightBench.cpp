/// Light and exposure conversion: `KVyxDunmoConverter::Convert` on a scene of N nodes, against
/// its floor, `CopyCreateAllProperties` of the light definitions alone onto the same lights.

#include "BenchSupport.h"
#include "SceneGenerators.h"

#include "quenasset_converters/KVyxDunmoConverter.h"
#include "quenasset_converters/KVyxDunmoLightConverter.h"

namespace quenasset_converters {

/// Reaches the light converter's step that gives a light the properties of its definition (the
/// converter declares this name its friend).
struct KVyxDunmoLightConverterTestAccess {
    static void CopyCreateAllProperties(const KVyxDunmoLightConverter& converter,
                                        const KVyxObject& definition, KVyxObject& target) {
        converter.CopyCreateAllProperties(definition, target);
    }
};

}  // namespace quenasset_converters

namespace {

using namespace quenasset_bench;
using quenasset_converters::KVyxDunmoConverter;
using quenasset_converters::KVyxDunmoLightConverter;
using quenasset_converters::KVyxDunmoLightConverterTestAccess;

/// The whole conversion, as a host runs it: lights, then the exposure control.
class ConvertRun final : public Prepared {
public:
    explicit ConvertRun(long nodeCount) : mScene(nodeCount), mConverter(*mScene.manager) {
        const PropertyCensus census = TakeCensus(*mScene.manager);
        PendingExtras()["scalar_properties"] = static_cast<double>(census.scalarProperties);
        PendingExtras()["properties"] = static_cast<double>(census.properties);
    }

    void Run() override { mConverter.Convert(mScene.scene, mScene.toneMapper); }

    const char* Verify() const override {
        for (const KVyxLight* light : mScene.photometricLights) {
            if (!light->FindProperty("intensityValue").IsValid() ||
                light->GetImplementationCount() != 1)
                return "a photometric light was not converted";
        }
        for (const KVyxLight* light : mScene.portals) {
            if (!light->FindProperty("cutoff_threshold").IsValid())
                return "a daylight portal was not converted";
        }
        double exposureValue = 0.0;
        mScene.toneMapper->FindProperty("ExposureValue").Get(&exposureValue, eVyxDouble);
        if (exposureValue < 12.0 || exposureValue > 14.0)
            return "the exposure control was not converted";
        return nullptr;
    }

private:
    DunmoLightScene mScene;
    KVyxDunmoConverter mConverter;
};

/// What the light walk cannot avoid: each light gets the properties of its definition.
class LightDefinitionFloor final : public Prepared {
public:
    explicit LightDefinitionFloor(long nodeCount) : mScene(nodeCount), mConverter(*mScene.manager) {}

    void Run() override {
        for (KVyxLight* light : mScene.photometricLights) {
            KVyxDunmoLightConverterTestAccess::CopyCreateAllProperties(
                mConverter, *mScene.photometricDefinition, *light);
        }
        for (KVyxLight* light : mScene.portals) {
            KVyxDunmoLightConverterTestAccess::CopyCreateAllProperties(
                mConverter, *mScene.portalDefinition, *light);
        }
    }

    const char* Verify() const override {
        for (const KVyxLight* light : mScene.photometricLights) {
            if (!light->FindProperty("intensityValue").IsValid())
                return "a light did not get its definition's properties";
        }
        return nullptr;
    }

private:
    DunmoLightScene mScene;
    KVyxDunmoLightConverter mConverter;
};

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv, [](long maxObjects) {
        Conversions().push_back({"Convert: modelling-application lights and exposure (N nodes, "
                                 "N/10 photometric lights, N/100 portals, a daylight system)",
                                 "Convert", "Convert_floor_light_definitions", 2.0});
        RegisterTimed(
            "Convert",
            [](long n) -> std::unique_ptr<Prepared> { return std::make_unique<ConvertRun>(n); },
            maxObjects);
        RegisterTimed(
            "Convert_floor_light_definitions",
            [](long n) -> std::unique_ptr<Prepared> {
                return std::make_unique<LightDefinitionFloor>(n);
            },
            maxObjects);
    });
}
