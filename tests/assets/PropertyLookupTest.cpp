// SPDX-License-Identifier: Apache-2.0
// Asset properties are found by their exact name, in small objects and in objects with many
// properties, and only while their scene property lives.

#include "support/AssetLibraryFixture.h"

#include "assets/AssetDefinition.h"
#include "assets/AssetInstance.h"
#include "assets/AssetProperty.h"
#include "assets/IAssetDefinition.h"
#include "assets/IValue.h"
#include "platform/UTF8String.h"
#include "vyx/KVyxDataType.h"
#include "vyx/KVyxProperty.h"

#include <functional>
#include <string>

namespace {

using namespace morvane::platform::assets;
using morvane::platform::core::string::UTF8String;

class PropertyLookupTest : public quenasset_test_support::AssetLibraryTest {
protected:
    void TearDown() override
    {
        for (AssetInstance* instance : instances)
            instance->release();
        AssetLibraryTest::TearDown();
    }

    // A definition holding the integers "<prefix>0" .. "<prefix><count - 1>", each valued by its
    // number, and an instance of it.
    AssetInstance& instanceWith(int count, const std::string& prefix)
    {
        AssetDefinition* definition =
            builder->AddDefinition(("Numbered " + std::to_string(count)).c_str(), nullptr);
        for (int i = 0; i < count; ++i)
            builder->AddInteger(*definition, (prefix + std::to_string(i)).c_str(), i);
        instances.push_back(builder->CreateInstance(*definition));
        return *instances.back();
    }

    // The value of the integer property `name` of `instance`, or -1 when it is not found.
    static int valueOf(const AssetInstance& instance, const UTF8String& name)
    {
        const IProperty* property = static_cast<const IAssetInstance&>(instance).getProperty(name);
        if (property == nullptr)
            return -1;
        const auto* value = dynamic_cast<const IIntegerValue*>(property->getValue());
        return value != nullptr ? value->get(0) : -2;
    }

    std::vector<AssetInstance*> instances;
};

// Names of every length class of the name hash: shorter than a word, whole words, and words with
// a tail; the linear search and the sorted index.
TEST_F(PropertyLookupTest, EveryPropertyIsFoundByItsExactNameOnly)
{
    for (const int count : {3, 64, 65, 300}) {
        for (const std::string prefix : {"p", "generic_", "a_rather_longer_prefix_"}) {
            SCOPED_TRACE(std::to_string(count) + " properties named " + prefix + "<i>");
            const AssetInstance& instance = instanceWith(count, prefix);
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(valueOf(instance, UTF8String((prefix + std::to_string(i)).c_str())), i);
            EXPECT_EQ(valueOf(instance, UTF8String((prefix + std::to_string(count)).c_str())), -1);
            EXPECT_EQ(valueOf(instance, UTF8String(prefix.c_str())), -1) << "a prefix";
            EXPECT_EQ(valueOf(instance, UTF8String((prefix + "1x").c_str())), -1) << "longer";
            EXPECT_EQ(valueOf(instance, UTF8String(("x" + prefix + "1").c_str())), -1);
            EXPECT_EQ(valueOf(instance, UTF8String("")), -1);
        }
    }
}

TEST_F(PropertyLookupTest, ANameEndsAtItsFirstZeroByte)
{
    const AssetInstance& instance = instanceWith(12, "generic_value_");
    EXPECT_EQ(valueOf(instance, UTF8String(std::string("generic_value_7\0tail", 20))), 7);
    EXPECT_EQ(valueOf(instance, UTF8String(std::string("generic_value_1\0" "1", 17))), 1);
    EXPECT_EQ(valueOf(instance, UTF8String(std::string("\0generic_value_1", 16))), -1);
}

TEST_F(PropertyLookupTest, OnlyPropertiesWhoseScenePropertyLivesAreFound)
{
    for (const int count : {8, 100}) {
        SCOPED_TRACE(std::to_string(count) + " properties");
        AssetInstance& instance = instanceWith(count, "generic_value_");
        const UTF8String name("generic_value_5");

        // Destroyed on the scene side: gone from the asset side as well.
        ASSERT_TRUE(instance.FindProperty("generic_value_5").Destroy());
        EXPECT_EQ(valueOf(instance, name), -1);
        EXPECT_EQ(valueOf(instance, UTF8String("generic_value_6")), 6);

        // A scene property of that name made on the scene side alone is no asset property.
        KVyxProperty sceneOnly = KVyxProperty::Create(&instance, DTInteger, "generic_value_5");
        ASSERT_TRUE(sceneOnly.IsValid());
        EXPECT_EQ(valueOf(instance, name), -1);
        ASSERT_TRUE(sceneOnly.Destroy());

        // Added again as an asset property: the new one is found, not the destroyed one.
        AssetProperty* again = builder->AddInteger(instance, "generic_value_5", 55);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(static_cast<const IAssetInstance&>(instance).getProperty(name), again);
        EXPECT_EQ(valueOf(instance, name), 55);
        EXPECT_EQ(valueOf(instance, UTF8String(("generic_value_" + std::to_string(count - 1)).c_str())),
                  count - 1);
    }
}

// Copies of one definition share what their lookups learn; a name asked with the same text
// again is still checked against what each copy holds now.
TEST_F(PropertyLookupTest, APlaceFoundBeforeCountsOnlyWhileItStillAnswersTheName)
{
    for (const int count : {8, 100}) {
        SCOPED_TRACE(std::to_string(count) + " properties");
        AssetDefinition* definition =
            builder->AddDefinition(("Shared " + std::to_string(count)).c_str(), nullptr);
        for (int i = 0; i < count; ++i)
            builder->AddInteger(*definition, ("generic_value_" + std::to_string(i)).c_str(), i);
        AssetInstance* first = builder->CreateInstance(*definition);
        instances.push_back(first);
        AssetInstance* second = builder->CreateInstance(*definition);
        instances.push_back(second);

        const UTF8String name("generic_value_5");
        ASSERT_EQ(valueOf(*first, name), 5);
        ASSERT_EQ(valueOf(*second, name), 5);

        // Gone on one copy only.
        ASSERT_TRUE(first->FindProperty("generic_value_5").Destroy());
        EXPECT_EQ(valueOf(*first, name), -1);
        EXPECT_EQ(valueOf(*second, name), 5);
        AssetProperty* again = builder->AddInteger(*first, "generic_value_5", 55);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(valueOf(*first, name), 55);
        EXPECT_EQ(valueOf(*second, name), 5);

        // Other bytes behind the same address, the name's length told or not.
        std::string text;
        text.reserve(32);
        text = "generic_value_6";
        const char* const bytes = text.c_str();
        const auto byName = [&text](const AssetInstance& instance) {
            return instance.findAssetProperty(text.c_str());
        };
        const auto byLength = [&text](const AssetInstance& instance) {
            return instance.findAssetProperty(text.c_str(), text.size());
        };
        for (const auto& find : {std::function<AssetProperty*(const AssetInstance&)>(byName),
                                 std::function<AssetProperty*(const AssetInstance&)>(byLength)}) {
            text = "generic_value_6";
            ASSERT_EQ(text.c_str(), bytes);
            ASSERT_EQ(find(*second), second->propertyAt(6));
            text[14] = '7';
            ASSERT_EQ(text.c_str(), bytes);
            EXPECT_EQ(find(*second), second->propertyAt(7));
            text[14] = 'x';
            EXPECT_EQ(find(*second), nullptr);
            text[14] = '5';
            EXPECT_EQ(find(*first), again);
            EXPECT_EQ(find(*second), second->propertyAt(5));
        }

        // A length past the first zero byte: the name still ends there.
        ASSERT_EQ(second->findAssetProperty(bytes, 15), second->propertyAt(5));
        text.assign("generic_value_5\0x", 17);
        ASSERT_EQ(text.c_str(), bytes);
        EXPECT_EQ(second->findAssetProperty(bytes, text.size()), second->propertyAt(5));
        text.assign("generic_value_\0", 15);
        ASSERT_EQ(text.c_str(), bytes);
        EXPECT_EQ(second->findAssetProperty(bytes, text.size()), nullptr);
    }
}

TEST_F(PropertyLookupTest, CopiesFindTheirOwnPropertiesAndNothingAddedElsewhere)
{
    AssetDefinition* definition = builder->AddDefinition("Generic", nullptr);
    builder->AddInteger(*definition, "generic_samples", 8);
    builder->AddInteger(*definition, "generic_render_quality", 2);
    AssetInstance* first = builder->CreateInstance(*definition);
    instances.push_back(first);

    builder->AddInteger(*definition, "generic_added_to_the_definition", 1);
    builder->AddInteger(*first, "generic_added_to_the_instance", 3);
    auto* copy = dynamic_cast<AssetInstance*>(first->clone());
    ASSERT_NE(copy, nullptr);
    instances.push_back(copy);
    AssetInstance* later = builder->CreateInstance(*definition);
    instances.push_back(later);

    EXPECT_EQ(valueOf(*first, UTF8String("generic_render_quality")), 2);
    EXPECT_EQ(valueOf(*first, UTF8String("generic_added_to_the_definition")), -1);
    EXPECT_EQ(valueOf(*copy, UTF8String("generic_added_to_the_instance")), 3);
    EXPECT_EQ(valueOf(*copy, UTF8String("generic_samples")), 8);
    EXPECT_EQ(valueOf(*later, UTF8String("generic_added_to_the_definition")), 1);
    EXPECT_EQ(valueOf(*later, UTF8String("generic_added_to_the_instance")), -1);
    EXPECT_NE(static_cast<const IAssetInstance*>(copy)->getProperty(UTF8String("generic_samples")),
              static_cast<const IAssetInstance*>(first)->getProperty(UTF8String("generic_samples")))
        << "each copy has property objects of its own";
}

} // namespace
