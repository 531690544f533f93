// SPDX-License-Identifier: Apache-2.0
#include "material_translation/TranslationFunctions.h"

#include "assets/IProperty.h"
#include "platform/UTF8String.h"

namespace quenasset_converters {
namespace detail {

namespace {

using morvane::platform::assets::IProperty;

/// Reflectivity bases at 0 and 90 degrees; written multiplied by `kConcreteReflectivityScale`.
struct ReflectivityBases {
    float at0;
    float at90;
};

/// Reflectivity bases of a concrete by finish: one pair for an unsealed surface (sealant 0) and
/// one for a sealed one (sealant 1 or 2). Any other sealant has no reflectivity.
struct ConcreteReflectivityRow {
    std::int32_t finish;
    ReflectivityBases unsealed;
    ReflectivityBases sealed;
};

constexpr ConcreteReflectivityRow kConcreteReflectivityTable[] = {
    {0, {0.9f, 0.1f}, {0.2f, 1.0f}},
    {1, {0.9f, 0.2f}, {0.2f, 1.0f}},
    {2, {0.9f, 0.2f}, {0.2f, 1.0f}},
    {3, {0.6f, 0.3f}, {0.2f, 1.0f}},
    {4, {0.9f, 0.2f}, {0.2f, 1.0f}},
};
constexpr ConcreteReflectivityRow kConcreteReflectivityOther = {-1, {0.0f, 0.0f}, {0.0f, 0.0f}};
constexpr ReflectivityBases kNoReflectivity = {0.0f, 0.0f};

constexpr double kConcreteReflectivityScale = 0.6;

ReflectivityBases ConcreteReflectivity(std::int32_t finish, std::int32_t sealant) {
    const ConcreteReflectivityRow& row =
        FindRow(kConcreteReflectivityTable, kConcreteReflectivityOther,
                [&](const ConcreteReflectivityRow& r) { return r.finish == finish; });
    if (sealant == 0) return row.unsealed;
    if (sealant == 1 || sealant == 2) return row.sealed;
    return kNoReflectivity;
}

/// Where the relief of a concrete finish comes from.
enum class ConcreteRelief {
    /// No bump texture.
    None,
    /// A new bitmap showing the image that the source names by URI.
    BroomImage,
    /// A copy of the texture connected to "concrete_bump_map".
    BumpMap,
};

/// The relief of a concrete by finish; `imageProperty` names the URI of a broom image.
struct ConcreteReliefRow {
    std::int32_t finish;
    ConcreteRelief relief;
    const char* imageProperty;
};

constexpr ConcreteReliefRow kConcreteReliefTable[] = {
    {0, ConcreteRelief::BroomImage, "broom_straight"},
    {1, ConcreteRelief::BroomImage, "broom_curved"},
    {4, ConcreteRelief::BumpMap, nullptr},
};
constexpr ConcreteReliefRow kConcreteReliefOther = {-1, ConcreteRelief::None, nullptr};

/// The bump texture a concrete makes (a reference it owns) and its enabled flag.
struct ConcreteBump {
    InstanceRef texture;
    bool enabled = true;
};

/// A new bitmap of the broom image named by the source property `imageProperty`; none when the
/// URI does not resolve or the library has no "UnifiedBitmap". The enabled flag stays true.
ConcreteBump BroomImageBump(const IAssetInstance& source, const IAssetLibrary& library,
                            const char* imageProperty, WideString& path) {
    ConcreteBump bump;
    if (ResolveUriProperty(source, imageProperty, path)) {
        bump.texture = InstanceRef(CreateBitmapTexture(library, path));
    }
    return bump;
}

/// A copy of the texture connected to "concrete_bump_map"; the connected instance itself is
/// given back at once. The enabled flag is the property's own, read whenever the property exists,
/// with or without a texture. The one source property whose absence is tested.
ConcreteBump BumpMapCopy(const IAssetInstance& source) {
    ConcreteBump bump;
    const IProperty* bumpMap = source.getProperty(LookupName("concrete_bump_map"));
    if (bumpMap == nullptr) return bump;
    InstanceRef connected(bumpMap->getConnectedInstance(0));
    if (connected) {
        bump.texture = InstanceRef(connected->clone());
        connected.reset();
    }
    bump.enabled = bumpMap->isConnectionEnabled();
    return bump;
}

}  // namespace

IAssetInstance* TranslateConcrete(const IAssetInstance& source, const IAssetLibrary& library) {
    InstanceRef generic = CreateGenericInstance(library);
    if (!generic) return nullptr;

    const std::int32_t finish = ReadInteger(source, "concrete_finish");
    const std::int32_t sealant = ReadInteger(source, "concrete_sealant");
    CopyColorByObject("concrete", source, *generic);
    ColorOrTextureState diffuse = TakeColorOrTexture(source, "concrete_color");
    const ReflectivityBases reflectivity = ConcreteReflectivity(finish, sealant);

    WideString path;
    ConcreteBump bump;
    const ConcreteReliefRow& relief =
        FindRow(kConcreteReliefTable, kConcreteReliefOther,
                [&](const ConcreteReliefRow& r) { return r.finish == finish; });
    switch (relief.relief) {
    case ConcreteRelief::BroomImage:
        bump = BroomImageBump(source, library, relief.imageProperty, path);
        break;
    case ConcreteRelief::BumpMap:
        bump = BumpMapCopy(source);
        break;
    case ConcreteRelief::None:
        break;
    }

    WriteColorOrTexture(*generic, diffuse);
    SetInteger(*generic, "generic_reflection_glossy_samples",
               ReadInteger(source, "reflection_glossy_samples"));
    // The bump texture is the translation's own: it is connected itself, not a copy of it.
    ConnectTexture(*generic, "generic_bump_map", bump.texture.get(), bump.enabled);
    bump.texture.reset();
    SetScalar(*generic, "generic_bump_amount", ReadScalar(source, "concrete_bump_amount"));
    SetScalar(*generic, "generic_reflectivity_at_0deg",
              reflectivity.at0 * kConcreteReflectivityScale);
    SetScalar(*generic, "generic_reflectivity_at_90deg",
              reflectivity.at90 * kConcreteReflectivityScale);
    return generic.detach();
}

}  // namespace detail
}  // namespace quenasset_converters
