// SPDX-License-Identifier: Apache-2.0
#include "VyxTestSupport.h"

namespace {

using vyx_test::ManagerPtr;
using vyx_test::SdkTest;

class Clone : public SdkTest {
protected:
    // Builds the graph the clone tests work on: the texture feeds the material's color property,
    // and user takes the material. The texture is reachable from the material only through that
    // property, so a deep clone has to follow property connections, not just object ones, to find
    // it.
    void SetUp() override {
        material = KVyxSurfacePhong::Create(scene, "material");
        texture = KVyxTexture::Create(scene, "texture");
        KVyxProperty uv = KVyxProperty::Create(texture, DTDouble, "uv");
        const double two = 2.0;
        uv.Set(&two, eVyxDouble);
        color = KVyxProperty::Create(material, DTColor4, "color");
        const KVyxColor orange(1.0, 0.5, 0.0, 1.0);
        color.Set(&orange, eVyxDouble4);
        // A flag set by hand, so the copy can show that flags travel with the value.
        color.ModifyFlag(0x2000, true);
        color.ConnectSrcObject(texture);
        KVyxProperty::Create(color, DTBool, "connectionEnabled");
        user = KVyxNode::Create(scene, "user");
        user->AddMaterial(material);
    }

    KVyxSurfacePhong* material = nullptr;
    KVyxTexture* texture = nullptr;
    KVyxNode* user = nullptr;
    KVyxProperty color;
};

TEST_F(Clone, DeepCloneCopiesPropertiesAndClonesSources) {
    const int objects = manager->GetObjectCount();
    KVyxObject* copy = material->Clone(scene, KVyxObject::eDeepClone);
    ASSERT_NE(copy, nullptr);
    // Only objects are counted here: color and its child property are copied too, yet the total
    // rises by 2.
    EXPECT_EQ(manager->GetObjectCount(), objects + 2) << "the material and its texture";
    EXPECT_TRUE(copy->Is(KVyxSurfacePhong::ClassId));
    EXPECT_STREQ(copy->GetName(), "material");
    KVyxProperty copiedColor = copy->FindProperty("color");
    EXPECT_TRUE(copiedColor.CompareValue(color));
    EXPECT_TRUE(copiedColor.GetFlag(0x2000));
    EXPECT_TRUE(copy->FindPropertyHierarchical("color|connectionEnabled").IsValid());
    // The copied property must lead to the new texture. If it still led to the old one, the two
    // materials would share a source, which is what a reference clone does.
    KVyxObject* textureCopy = copiedColor.GetSrcObject(0);
    ASSERT_NE(textureCopy, nullptr);
    EXPECT_NE(textureCopy, texture);
    EXPECT_TRUE(textureCopy->FindProperty("uv").CompareValue(texture->FindProperty("uv")));
    EXPECT_EQ(copy->GetDocument(), scene);
    EXPECT_EQ(textureCopy->GetDocument(), scene);
    EXPECT_EQ(copy->GetDstObjectCount(KVyxNode::ClassId), 0) << "destinations are not copied";
    EXPECT_EQ(copy->GetReferenceTo(), nullptr);
}

TEST_F(Clone, ReferenceCloneSharesSourcesAndRefersToTheOriginal) {
    KVyxObject* copy = material->Clone(nullptr, KVyxObject::eReferenceClone);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetReferenceTo(), material);
    EXPECT_EQ(copy->FindProperty("color").GetSrcObject(0), texture);
    // One destination is the original color, the other is the copy's color, since both now take
    // the same texture.
    EXPECT_EQ(texture->GetDstPropertyCount(), 2);
    EXPECT_EQ(copy->GetDocument(), nullptr) << "no container, no document";
    EXPECT_EQ(material->Clone(nullptr, static_cast<KVyxObject::ECloneType>(5)), nullptr);
}

TEST_F(Clone, CyclesAreClonedOnce) {
    KVyxObject* a = KVyxObject::Create(manager.get(), "a");
    KVyxObject* b = KVyxObject::Create(manager.get(), "b");
    a->ConnectSrcObject(b);
    // Closes the loop: a takes b as an object source, and b's property takes a. A clone that did
    // not remember a as already copied would go round without end or make a second copy of it.
    KVyxProperty::Create(b, DTReference, "back").ConnectSrcObject(a);
    const int objects = manager->GetObjectCount();
    KVyxObject* copy = a->Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(manager->GetObjectCount(), objects + 2);
    // Walks the copied loop: from the copy of a to the copy of b, through its back property, and
    // home to the same copy rather than to the original a.
    EXPECT_EQ(copy->GetSrcObject(0)->FindProperty("back").GetSrcObject(0), copy);
}

}  // namespace
