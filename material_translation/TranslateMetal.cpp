// SPDX-License-Identifier: Apache-2.0
#include "material_translation/TranslationFunctions.h"

namespace quenasset_converters {
namespace detail {

namespace {

/// Number of finishes with a glossiness of their own in a metal row (finishes 0 to 3).
constexpr std::int32_t kMetalFinishCount = 4;

/// Colour and glossiness of a metal by type. The colour is red, green, blue (alpha 0.0), unless
/// `colorFromSource`: then it is the source's "metal_color", alpha included. The glossiness is by
/// finish 0 to 3, and `otherFinish` for any other finish.
struct MetalRow {
    std::int32_t type;
    bool colorFromSource;
    double red;
    double green;
    double blue;
    float glossinessByFinish[kMetalFinishCount];
    float glossinessOtherFinish;
};

constexpr MetalRow kMetalTable[] = {
    {0, false, 0.957, 0.957, 0.957, {1.0f, 0.425f, 0.225f, 0.2f}, 1.0f},
    {1, true, 0.0, 0.0, 0.0, {0.3f, 0.3f, 0.3f, 0.3f}, 0.3f},
    {2, false, 0.957, 0.957, 0.957, {0.92f, 0.5f, 0.275f, 0.225f}, 1.0f},
    {3, false, 0.737, 0.314, 0.184, {0.9f, 0.6f, 0.225f, 0.275f}, 1.0f},
    {4, false, 0.796, 0.604, 0.231, {0.9f, 0.6f, 0.225f, 0.275f}, 1.0f},
    {5, false, 0.412, 0.302, 0.231, {0.9f, 0.6f, 0.25f, 0.275f}, 1.0f},
    {6, false, 0.745, 0.737, 0.729, {0.9f, 0.6f, 0.225f, 0.275f}, 1.0f},
    {7, false, 0.647, 0.678, 0.694, {0.225f, 0.225f, 0.225f, 0.225f}, 0.225f},
};
constexpr MetalRow kMetalOther = {-1, false, 1.0, 1.0, 1.0, {1.0f, 1.0f, 1.0f, 1.0f}, 1.0f};

/// A metal whose colour depends on the finish as well: its colour replaces the row's.
struct MetalFinishColorRow {
    std::int32_t type;
    std::int32_t finish;
    double red;
    double green;
    double blue;
};

constexpr MetalFinishColorRow kMetalFinishColorTable[] = {
    {0, 3, 0.808, 0.824, 0.839},
};

/// The relief pattern that takes the pattern shader texture.
constexpr std::int32_t kMetalPatternFromShader = 4;

float MetalGlossiness(const MetalRow& row, std::int32_t finish) {
    if (finish < 0 || finish >= kMetalFinishCount) return row.glossinessOtherFinish;
    return row.glossinessByFinish[finish];
}

/// The diffuse colour of a metal of `row` and `finish`; reads "metal_color" for a row that takes
/// its colour from the source.
Color MetalColor(const IAssetInstance& source, const MetalRow& row, std::int32_t finish) {
    if (row.colorFromSource) return ReadColor(source, "metal_color");
    for (const MetalFinishColorRow& byFinish : kMetalFinishColorTable) {
        if (byFinish.type == row.type && byFinish.finish == finish) {
            return Color{byFinish.red, byFinish.green, byFinish.blue, 0.0};
        }
    }
    return Color{row.red, row.green, row.blue, 0.0};
}

}  // namespace

IAssetInstance* TranslateMetal(const IAssetInstance& source, const IAssetLibrary& library) {
    InstanceRef generic = CreateGenericInstance(library);
    if (!generic) return nullptr;

    CopyColorByObject("metal", source, *generic);
    const std::int32_t type = ReadInteger(source, "metal_type");
    const std::int32_t finish = ReadInteger(source, "metal_finish");
    const float height = ReadScalar(source, "metal_pattern_height");

    TakenTexture pattern;
    if (ReadInteger(source, "metal_pattern") == kMetalPatternFromShader) {
        pattern = TakeTexture(source, "metal_pattern_shader");
    }

    const MetalRow& row =
        FindRow(kMetalTable, kMetalOther, [&](const MetalRow& r) { return r.type == type; });
    const Color color = MetalColor(source, row, finish);
    const float glossiness = MetalGlossiness(row, finish);

    SetColor(*generic, "generic_diffuse", color);
    SetScalar(*generic, "generic_glossiness", glossiness);
    SetInteger(*generic, "generic_reflection_glossy_samples",
               ReadInteger(source, "reflection_glossy_samples"));
    if (pattern.texture) {
        ConnectCopy(*generic, "generic_bump_map", pattern.texture.get(), pattern.enabled);
        pattern.texture.reset();
    }
    SetScalar(*generic, "generic_bump_amount", height);
    return generic.detach();
}

}  // namespace detail
}  // namespace quenasset_converters
