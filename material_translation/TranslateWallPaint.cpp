// SPDX-License-Identifier: Apache-2.0
#include "material_translation/TranslationFunctions.h"

namespace quenasset_converters {
namespace detail {

namespace {

/// Number of application methods with a glossiness of their own (applications 0 to 2).
constexpr std::int32_t kWallPaintApplicationCount = 3;

/// Glossiness of a wall paint by finish, one entry per application 0 to 2; any other
/// application has glossiness 0.0.
struct WallPaintRow {
    std::int32_t finish;
    float glossinessByApplication[kWallPaintApplicationCount];
};

constexpr WallPaintRow kWallPaintTable[] = {
    {0, {0.3f, 0.3f, 0.3f}},
    {1, {0.2f, 0.215f, 0.55f}},
    {2, {0.28f, 0.335f, 0.3f}},
    {3, {0.345f, 0.375f, 0.35f}},
    {4, {0.37f, 0.445f, 0.4f}},
    {5, {0.52f, 0.575f, 0.54f}},
};
constexpr WallPaintRow kWallPaintOther = {-1, {0.0f, 0.0f, 0.0f}};
constexpr float kWallPaintNoGlossiness = 0.0f;

float WallPaintGlossiness(std::int32_t finish, std::int32_t application) {
    const WallPaintRow& row = FindRow(kWallPaintTable, kWallPaintOther,
                                      [&](const WallPaintRow& r) { return r.finish == finish; });
    if (application < 0 || application >= kWallPaintApplicationCount) {
        return kWallPaintNoGlossiness;
    }
    return row.glossinessByApplication[application];
}

}  // namespace

IAssetInstance* TranslateWallPaint(const IAssetInstance& source, const IAssetLibrary& library) {
    InstanceRef generic = CreateGenericInstance(library);
    if (!generic) return nullptr;

    CopyColorByObject("wallpaint", source, *generic);
    const std::int32_t application = ReadInteger(source, "wallpaint_application");
    const std::int32_t finish = ReadInteger(source, "wallpaint_finish");
    // The colour alone: a wall paint carries no texture.
    const Color color = ReadColor(source, "wallpaint_color");
    const float glossiness = WallPaintGlossiness(finish, application);

    SetColor(*generic, "generic_diffuse", color);
    SetScalar(*generic, "generic_glossiness", glossiness);
    SetInteger(*generic, "generic_reflection_glossy_samples",
               ReadInteger(source, "wallpaint_reflection_glossy_samples"));
    return generic.detach();
}

}  // namespace detail
}  // namespace quenasset_converters
