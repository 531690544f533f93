// SPDX-License-Identifier: Apache-2.0
#include "material_translation/ReliefSteps.h"
#include "material_translation/TranslationFunctions.h"

namespace quenasset_converters {
namespace detail {

namespace {

/// Glossiness and transparency of a plastic or vinyl by type and application.
struct PlasticVinylRow {
    std::int32_t type;
    std::int32_t application;
    float glossiness;
    float transparency;
};

// With type 1 and application 1, for example, the glossiness is 0.45 and the transparency 0.95.
// Only the type 1 rows are transparent at all.
constexpr PlasticVinylRow kPlasticVinylTable[] = {
    {0, 0, 0.8f, 0.0f},   {0, 1, 0.45f, 0.0f},  {0, 2, 0.2f, 0.0f},
    {1, 0, 0.8f, 0.975f}, {1, 1, 0.45f, 0.95f}, {1, 2, 0.2f, 0.875f},
    {2, 0, 0.465f, 0.0f}, {2, 1, 0.465f, 0.0f}, {2, 2, 0.2f, 0.0f},
};
// A pair outside the table comes out opaque with full glossiness.
constexpr PlasticVinylRow kPlasticVinylOther = {-1, -1, 1.0f, 0.0f};

}  // namespace

IAssetInstance* TranslatePlasticVinyl(const IAssetInstance& source, const IAssetLibrary& library) {
    InstanceRef generic = CreateGenericInstance(library);
    if (!generic) return nullptr;

    CopyColorByObject("plasticvinyl", source, *generic);
    const std::int32_t type = ReadInteger(source, "plasticvinyl_type");
    const std::int32_t application = ReadInteger(source, "plasticvinyl_application");
    // The colour is read only when no enabled texture is connected. A texture found here is a
    // reference that `WriteColorOrTexture` gives back.
    ColorOrTextureState diffuse = TakeColorOrTexture(source, "plasticvinyl_color");

    TakenTexture bump;
    if (ReadInteger(source, "plasticvinyl_bump") == 1) {
        bump = TakeTexture(source, "plasticvinyl_bump_map");
    }
    // Read even when no bump is selected; a missing property gives 0.0.
    const float bumpAmount = ReadScalar(source, "plasticvinyl_bump_amount");

    TakenTexture pattern;
    // Stays 1.0 unless a pattern texture is really taken: selecting a pattern with nothing
    // connected does not read the source's amount.
    float patternAmount = 1.0f;
    if (ReadInteger(source, "plasticvinyl_pattern") == 1) {
        pattern = TakeTexture(source, "plasticvinyl_pattern_map");
        if (pattern.texture) patternAmount = ReadScalar(source, "plasticvinyl_pattern_amount");
    }

    // Both keys must match, so a known type with an unknown application also falls to the other
    // row.
    const PlasticVinylRow& row =
        FindRow(kPlasticVinylTable, kPlasticVinylOther, [&](const PlasticVinylRow& r) {
            return r.type == type && r.application == application;
        });

    // A held texture goes before the colour and is connected as a copy with its own enabled flag,
    // so the source's texture is not shared.
    WriteColorOrTexture(*generic, diffuse);
    SetScalar(*generic, "generic_glossiness", row.glossiness);
    SetInteger(*generic, "generic_reflection_glossy_samples",
               ReadInteger(source, "reflection_glossy_samples"));
    SetInteger(*generic, "generic_refraction_glossy_samples",
               ReadInteger(source, "refraction_glossy_samples"));
    // The pattern wins the map, the bump the amount.
    ConnectReliefTexture(*generic, pattern, bump);
    SetScalar(*generic, "generic_bump_amount",
              ReliefAmount(bump, bumpAmount, pattern, patternAmount));
    // Given back only now, because both relief calls above still look at the two textures.
    bump.texture.reset();
    pattern.texture.reset();
    SetScalar(*generic, "generic_transparency", row.transparency);
    // Hands the reference over to the caller, who must release it.
    return generic.detach();
}

}  // namespace detail
}  // namespace quenasset_converters
