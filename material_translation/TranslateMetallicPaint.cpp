// SPDX-License-Identifier: Apache-2.0
#include "material_translation/TranslationFunctions.h"

#include "assets/AssetTypes.h"

namespace quenasset_converters {
namespace detail {

namespace {

namespace ValueKind = morvane::platform::assets::ValueKind;

/// The finish without peeling: no bump texture, bump amount 1.0.
constexpr std::int32_t kMetallicPaintSmoothFinish = 0;
/// Bump amount of a finish without peeling.
constexpr float kSmoothBumpAmount = 1.0f;
/// The peel amount is written five times stronger as a bump amount.
constexpr double kPeelAmountScale = 5.0;

}  // namespace

IAssetInstance* TranslateMetallicPaint(const IAssetInstance& source, const IAssetLibrary& library) {
    InstanceRef generic = CreateGenericInstance(library);
    if (!generic) return nullptr;

    CopyColorByObject("metallicpaint_base", source, *generic);

    // The base coat: its texture and, unlike the usual diffuse pattern, its colour whether or not
    // a texture is connected and enabled.
    TakenTexture base = TakeTexture(source, "metallicpaint_base_color");
    Color color;
    bool colorRead = false;
    if (HasPropertyOfKind(source, "metallicpaint_base_color", ValueKind::Color)) {
        color = ReadColor(source, "metallicpaint_base_color");
        colorRead = true;
    }

    // A peeling finish becomes a bump: a new bitmap with the library's defaults (no image).
    float bumpAmount = kSmoothBumpAmount;
    if (ReadInteger(source, "metallicpaint_finish") != kMetallicPaintSmoothFinish) {
        InstanceRef peeling(CreateSchemaInstance(library, "UnifiedBitmap"));
        bumpAmount = static_cast<float>(ReadScalar(source, "metallicpaint_finish_peelamount") *
                                        kPeelAmountScale);
        ConnectTexture(*generic, "generic_bump_map", peeling.get(), true);
        peeling.reset();
    }
    SetScalar(*generic, "generic_bump_amount", bumpAmount);

    // Texture copy and colour both, the colour in addition and not instead.
    if (base.texture) ConnectCopy(*generic, "generic_diffuse", base.texture.get(), base.enabled);
    if (colorRead) SetColor(*generic, "generic_diffuse", color);
    base.texture.reset();

    SetInteger(*generic, "generic_reflection_glossy_samples",
               ReadInteger(source, "metallicpaint_reflection_glossy_samples"));
    return generic.detach();
}

}  // namespace detail
}  // namespace quenasset_converters
