#pragma once

#include "assets/IAssetDefinition.h"
#include "assets/IAssetDefinitionList.h"
#include "assets/IAssetLibrary.h"
#include "vyx/KVyxObject.h"

namespace quenasset_converters {

/// Holds one reference on an asset definition and gives it back when it goes out of scope,
/// also when an exception passes through.
class AssetDefinitionReference {
public:
    /// Takes over the reference on `definition` (may be null: nothing to give back).
    explicit AssetDefinitionReference(const morvane::platform::assets::IAssetDefinition* definition)
        : mDefinition(definition) {}
    /// Takes over the reference on the definition that `definitionObject` is (found by
    /// `FindAssetByName`); null, or an object that is no definition, holds nothing.
    explicit AssetDefinitionReference(const KVyxObject* definitionObject)
        : mDefinition(
              dynamic_cast<const morvane::platform::assets::IAssetDefinition*>(definitionObject)) {}
    AssetDefinitionReference(const AssetDefinitionReference&) = delete;
    AssetDefinitionReference& operator=(const AssetDefinitionReference&) = delete;
    ~AssetDefinitionReference() { Release(); }

    /// The definition held (null when none).
    const morvane::platform::assets::IAssetDefinition* Get() const { return mDefinition; }
    /// Gives the reference back now (once).
    void Release() {
        if (mDefinition != nullptr)
            mDefinition->release();
        mDefinition = nullptr;
    }
    /// Hands the reference over to the caller: nothing is given back here any more.
    const morvane::platform::assets::IAssetDefinition* Detach() {
        const morvane::platform::assets::IAssetDefinition* definition = mDefinition;
        mDefinition = nullptr;
        return definition;
    }

private:
    const morvane::platform::assets::IAssetDefinition* mDefinition;
};

/// Holds a definition list of a library and gives it back to that library when it goes out of
/// scope.
class AssetDefinitionListReference {
public:
    AssetDefinitionListReference(const morvane::platform::assets::IAssetLibrary& library,
                                 morvane::platform::assets::IAssetDefinitionList* list)
        : mLibrary(library), mList(list) {}
    AssetDefinitionListReference(const AssetDefinitionListReference&) = delete;
    AssetDefinitionListReference& operator=(const AssetDefinitionListReference&) = delete;
    ~AssetDefinitionListReference() { Release(); }

    /// The list (null when the library gave none).
    morvane::platform::assets::IAssetDefinitionList* Get() const { return mList; }
    /// Gives the list back now (once).
    void Release() {
        if (mList != nullptr)
            mLibrary.releaseDefinitions(mList);
        mList = nullptr;
    }

private:
    const morvane::platform::assets::IAssetLibrary& mLibrary;
    morvane::platform::assets::IAssetDefinitionList* mList;
};

}  // namespace quenasset_converters
