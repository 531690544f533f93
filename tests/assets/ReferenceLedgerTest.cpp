// SPDX-License-Identifier: Apache-2.0
// The reference ledger: references are counted on the objects they refer to, a release too many
// is recorded instead of carried out, and what is still out is named.

#include "support/AssetLibraryFixture.h"

#include "assets/AssetDefinition.h"
#include "assets/AssetInstance.h"
#include "assets/AssetProperty.h"
#include "assets/IAssetDefinitionList.h"
#include "assets/IPropertyIterator.h"
#include "assets/ReferenceLedger.h"
#include "platform/UTF8String.h"
#include "vyx/KVyxSdkManager.h"

#include <gmock/gmock.h>

namespace {

using namespace morvane::platform::assets;
using morvane::platform::core::string::UTF8String;
using quenasset_test_support::TakeLedgerProblems;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Drives library objects through correct and surplus releases and compares what the ledger then
// reports. The fixture supplies a 'Generic' definition with a colour property to connect to and a
// 'UnifiedBitmap' definition to make textures from. Mistakes are recorded as problems when they
// happen, while `audit` describes what is out at the moment it is called. References held by
// connections are counted on the connected instance but are not reported as owed by a caller. The
// last test stands apart from the fixture because it destroys its own library with references
// still out.
class ReferenceLedgerTest : public quenasset_test_support::AssetLibraryTest {
protected:
    void SetUp() override
    {
        AssetLibraryTest::SetUp();
        const AssetSchema* schema = builder->AddSchema("GenericSchema", "materialappearance");
        generic = builder->AddDefinition("Generic", schema);
        diffuse = builder->AddColor(*generic, "generic_diffuse", 1, 1, 1);
        bitmap = builder->AddDefinition("UnifiedBitmap", builder->AddSchema("BitmapSchema", "texture"));
    }

    AssetDefinition* generic = nullptr;
    AssetDefinition* bitmap = nullptr;
    AssetProperty* diffuse = nullptr;
};

TEST_F(ReferenceLedgerTest, DoubleReleaseOfAnInstanceIsRecordedNotCarriedOut)
{
    IAssetInstance* instance = generic->createInstance();
    instance->release();
    EXPECT_TRUE(static_cast<AssetInstance*>(instance)->isRetired());
    instance->release(); // the memory is still the library's: nothing undefined happens
    EXPECT_THAT(TakeLedgerProblems(),
                ElementsAre(HasSubstr("an instance of 'Generic' was released once too often")));
    // The surplus release leaves the count at 0 rather than taking it to -1.
    EXPECT_EQ(static_cast<AssetInstance*>(instance)->referenceCount(), 0);
}

TEST_F(ReferenceLedgerTest, EveryKindOfReferenceGivenBackTwiceIsRecorded)
{
    IAssetDefinitionList* list = library->findDefinitions(UTF8String("Generic"));
    IAssetDefinition* definition = list->next();
    library->releaseDefinitions(list);
    library->releaseDefinitions(list);
    definition->release();
    definition->release();
    IAssetInstance* instance = generic->createInstance();
    IPropertyIterator* iterator = instance->createPropertyIterator(0);
    instance->releasePropertyIterator(iterator);
    instance->releasePropertyIterator(iterator);
    instance->release();
    // Retirement is final: a late addRef does not revive the instance but is recorded as a
    // problem.
    instance->addRef();

    // One problem for each surplus call, in call order. The single `instance->release()` is the
    // rightful one and adds none, which makes four.
    const std::vector<std::string> problems = TakeLedgerProblems();
    ASSERT_EQ(problems.size(), 4u);
    EXPECT_THAT(problems[0], HasSubstr("definition list that is not out"));
    EXPECT_THAT(problems[1], HasSubstr("definition 'Generic' was released once too often"));
    EXPECT_THAT(problems[2], HasSubstr("property iterator that is not out"));
    EXPECT_THAT(problems[3], HasSubstr("addRef on a retired instance"));
}

TEST_F(ReferenceLedgerTest, AuditNamesWhatIsStillOutUntilItIsGivenBack)
{
    IAssetDefinitionList* list = library->findDefinitions(UTF8String("Generic"));
    IAssetDefinition* definition = list->next();
    IAssetInstance* instance = definition->createInstance();
    IPropertyIterator* iterator = instance->createPropertyIterator(0);

    // The definition shows one reference, the one `next` handed out; creating an instance from it
    // adds none. Instances are numbered from 0 in the order they were made.
    const std::vector<std::string> lines = GetReferenceLedger().audit();
    EXPECT_THAT(lines, ElementsAre(HasSubstr("1 definition list(s) not given back"),
                                   HasSubstr("1 property iterator(s) not given back"),
                                   HasSubstr("definition 'Generic': 1 reference(s)"),
                                   HasSubstr("instance #0 of 'Generic': 1 reference(s)")));

    // Given back from the inside out, since the iterator is returned through its instance and so
    // needs that instance alive.
    instance->releasePropertyIterator(iterator);
    instance->release();
    definition->release();
    library->releaseDefinitions(list);
    EXPECT_TRUE(GetReferenceLedger().isBalanced());
}

TEST_F(ReferenceLedgerTest, ConnectionsHoldTheirOwnReferenceUntilTheHolderRetires)
{
    // A definition whose default diffuse texture every instance shares.
    AssetInstance* defaultTexture = builder->ConnectNewInstance(*diffuse, *bitmap);
    ASSERT_NE(defaultTexture, nullptr);
    // The new instance is held by the connection alone, so the test has no reference of its own to
    // release.
    EXPECT_EQ(defaultTexture->referenceCount(), 1);

    IAssetInstance* first = generic->createInstance();
    IAssetInstance* second = generic->createInstance();
    // Each instance copies the definition's connection and takes a reference for it: 1 + 2 = 3.
    EXPECT_EQ(defaultTexture->referenceCount(), 3);
    IAssetInstance* connected = first->getProperty(UTF8String("generic_diffuse"))->getConnectedInstance(0);
    EXPECT_EQ(connected, static_cast<IAssetInstance*>(defaultTexture));
    // `getConnectedInstance` hands the caller a reference, which has to be released like one from
    // `createInstance`.
    EXPECT_EQ(defaultTexture->referenceCount(), 4);
    // The texture's count is 4, but three belong to connections, so the audit lists it for the
    // remaining one.
    EXPECT_TRUE(GetReferenceLedger().audit().size() == 3u) << "two instances and one connected";
    connected->release();
    first->release();
    second->release();
    EXPECT_EQ(defaultTexture->referenceCount(), 1) << "the definition's connection";
    EXPECT_FALSE(defaultTexture->isRetired());

    // A chain of instances retires link by link once its head is given back.
    IAssetInstance* head = generic->createInstance();
    AssetInstance* link = builder->CreateInstance(*generic);
    AssetInstance* tail = builder->CreateInstance(*bitmap);
    ASSERT_TRUE(link->getProperty(UTF8String("generic_diffuse"))->connect(tail));
    ASSERT_TRUE(head->getProperty(UTF8String("generic_diffuse"))->connect(link));
    // Giving up the creator's references leaves `tail` held only by `link`, and `link` only by
    // `head`.
    tail->release();
    link->release();
    EXPECT_FALSE(tail->isRetired());
    head->release();
    EXPECT_TRUE(link->isRetired());
    EXPECT_TRUE(tail->isRetired());
    // `head` and `link` each began with the default texture connected, which made 3; connecting
    // something else gave both references back.
    EXPECT_EQ(defaultTexture->referenceCount(), 1);
}

TEST_F(ReferenceLedgerTest, AReleaseThatTakesAConnectionsReferenceIsNamed)
{
    IAssetInstance* material = generic->createInstance();
    AssetInstance* texture = builder->CreateInstance(*bitmap);
    material->getProperty(UTF8String("generic_diffuse"))->connect(texture);
    texture->release();
    // The count goes from 2 to 1 to 0, so the texture retires although `material` is still
    // connected to it.
    texture->release(); // one too many: takes the reference the connection holds
    EXPECT_TRUE(TakeLedgerProblems().empty()) << "the count was not below zero yet";
    // The audit finds the mistake by comparing the retired texture with the connections that still
    // point at it, before any count falls too low.
    EXPECT_THAT(GetReferenceLedger().audit(),
                ElementsAre(HasSubstr("instance #0 of 'Generic': 1 reference(s) not given back"),
                            HasSubstr("instance #1 of 'UnifiedBitmap' was retired while still "
                                      "connected to 1 propert(ies)")));
    material->release(); // dropping the connection now finds no reference left
    EXPECT_THAT(TakeLedgerProblems(), ElementsAre(HasSubstr("released once too often")));
}

TEST(ReferenceLedgerLifetime, ALibraryDestroyedWithReferencesOutRecordsThem)
{
    KVyxSdkManager* manager = KVyxSdkManager::Create();
    AssetLibrary* library = AssetLibraryBuilder::CreateLibrary(manager, "Leaky");
    AssetLibraryBuilder builder(*library);
    AssetDefinition* definition = builder.AddDefinition("Generic", nullptr);
    IAssetInstance* instance = definition->createInstance();
    (void)instance;
    // A search that matches nothing still hands out a list, and that list has to be given back
    // too.
    IAssetDefinitionList* list = library->findDefinitions(UTF8String("none"));
    (void)list;
    // Destroying the manager takes the library with it, and what is still out is then recorded as
    // problems, worded as in an audit.
    manager->Destroy();
    EXPECT_THAT(TakeLedgerProblems(),
                ElementsAre(HasSubstr("1 definition list(s) not given back"),
                            HasSubstr("instance #0 of 'Generic': 1 reference(s) not given back")));
    // Once recorded, the references of the destroyed library no longer weigh on the ledger.
    quenasset_test_support::ExpectLedgerBalanced();
}

} // namespace
