// SPDX-License-Identifier: Apache-2.0
#include "material_translation/ReliefSteps.h"
#include "material_translation/TranslationFunctions.h"

namespace quenasset_converters {
namespace detail {

namespace {

/// Glossiness and reflectivity of a ceramic by type and application.
struct CeramicRow {
    // Both `type` and `application` must match for a row to apply; neither is enough alone.
    std::int32_t type;
    std::int32_t application;
    float glossiness;
    /// Reflectivity at 90 degrees; a tenth of it is the reflectivity at 0 degrees.
    float reflectivity;
};

// Type 1 with application 2 gives glossiness 0.25 and reflectivity 2.0, written as about 0.2 at 0
// degrees and 2.0 at 90.
constexpr CeramicRow kCeramicTable[] = {
    {0, 0, 0.85f, 5.0f}, {0, 1, 0.5f, 5.0f}, {0, 2, 0.325f, 5.0f},
    {1, 0, 0.9f, 5.0f},  {1, 1, 0.4f, 3.0f}, {1, 2, 0.25f, 2.0f},
};
// Used for a pair without a row, such as type 0 with application 3: full glossiness, with the
// reflectivity of the type 0 rows.
constexpr CeramicRow kCeramicOther = {-1, -1, 1.0f, 5.0f};

}  // namespace

IAssetInstance* TranslateCeramic(const IAssetInstance& source, const IAssetLibrary& library) {
    InstanceRef generic = CreateGenericInstance(library);
    if (!generic) return nullptr;

    const std::int32_t type = ReadInteger(source, "ceramic_type");
    const std::int32_t application = ReadInteger(source, "ceramic_application");
    CopyColorByObject("ceramic", source, *generic);
    ColorOrTextureState diffuse = TakeColorOrTexture(source, "ceramic_color");

    TakenTexture bump;
    // For any value but 2 the bump stays empty, which both relief steps below read as no bump
    // texture.
    if (ReadInteger(source, "ceramic_bump") == 2) bump = TakeTexture(source, "ceramic_bump_map");
    // Read without regard to the texture, because `ReliefAmount` also falls back to it when
    // neither texture exists.
    const float bumpAmount = ReadScalar(source, "ceramic_bump_amount");

    TakenTexture pattern;
    // This start value never reaches the result: `ReliefAmount` returns the pattern amount only
    // when there is a pattern texture, and then it has been read from the source.
    float patternAmount = 1.0f;
    if (ReadInteger(source, "ceramic_pattern") == 1) {
        pattern = TakeTexture(source, "ceramic_pattern_map");
        if (pattern.texture) patternAmount = ReadScalar(source, "ceramic_pattern_amount");
    }

    const CeramicRow& row = FindRow(kCeramicTable, kCeramicOther, [&](const CeramicRow& r) {
        return r.type == type && r.application == application;
    });

    WriteColorOrTexture(*generic, diffuse);
    SetScalar(*generic, "generic_glossiness", row.glossiness);
    SetScalar(*generic, "generic_reflectivity_at_0deg", row.reflectivity * 0.1);
    SetScalar(*generic, "generic_reflectivity_at_90deg", row.reflectivity);
    SetInteger(*generic, "generic_reflection_glossy_samples",
               ReadInteger(source, "reflection_glossy_samples"));
    // The pattern wins the map, the bump the amount.
    ConnectReliefTexture(*generic, pattern, bump);
    SetScalar(*generic, "generic_bump_amount",
              ReliefAmount(bump, bumpAmount, pattern, patternAmount));
    // The references are given back only after both relief steps, which choose by testing these
    // pointers. With the pattern reset earlier, a ceramic that has only a pattern would get the
    // bump amount.
    bump.texture.reset();
    pattern.texture.reset();
    return generic.detach();
}

}  // namespace detail
}  // namespace quenasset_converters
