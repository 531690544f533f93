#include "quenasset_converters/KVyxDunmoLightConverter.h"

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
bool ReadParameter(const KVyxObject& object, const KString& baseName, const char* suffix,
                   void* value, EVyxType typeCode) {
    const KString name = baseName + suffix;
    KVyxProperty property = object.FindPropertyHierarchical(name.Buffer(), true);
    return property.IsValid() && property.Get(value, typeCode);
}

bool HasDistribution(const KVyxObject& object, const KString& baseName, int distribution) {
    int code = 0;
    return ReadParameter(object, baseName, "Parameters|BlockID_0_ParameterID_1", &code, eVyxInt) &&
           code == distribution;
}

}  // namespace

bool KVyxDunmoLightConverter::IsDunmoPhotometricLight(const KVyxObject* object) const {
    if (object == nullptr)
        return false;
    for (const PhotometricBlock& block : kPhotometricBlocks) {
        if (HasProperty(*object, block.marker))
            return true;
    }
    return false;
}

KString KVyxDunmoLightConverter::PhotometricGetPropertyBaseName(KVyxObject* object) const {
    if (object == nullptr)
        return KString();
    for (const PhotometricBlock& block : kPhotometricBlocks) {
        if (HasProperty(*object, block.marker))
            return KString(block.baseName);
    }
    return KString();
}

double KVyxDunmoLightConverter::PhotometricGetIntensity(KVyxObject* object) const {
    double multiplier = 1.0;
    double intensity = 1.0;
    if (object == nullptr)
        return intensity * multiplier;
    const KString baseName = PhotometricGetPropertyBaseName(object);

    bool useMultiplier = false;
    double percent = 0.0;
    if (ReadParameter(*object, baseName, "Parameters|useMultiplier", &useMultiplier, eVyxBool) &&
        useMultiplier &&
        ReadParameter(*object, baseName, "Parameters|multiplier", &percent, eVyxDouble)) {
        multiplier = percent / 100.0;
    }

    double value = 0.0;
    if (ReadParameter(*object, baseName, "Parameters|intensity", &value, eVyxDouble)) {
        intensity = value;
    }
    return intensity * multiplier;
}

void KVyxDunmoLightConverter::PhotometricGetSpotParams(KVyxObject* object, float& hotSpot,
                                                       float& fallOff) const {
    hotSpot = 0.0f;
    fallOff = 0.0f;
    if (object == nullptr)
        return;
    const KString baseName = PhotometricGetPropertyBaseName(object);
    if (!HasDistribution(*object, baseName, kSpotlightDistribution))
        return;

    double degrees = 0.0;
    if (ReadParameter(*object, baseName, "Spotlight|hotSpot", &degrees, eVyxDouble)) {
        hotSpot = static_cast<float>(degrees * kRadiansPerDegree);
    }
    degrees = 0.0;
    if (ReadParameter(*object, baseName, "Spotlight|falloff", &degrees, eVyxDouble)) {
        fallOff = static_cast<float>(degrees * kRadiansPerDegree);
    }
}

void KVyxDunmoLightConverter::PhotometricGetWebParams(KVyxObject* object, KString& fileName,
                                                      KVyxXMatrix& transform) const {
    fileName = KString();
    transform.SetIdentity();
    if (object == nullptr)
        return;
    const KString baseName = PhotometricGetPropertyBaseName(object);
    if (!HasDistribution(*object, baseName, kPhotometricWebDistribution))
        return;

    // The web's rotation angles go into the transform as they are read.
    KVyxVector4 rotation(0.0, 0.0, 0.0, 0.0);
    ReadParameter(*object, baseName, "Web|xRotation", &rotation[0], eVyxDouble);
    ReadParameter(*object, baseName, "Web|yRotation", &rotation[1], eVyxDouble);
    ReadParameter(*object, baseName, "Web|zRotation", &rotation[2], eVyxDouble);
    transform.SetR(rotation);

    ReadParameter(*object, baseName, "Web|webFile", &fileName, eVyxString);
}

}  // namespace quenasset_converters
