// SPDX-License-Identifier: Apache-2.0
#pragma once

/// The seventeen translation functions of the schema table, one source file each
/// (Translate<Name>.cpp). Each makes, for an instance of its schema, a new instance of the
/// "Generic" schema of `library` (a new reference that the caller gives back with
/// `IAssetInstance::release`), or returns null when `library` has no "Generic" definition; in
/// that case the source is not read. Every texture reference a function takes is given back
/// before it returns; it keeps no reference to the result.
///
/// Module-internal: they are reached through the schema table (`FindTranslationFunction`) and
/// are not exported from the shared library (the module's default visibility is hidden).

#include "material_translation/TranslationSteps.h"
#include "quenasset_converters/GenericMaterialTranslator.h"

namespace quenasset_converters {
namespace detail {

/// "Ceramic": glossiness and reflectivity by type and application, colour or texture, bump or
/// relief pattern.
IAssetInstance* TranslateCeramic(const IAssetInstance& source, const IAssetLibrary& library);
/// "Concrete": reflectivity by finish and sealant; broom finishes make a bitmap bump texture.
IAssetInstance* TranslateConcrete(const IAssetInstance& source, const IAssetLibrary& library);
/// "Generic": a fresh Generic instance carrying every value and connection of the source.
IAssetInstance* TranslateGeneric(const IAssetInstance& source, const IAssetLibrary& library);
/// "Glazing": tint colour or texture and transparency from the reflectance.
IAssetInstance* TranslateGlazing(const IAssetInstance& source, const IAssetLibrary& library);
/// "Hardwood": glossiness by finish; imperfections may reuse the colour texture as bump.
IAssetInstance* TranslateHardwood(const IAssetInstance& source, const IAssetLibrary& library);
/// "MasonryCMU": glossiness by type and application, relief pattern with its height.
IAssetInstance* TranslateMasonryCMU(const IAssetInstance& source, const IAssetLibrary& library);
/// "Metal": colour and glossiness from the metal table, relief pattern with its height.
IAssetInstance* TranslateMetal(const IAssetInstance& source, const IAssetLibrary& library);
/// "MetallicPaint": base coat colour and texture; a peeling finish becomes a bitmap bump.
IAssetInstance* TranslateMetallicPaint(const IAssetInstance& source, const IAssetLibrary& library);
/// "Mirror": the tint colour.
IAssetInstance* TranslateMirror(const IAssetInstance& source, const IAssetLibrary& library);
/// "PlasticVinyl": glossiness and transparency by type and application, bump or pattern.
IAssetInstance* TranslatePlasticVinyl(const IAssetInstance& source, const IAssetLibrary& library);
/// "SolidGlass": tint, reflectance, glossiness, bump, refraction index.
IAssetInstance* TranslateSolidGlass(const IAssetInstance& source, const IAssetLibrary& library);
/// "Stone": glossiness and reflectivity by application, bump or pattern.
IAssetInstance* TranslateStone(const IAssetInstance& source, const IAssetLibrary& library);
/// "WallPaint": colour, glossiness by finish and application.
IAssetInstance* TranslateWallPaint(const IAssetInstance& source, const IAssetLibrary& library);
/// "Water": tint from the water tint table, transparency by type.
IAssetInstance* TranslateWater(const IAssetInstance& source, const IAssetLibrary& library);
/// "Decal": a fresh Generic instance with its defaults; the source is not read.
IAssetInstance* TranslateDecal(const IAssetInstance& source, const IAssetLibrary& library);
/// "DecalAppearance": copies the "decApp_" properties onto their "generic_" counterparts.
IAssetInstance* TranslateDecalAppearance(const IAssetInstance& source,
                                         const IAssetLibrary& library);
/// "Fabric": glossiness, reflectivity and transparency by type and application, bump.
IAssetInstance* TranslateFabric(const IAssetInstance& source, const IAssetLibrary& library);

}  // namespace detail
}  // namespace quenasset_converters
