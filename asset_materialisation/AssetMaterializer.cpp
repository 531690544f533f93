// SPDX-License-Identifier: Apache-2.0
#include "asset_materialisation/AssetMaterializer.h"

#include "assets/IAssetDefinition.h"
#include "assets/IAssetInstance.h"
#include "assets/IAssetSchema.h"
#include "module_support/AssetReferences.h"
#include "platform/UTF8String.h"
#include "vyx/KString.h"
#include "vyx/KVyxDataType.h"
#include "vyx/KVyxObject.h"
#include "vyx/KVyxProperty.h"
#include "vyx/KVyxSdkManager.h"

#include <map>
#include <utility>

namespace quenasset_converters {

namespace {

using morvane::platform::assets::IAssetSchema;
using morvane::platform::core::string::UTF8String;

/// SDK class made for each asset type; any other type (the empty one included) makes a plain
/// "KVyxObject".
// clang-format off
constexpr std::pair<const char*, const char*> kAssetTypeClasses[] = {
    {"texture",            "KVyxTexture"},
    {"materialappearance", "KVyxSurfaceMaterial"},
    {"lightappearance",    "KVyxLight"},
    {"proceduralgeometry", "KVyxProceduralGeometry"},
    {"sceneeffect",        "KVyxSceneEffect"},
    {"swatchscene",        "KVyxSwatchScene"},
    {"environment",        "KVyxEnvironment"},
    {"RPCGeometry",        "RPCGeometry"},
    {"physicalmaterial",   "KVyxObject"},
};
// clang-format on

constexpr const char* kFallbackClassName = "KVyxObject";
constexpr const char* kRpcGeometryType = "RPCGeometry";
constexpr const char* kAssetTypePropertyName = "assettype";

/// The SDK class name for `assetType`. The table is built once, on first use.
const char* ClassNameForAssetType(const UTF8String& assetType) {
    static const std::map<UTF8String, const char*> table = [] {
        std::map<UTF8String, const char*> built;
        for (const auto& row : kAssetTypeClasses)
            built.emplace(UTF8String(row.first), row.second);
        return built;
    }();
    const auto found = table.find(assetType);
    return found != table.end() ? found->second : kFallbackClassName;
}

/// The name of the definition `instance` was made from; empty without a definition. The text is
/// the thread's own, valid until the next call.
const UTF8String& DefinitionName(const IAssetInstance& instance) {
    thread_local UTF8String name;
    name = "";
    const DefinitionReference definition(instance.getDefinition());
    if (definition)
        definition->getName(name);
    return name;
}

/// The asset type of `instance`'s schema; empty without a schema. The text is the thread's own,
/// valid until the next call.
const UTF8String& AssetType(const IAssetInstance& instance) {
    thread_local UTF8String assetType;
    assetType = "";
    if (const IAssetSchema* schema = instance.getSchema())
        schema->getAssetType(assetType);
    return assetType;
}

}  // namespace

void AssetMaterializer::AddAssetTypeProperty(KVyxObject& object) {
    KVyxProperty property =
        KVyxProperty::Create(&object, DTString, kAssetTypePropertyName, "", true, nullptr);
    const KString value(kRpcGeometryType);
    property.Set(&value, eVyxString, true);
    property.ModifyFlag(KVyxPropertyFlags::eInternal, true);
}

KVyxObject* const* AssetMaterializer::InstanceCache::Find(const IAssetInstance* instance) const {
    for (std::size_t index = 0; index < m_inPlaceCount; ++index) {
        if (m_inPlace[index].first == instance)
            return &m_inPlace[index].second;
    }
    if (m_more.empty())
        return nullptr;
    const auto found = m_more.find(instance);
    return found != m_more.end() ? &found->second : nullptr;
}

void AssetMaterializer::InstanceCache::Add(const IAssetInstance* instance, KVyxObject* object) {
    if (m_inPlaceCount < kInPlace)
        m_inPlace[m_inPlaceCount++] = {instance, object};
    else
        m_more.emplace(instance, object);
}

KVyxObject* AssetMaterializer::FindOrMakeObject(IAssetInstance& instance, KVyxSdkManager* manager,
                                                bool& made, bool& marksAssetType) {
    made = false;
    marksAssetType = false;
    if (manager == nullptr)
        return nullptr;

    // An instance met before yields what it yielded then, a failed creation included.
    if (KVyxObject* const* cached = m_instanceCache.Find(&instance))
        return *cached;

    const UTF8String& assetType = AssetType(instance);
    const UTF8String& name = DefinitionName(instance);

    const kVyxClassId classId = manager->FindClass(ClassNameForAssetType(assetType));
    // An unknown class is not remembered, so that a later call asks the manager again.
    if (!classId.IsValid())
        return nullptr;

    KVyxObject* object = manager->CreateClass(classId, name.value(), nullptr, nullptr);
    if (object != nullptr && !object->Is(KVyxObject::ClassId))
        object = nullptr;

    // Remembered before the transfer: a connected asset leading back here gets this object.
    m_instanceCache.Add(&instance, object);
    made = object != nullptr;
    marksAssetType = made && assetType.compare(kRpcGeometryType) == 0;
    return object;
}

KVyxObject* AssetMaterializer::CreateSceneObject(IAssetInstance* instance,
                                                 KVyxSdkManager* manager) {
    if (instance == nullptr || manager == nullptr)
        return nullptr;
    bool made = false;
    bool marksAssetType = false;
    KVyxObject* object = FindOrMakeObject(*instance, manager, made, marksAssetType);
    if (!made)
        return object;
    Materialise(*instance, *object, manager);
    if (marksAssetType)
        AddAssetTypeProperty(*object);
    return object;
}

}  // namespace quenasset_converters
