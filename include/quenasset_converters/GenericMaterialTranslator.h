// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "quenasset_converters/Export.h"

#include <map>
#include <string>

class KVyxSdkManager;

namespace morvane::platform::assets {
class IAssetInstance;
class IAssetLibrary;
}  // namespace morvane::platform::assets

namespace quenasset_converters {

/// A function that translates an instance of one material schema into a new instance of the
/// "Generic" schema of `library`. The result belongs to the caller, who gives it back with
/// `IAssetInstance::release`; null when the library has no "Generic" definition.
using TranslationFunction = morvane::platform::assets::IAssetInstance* (*)(
    const morvane::platform::assets::IAssetInstance& source,
    const morvane::platform::assets::IAssetLibrary& library);

/// Translates `material` into a new instance of the "Generic" schema of `library`, with the
/// translation function that the schema table holds for the name of `material`'s schema
/// ("Ceramic", "Concrete", "Generic", "Glazing", "Hardwood", "MasonryCMU", "Metal",
/// "MetallicPaint", "Mirror", "PlasticVinyl", "SolidGlass", "Stone", "WallPaint", "Water",
/// "Decal", "DecalAppearance", "Fabric"; exact, case-sensitive names). The result is a new
/// reference that the caller gives back with `IAssetInstance::release`.
///
/// Returns null when `material` has no schema, when the schema's name is not in the table (the
/// schema's parents are not consulted), or when `library` has no "Generic" definition.
///
/// Its signature is that of the library manager's translation hook, so a host makes
/// `IAssetInstance::translateToGeneric` use the schema table with
/// `GetIAssetLibraryManager()->setTranslationHook(&quenasset_converters::TranslateToGenericBySchema)`.
QUENASSET_CONVERTERS_API morvane::platform::assets::IAssetInstance* TranslateToGenericBySchema(
    const morvane::platform::assets::IAssetInstance& material,
    const morvane::platform::assets::IAssetLibrary& library);

/// Translates specialised material instances (ceramic, concrete, metal, ...) into instances of
/// the one "Generic" schema. The host constructs it with its SDK manager and an asset library,
/// both borrowed for the translator's lifetime, and calls `TranslateMaterial` per material.
///
/// Translation goes through the asset library's hook: `TranslateMaterial` asks the material
/// instance to translate itself, and the instance's library manager calls its translation hook.
/// Until the host installs the module's schema table as that hook, with the one line
///
///     GetIAssetLibraryManager()->setTranslationHook(&quenasset_converters::TranslateToGenericBySchema);
///
/// (and whenever the hook is reset to null), `TranslateMaterial` returns null for every
/// material. A null result means: no hook is installed, the material's schema has no
/// translation (its name is not in the table), or the library has no "Generic" definition.
///
/// Ownership: the translator is the host's and owns nothing; the manager and the library must
/// outlive it. A non-null result of `TranslateMaterial` or `TranslateToGenericBySchema` is a
/// new reference that the caller owns and gives back once with `IAssetInstance::release`.
///
/// Exceptions: a translation reports no failure by throwing; exceptions raised by the asset
/// library (such as `std::bad_alloc`) pass through, with every temporary released on the way
/// out.
///
/// Threads: the module starts no threads and takes no locks. The hook is process-wide and the
/// asset library single-threaded: install it, and translate, from one thread at a time.
class QUENASSET_CONVERTERS_API GenericMaterialTranslator {
public:
    /// Keeps the addresses of `manager` and `library` (neither is owned) and starts with an empty
    /// translation cache.
    GenericMaterialTranslator(KVyxSdkManager& manager,
                              const morvane::platform::assets::IAssetLibrary& library);
    /// Copies both addresses and the translation cache.
    GenericMaterialTranslator(const GenericMaterialTranslator& other);
    /// Copies both addresses and the translation cache of `other`.
    GenericMaterialTranslator& operator=(const GenericMaterialTranslator& other);
    /// Empties the translation cache; the manager and the library are the host's and are not
    /// touched.
    ~GenericMaterialTranslator();

    /// Returns what `material.translateToGeneric()` returns, unchanged, null included: the
    /// instance's own library decides how it is translated (a host may install
    /// `TranslateToGenericBySchema` as the library manager's translation hook). Adds no
    /// reference and keeps none; the caller gives a non-null result back with `release`.
    morvane::platform::assets::IAssetInstance* TranslateMaterial(
        morvane::platform::assets::IAssetInstance& material);

private:
    /// The translation function of the first schema-table row whose name equals `schemaName`
    /// exactly (case-sensitive, length included), or null; null for a null `schemaName`.
    /// The module's own step: not exported.
    QUENASSET_CONVERTERS_LOCAL TranslationFunction GetGenericMaterialTranslationFunction(
        const char* schemaName);

    /// The manager passed to the constructor; not owned.
    KVyxSdkManager* sdkManager;
    /// The library passed to the constructor; not owned.
    const morvane::platform::assets::IAssetLibrary* assetLibrary;
    /// Translation functions by schema name. Nothing inserts into it: every lookup walks the
    /// schema table.
    std::map<std::string, TranslationFunction> translationCache;
};

}  // namespace quenasset_converters
