// SPDX-License-Identifier: Apache-2.0
#pragma once

/// Steps shared by the tiled and patterned finishes (ceramic, plastic and vinyl, stone), which may
/// carry both a bump texture and a relief pattern texture but connect only one of them.
/// Module-internal.

#include "material_translation/TranslationSteps.h"

namespace quenasset_converters {
namespace detail {

/// Connects a copy of `preferred`'s texture to "generic_bump_map" when there is one, otherwise a
/// copy of `fallback`'s texture when there is one, each with its own enabled flag. Gives nothing
/// back: the caller still holds both textures.
inline void ConnectReliefTexture(IAssetInstance& generic, const TakenTexture& preferred,
                                 const TakenTexture& fallback) {
    if (preferred.texture) {
        ConnectCopy(generic, "generic_bump_map", preferred.texture.get(), preferred.enabled);
    } else if (fallback.texture) {
        ConnectCopy(generic, "generic_bump_map", fallback.texture.get(), fallback.enabled);
    }
}

/// The amount that goes with the relief: the bump amount when there is a bump texture, else the
/// pattern amount when there is a pattern texture, else the bump amount. The bump amount wins
/// when both textures exist, whichever of them the map received.
inline float ReliefAmount(const TakenTexture& bump, float bumpAmount, const TakenTexture& pattern,
                          float patternAmount) {
    if (bump.texture) return bumpAmount;
    if (pattern.texture) return patternAmount;
    return bumpAmount;
}

}  // namespace detail
}  // namespace quenasset_converters
