// SPDX-License-Identifier: Apache-2.0
#pragma once

/// A fixture holding the embedded defaults as the tool loads them: a fresh SDK manager with the
/// module initialised, the default asset library and the sample legacy scene, both read from the
/// files compiled into the program. Helpers run the conversions and find the scene's objects by
/// name. Every test ends with the asset-library reference ledger balanced.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/AssetLibrary.h"
#include "io/LibraryFile.h"
#include "io/SceneFile.h"
#include "quenasset_converters/KVyxDunmoConverter.h"
#include "quenasset_converters/KVyxSceneProcessor.h"
#include "quenasset_converters/ModuleConverters.h"
#include "quenasset_embedded/EmbeddedData.h"
#include "support/AssetLedger.h"
#include "vyx/KString.h"
#include "vyx/KVyxDocument.h"
#include "vyx/KVyxObject.h"
#include "vyx/KVyxProperty.h"
#include "vyx/KVyxScene.h"
#include "vyx/KVyxSdkManager.h"
#include "vyx/vyxVectorTemplate.h"

namespace data_test {

using ManagerPtr = std::unique_ptr<KVyxSdkManager, KVyxSdkManagerDeleter>;

/// The text of the embedded file `name`, or an empty text when there is none.
inline std::string EmbeddedText(const char* name) {
    const quenasset_embedded::EmbeddedFile* file = quenasset_embedded::FindEmbeddedFile(name);
    return file != nullptr ? std::string(file->data, file->size) : std::string();
}

/// The first source object of `holder` named `name` (and of `classId`, when that is valid), or
/// null.
inline KVyxObject* FindMember(const KVyxObject* holder, const std::string& name,
                              const kVyxClassId& classId = kVyxClassId()) {
    if (holder == nullptr)
        return nullptr;
    for (int i = 0; i < holder->GetSrcObjectCount(); ++i) {
        KVyxObject* object = holder->GetSrcObject(i);
        if (object != nullptr && name == object->GetName() &&
            (!classId.IsValid() || object->Is(classId))) {
            return object;
        }
    }
    return nullptr;
}

/// Reads the property at the "|"-joined `path` of `object` as `T` with the value type `type`;
/// `fallback` when the object, the property or the read is missing.
template <typename T>
T Read(const KVyxObject* object, const char* path, EVyxType type, T fallback = T()) {
    T value = fallback;
    if (object != nullptr)
        object->FindPropertyHierarchical(path, true).Get(&value, type);
    return value;
}

inline double ReadDouble(const KVyxObject* object, const char* path) {
    return Read<double>(object, path, eVyxDouble, -12345.0);
}
inline float ReadFloat(const KVyxObject* object, const char* path) {
    return Read<float>(object, path, eVyxFloat, -12345.0f);
}
inline int ReadInt(const KVyxObject* object, const char* path) {
    return Read<int>(object, path, eVyxInt, -12345);
}
inline bool ReadBool(const KVyxObject* object, const char* path, bool fallback) {
    return Read<bool>(object, path, eVyxBool, fallback);
}
inline std::string ReadString(const KVyxObject* object, const char* path) {
    return Read<KString>(object, path, eVyxString, KString("<unread>")).String();
}
/// The four components of a four-double property (a colour: red to alpha).
inline std::vector<double> ReadDouble4(const KVyxObject* object, const char* path) {
    const auto value = Read<vyxVectorTemplate4<double>>(object, path, eVyxDouble4,
                                                        vyxVectorTemplate4<double>(-1, -1, -1, -1));
    return {value[0], value[1], value[2], value[3]};
}
/// The three components of a three-double property (a colour: red, green, blue).
inline std::vector<double> ReadDouble3(const KVyxObject* object, const char* path) {
    const auto value = Read<vyxVectorTemplate3<double>>(object, path, eVyxDouble3,
                                                        vyxVectorTemplate3<double>(-1, -1, -1));
    return {value[0], value[1], value[2]};
}

class EmbeddedDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager.reset(KVyxSdkManager::Create());
        ASSERT_TRUE(quenasset_converters::Module_ConvertersInit(manager.get()));

        const quenasset::io::LibraryLoadResult loadedLibrary = quenasset::io::LoadLibraryFromText(
            manager.get(), EmbeddedText("default_library.json"), "default_library.json");
        ASSERT_TRUE(loadedLibrary.ok) << loadedLibrary.message;
        library = loadedLibrary.library;
        ASSERT_NE(library, nullptr);

        const quenasset::io::SceneLoadResult loadedScene = quenasset::io::LoadSceneFromText(
            manager.get(), EmbeddedText("sample_scene.json"), "sample_scene.json");
        ASSERT_TRUE(loadedScene.ok) << loadedScene.message;
        scene = loadedScene.scene;
        ASSERT_NE(scene, nullptr);
        for (KVyxDocument* document : loadedScene.documents) {
            if (std::string(document->GetName()) == "QUENLibrary")
                legacyLibrary = document;
        }
        ASSERT_NE(legacyLibrary, nullptr);
    }

    void TearDown() override {
        quenasset_test_support::ExpectLedgerBalanced();
        quenasset_converters::Module_ConvertersRelease(manager.get());
        manager.reset();
    }

    /// Runs material replacement on the sample scene with the default library.
    void Upgrade(bool includeStandardMaterials = false) {
        auto* processor =
            quenasset_converters::KVyxSceneProcessor::Create(manager.get(), "processor");
        ASSERT_NE(processor, nullptr);
        processor->SetAssetLibrary(library);
        EXPECT_TRUE(processor->Process(scene, includeStandardMaterials, false));
        processor->Destroy();
    }

    /// Runs the light and exposure conversion on the sample scene (no image process given).
    void ConvertLights() {
        const quenasset_converters::KVyxDunmoConverter converter(*manager);
        converter.Convert(scene, nullptr);
    }

    /// The scene member named `name` (of `classId`, when valid), or null.
    KVyxObject* SceneObject(const std::string& name,
                            const kVyxClassId& classId = kVyxClassId()) const {
        return FindMember(scene, name, classId);
    }

    ManagerPtr manager;
    morvane::platform::assets::AssetLibrary* library = nullptr;
    KVyxScene* scene = nullptr;
    KVyxDocument* legacyLibrary = nullptr;
};

}  // namespace data_test
