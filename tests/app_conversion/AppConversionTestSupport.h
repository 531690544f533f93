// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/PropertyPaths.h"
#include "vyx/KString.h"
#include "vyx/KVyxDataType.h"
#include "vyx/KVyxObject.h"
#include "vyx/KVyxProperty.h"
#include "vyx/KVyxScene.h"
#include "vyx/KVyxSdkManager.h"

namespace app_conversion_test {

using ManagerPtr = std::unique_ptr<KVyxSdkManager, KVyxSdkManagerDeleter>;

using quenasset_test_support::MakePath;

/// Creates the property at `path` (see `MakePath`) and writes `value` with the data type's code.
template <typename T>
KVyxProperty SetPath(KVyxObject* object, const char* path, const KVyxDataType& dataType,
                     const T& value) {
    KVyxProperty property = MakePath(object, path, dataType);
    EXPECT_TRUE(property.Set(&value, dataType.GetType(), false)) << path;
    return property;
}

/// Creates the top-level property `name` and writes `value` with the data type's code.
template <typename T>
KVyxProperty SetTop(KVyxObject* object, const char* name, const KVyxDataType& dataType,
                    const T& value) {
    KVyxProperty property = KVyxProperty::Create(object, dataType, name);
    EXPECT_TRUE(property.Set(&value, dataType.GetType(), false)) << name;
    return property;
}

/// Reads the property `name` (hierarchical lookup) with the type of `T`'s code.
template <typename T>
T Read(const KVyxObject* object, const char* name, EVyxType typeCode, T fallback = T()) {
    T value = fallback;
    object->FindPropertyHierarchical(name, true).Get(&value, typeCode);
    return value;
}

inline double ReadDouble(const KVyxObject* o, const char* name, double fallback = -12345.0) {
    return Read<double>(o, name, eVyxDouble, fallback);
}
inline float ReadFloat(const KVyxObject* o, const char* name, float fallback = -12345.0f) {
    return Read<float>(o, name, eVyxFloat, fallback);
}
inline int ReadInt(const KVyxObject* o, const char* name, int fallback = -12345) {
    return Read<int>(o, name, eVyxInt, fallback);
}
inline bool ReadBool(const KVyxObject* o, const char* name, bool fallback) {
    return Read<bool>(o, name, eVyxBool, fallback);
}
inline std::string ReadString(const KVyxObject* o, const char* name) {
    KString value("<unread>");
    o->FindPropertyHierarchical(name, true).Get(&value, eVyxString);
    return value.String();
}

/// The class identity the modelling application stores on a daylight portal, written out here
/// independently of the module's table.
constexpr int kPortalClassIdA = 861693276;
constexpr int kPortalClassIdB = 941707697;
constexpr int kPortalSuperClassId = 48;

/// Gives `object` the daylight portal's class identity ("Dunmo|ClassIDa", "Dunmo|ClassIDb",
/// "Dunmo|SuperClassID").
inline void AddPortalIdentity(KVyxObject* object) {
    SetPath(object, "Dunmo|ClassIDa", DTInteger, kPortalClassIdA);
    SetPath(object, "Dunmo|ClassIDb", DTInteger, kPortalClassIdB);
    SetPath(object, "Dunmo|SuperClassID", DTInteger, kPortalSuperClassId);
}

/// A fresh SDK manager and a scene of it.
class SceneTest : public ::testing::Test {
protected:
    SceneTest()
        : manager(KVyxSdkManager::Create()), scene(KVyxScene::Create(manager.get(), "Scene")) {}

    ManagerPtr manager;
    KVyxScene* scene;
};

}  // namespace app_conversion_test
