// SPDX-License-Identifier: Apache-2.0
#include "material_translation/ReliefSteps.h"
#include "material_translation/TranslationFunctions.h"

namespace quenasset_converters {
namespace detail {

namespace {

/// Glossiness and reflectivity at 0 and 90 degrees of a stone by application.
struct StoneRow {
    std::int32_t application;
    float glossiness;
    float reflectivityAt0;
    float reflectivityAt90;
};

// Application 1, for example, gives glossiness 0.5 and a reflectivity that climbs from 0.125 at 0
// degrees to 0.65 at 90.
constexpr StoneRow kStoneTable[] = {
    {0, 0.8f, 0.15f, 0.85f},
    {1, 0.5f, 0.125f, 0.65f},
    {2, 0.425f, 0.2f, 0.5f},
    {3, 0.2f, 0.1f, 0.15f},
};
// An unlisted application gets zero for all three values, where an unlisted plastic gets
// glossiness 1.0.
constexpr StoneRow kStoneOther = {-1, 0.0f, 0.0f, 0.0f};

}  // namespace

IAssetInstance* TranslateStone(const IAssetInstance& source, const IAssetLibrary& library) {
    InstanceRef generic = CreateGenericInstance(library);
    if (!generic) return nullptr;

    // A missing property reads as 0 and so selects the first row of the table, not the other row.
    const std::int32_t application = ReadInteger(source, "stone_application");
    ColorOrTextureState diffuse = TakeColorOrTexture(source, "stone_color");

    TakenTexture bump;
    // Any selector but 1 leaves `bump` empty, while its amount is still read below.
    if (ReadInteger(source, "stone_bump") == 1) bump = TakeTexture(source, "stone_bump_map");
    const float bumpAmount = ReadScalar(source, "stone_bump_amount");

    TakenTexture pattern;
    float patternAmount = 1.0f;
    if (ReadInteger(source, "stone_pattern") == 1) {
        pattern = TakeTexture(source, "stone_pattern_map");
        // The amount counts only with a texture in hand; otherwise the neutral 1.0 set above is
        // passed on.
        if (pattern.texture) patternAmount = ReadScalar(source, "stone_pattern_amount");
    }

    const StoneRow& row = FindRow(kStoneTable, kStoneOther,
                                  [&](const StoneRow& r) { return r.application == application; });

    // Must come after the read of "stone_color" above, and empties `diffuse` of its texture.
    WriteColorOrTexture(*generic, diffuse);
    SetScalar(*generic, "generic_glossiness", row.glossiness);
    SetInteger(*generic, "generic_reflection_glossy_samples",
               ReadInteger(source, "reflection_glossy_samples"));
    // Unlike the other tiled finishes, the bump wins the map as well as the amount.
    ConnectReliefTexture(*generic, bump, pattern);
    // Takes the textures as well as the amounts, so neither may be reset before this call.
    SetScalar(*generic, "generic_bump_amount",
              ReliefAmount(bump, bumpAmount, pattern, patternAmount));
    bump.texture.reset();
    pattern.texture.reset();
    // Both reflectivities come from the row alone; no reflectivity is read from the source.
    SetScalar(*generic, "generic_reflectivity_at_0deg", row.reflectivityAt0);
    SetScalar(*generic, "generic_reflectivity_at_90deg", row.reflectivityAt90);
    return generic.detach();
}

}  // namespace detail
}  // namespace quenasset_converters
