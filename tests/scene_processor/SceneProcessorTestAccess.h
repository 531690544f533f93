// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "quenasset_converters/KVyxSceneProcessor.h"
#include "quenasset_converters/ModuleConverters.h"
#include "support/AssetLedger.h"

#include "assets/AssetLibrary.h"
#include "assets/AssetLibraryBuilder.h"
#include "vyx/KVyxDataType.h"
#include "vyx/KVyxObject.h"
#include "vyx/KVyxProperty.h"
#include "vyx/KVyxSdkManager.h"

#include <gtest/gtest.h>

#include <memory>

namespace quenasset_converters {

/// Drives the processor's private steps one at a time, and reads and writes its members.
class SceneProcessorTestAccess {
public:
    static void CopyProperties(KVyxSceneProcessor& processor, KVyxObject* newObject,
                               KVyxObject* legacyObject, const char* texturePrefix = "",
                               bool isMetallicPaint = false) {
        processor.CopyProperties(newObject, legacyObject, KString(texturePrefix), isMetallicPaint);
    }
    static void CopyConnections(KVyxSceneProcessor& processor, KVyxObject* newObject,
                                KVyxObject* legacyObject) {
        processor.CopyConnections(newObject, legacyObject);
    }
    static void BindMaterialToNode(KVyxSceneProcessor& processor, KVyxObject* newObject,
                                   KVyxObject* node, KVyxObject* legacyObject) {
        processor.BindMaterialToNode(newObject, node, legacyObject);
    }
    static void ReplaceWithCorvel2Materials(KVyxSceneProcessor& processor, KVyxObject* object,
                                            const char* name) {
        processor.ReplaceWithCorvel2Materials(object,
                                              morvane::platform::core::string::UTF8String(name));
    }
    static KVyxCriteria GetCorvel1MaterialsFilter(KVyxSceneProcessor& processor) {
        return processor.GetCorvel1MaterialsFilter();
    }
    static KVyxSdkManager* SdkManager(const KVyxSceneProcessor& processor) {
        return processor.sdkManager;
    }
    static void SetFlags(KVyxSceneProcessor& processor, bool attachedToScene,
                         bool includeStandardMaterials) {
        processor.attachedToScene = attachedToScene;
        processor.includeStandardMaterials = includeStandardMaterials;
    }
};

}  // namespace quenasset_converters

namespace scene_processor_test {

using ManagerPtr = std::unique_ptr<KVyxSdkManager, KVyxSdkManagerDeleter>;

/// Creates the property `name` of `type` on `object` and stores `value` with the type's code;
/// a property that cannot be made or set fails the test.
template <typename T>
KVyxProperty AddValue(KVyxObject* object, const KVyxDataType& type, const char* name,
                      const T& value) {
    KVyxProperty property = KVyxProperty::Create(object, type, name);
    EXPECT_TRUE(property.IsValid()) << name;
    EXPECT_TRUE(property.Set(&value, type.GetType(), false)) << name;
    return property;
}

/// The value of `object`'s property `name` read with `type`; a property that cannot be read
/// fails the test and gives `T()`.
template <typename T>
T ReadValue(const KVyxObject* object, const char* name, EVyxType type) {
    T value{};
    EXPECT_TRUE(object->FindProperty(name).Get(&value, type)) << name;
    return value;
}

/// A fresh SDK manager with the scene processor class registered for the test's length, a
/// processor, and an empty asset library "Assets" with its builder (set on the processor). The
/// test ends with the reference ledger balanced.
class ProcessorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        manager.reset(KVyxSdkManager::Create());
        ASSERT_TRUE(quenasset_converters::Module_ConvertersInit(manager.get()));
        processor = quenasset_converters::KVyxSceneProcessor::Create(manager.get(), "processor");
        ASSERT_NE(processor, nullptr);
        library =
            morvane::platform::assets::AssetLibraryBuilder::CreateLibrary(manager.get(), "Assets");
        ASSERT_NE(library, nullptr);
        builder = std::make_unique<morvane::platform::assets::AssetLibraryBuilder>(*library);
        processor->SetAssetLibrary(library);
    }
    void TearDown() override {
        quenasset_test_support::ExpectLedgerBalanced();
        quenasset_converters::Module_ConvertersRelease(manager.get());
        builder.reset();
        manager.reset();
    }

    ManagerPtr manager;
    quenasset_converters::KVyxSceneProcessor* processor = nullptr;
    morvane::platform::assets::AssetLibrary* library = nullptr;
    std::unique_ptr<morvane::platform::assets::AssetLibraryBuilder> builder;
};

}  // namespace scene_processor_test
