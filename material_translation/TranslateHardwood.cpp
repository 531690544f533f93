// SPDX-License-Identifier: Apache-2.0
#include "material_translation/TranslationFunctions.h"

namespace quenasset_converters {
namespace detail {

namespace {

/// Glossiness of a hardwood by finish.
struct HardwoodFinishRow {
    std::int32_t finish;
    float glossiness;
};

constexpr HardwoodFinishRow kHardwoodFinishTable[] = {
    {0, 0.7f},
    {1, 0.55f},
    {2, 0.375f},
    {3, 0.275f},
};
constexpr HardwoodFinishRow kHardwoodFinishOther = {-1, 1.0f};

/// Imperfections that show the wood's own colour texture as relief.
constexpr std::int32_t kImperfectionsFromColor = 1;
/// Imperfections that come from a shader texture of their own.
constexpr std::int32_t kImperfectionsFromShader = 2;

/// The bump texture of a hardwood: either a reference of its own, or the colour texture itself
/// (`sharesColor`), which then holds the one reference and is given back by the bump step.
struct HardwoodBump {
    TakenTexture own;
    const IAssetInstance* texture = nullptr;
    bool enabled = false;
    bool sharesColor = false;
};

}  // namespace

IAssetInstance* TranslateHardwood(const IAssetInstance& source, const IAssetLibrary& library) {
    InstanceRef generic = CreateGenericInstance(library);
    if (!generic) return nullptr;

    // Only the colour texture is carried; the colour itself is never read.
    TakenTexture color = TakeTexture(source, "hardwood_color");
    const std::int32_t finish = ReadInteger(source, "hardwood_finish");
    const float imperfectionsAmount = ReadScalar(source, "hardwood_imperfections_amount");

    HardwoodBump bump;
    const std::int32_t imperfections = ReadInteger(source, "hardwood_imperfections");
    if (imperfections == kImperfectionsFromColor) {
        bump.texture = color.texture.get();
        bump.enabled = true;
        bump.sharesColor = true;
    } else if (imperfections == kImperfectionsFromShader) {
        bump.own = TakeTexture(source, "hardwood_imperfections_shader");
        bump.texture = bump.own.texture.get();
        bump.enabled = bump.own.enabled;
    }

    const HardwoodFinishRow& row =
        FindRow(kHardwoodFinishTable, kHardwoodFinishOther,
                [&](const HardwoodFinishRow& r) { return r.finish == finish; });

    if (color.texture) {
        ConnectCopy(*generic, "generic_diffuse", color.texture.get(), color.enabled);
        if (!bump.sharesColor) color.texture.reset();
    }
    SetScalar(*generic, "generic_glossiness", row.glossiness);
    SetInteger(*generic, "generic_reflection_glossy_samples",
               ReadInteger(source, "reflection_glossy_samples"));
    if (bump.texture != nullptr) {
        ConnectCopy(*generic, "generic_bump_map", bump.texture, bump.enabled);
        // A shared texture is the colour texture's one reference, given back here.
        if (bump.sharesColor) {
            color.texture.reset();
        } else {
            bump.own.texture.reset();
        }
        bump.texture = nullptr;
    }
    SetScalar(*generic, "generic_bump_amount", imperfectionsAmount);
    return generic.detach();
}

}  // namespace detail
}  // namespace quenasset_converters
