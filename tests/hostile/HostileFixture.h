// SPDX-License-Identifier: Apache-2.0
#pragma once

/// Hostile scenes: inputs that no well-behaved tool writes (graphs a million levels deep, cycles,
/// self-connections, thousands of look-alike documents, empty values everywhere) and that every
/// conversion must survive without a crash, a hang or a leak, giving back every asset-library
/// reference it took.
///
/// `HostileTest` gives each test an SDK manager with the module registered, a processor and an
/// asset library "Assets" holding the definitions every conversion looks for; `ConvertEverything`
/// runs material replacement, the light and exposure conversion and the translation of every
/// library definition on a scene; TearDown checks the reference ledger.

#include "support/AssetLedger.h"
#include "support/PropertyPaths.h"

#include "quenasset_converters/GenericMaterialTranslator.h"
#include "quenasset_converters/KVyxDunmoConverter.h"
#include "quenasset_converters/KVyxSceneProcessor.h"
#include "quenasset_converters/ModuleConverters.h"

#include "assets/AssetDefinition.h"
#include "assets/AssetInstance.h"
#include "assets/AssetLibrary.h"
#include "assets/AssetLibraryBuilder.h"
#include "assets/AssetSchema.h"
#include "assets/AssetTypes.h"
#include "assets/IAssetLibraryManager.h"
#include "vyx/KVyxDataType.h"
#include "vyx/KVyxObject.h"
#include "vyx/KVyxProperty.h"
#include "vyx/KVyxScene.h"
#include "vyx/KVyxSdkManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace hostile_test {

namespace assets = morvane::platform::assets;
using ManagerPtr = std::unique_ptr<KVyxSdkManager, KVyxSdkManagerDeleter>;

using quenasset_test_support::MakePath;

/// Creates the property at `path` and writes `value` with the data type's own code.
template <typename T>
KVyxProperty SetPath(KVyxObject* object, const char* path, const KVyxDataType& dataType,
                     const T& value) {
    KVyxProperty property = MakePath(object, path, dataType);
    property.Set(&value, dataType.GetType(), false);
    return property;
}

/// Reads the hierarchical property `path` as a double; `fallback` when it cannot be read.
inline double ReadDouble(const KVyxObject* object, const char* path, double fallback = -1.0) {
    double value = fallback;
    object->FindPropertyHierarchical(path, true).Get(&value, eVyxDouble);
    return value;
}

/// Makes `light` a photometric point light of the modelling application with intensity 1500.
void MakePhotometric(KVyxObject* light);

class HostileTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Material replacement (with the standard materials, attached to the scene), then the light
    /// and exposure conversion, then the translation of every definition of every asset library
    /// of the manager. A null scene is passed on as it is.
    void ConvertEverything(KVyxScene* scene);

    /// Translates one instance of every definition of `library` (with the schema-table hook)
    /// and gives every reference back.
    void TranslateEveryDefinition(const assets::AssetLibrary& library);

    /// A new scene of the manager.
    KVyxScene* NewScene(const char* name = "scene") {
        return KVyxScene::Create(manager.get(), name);
    }

    ManagerPtr manager;
    quenasset_converters::KVyxSceneProcessor* processor = nullptr;
    /// "Assets": "Generic", "UnifiedBitmap", "GenericPhotometricLight", "DaylightPortal" and
    /// "SunAndSky" (each with an implementation), and whatever a test adds.
    assets::AssetLibrary* library = nullptr;
    std::unique_ptr<assets::AssetLibraryBuilder> builder;
    const assets::AssetSchema* genericSchema = nullptr;
    const assets::AssetSchema* textureSchema = nullptr;
};

}  // namespace hostile_test
