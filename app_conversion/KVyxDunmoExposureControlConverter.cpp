// SPDX-License-Identifier: Apache-2.0
#include "quenasset_converters/KVyxDunmoExposureControlConverter.h"

#include <cmath>

#include "vyx/KVyxExposureControl.h"
#include "vyx/KVyxImageProcess.h"
#include "vyx/KVyxObject.h"
#include "vyx/KVyxProperty.h"
#include "vyx/KVyxScene.h"
#include "vyx/KVyxSdkManager.h"

namespace quenasset_converters {
namespace {

constexpr const char* kToneMapperClassName = "KVyxImageProcessSimpleToneMapper";
constexpr const char* kCreatedImageProcessName = "Photographic Exposure Control";

constexpr double kReferenceFilmSpeed = 100.0;
constexpr double kLowestExposureValue = -6.0;
constexpr double kHighestExposureValue = 16.0;
constexpr double kGammaDivisor = 2.2;

/// Exposure settings copied one to one: source property on the exposure control, target
/// property on the image process, both doubles.
struct DirectSetting {
    const char* source;
    const char* target;
};

bool ReadDouble(const KVyxObject& object, const char* name, double& value) {
    KVyxProperty property = object.FindPropertyHierarchical(name, true);
    return property.IsValid() && property.Get(&value, eVyxDouble);
}

void WriteDouble(KVyxObject& target, const char* name, double value) {
    KVyxProperty property = target.FindProperty(name, true);
    if (property.IsValid())
        property.Set(&value, eVyxDouble, true);
}

/// Copies a double from `source` to `target` when both properties exist and the read succeeds.
void CopyDouble(const KVyxObject& source, const char* sourceName, KVyxObject& target,
                const char* targetName) {
    KVyxProperty sourceProperty = source.FindPropertyHierarchical(sourceName, true);
    KVyxProperty targetProperty = target.FindProperty(targetName, true);
    if (!sourceProperty.IsValid() || !targetProperty.IsValid())
        return;
    double value = 0.0;
    if (sourceProperty.Get(&value, eVyxDouble))
        targetProperty.Set(&value, eVyxDouble, true);
}

/// The target of the conversion: the image process given by the caller, else the scene's first
/// tone-mapping image process, else a new one created in and connected to the scene. Null when
/// none can be had.
KVyxObject* ChooseTarget(KVyxScene& scene, KVyxImageProcess* imageProcess) {
    if (imageProcess != nullptr)
        return imageProcess;

    KVyxSdkManager* manager = scene.GetVyxSdkManager();
    if (manager == nullptr)
        return nullptr;
    const kVyxClassId toneMapperClass = manager->FindClass(kToneMapperClassName);

    if (scene.GetSrcObjectCount(toneMapperClass) > 0) {
        KVyxObject* existing = scene.GetSrcObject(toneMapperClass, 0);
        if (existing != nullptr && existing->Is(KVyxImageProcess::ClassId))
            return existing;
    }

    KVyxObject* created =
        manager->CreateClass(&scene, toneMapperClass, kCreatedImageProcessName, nullptr, nullptr);
    if (created == nullptr)
        return nullptr;
    if (!created->Is(KVyxImageProcess::ClassId)) {
        created->Destroy(false, false);
        return nullptr;
    }
    scene.ConnectSrcObject(created, 0);
    return created;
}

/// Mode 0: the exposure value as given, not clamped.
void ConvertGivenExposureValue(const KVyxObject& exposure, KVyxObject& target) {
    CopyDouble(exposure, "Dunmo|p|exposure_value", target, "ExposureValue");
}

/// Mode 1: the exposure value from aperture, shutter speed and film speed, clamped to the
/// usable range. A value that is not a number (zero or negative inputs) is not written.
void ConvertPhotographicExposureValue(const KVyxObject& exposure, KVyxObject& target) {
    double aperture = 0.0;
    double shutterSpeed = 0.0;
    double filmSpeed = 0.0;
    if (!ReadDouble(exposure, "Dunmo|p|f_stop", aperture) ||
        !ReadDouble(exposure, "Dunmo|p|shutter_speed", shutterSpeed) ||
        !ReadDouble(exposure, "Dunmo|p|film_isoUI", filmSpeed)) {
        return;
    }

    // ln 2 held in single precision, as the photographic formula has always used it.
    const float ln2 = static_cast<float>(std::log(2.0));
    const double exposureTerm = std::log(aperture * aperture / (1.0 / shutterSpeed)) / ln2;
    double exposureValue = exposureTerm + std::log(filmSpeed / kReferenceFilmSpeed) / ln2;
    if (std::isnan(exposureValue))
        return;

    if (exposureValue <= kLowestExposureValue) {
        exposureValue = kLowestExposureValue;
    } else if (exposureValue >= kHighestExposureValue) {
        exposureValue = kHighestExposureValue;
    }
    WriteDouble(target, "ExposureValue", exposureValue);
}

void ConvertExposureValue(const KVyxObject& exposure, KVyxObject& target) {
    KVyxProperty modeProperty = exposure.FindPropertyHierarchical("Dunmo|p|exposure_mode", true);
    int mode = 0;
    if (!modeProperty.IsValid() || !modeProperty.Get(&mode, eVyxInt))
        return;
    if (mode == 0) {
        ConvertGivenExposureValue(exposure, target);
    } else if (mode == 1) {
        ConvertPhotographicExposureValue(exposure, target);
    }
}

/// Gamma on: the gamma divided by 2.2; gamma off: the mid-tones as they are.
void ConvertMidtones(const KVyxObject& exposure, KVyxObject& target) {
    KVyxProperty gammaSwitch = exposure.FindPropertyHierarchical("Dunmo|p|gammaOnOff", true);
    bool gammaOn = false;
    if (!gammaSwitch.IsValid() || !gammaSwitch.Get(&gammaOn, eVyxBool))
        return;
    if (gammaOn) {
        double gamma = 0.0;
        if (ReadDouble(exposure, "Dunmo|p|gamma", gamma)) {
            WriteDouble(target, "Midtones", gamma / kGammaDivisor);
        }
    } else {
        CopyDouble(exposure, "Dunmo|p|midtones", target, "Midtones");
    }
}

}  // namespace

KVyxDunmoExposureControlConverter::KVyxDunmoExposureControlConverter(
    KVyxSdkManager& manager) noexcept
    : mManager(manager) {}

KVyxDunmoExposureControlConverter::~KVyxDunmoExposureControlConverter() = default;

void KVyxDunmoExposureControlConverter::Convert(KVyxScene* scene,
                                                KVyxImageProcess* imageProcess) const {
    if (scene == nullptr)
        return;

    // Only the scene's first exposure control is converted; without one nothing is created.
    if (scene->GetSrcObjectCount(KVyxExposureControl::ClassId) == 0)
        return;
    const KVyxObject* exposure = scene->GetSrcObject(KVyxExposureControl::ClassId, 0);
    if (exposure == nullptr)
        return;

    KVyxObject* target = ChooseTarget(*scene, imageProcess);
    if (target == nullptr)
        return;

    ConvertExposureValue(*exposure, *target);
    CopyDouble(*exposure, "Dunmo|p|burn_highlights", *target, "Highlights");
    ConvertMidtones(*exposure, *target);

    static constexpr DirectSetting kRemainingSettings[] = {
        {"Dunmo|p|shadows", "Shadows"},
        {"Dunmo|p|whitepointKelvin", "WhitePoint"},
        {"Dunmo|p|saturation", "Saturation"},
    };
    for (const DirectSetting& setting : kRemainingSettings) {
        CopyDouble(*exposure, setting.source, *target, setting.target);
    }
}

}  // namespace quenasset_converters
