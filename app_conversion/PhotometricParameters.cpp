// SPDX-License-Identifier: Apache-2.0
#include "quenasset_converters/KVyxDunmoLightConverter.h"

#include <cstddef>
#include <cstring>
#include <deque>
#include <iterator>
#include <string>
#include <vector>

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
    // A bare prefix with no closing separator: "Dunmo|TPoint" and the suffix
    // "Parameters|intensity" join to "Dunmo|TPointParameters|intensity".
    const char* baseName;
};

// The row order matters twice: an object with several markers takes the first row that matches,
// and `PreparedBlockPath` computes its index from the row number.
constexpr PhotometricBlock kPhotometricBlocks[] = {
    {"Dunmo|TPointParameters", "Dunmo|TPoint"},   {"Dunmo|FPointParameters", "Dunmo|FPoint"},
    {"Dunmo|TLinearParameters", "Dunmo|TLinear"}, {"Dunmo|FLinearParameters", "Dunmo|FLinear"},
    {"Dunmo|TAreaParameters", "Dunmo|TArea"},     {"Dunmo|FAreaParameters", "Dunmo|FArea"},
};

/// Distribution codes of "Parameters|BlockID_0_ParameterID_1".
constexpr int kSpotlightDistribution = 1;
constexpr int kPhotometricWebDistribution = 3;

// Pi / 180.
constexpr double kRadiansPerDegree = 0.017453292519943295;

/// The parameters the readers take, prepared once for the lookups on every light.
const ParameterSuffix kIntensity{"Parameters|intensity"};
const ParameterSuffix kMultiplier{"Parameters|multiplier"};
const ParameterSuffix kUseMultiplier{"Parameters|useMultiplier"};
const ParameterSuffix kFallOff{"Spotlight|falloff"};
const ParameterSuffix kHotSpot{"Spotlight|hotSpot"};
const ParameterSuffix kWebFile{"Web|webFile"};
const ParameterSuffix kWebXRotation{"Web|xRotation"};
const ParameterSuffix kWebYRotation{"Web|yRotation"};
const ParameterSuffix kWebZRotation{"Web|zRotation"};

/// Reads base + suffix into `value` with `typeCode`; false (value unchanged) when the property
/// is missing or cannot be read that way.
bool ReadParameter(ParameterLookup& parameters, const ParameterSuffix& suffix, void* value,
                   EVyxType typeCode) {
    const KVyxProperty property = parameters.Find(suffix);
    return property.IsValid() && property.Get(value, typeCode);
}

// A missing or unreadable parameter matches no distribution; the starting 0 is never compared
// unless `Get` succeeded.
bool HasDistribution(const KVyxProperty& parameter, int distribution) {
    int code = 0;
    return parameter.IsValid() && parameter.Get(&code, eVyxInt) && code == distribution;
}

}  // namespace

// `name` is usually the front of a longer suffix ("Parameters" in "Parameters|intensity", length
// 10), so it is compared by length and not as a terminated string. The result points into static
// storage and stays valid; on null, `ParameterLookup::Block` composes the path itself.
const KVyxPropertyName* PreparedBlockPath(const char* base, const char* name, std::size_t length) {
    // The blocks of the readers' and the fill's parameters.
    static constexpr const char* kBlocks[] = {"Parameters", "Shadows", "ExtParameters", "Spotlight",
                                              "Web"};
    constexpr std::size_t kBlockCount = sizeof(kBlocks) / sizeof(kBlocks[0]);
    struct Prepared {
        std::deque<std::string> paths;  // a deque: its texts stay where they are
        std::deque<KVyxPropertyName> names;
    };
    // Built on the first call only. The nesting, blocks within base names, fixes the layout that
    // the index below relies on.
    static const Prepared prepared = [] {
        Prepared made;
        for (const PhotometricBlock& block : kPhotometricBlocks) {
            for (const char* blockName : kBlocks) {
                made.paths.push_back(std::string(block.baseName) + blockName);
                made.names.emplace_back(made.paths.back().c_str());
            }
        }
        return made;
    }();
    for (std::size_t baseIndex = 0; baseIndex < std::size(kPhotometricBlocks); ++baseIndex) {
        const char* known = kPhotometricBlocks[baseIndex].baseName;
        // Base names usually come from the table itself, so the pointer comparison settles the
        // match without reading the text; `strcmp` covers equal text held elsewhere.
        if (known != base && std::strcmp(known, base) != 0)
            continue;
        for (std::size_t blockIndex = 0; blockIndex < kBlockCount; ++blockIndex) {
            if (std::strlen(kBlocks[blockIndex]) == length &&
                std::memcmp(kBlocks[blockIndex], name, length) == 0) {
                // For "Dunmo|FPoint" (row 1) and "Spotlight" (block 3) the index is 1 * 5 + 3 = 8,
                // the path "Dunmo|FPointSpotlight".
                return &prepared.names[baseIndex * kBlockCount + blockIndex];
            }
        }
        // The base names are all different, so no later row can match.
        return nullptr;
    }
    return nullptr;
}

// Returns a string literal, so the pointer outlives every `ParameterLookup` built on it, as that
// class requires.
const char* PhotometricBaseNameOf(const KVyxObject& object) {
    // The markers, prepared once for the lookups on every light.
    static const std::vector<KVyxPropertyName> markers = [] {
        std::vector<KVyxPropertyName> made;
        for (const PhotometricBlock& block : kPhotometricBlocks)
            made.emplace_back(block.marker);
        return made;
    }();
    // `markers` has one entry per table row in the same order, so one index serves both.
    for (std::size_t index = 0; index < markers.size(); ++index) {
        if (object.FindPropertyHierarchical(markers[index], true).IsValid())
            return kPhotometricBlocks[index].baseName;
    }
    // Empty rather than null: `IsDunmoPhotometricLight` tests the first character, and a lookup
    // built on it searches for the bare suffixes.
    return "";
}

KVyxProperty FindDistributionParameter(ParameterLookup& parameters) {
    static const ParameterSuffix distribution("Parameters|BlockID_0_ParameterID_1");
    return parameters.Find(distribution);
}

// Each part that cannot be read counts as 1.0. The multiplier is a percentage and applies only
// when its switch reads true: intensity 1500 with multiplier 80 gives 1500 * 0.8 = 1200, and 1500
// with the switch off.
double ReadPhotometricIntensity(ParameterLookup& parameters) {
    double multiplier = 1.0;
    double intensity = 1.0;
    bool useMultiplier = false;
    double percent = 0.0;
    if (ReadParameter(parameters, kUseMultiplier, &useMultiplier, eVyxBool) && useMultiplier &&
        ReadParameter(parameters, kMultiplier, &percent, eVyxDouble)) {
        multiplier = percent / 100.0;
    }

    double value = 0.0;
    if (ReadParameter(parameters, kIntensity, &value, eVyxDouble)) {
        intensity = value;
    }
    return intensity * multiplier;
}

void ReadPhotometricSpotParams(ParameterLookup& parameters, const KVyxProperty& distribution,
                               float& hotSpot, float& fallOff) {
    // Cleared before the distribution test, so a light that is no spotlight reports zero angles
    // and not what the caller's variables held.
    hotSpot = 0.0f;
    fallOff = 0.0f;
    if (!HasDistribution(distribution, kSpotlightDistribution))
        return;

    double degrees = 0.0;
    if (ReadParameter(parameters, kHotSpot, &degrees, eVyxDouble)) {
        // Converted in double and narrowed last: 45 degrees becomes about 0.7854.
        hotSpot = static_cast<float>(degrees * kRadiansPerDegree);
    }
    degrees = 0.0;
    if (ReadParameter(parameters, kFallOff, &degrees, eVyxDouble)) {
        fallOff = static_cast<float>(degrees * kRadiansPerDegree);
    }
}

void ReadPhotometricWebParams(ParameterLookup& parameters, const KVyxProperty& distribution,
                              KString& fileName, KVyxXMatrix& transform) {
    // Any other distribution ends with an empty file name and the identity transform.
    fileName = KString();
    transform.SetIdentity();
    if (!HasDistribution(distribution, kPhotometricWebDistribution))
        return;

    // The web's rotation angles go into the transform as they are read.
    KVyxVector4 rotation(0.0, 0.0, 0.0, 0.0);
    // The results are ignored on purpose: an angle that cannot be read stays 0.0 and the others
    // still count. Unlike the cone angles, these are passed on without conversion to radians.
    ReadParameter(parameters, kWebXRotation, &rotation[0], eVyxDouble);
    ReadParameter(parameters, kWebYRotation, &rotation[1], eVyxDouble);
    ReadParameter(parameters, kWebZRotation, &rotation[2], eVyxDouble);
    transform.SetR(rotation);

    // Read independently of the rotation, so a missing file name leaves the transform set above in
    // place.
    ReadParameter(parameters, kWebFile, &fileName, eVyxString);
}

bool KVyxDunmoLightConverter::IsDunmoPhotometricLight(const KVyxObject* object) const {
    return object != nullptr && PhotometricBaseNameOf(*object)[0] != '\0';
}

KString KVyxDunmoLightConverter::PhotometricGetPropertyBaseName(KVyxObject* object) const {
    if (object == nullptr)
        return KString();
    return KString(PhotometricBaseNameOf(*object));
}

// Null gives 1.0, the same as an object whose intensity parameters cannot be read.
double KVyxDunmoLightConverter::PhotometricGetIntensity(KVyxObject* object) const {
    if (object == nullptr)
        return 1.0;
    ParameterLookup parameters(*object, PhotometricBaseNameOf(*object));
    return ReadPhotometricIntensity(parameters);
}

void KVyxDunmoLightConverter::PhotometricGetSpotParams(KVyxObject* object, float& hotSpot,
                                                       float& fallOff) const {
    // Set here as well because the null return below comes before the reader that would clear
    // them.
    hotSpot = 0.0f;
    fallOff = 0.0f;
    if (object == nullptr)
        return;
    // The lookup remembers the parameter blocks it has found, so one instance serves both the
    // distribution and the angles. It refers to `object` without owning it and lasts for this call
    // only.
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
    // Must come before the reader, which uses the distribution to decide whether there is a web to
    // read at all.
    const KVyxProperty distribution = FindDistributionParameter(parameters);
    ReadPhotometricWebParams(parameters, distribution, fileName, transform);
}

}  // namespace quenasset_converters
