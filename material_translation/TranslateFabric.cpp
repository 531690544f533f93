// SPDX-License-Identifier: Apache-2.0
#include "material_translation/TranslationFunctions.h"

namespace quenasset_converters {
namespace detail {

namespace {

/// Transparency of a fabric by type.
struct FabricTypeRow {
    // Selects the transparency alone; glossiness and reflectivity depend on the application.
    std::int32_t type;
    float transparency;
};

constexpr FabricTypeRow kFabricTypeTable[] = {{0, 0.35f}, {1, 0.8f}};
// A type other than 0 and 1 gives an opaque fabric.
constexpr FabricTypeRow kFabricTypeOther = {-1, 0.0f};

/// Glossiness and reflectivity bases at 0 and 90 degrees of a fabric by application; the
/// reflectivities are written multiplied by `kFabricReflectivityScale`.
struct FabricApplicationRow {
    std::int32_t application;
    float glossiness;
    float reflectivityAt0;
    float reflectivityAt90;
};

// Application 1 is written with reflectivities of about 0.0325 (0.05 * 0.65) at 0 degrees and
// 0.585 (0.9 * 0.65) at 90.
constexpr FabricApplicationRow kFabricApplicationTable[] = {
    {0, 0.2f, 0.2f, 1.0f},
    {1, 0.45f, 0.05f, 0.9f},
};
// An application without a row gets neither gloss nor reflection, since zero bases stay zero after
// scaling.
constexpr FabricApplicationRow kFabricApplicationOther = {-1, 0.0f, 0.0f, 0.0f};

constexpr double kFabricReflectivityScale = 0.65;

}  // namespace

IAssetInstance* TranslateFabric(const IAssetInstance& source, const IAssetLibrary& library) {
    InstanceRef generic = CreateGenericInstance(library);
    if (!generic) return nullptr;

    const std::int32_t type = ReadInteger(source, "fabric_type");
    const std::int32_t application = ReadInteger(source, "fabric_application");
    ColorOrTextureState diffuse = TakeColorOrTexture(source, "fabric_color");

    TakenTexture bump;
    // The map is taken only when `fabric_bump` is 2; otherwise `bump.texture` stays null and the
    // connection step below is skipped.
    if (ReadInteger(source, "fabric_bump") == 2) bump = TakeTexture(source, "fabric_bump_map");
    // Read and later written even without a bump texture, so the amount on the result doesn't tell
    // whether a map is connected.
    const float bumpAmount = ReadScalar(source, "fabric_bump_amount");

    // Type and application are looked up separately, so an unknown value of one leaves the other's
    // result intact: type 5 with application 0 gives transparency 0.0 but still glossiness 0.2.
    const FabricTypeRow& byType = FindRow(kFabricTypeTable, kFabricTypeOther,
                                          [&](const FabricTypeRow& r) { return r.type == type; });
    const FabricApplicationRow& byApplication =
        FindRow(kFabricApplicationTable, kFabricApplicationOther,
                [&](const FabricApplicationRow& r) { return r.application == application; });

    WriteColorOrTexture(*generic, diffuse);
    SetScalar(*generic, "generic_glossiness", byApplication.glossiness);
    SetInteger(*generic, "generic_reflection_glossy_samples",
               ReadInteger(source, "reflection_glossy_samples"));
    // Without a texture nothing is written to "generic_bump_map", which keeps what the new
    // instance came with.
    if (bump.texture) {
        ConnectCopy(*generic, "generic_bump_map", bump.texture.get(), bump.enabled);
        // The result holds a copy, so the reference taken from the source is no longer needed once
        // the copy is connected.
        bump.texture.reset();
    }
    SetScalar(*generic, "generic_bump_amount", bumpAmount);
    SetScalar(*generic, "generic_transparency", byType.transparency);
    // The single-precision bases widened to double, times the double scale (0.2f * 0.65, not 0.13).
    SetScalar(*generic, "generic_reflectivity_at_0deg",
              byApplication.reflectivityAt0 * kFabricReflectivityScale);
    SetScalar(*generic, "generic_reflectivity_at_90deg",
              byApplication.reflectivityAt90 * kFabricReflectivityScale);
    // Hands the instance over to the caller; until here `generic` owns it, so an early exit would
    // not leak it.
    return generic.detach();
}

}  // namespace detail
}  // namespace quenasset_converters
