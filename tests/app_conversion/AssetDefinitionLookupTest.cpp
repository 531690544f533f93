// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "assets/IAssetDefinition.h"
#include "tests/app_conversion/LightConverterTestAccess.h"
#include "tests/app_conversion/LightLibraryFixture.h"
#include "vyx/KVyxImplementation.h"
#include "vyx/KVyxLibrary.h"
#include "vyx/KVyxLight.h"

namespace quenasset_converters {
namespace {

using Access = KVyxDunmoLightConverterTestAccess;
using namespace app_conversion_test;

// Checks how the light converter finds an asset definition among the manager's libraries, and how
// it copies a definition's properties and implementations onto a light. The tests build their
// libraries through the inherited fixture and reach the converter's internals through `Access`. A
// definition that is found comes with a reference the caller must release, which `Find` does for
// tests that need only the name.
class AssetDefinitionLookupTest : public LightLibraryTest {
protected:
    /// Finds a definition and gives its reference back; its name, or "" for none.
    std::string Find(const char* name, const char* assetType) {
        const KVyxObject* found = Access::FindAssetByName(converter, name, assetType);
        if (found == nullptr)
            return "";
        // Copied before the release, after which the definition is no longer this helper's to
        // read.
        const std::string foundName = found->GetName();
        dynamic_cast<const morvane::platform::assets::IAssetDefinition*>(found)->release();
        return foundName;
    }

    // Built after the inherited `manager` it refers to, and destroyed before it.
    KVyxDunmoLightConverter converter{*manager};
};

TEST_F(AssetDefinitionLookupTest, FirstMatchInDocumentOrderIgnoringCase) {
    EXPECT_EQ("", Find("GenericPhotometricLight", "lightappearance"));  // no library yet

    // Created first, so the search has to step over it to reach the others.
    KVyxLibrary::Create(manager.get(), "Plain library");  // a library that is no asset library
    AssetLibrary* materials = NewLibrary("Materials");
    // Right name but wrong type, in a library that comes before the expected one.
    AddDefinition(*materials, "GenericPhotometricLight", "material", kSunAndSkyProperties);
    AssetLibrary* first = NewLibrary("First");
    AddDefinition(*first, "Spot", "lightappearance", kDaylightPortalProperties);
    // Differs in letter case from the name asked for, while `Second` holds the exact spelling.
    // Library order must outweigh the better spelling.
    AddDefinition(*first, "genericphotometricLIGHT", "lightappearance", kDaylightPortalProperties);
    AssetLibrary* second = NewLibrary("Second");
    AddDefinition(*second, "GenericPhotometricLight", "lightappearance", kDaylightPortalProperties);

    // The asset type must match exactly; the name in any letter case; the first library wins.
    const KVyxObject* found =
        Access::FindAssetByName(converter, "GenericPhotometricLight", "lightappearance");
    // Stops the test here on a miss, since the lines below dereference the result.
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(first, found->GetDocument());
    EXPECT_STREQ("genericphotometricLIGHT", found->GetName());
    dynamic_cast<const morvane::platform::assets::IAssetDefinition*>(found)->release();

    // A null name and an empty one both mean any name. `Materials` is passed over because its only
    // definition is a material.
    EXPECT_EQ("Spot", Find(nullptr, "lightappearance"));  // any name: the first of the type
    EXPECT_EQ("Spot", Find("", "lightappearance"));
    // One letter short: a partial name is no match. Nor is a type in other letter case, or a null
    // type.
    EXPECT_EQ("", Find("GenericPhotometricLigh", "lightappearance"));
    EXPECT_EQ("", Find("GenericPhotometricLight", "LightAppearance"));
    EXPECT_EQ("", Find("GenericPhotometricLight", nullptr));
    EXPECT_EQ("GenericPhotometricLight", Find("GenericPhotometricLight", "material"));
}

TEST_F(AssetDefinitionLookupTest, CopiesEveryPropertyAndEveryImplementation) {
    AssetLibrary* library = NewLibrary("Lights");
    AssetDefinition* definition = AddDefinition(
        *library, "GenericPhotometricLight", "lightappearance", kGenericPhotometricLightProperties);
    // A property below the top level, to show that the copy goes down into groups.
    SetPath(definition, "group|nested", DTDouble, 2.5);
    AssetLibraryBuilder(*library).AddImplementation(*definition, "Second", "GLSL", "");

    KVyxObject* light = KVyxLight::Create(scene, "Light");
    // Set before the copy, which must leave this value as it is.
    SetTop(light, "keyword", DTString, KString("kept"));
    Access::CopyCreateAllProperties(converter, *definition, *light);
    for (const DefinitionProperty& property : kGenericPhotometricLightProperties) {
        KVyxProperty created = light->FindProperty(property.name);
        EXPECT_TRUE(created.IsValid()) << property.name;
        EXPECT_EQ(property.dataType, created.GetPropertyDataType()) << property.name;
    }
    EXPECT_DOUBLE_EQ(2.5, ReadDouble(light, "group|nested"));
    EXPECT_EQ("kept", ReadString(light, "keyword"));

    Access::CopyAssetImplementation(converter, *definition, *light, *scene);
    // The loop below indexes both implementations, so a wrong count has to end the test first.
    ASSERT_EQ(2, light->GetImplementationCount());
    for (int i = 0; i < 2; ++i) {
        const KVyxImplementation* copy = light->GetImplementation(i);
        // Each copy belongs to the scene but refers back to the library's implementation at the
        // same index.
        EXPECT_EQ(scene, copy->GetDocument());
        EXPECT_EQ(definition->GetImplementation(i), copy->GetReferenceTo());
    }
    // The definition still has both of its own: they were copied, not moved.
    EXPECT_EQ(2, definition->GetImplementationCount());
}

}  // namespace
}  // namespace quenasset_converters
