// SPDX-License-Identifier: Apache-2.0
#include "quenasset_converters/KVyxDunmoLightConverter.h"

#include "app_conversion/PhotometricReaders.h"
#include "vyx/KString.h"
#include "vyx/KVyxObject.h"
#include "vyx/KVyxProperty.h"
#include "vyx/KVyxVector4.h"
#include "vyx/KVyxXMatrix.h"

namespace quenasset_converters {
namespace {

/// A photometric parameter block is recognised by its marker; the first marker found, in this
/// order, gives the base name of every parameter of the light.
struct PhotometricBlock {
    const char* marker;
    const char* baseName;
};

constexpr PhotometricBlock kPhotometricBlocks[] = {
    {"Dunmo|TPointParameters", "Dunmo|TPoint"},   {"Dunmo|FPointParameters", "Dunmo|FPoint"},
    {"Dunmo|TLinearParameters", "Dunmo|TLinear"}, {"Dunmo|FLinearParameters", "Dunmo|FLinear"},
    {"Dunmo|TAreaParameters", "Dunmo|TArea"},     {"Dunmo|FAreaParameters", "Dunmo|FArea"},
};

/// Distribution codes of "Parameters|BlockID_0_ParameterID_1".
constexpr int kSpotlightDistribution = 1;
constexpr int kPhotometricWebDistribution = 3;

constexpr double kRadiansPerDegree = 0.017453292519943295;

bool HasProperty(const KVyxObject& object, const char* name) {
    return object.FindPropertyHierarchical(name, true).IsValid();
}

/// Reads base + suffix into `value` with `typeCode`; false (value unchanged) when the property
/// is missing or cannot be read that way.
bool ReadParameter(ParameterLookup& parameters, const char* suffix, void* value,
                   EVyxType typeCode) {
    const KVyxProperty property = parameters.Find(suffix);
    return property.IsValid() && property.Get(value, typeCode);
}

bool HasDistribution(const KVyxProperty& parameter, int distribution) {
    int code = 0;
    return parameter.IsValid() && parameter.Get(&code, eVyxInt) && code == distribution;
}

}  // namespace

const char* PhotometricBaseNameOf(const KVyxObject& object) {
    for (const PhotometricBlock& block : kPhotometricBlocks) {
        if (HasProperty(object, block.marker))
            return block.baseName;
    }
    return "";
}

KVyxProperty FindDistributionParameter(ParameterLookup& parameters) {
    return parameters.Find("Parameters|BlockID_0_ParameterID_1");
}

double ReadPhotometricIntensity(ParameterLookup& parameters) {
    double multiplier = 1.0;
    double intensity = 1.0;
    bool useMultiplier = false;
    double percent = 0.0;
    if (ReadParameter(parameters, "Parameters|useMultiplier", &useMultiplier, eVyxBool) &&
        useMultiplier && ReadParameter(parameters, "Parameters|multiplier", &percent, eVyxDouble)) {
        multiplier = percent / 100.0;
    }

    double value = 0.0;
    if (ReadParameter(parameters, "Parameters|intensity", &value, eVyxDouble)) {
        intensity = value;
    }
    return intensity * multiplier;
}

void ReadPhotometricSpotParams(ParameterLookup& parameters, const KVyxProperty& distribution,
                               float& hotSpot, float& fallOff) {
    hotSpot = 0.0f;
    fallOff = 0.0f;
    if (!HasDistribution(distribution, kSpotlightDistribution))
        return;

    double degrees = 0.0;
    if (ReadParameter(parameters, "Spotlight|hotSpot", &degrees, eVyxDouble)) {
        hotSpot = static_cast<float>(degrees * kRadiansPerDegree);
    }
    degrees = 0.0;
    if (ReadParameter(parameters, "Spotlight|falloff", &degrees, eVyxDouble)) {
        fallOff = static_cast<float>(degrees * kRadiansPerDegree);
    }
}

void ReadPhotometricWebParams(ParameterLookup& parameters, const KVyxProperty& distribution,
                              KString& fileName, KVyxXMatrix& transform) {
    fileName = KString();
    transform.SetIdentity();
    if (!HasDistribution(distribution, kPhotometricWebDistribution))
        return;

    // The web's rotation angles go into the transform as they are read.
    KVyxVector4 rotation(0.0, 0.0, 0.0, 0.0);
    ReadParameter(parameters, "Web|xRotation", &rotation[0], eVyxDouble);
    ReadParameter(parameters, "Web|yRotation", &rotation[1], eVyxDouble);
    ReadParameter(parameters, "Web|zRotation", &rotation[2], eVyxDouble);
    transform.SetR(rotation);

    ReadParameter(parameters, "Web|webFile", &fileName, eVyxString);
}

bool KVyxDunmoLightConverter::IsDunmoPhotometricLight(const KVyxObject* object) const {
    return object != nullptr && PhotometricBaseNameOf(*object)[0] != '\0';
}

KString KVyxDunmoLightConverter::PhotometricGetPropertyBaseName(KVyxObject* object) const {
    if (object == nullptr)
        return KString();
    return KString(PhotometricBaseNameOf(*object));
}

double KVyxDunmoLightConverter::PhotometricGetIntensity(KVyxObject* object) const {
    if (object == nullptr)
        return 1.0;
    ParameterLookup parameters(*object, PhotometricBaseNameOf(*object));
    return ReadPhotometricIntensity(parameters);
}

void KVyxDunmoLightConverter::PhotometricGetSpotParams(KVyxObject* object, float& hotSpot,
                                                       float& fallOff) const {
    hotSpot = 0.0f;
    fallOff = 0.0f;
    if (object == nullptr)
        return;
    ParameterLookup parameters(*object, PhotometricBaseNameOf(*object));
    const KVyxProperty distribution = FindDistributionParameter(parameters);
    ReadPhotometricSpotParams(parameters, distribution, hotSpot, fallOff);
}

void KVyxDunmoLightConverter::PhotometricGetWebParams(KVyxObject* object, KString& fileName,
                                                      KVyxXMatrix& transform) const {
    fileName = KString();
    transform.SetIdentity();
    if (object == nullptr)
        return;
    ParameterLookup parameters(*object, PhotometricBaseNameOf(*object));
    const KVyxProperty distribution = FindDistributionParameter(parameters);
    ReadPhotometricWebParams(parameters, distribution, fileName, transform);
}

}  // namespace quenasset_converters
