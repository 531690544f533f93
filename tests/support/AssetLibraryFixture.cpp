// SPDX-License-Identifier: Apache-2.0
#include "support/AssetLibraryFixture.h"

#include "vyx/KVyxSdkManager.h"

namespace quenasset_test_support {

void AssetLibraryTest::SetUp()
{
    manager = KVyxSdkManager::Create();
    ASSERT_NE(manager, nullptr);
    library = morvane::platform::assets::AssetLibraryBuilder::CreateLibrary(manager, "TestLibrary");
    ASSERT_NE(library, nullptr);
    builder = std::make_unique<morvane::platform::assets::AssetLibraryBuilder>(*library);
}

void AssetLibraryTest::TearDown()
{
    const bool balanced = ExpectLedgerBalanced();
    builder.reset();
    library = nullptr;
    if (manager != nullptr)
        manager->Destroy();
    manager = nullptr;
    // What a destruction records repeats what the check above named; report only what is new.
    if (balanced)
        ExpectLedgerBalanced();
    else
        TakeLedgerProblems();
}

}  // namespace quenasset_test_support
