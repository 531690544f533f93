// SPDX-License-Identifier: Apache-2.0
#pragma once

// A scene SDK manager with one in-memory asset library, and helpers to build asset instances of
// a given asset type. Every instance made here is given back in TearDown, and the test then ends
// with the reference ledger balanced: whatever the materializer took, it must have given back.

#include "asset_materialisation/AssetMaterializer.h"
#include "assets/AssetDefinition.h"
#include "assets/AssetInstance.h"
#include "assets/AssetLibrary.h"
#include "assets/AssetLibraryBuilder.h"
#include "assets/AssetProperty.h"
#include "support/AssetLedger.h"
#include "vyx/KVyxObject.h"
#include "vyx/KVyxProperty.h"
#include "vyx/KVyxSdkManager.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace materializer_test {

using morvane::platform::assets::AssetDefinition;
using morvane::platform::assets::AssetInstance;
using morvane::platform::assets::AssetLibrary;
using morvane::platform::assets::AssetLibraryBuilder;
using morvane::platform::assets::AssetProperty;
using morvane::platform::assets::AssetSchema;
using quenasset_converters::AssetMaterializer;

class MaterializerTest : public quenasset_test_support::LedgerCheckedTest {
protected:
    void SetUp() override {
        m_manager.reset(KVyxSdkManager::Create());
        ASSERT_NE(m_manager, nullptr);
        m_library = AssetLibraryBuilder::CreateLibrary(m_manager.get(), "MaterialLibrary");
        ASSERT_NE(m_library, nullptr);
        m_builder = std::make_unique<AssetLibraryBuilder>(*m_library);
    }

    void TearDown() override {
        for (AssetInstance* instance : m_held)
            instance->release();
        m_held.clear();
        m_builder.reset();
        m_manager.reset();
        LedgerCheckedTest::TearDown();
    }

    KVyxSdkManager* manager() const { return m_manager.get(); }
    AssetLibraryBuilder& builder() const { return *m_builder; }

    /// The schema "<assetType>Schema" of `assetType`, made on first use.
    const AssetSchema* schemaOf(const std::string& assetType) {
        const AssetSchema*& schema = m_schemas[assetType];
        if (schema == nullptr)
            schema = m_builder->AddSchema((assetType + "Schema").c_str(), assetType.c_str());
        return schema;
    }

    /// A definition named `name` of asset type `assetType`.
    AssetDefinition* definition(const char* name, const std::string& assetType) {
        AssetDefinition* made = m_builder->AddDefinition(name, schemaOf(assetType));
        EXPECT_NE(made, nullptr);
        return made;
    }

    /// A new instance of `definition`, given back in TearDown.
    AssetInstance* instanceOf(const AssetDefinition& definition) {
        AssetInstance* instance = m_builder->CreateInstance(definition);
        EXPECT_NE(instance, nullptr);
        if (instance)
            m_held.push_back(instance);
        return instance;
    }

    /// A new instance of a new definition named `name` of asset type `assetType`.
    AssetInstance* instance(const char* name, const std::string& assetType) {
        AssetDefinition* made = definition(name, assetType);
        return made ? instanceOf(*made) : nullptr;
    }

    /// Materialises `instance` with a fresh materializer, as material replacement does.
    KVyxObject* materialise(AssetInstance* instance) {
        AssetMaterializer materializer;
        return materializer.CreateSceneObject(instance, manager());
    }

private:
    std::unique_ptr<KVyxSdkManager, KVyxSdkManagerDeleter> m_manager;
    AssetLibrary* m_library = nullptr;
    std::unique_ptr<AssetLibraryBuilder> m_builder;
    std::map<std::string, const AssetSchema*> m_schemas;
    std::vector<AssetInstance*> m_held;
};

/// The names of `object`'s properties in creation order.
inline std::vector<std::string> PropertyNames(const KVyxObject& object) {
    std::vector<std::string> names;
    for (KVyxProperty p = object.GetFirstProperty(); p.IsValid(); p = object.GetNextProperty(p))
        names.push_back(p.GetHierarchicalName().Buffer());
    return names;
}

}  // namespace materializer_test
