// SPDX-License-Identifier: Apache-2.0
#include "material_translation/TranslationFunctions.h"

namespace quenasset_converters {
namespace detail {

namespace {

/// Glossiness of a concrete masonry unit by type and application.
struct MasonryCMURow {
    std::int32_t type;
    std::int32_t application;
    float glossiness;
};

// Only type 1 tells applications 0 and 1 apart (0.55 and 0.3); for type 0 both give 0.5. Type 1
// with application 2 gives 0.175.
constexpr MasonryCMURow kMasonryCMUTable[] = {
    {0, 0, 0.5f},  {0, 1, 0.5f}, {0, 2, 0.15f},
    {1, 0, 0.55f}, {1, 1, 0.3f}, {1, 2, 0.175f},
};
// A pair without a row, such as type 2 with application 0, gets glossiness 1.0, higher than any
// listed pair.
constexpr MasonryCMURow kMasonryCMUOther = {-1, -1, 1.0f};

}  // namespace

// Of the surface finish only the glossiness comes from the table; no reflectivity is written, so
// the result keeps the one it was created with.
IAssetInstance* TranslateMasonryCMU(const IAssetInstance& source, const IAssetLibrary& library) {
    InstanceRef generic = CreateGenericInstance(library);
    if (!generic) return nullptr;

    CopyColorByObject("masonrycmu", source, *generic);
    const std::int32_t type = ReadInteger(source, "masonrycmu_type");
    const std::int32_t application = ReadInteger(source, "masonrycmu_application");
    ColorOrTextureState diffuse = TakeColorOrTexture(source, "masonrycmu_color");

    TakenTexture pattern;
    // For any value but 1 the pattern map is not taken and `pattern.texture` stays null.
    if (ReadInteger(source, "masonrycmu_pattern") == 1) {
        pattern = TakeTexture(source, "masonrycmu_pattern_map");
    }
    // The height is the relief amount with or without a pattern texture.
    const float height = ReadScalar(source, "masonrycmu_pattern_height");

    const MasonryCMURow& row =
        FindRow(kMasonryCMUTable, kMasonryCMUOther, [&](const MasonryCMURow& r) {
            return r.type == type && r.application == application;
        });

    WriteColorOrTexture(*generic, diffuse);
    SetScalar(*generic, "generic_glossiness", row.glossiness);
    // When there is no pattern, "generic_bump_map" is left untouched, though the height is still
    // written as the bump amount below.
    if (pattern.texture) {
        ConnectCopy(*generic, "generic_bump_map", pattern.texture.get(), pattern.enabled);
        pattern.texture.reset();
    }
    SetScalar(*generic, "generic_bump_amount", height);
    SetInteger(*generic, "generic_reflection_glossy_samples",
               ReadInteger(source, "reflection_glossy_samples"));
    return generic.detach();
}

}  // namespace detail
}  // namespace quenasset_converters
