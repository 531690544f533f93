// SPDX-License-Identifier: Apache-2.0
#include "material_translation/TranslationFunctions.h"

namespace quenasset_converters {
namespace detail {

namespace {

/// A decal appearance property and the Generic property it is copied to.
struct PropertyPair {
    const char* source;
    const char* generic;
};

/// Scalars copied only when the source holds them as scalars; otherwise 0.0 is written. In the
/// order they are written, after the transparency.
constexpr PropertyPair kGuardedScalars[] = {
    {"decApp_reflectivity_at_0deg", "generic_reflectivity_at_0deg"},
    {"decApp_reflectivity_at_90deg", "generic_reflectivity_at_90deg"},
    {"decApp_refraction_index", "generic_refraction_index"},
    {"decApp_refraction_translucency_weight", "generic_refraction_translucency_weight"},
    {"decApp_cutout_opacity", "generic_cutout_opacity"},
    {"decApp_self_illum_luminance", "generic_self_illum_luminance"},
    {"decApp_self_illum_color_temperature", "generic_self_illum_color_temperature"},
};

/// Writes the source scalar `pair.source` onto `pair.generic`, or 0.0 (not the Generic default)
/// when the source lacks it or holds it as another kind.
void CopyGuardedScalar(const IAssetInstance& source, IAssetInstance& generic,
                       const PropertyPair& pair) {
    SetScalar(generic, pair.generic, ReadGuardedScalar(source, pair.source));
}

}  // namespace

IAssetInstance* TranslateDecalAppearance(const IAssetInstance& source,
                                         const IAssetLibrary& library) {
    InstanceRef generic = CreateGenericInstance(library);
    if (!generic) return nullptr;

    ColorOrTexture(source, *generic, "decApp_diffuse");
    // The bump map is carried as a colour; no texture is looked at.
    SetColor(*generic, "generic_bump_map", ReadColor(source, "decApp_bump_map"));
    SetScalar(*generic, "generic_bump_amount", ReadScalar(source, "decApp_bump_amount"));
    CopyGuardedScalar(source, *generic, {"decApp_glossiness", "generic_glossiness"});
    SetInteger(*generic, "generic_reflection_glossy_samples",
               ReadInteger(source, "decApp_reflection_glossy_samples"));
    SetInteger(*generic, "generic_refraction_glossy_samples",
               ReadInteger(source, "decApp_refraction_glossy_samples"));
    SetScalar(*generic, "generic_transparency", ReadScalar(source, "decApp_transparency"));
    for (const PropertyPair& pair : kGuardedScalars) CopyGuardedScalar(source, *generic, pair);

    SetBoolean(*generic, "generic_backface_cull",
               ReadGuardedBoolean(source, "decApp_backface_cull"));
    SetColor(*generic, "generic_self_illum_filter_map",
             ReadColor(source, "decApp_self_illum_filter_map"));
    return generic.detach();
}

}  // namespace detail
}  // namespace quenasset_converters
