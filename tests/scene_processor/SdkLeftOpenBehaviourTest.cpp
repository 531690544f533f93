// SPDX-License-Identifier: Apache-2.0
// The scene processor leans on three SDK behaviours that the processor's callers leave open:
// each must leave everything else untouched and must not crash.

#include "vyx/KString.h"
#include "vyx/KVyxNode.h"
#include "vyx/KVyxSdkManager.h"
#include "vyx/KVyxSurfaceLambert.h"
#include "vyx/KVyxTexture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Pins down what the SDK does when it is given an empty or null search text, a property that was
// never found, or a null material. Each test makes the odd call, checks the value that signals
// refusal, then reads the surrounding state back to show that it did not move.
TEST(SdkLeftOpenBehaviour, FindAndReplaceWithEmptySearchChangesNothing) {
    KString name("bitmapStrength");
    EXPECT_FALSE(name.FindAndReplace("", "unifiedbitmap_", 0));
    EXPECT_FALSE(name.FindAndReplace(nullptr, "unifiedbitmap_", 0));
    EXPECT_EQ(name, "bitmapStrength");
}

TEST(SdkLeftOpenBehaviour, ConnectingToAnInvalidPropertyChangesNothing) {
    const std::unique_ptr<KVyxSdkManager, KVyxSdkManagerDeleter> manager(KVyxSdkManager::Create());
    KVyxTexture* texture = KVyxTexture::Create(manager.get(), "wood");
    KVyxProperty invalid = texture->FindProperty("missing");
    ASSERT_FALSE(invalid.IsValid());

    EXPECT_FALSE(invalid.ConnectSrcObject(texture, 0));
    EXPECT_FALSE(invalid.ConnectDstObject(texture, 0));
    EXPECT_EQ(invalid.FindSrcObject("wood", 0), nullptr);
    EXPECT_FALSE(invalid.DisconnectSrcObject(texture));
    // The texture's own link counts are read too, because a refused call could still have recorded
    // its half of the link on that side.
    EXPECT_EQ(texture->GetDstPropertyCount(), 0);
    EXPECT_EQ(texture->GetSrcPropertyCount(), 0);
    EXPECT_EQ(texture->GetDstObjectCount(), 0);
}

TEST(SdkLeftOpenBehaviour, AddingANullMaterialChangesNothing) {
    const std::unique_ptr<KVyxSdkManager, KVyxSdkManagerDeleter> manager(KVyxSdkManager::Create());
    KVyxNode* node = KVyxNode::Create(manager.get(), "node");
    KVyxSurfaceLambert* material = KVyxSurfaceLambert::Create(manager.get(), "material");
    // A real material goes in first, so that a null which replaced it or took a second slot would
    // show up.
    node->AddMaterial(material);

    EXPECT_EQ(node->AddMaterial(nullptr), -1);
    EXPECT_EQ(node->GetMaterialCount(), 1);
    EXPECT_EQ(node->GetMaterial(0), material);
    EXPECT_EQ(node->GetSrcObjectCount(), 1);
}

}  // namespace
