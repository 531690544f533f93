// SPDX-License-Identifier: Apache-2.0
/// Light and exposure conversion: `KVyxDunmoConverter::Convert` on a scene of N nodes, against
/// its floor, `CopyCreateAllProperties` of the light definitions alone onto the same lights.
/// A second table sets it against every step a light needs (definition properties, parameter
/// values, implementation), called on the same lights without the walk: what is left is the
/// walk's own cost for the N nodes, the daylight system and the exposure control.

#include "BenchSupport.h"
#include "SceneGenerators.h"

#include "quenasset_converters/KVyxDunmoConverter.h"
#include "quenasset_converters/KVyxDunmoLightConverter.h"
// The light converter's steps one at a time, as its tests reach them.
#include "tests/app_conversion/LightConverterTestAccess.h"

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

/// Every step a light of the scene needs, on each light in turn, without the walk that finds
/// them: the definition's properties, the values taken from the light's parameters and the
/// definition's implementation.
class LightStepsReference final : public Prepared {
public:
    explicit LightStepsReference(long nodeCount)
        : mScene(nodeCount), mConverter(*mScene.manager) {}

    void Run() override {
        using Access = KVyxDunmoLightConverterTestAccess;
        for (KVyxLight* light : mScene.photometricLights) {
            Access::CopyCreateAllProperties(mConverter, *mScene.photometricDefinition, *light);
            Access::PhotometricTransferPropertyValues(mConverter, light, light);
            Access::CopyAssetImplementation(mConverter, *mScene.photometricDefinition, *light,
                                            *mScene.scene);
        }
        for (KVyxLight* light : mScene.portals) {
            Access::CopyCreateAllProperties(mConverter, *mScene.portalDefinition, *light);
            Access::CopyDaylightPortalPropertyValues(mConverter, *light, *light);
            Access::CopyAssetImplementation(mConverter, *mScene.portalDefinition, *light,
                                            *mScene.scene);
        }
    }

    const char* Verify() const override {
        for (const KVyxLight* light : mScene.photometricLights) {
            if (!light->FindProperty("intensityValue").IsValid() ||
                light->GetImplementationCount() != 1)
                return "a light did not get its definition's properties and implementation";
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
                                 "Convert", "Convert_floor_light_definitions", 2.0, "lights"});
        Conversions().push_back({"Convert against the steps each light needs, without the walk "
                                 "(for information: the rest is the walk over all N nodes)",
                                 "Convert", "Convert_light_steps", 0.0, ""});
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
        RegisterTimed(
            "Convert_light_steps",
            [](long n) -> std::unique_ptr<Prepared> {
                return std::make_unique<LightStepsReference>(n);
            },
            maxObjects);
    });
}
