// SPDX-License-Identifier: Apache-2.0
#include "quenasset_converters/GenericMaterialTranslator.h"

#include "assets/IAssetInstance.h"
#include "assets/IAssetSchema.h"
#include "material_translation/SchemaTable.h"
#include "platform/UTF8String.h"

namespace quenasset_converters {

namespace assets = morvane::platform::assets;

// Offers two routes to a "Generic" instance. TranslateMaterial only forwards to the material,
// using neither the stored addresses nor the cache, while the free function
// TranslateToGenericBySchema looks up the schema's name in the table and calls the function found.
// Once the latter is installed as the library manager's hook, the first route leads into it.
GenericMaterialTranslator::GenericMaterialTranslator(KVyxSdkManager& manager,
                                                     const assets::IAssetLibrary& library)
    : sdkManager(&manager), assetLibrary(&library), translationCache() {}

GenericMaterialTranslator::GenericMaterialTranslator(const GenericMaterialTranslator& other)
    : sdkManager(other.sdkManager),
      assetLibrary(other.assetLibrary),
      translationCache(other.translationCache) {}

GenericMaterialTranslator& GenericMaterialTranslator::operator=(
    const GenericMaterialTranslator& other) {
    // Assigning an object to itself needs no check: the addresses are rewritten unchanged and
    // std::map accepts itself as source.
    sdkManager = other.sdkManager;
    assetLibrary = other.assetLibrary;
    translationCache = other.translationCache;
    return *this;
}

GenericMaterialTranslator::~GenericMaterialTranslator() { translationCache.clear(); }

assets::IAssetInstance* GenericMaterialTranslator::TranslateMaterial(
    assets::IAssetInstance& material) {
    return material.translateToGeneric();
}

TranslationFunction GenericMaterialTranslator::GetGenericMaterialTranslationFunction(
    const char* schemaName) {
    return detail::FindTranslationFunction(schemaName);
}

assets::IAssetInstance* TranslateToGenericBySchema(const assets::IAssetInstance& material,
                                                   const assets::IAssetLibrary& library) {
    const assets::IAssetSchema* schema = material.getSchema();
    // Must come before getName, which is called through this pointer.
    if (schema == nullptr) return nullptr;
    morvane::platform::core::string::UTF8String schemaName;
    schema->getName(schemaName);
    // The match is exact, so a schema named "metal" misses the "Metal" row and yields null.
    const TranslationFunction translate = detail::FindTranslationFunction(schemaName.value());
    // Null from the translation function passes through too, so callers cannot tell an unlisted
    // schema from a library lacking "Generic".
    return translate != nullptr ? translate(material, library) : nullptr;
}

}  // namespace quenasset_converters
