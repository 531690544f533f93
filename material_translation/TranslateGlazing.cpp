// SPDX-License-Identifier: Apache-2.0
#include "material_translation/TranslationFunctions.h"
#include "material_translation/TransmittanceColorTable.h"

namespace quenasset_converters {
namespace detail {

namespace {

/// The tint that stands for the colour of "glazing_transmittance_map".
constexpr std::int32_t kCustomTint = 6;

/// The tint of a glazing by choice: a row of the transmittance colour table, the colour read from
/// the map for the custom choice, black for any other choice.
TintColor GlazingTint(std::int32_t tint, const Color& mapColor) {
    if (const TintColor* row = FindTransmittanceColor(tint)) return *row;
    if (tint == kCustomTint) return TintColor{mapColor.red, mapColor.green, mapColor.blue};
    return TintColor{};
}

}  // namespace

IAssetInstance* TranslateGlazing(const IAssetInstance& source, const IAssetLibrary& library) {
    InstanceRef generic = CreateGenericInstance(library);
    if (!generic) return nullptr;

    CopyColorByObject("glazing", source, *generic);
    // An enumeration, despite its name.
    const std::int32_t tint = ReadInteger(source, "glazing_transmittance_color");
    // The map is taken whatever the tint; its colour is (0, 0, 0, 0) unless it was read.
    ColorOrTextureState map = TakeColorOrTexture(source, "glazing_transmittance_map");
    const TintColor color = GlazingTint(tint, map.color);

    if (map.taken.texture) {
        ConnectCopy(*generic, "generic_diffuse", map.taken.texture.get(), map.taken.enabled);
        map.taken.texture.reset();
    } else {
        SetColor(*generic, "generic_diffuse", Color{color.red, color.green, color.blue, 1.0});
    }
    SetScalar(*generic, "generic_transparency", 1.0 - ReadScalar(source, "glazing_reflectance"));
    return generic.detach();
}

}  // namespace detail
}  // namespace quenasset_converters
