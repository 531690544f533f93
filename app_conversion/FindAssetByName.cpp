// SPDX-License-Identifier: Apache-2.0
#include "quenasset_converters/KVyxDunmoLightConverter.h"

#include "app_conversion/AsciiCase.h"
#include "assets/IAssetDefinition.h"
#include "assets/IAssetDefinitionList.h"
#include "assets/IAssetLibrary.h"
#include "module_support/AssetReferences.h"
#include "platform/UTF8String.h"
#include "vyx/KVyxDocument.h"
#include "vyx/KVyxLibrary.h"
#include "vyx/KVyxSdkManager.h"

namespace quenasset_converters {
namespace {

using morvane::platform::assets::IAssetDefinition;
using morvane::platform::assets::IAssetDefinitionList;
using morvane::platform::assets::IAssetLibrary;
using morvane::platform::core::string::UTF8String;

/// A requested name that is null or empty matches every definition; otherwise the definition's
/// name must be the requested one, letter case aside.
bool NameMatches(const char* requestedName, const UTF8String& definitionName) {
    if (requestedName == nullptr || requestedName[0] == '\0')
        return true;
    return !definitionName.isEmpty() &&
           EqualIgnoringAsciiCase(definitionName.value(), requestedName);
}

}  // namespace

const KVyxObject* KVyxDunmoLightConverter::FindAssetByName(const char* definitionName,
                                                           const char* assetType) const {
    // The document count is re-read on every round: the manager's documents, in its order.
    for (int index = 0; index < mManager.GetSrcObjectCount(); ++index) {
        KVyxDocument* document = mManager.GetSrcObject(index);
        if (document == nullptr || !document->Is(KVyxLibrary::ClassId))
            continue;
        const IAssetLibrary* library = dynamic_cast<const IAssetLibrary*>(document);
        if (library == nullptr)
            continue;

        DefinitionListReference definitions(*library,
                                            library->findDefinitionsOfType(UTF8String(assetType)));
        IAssetDefinitionList* list = definitions.get();
        if (list == nullptr)
            continue;
        while (list->hasNext()) {
            DefinitionReference definition(list->next());
            const IAssetDefinition* current = definition.get();
            if (current == nullptr)
                continue;
            const KVyxObject* definitionObject = dynamic_cast<const KVyxObject*>(current);
            if (definitionObject == nullptr)
                continue;

            UTF8String name;
            current->getName(name);
            if (NameMatches(definitionName, name)) {
                // The list goes back to the library; the definition's reference to the caller.
                definitions.reset();
                definition.detach();
                return definitionObject;
            }
        }
    }
    return nullptr;
}

}  // namespace quenasset_converters
