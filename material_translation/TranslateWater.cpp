// SPDX-License-Identifier: Apache-2.0
#include "material_translation/TranslationFunctions.h"
#include "material_translation/TransmittanceColorTable.h"

#include <iterator>

namespace quenasset_converters {
namespace detail {

namespace {

/// The water tint table: choices 0 to 6 are fixed colours; choice `kWaterTintFromSource` is the
/// colour of "water_tint_color"; any other choice is black.
constexpr TintColor kWaterTintTable[] = {
    {0.2, 0.92, 0.77},
    {0.412, 0.49, 0.27},
    {0.486, 0.298, 0.078},
    {0.059, 0.071, 0.007},
    {0.0, 0.773, 0.675},
    {0.098, 0.137, 0.019},
    {0.141, 0.357, 0.314},
};
constexpr auto kWaterTintCount = static_cast<std::int32_t>(std::size(kWaterTintTable));
constexpr std::int32_t kWaterTintFromSource = 7;

TintColor WaterTint(std::int32_t tint, const Color& tintColor) {
    if (tint >= 0 && tint < kWaterTintCount) return kWaterTintTable[tint];
    if (tint == kWaterTintFromSource) {
        return TintColor{tintColor.red, tintColor.green, tintColor.blue};
    }
    return TintColor{};
}

/// Clarity of a water by type; written as the transparency 1.0 minus the clarity.
struct WaterTypeRow {
    std::int32_t type;
    float clarity;
};

constexpr WaterTypeRow kWaterTypeTable[] = {
    {0, 0.9f}, {1, 1.0f}, {2, 0.887f}, {3, 0.979f}, {4, 1.0f},
};
constexpr WaterTypeRow kWaterTypeOther = {-1, 0.0f};

constexpr float kWaterGlossiness = 0.0f;

}  // namespace

IAssetInstance* TranslateWater(const IAssetInstance& source, const IAssetLibrary& library) {
    InstanceRef generic = CreateGenericInstance(library);
    if (!generic) return nullptr;

    const std::int32_t type = ReadInteger(source, "water_type");
    // The index into the water tint table, despite its name.
    const std::int32_t tint = ReadInteger(source, "water_tint_enable");
    // Read always, whatever the tint; a water carries no texture.
    const Color tintColor = ReadColor(source, "water_tint_color");
    const TintColor color = WaterTint(tint, tintColor);
    const WaterTypeRow& row = FindRow(kWaterTypeTable, kWaterTypeOther,
                                      [&](const WaterTypeRow& r) { return r.type == type; });

    SetColor(*generic, "generic_diffuse", Color{color.red, color.green, color.blue, 1.0});
    SetScalar(*generic, "generic_glossiness", kWaterGlossiness);
    SetScalar(*generic, "generic_transparency", 1.0 - row.clarity);
    SetInteger(*generic, "generic_reflection_glossy_samples",
               ReadInteger(source, "reflection_glossy_samples"));
    SetInteger(*generic, "generic_refraction_glossy_samples",
               ReadInteger(source, "refraction_glossy_samples"));
    return generic.detach();
}

}  // namespace detail
}  // namespace quenasset_converters
