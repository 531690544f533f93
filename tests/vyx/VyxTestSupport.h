// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "vyx/vyxsdk.h"

namespace vyx_test {

using ManagerPtr = std::unique_ptr<KVyxSdkManager, KVyxSdkManagerDeleter>;

/// A manager and a scene for every test.
class SdkTest : public ::testing::Test {
protected:
    SdkTest() : manager(KVyxSdkManager::Create()), scene(KVyxScene::Create(manager.get(), "Scene")) {}

    KVyxObject* NewObject(const char* name) { return KVyxObject::Create(manager.get(), name); }

    ManagerPtr manager;
    KVyxScene* scene;
};

}  // namespace vyx_test
