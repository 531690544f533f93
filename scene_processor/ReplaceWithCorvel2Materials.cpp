// SPDX-License-Identifier: Apache-2.0
#include "quenasset_converters/KVyxSceneProcessor.h"

#include "asset_materialisation/AssetMaterializer.h"
#include "assets/IAssetDefinition.h"
#include "assets/IAssetDefinitionList.h"
#include "assets/IAssetInstance.h"
#include "assets/IAssetLibrary.h"
#include "assets/IAssetSchema.h"
#include "module_support/AssetReferences.h"
#include "scene_processor/StandardMaterial.h"

namespace quenasset_converters {

namespace {

using morvane::platform::assets::IAssetInstance;
using morvane::platform::assets::IAssetSchema;
using morvane::platform::core::string::UTF8String;

// Legacy bitmap textures are all replaced by the one "UnifiedBitmap" asset.
constexpr const char* kLegacyBitmapNames[] = {"Bitmap", "Bumpmap", "Colormap", "Decalbumpmap",
                                              "Decalmap"};
constexpr const char* kUnifiedBitmapName = "UnifiedBitmap";
constexpr const char* kGenericName = "Generic";
constexpr const char* kMetallicPaintSchemaName = "MetallicPaintSchema";

// True when the instance's schema, or any schema it extends, is the metallic paint schema.
bool IsMetallicPaint(const IAssetInstance& instance) {
    for (const IAssetSchema* schema = instance.getSchema(); schema != nullptr;
         schema = schema->getParent()) {
        UTF8String schemaName;
        schema->getName(schemaName);
        if (!schemaName.isEmpty() && schemaName.compare(kMetallicPaintSchemaName) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

void KVyxSceneProcessor::ReplaceWithCorvel2Materials(KVyxObject* object,
                                                     const UTF8String& name) {
    if (object == nullptr || assetLibrary == nullptr) {
        return;
    }

    // The name looked up: `name`, else the object's own one, else the bitmap asset's.
    UTF8String ownName;
    const UTF8String* lookupName = &name;
    if (lookupName->isEmpty()) {
        ownName = object->GetName();
        lookupName = &ownName;
    }

    // Legacy bitmaps: their properties carry the lower-case texture name as a prefix.
    KString texturePrefix;
    for (const char* legacyBitmapName : kLegacyBitmapNames) {
        if (lookupName->compare(legacyBitmapName) == 0) {
            static const UTF8String unifiedBitmapName(kUnifiedBitmapName);
            texturePrefix = KString(lookupName->value()).Lower();
            lookupName = &unifiedBitmapName;
            break;
        }
    }

    DefinitionListReference definitions(*assetLibrary, assetLibrary->findDefinitions(*lookupName));
    // A standard material without an asset of its own name becomes a "Generic" one.
    // The empty list goes back before the library is asked for "Generic".
    if (includeStandardMaterials && definitions.empty() && IsStandardMaterial(*object)) {
        definitions.reset();
        definitions.reset(assetLibrary->findDefinitions(UTF8String(kGenericName)));
    }
    if (definitions.empty()) {
        return;
    }

    const DefinitionReference definition(definitions.get()->next());
    if (!definition) {
        return;
    }
    const InstanceReference instance(definition->createInstance());
    if (!instance) {
        return;
    }

    const bool isMetallicPaint = IsMetallicPaint(*instance.get());

    // Every replacement has a materializer, and so an instance cache, of its own.
    KVyxObject* newObject = nullptr;
    {
        AssetMaterializer materializer;
        newObject = materializer.CreateSceneObject(instance.get(), sdkManager);
    }
    if (newObject == nullptr) {
        return;
    }

    CopyProperties(newObject, object, texturePrefix, isMetallicPaint);
    CopyConnections(newObject, object);
    object->Destroy(false, false);
}

}  // namespace quenasset_converters
