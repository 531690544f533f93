// SPDX-License-Identifier: Apache-2.0
#pragma once

/// A fixture with a scene SDK manager and one empty in-memory asset library to build on.

#include "support/AssetLedger.h"

#include "assets/AssetLibrary.h"
#include "assets/AssetLibraryBuilder.h"

#include <memory>

class KVyxSdkManager;

namespace quenasset_test_support {

/// Gives each test a fresh SDK manager, a library "TestLibrary" (no root folder) and a builder.
/// TearDown checks the reference ledger while the library still lives (so outstanding
/// references are named), then destroys the manager and the library with it.
class AssetLibraryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    KVyxSdkManager* manager = nullptr;
    morvane::platform::assets::AssetLibrary* library = nullptr;
    std::unique_ptr<morvane::platform::assets::AssetLibraryBuilder> builder;
};

}  // namespace quenasset_test_support
