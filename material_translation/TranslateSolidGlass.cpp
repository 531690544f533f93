// SPDX-License-Identifier: Apache-2.0
#include "material_translation/TranslationFunctions.h"
#include "material_translation/TransmittanceColorTable.h"

#include "assets/AssetTypes.h"

namespace quenasset_converters {
namespace detail {

namespace {

namespace ValueKind = morvane::platform::assets::ValueKind;

/// The transmittance that stands for a colour of the user's own (or its texture).
constexpr std::int32_t kCustomTransmittance = 6;
/// The bump selector that takes the bump texture.
constexpr std::int32_t kBumpFromMap = 3;
/// Written whatever the source says.
constexpr float kReflectivityAt90 = 1.0f;
constexpr float kTransparency = 0.75f;

/// The tint of a solid glass: a colour of the transmittance colour table, or the custom colour or
/// its texture (a reference the translation owns) with the texture's enabled flag.
struct SolidGlassTint {
    TintColor color;
    TakenTexture custom;
};

SolidGlassTint TakeSolidGlassTint(const IAssetInstance& source, std::int32_t transmittance) {
    SolidGlassTint tint;
    tint.custom.enabled = true;
    if (const TintColor* row = FindTransmittanceColor(transmittance)) {
        tint.color = *row;
    } else if (transmittance == kCustomTransmittance) {
        constexpr const char* kCustomColor = "solidglass_transmittance_custom_color";
        tint.custom = TakeTexture(source, kCustomColor);
        const bool textureShows = tint.custom.texture && tint.custom.enabled;
        if (!textureShows && HasPropertyOfKind(source, kCustomColor, ValueKind::Color)) {
            const Color custom = ReadColor(source, kCustomColor);
            tint.color = TintColor{custom.red, custom.green, custom.blue};
        }
    }
    return tint;
}

}  // namespace

IAssetInstance* TranslateSolidGlass(const IAssetInstance& source, const IAssetLibrary& library) {
    InstanceRef generic = CreateGenericInstance(library);
    if (!generic) return nullptr;

    CopyColorByObject("solidglass", source, *generic);
    const std::int32_t transmittance = ReadInteger(source, "solidglass_transmittance");
    SolidGlassTint tint = TakeSolidGlassTint(source, transmittance);
    const float reflectance = ReadScalar(source, "solidglass_reflectance");
    const float ior = ReadScalar(source, "solidglass_refr_ior");
    // Subtracted in double precision, narrowed after.
    const float glossiness =
        static_cast<float>(1.0 - ReadScalarUnnarrowed(source, "solidglass_glossiness"));

    TakenTexture bump;
    if (ReadInteger(source, "solidglass_bump_enable") == kBumpFromMap) {
        bump = TakeTexture(source, "solidglass_bump_map");
    }
    const float bumpAmount = ReadScalar(source, "solidglass_bump_amount");

    if (tint.custom.texture) {
        ConnectCopy(*generic, "generic_diffuse", tint.custom.texture.get(), tint.custom.enabled);
        tint.custom.texture.reset();
    } else {
        SetColor(*generic, "generic_diffuse",
                 Color{tint.color.red, tint.color.green, tint.color.blue, 1.0});
    }
    SetScalar(*generic, "generic_glossiness", glossiness);
    SetScalar(*generic, "generic_reflectivity_at_0deg", reflectance);
    SetScalar(*generic, "generic_reflectivity_at_90deg", kReflectivityAt90);
    SetInteger(*generic, "generic_reflection_glossy_samples",
               ReadInteger(source, "reflection_glossy_samples"));
    SetInteger(*generic, "generic_refraction_glossy_samples",
               ReadInteger(source, "refraction_glossy_samples"));
    if (bump.texture) {
        ConnectCopy(*generic, "generic_bump_map", bump.texture.get(), bump.enabled);
        bump.texture.reset();
    }
    SetScalar(*generic, "generic_bump_amount", bumpAmount);
    SetScalar(*generic, "generic_transparency", kTransparency);
    SetScalar(*generic, "generic_refraction_index", ior);
    return generic.detach();
}

}  // namespace detail
}  // namespace quenasset_converters
