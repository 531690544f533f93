// SPDX-License-Identifier: Apache-2.0
#include "quenasset_converters/KVyxDunmoLightConverter.h"

#include <cstddef>
#include <vector>

#include "app_conversion/PropertyConverter.h"
#include "vyx/KVyxObject.h"
#include "vyx/KVyxProperty.h"
#include "vyx/KVyxTexture.h"

namespace quenasset_converters {
namespace {

/// The class identity the modelling application stores on a daylight portal.
struct ClassIdentity {
    const char* property;
    int value;
};

constexpr ClassIdentity kDaylightPortalIdentity[] = {
    {"Dunmo|ClassIDa", 0x335C655C},
    {"Dunmo|ClassIDb", 0x382151B1},
    {"Dunmo|SuperClassID", 0x30},
};

enum class PortalTransfer { Bool, Double, Color4 };

/// Portal parameters carried over one to one (hierarchical lookups on both sides).
struct PortalTransferRow {
    const char* source;
    const char* destination;
    PortalTransfer transfer;
};

constexpr PortalTransferRow kPortalTransfers[] = {
    {"Dunmo|TexSkyParams|on", "on", PortalTransfer::Bool},
    {"Dunmo|TexSkyParams|multiplier", "multiplier", PortalTransfer::Double},
    {"Dunmo|TexSkyParams|rgbFilter", "tint_color", PortalTransfer::Color4},
    {"Dunmo|TexSkyParams|reversed", "reverse", PortalTransfer::Bool},
    {"Dunmo|TexSkyParams|castShadows", "shadows", PortalTransfer::Bool},
    {"Dunmo|TexSkyParams|Area_Visible", "visible", PortalTransfer::Bool},
    {"Dunmo|TexSkyParams|transparency", "transparency", PortalTransfer::Color4},
    {"Dunmo|TexSkyParams|light_length", "length", PortalTransfer::Double},
    {"Dunmo|TexSkyParams|light_width", "width", PortalTransfer::Double},
};

/// π in single precision, used as a double.
constexpr double kSinglePrecisionPi = 3.1415927410125732;

// The names below are prepared once for the lookups on every portal.

/// The cut-off angle becomes a threshold in units of π; the flag reverses its sign.
void ConvertCutoff(const KVyxObject& source, KVyxObject& light) {
    static const KVyxPropertyName kCutoff("Dunmo|TexSkyParams|cutoff");
    KVyxProperty cutoff = source.FindPropertyHierarchical(kCutoff, true);
    static const KVyxPropertyName kCutoffReversed("Dunmo|TexSkyParams|cutoff_rr");
    KVyxProperty reversed = source.FindPropertyHierarchical(kCutoffReversed, true);
    static const KVyxPropertyName kThreshold("cutoff_threshold");
    KVyxProperty threshold = light.FindProperty(kThreshold, true);
    if (!cutoff.IsValid() || !reversed.IsValid() || !threshold.IsValid())
        return;

    float angle = 0.0f;
    bool negate = false;
    if (!cutoff.Get(&angle, eVyxFloat) || !reversed.Get(&negate, eVyxBool))
        return;
    float value = static_cast<float>(static_cast<double>(angle) / kSinglePrecisionPi);
    if (negate)
        value = -value;
    threshold.Set(&value, eVyxFloat, true);
}

/// Mode 1 uses a custom environment; every mode but 0 looks it up with final-gather rays.
void ConvertMode(const KVyxObject& source, KVyxObject& light) {
    static const KVyxPropertyName kMode("Dunmo|TexSkyParams|mode");
    KVyxProperty mode = source.FindPropertyHierarchical(kMode, true);
    static const KVyxPropertyName kUseCustomEnvironment("use_custom_environment");
    KVyxProperty useCustomEnvironment = light.FindProperty(kUseCustomEnvironment, true);
    static const KVyxPropertyName kLookupUsingRays("lookup_using_fg_rays");
    KVyxProperty lookupUsingRays = light.FindProperty(kLookupUsingRays, true);
    if (!mode.IsValid() || !useCustomEnvironment.IsValid() || !lookupUsingRays.IsValid())
        return;

    int value = 0;
    if (!mode.Get(&value, eVyxInt))
        return;
    const bool custom = value == 1;
    const bool lookup = value != 0;
    useCustomEnvironment.Set(&custom, eVyxBool, true);
    lookupUsingRays.Set(&lookup, eVyxBool, true);
}

/// The first texture of the portal's environment map moves onto the light's custom
/// environment: afterwards the map no longer holds it.
void MoveEnvironmentMap(const KVyxObject& source, KVyxObject& light) {
    static const KVyxPropertyName kMap("Dunmo|TexSkyParams|map");
    KVyxProperty map = source.FindPropertyHierarchical(kMap, true);
    static const KVyxPropertyName kCustomEnvironment("custom_environment");
    KVyxProperty customEnvironment = light.FindPropertyHierarchical(kCustomEnvironment, true);
    if (!map.IsValid() || !customEnvironment.IsValid())
        return;
    if (map.GetSrcObjectCount(KVyxTexture::ClassId) == 0)
        return;

    KVyxObject* texture = map.GetSrcObject(KVyxTexture::ClassId, 0);
    if (texture == nullptr || !texture->Is(KVyxTexture::ClassId))
        return;
    map.DisconnectSrcObject(texture);
    customEnvironment.ConnectSrcObject(texture, 0);
}

}  // namespace

bool KVyxDunmoLightConverter::IsDunmoDaylightPortal(const KVyxObject& object) const {
    for (const ClassIdentity& identity : kDaylightPortalIdentity) {
        KVyxProperty property = object.FindPropertyHierarchical(identity.property, true);
        int value = 0;
        if (!property.IsValid() || !property.Get(&value, eVyxInt) || value != identity.value) {
            return false;
        }
    }
    return true;
}

void KVyxDunmoLightConverter::CopyDaylightPortalPropertyValues(const KVyxObject& source,
                                                               KVyxObject& light) const {
    // The transfers only read the source; they take it as a plain object pointer.
    KVyxObject* sourceObject = const_cast<KVyxObject*>(&source);
    // The names of the transfers, prepared once for the lookups on every portal.
    struct PreparedRow {
        KVyxPropertyName source;
        KVyxPropertyName destination;
    };
    static const std::vector<PreparedRow> prepared = [] {
        std::vector<PreparedRow> made;
        for (const PortalTransferRow& row : kPortalTransfers)
            made.push_back(
                PreparedRow{KVyxPropertyName(row.source), KVyxPropertyName(row.destination)});
        return made;
    }();
    for (std::size_t index = 0; index < prepared.size(); ++index) {
        const PreparedRow& names = prepared[index];
        switch (kPortalTransfers[index].transfer) {
            case PortalTransfer::Bool:
                BoolPropertyConverter().TransferPropertyValue(sourceObject, &light, names.source,
                                                              names.destination);
                break;
            case PortalTransfer::Double:
                DoublePropertyConverter().TransferPropertyValue(sourceObject, &light, names.source,
                                                                names.destination);
                break;
            case PortalTransfer::Color4:
                Color4PropertyConverter().TransferPropertyValue(sourceObject, &light, names.source,
                                                                names.destination);
                break;
        }
    }
    ConvertCutoff(source, light);
    ConvertMode(source, light);
    MoveEnvironmentMap(source, light);
}

}  // namespace quenasset_converters
