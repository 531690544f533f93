// SPDX-License-Identifier: Apache-2.0
#include "VyxTestSupport.h"

#include <string>

namespace {

using vyx_test::SdkTest;

/// A source object with inline and heap values, a label, flags, a child, an array and a
/// connection.
class PropertyTableCopy : public SdkTest {
protected:
    void SetUp() override {
        source = NewObject("source");
        texture = KVyxTexture::Create(scene, "texture");
        KVyxProperty gloss = KVyxProperty::Create(source, DTDouble, "Gloss", "shininess");
        const double half = 0.5;
        gloss.Set(&half, eVyxDouble);
        gloss.ModifyFlag(0x2000, true);
        gloss.SetCorvelPropFlags(0x404);
        color = KVyxProperty::Create(source, DTColor4, "color");
        const KVyxColor orange(1.0, 0.5, 0.0, 1.0);
        color.Set(&orange, eVyxDouble4);
        color.ConnectSrcObject(texture);
        KVyxProperty enabled = KVyxProperty::Create(color, DTBool, "connectionEnabled");
        const bool off = false;
        enabled.Set(&off, eVyxBool);
        KVyxProperty label = KVyxProperty::Create(source, DTString, "label");
        const KString text("interior;finish");
        label.Set(&text, eVyxString);
        KVyxProperty samples = KVyxProperty::Create(source, DTInteger, "samples");
        samples.SetArraySize(3, true);
        for (int i = 0; i < 3; ++i) {
            const int value = 10 + i;
            samples.GetArrayItem(i).Set(&value, eVyxInt);
        }
    }

    KVyxObject* source = nullptr;
    KVyxTexture* texture = nullptr;
    KVyxProperty color;
};

TEST_F(PropertyTableCopy, CopiesEveryPropertyInPlaceWithoutConnections) {
    KVyxObject* copy = NewObject("copy");
    ASSERT_TRUE(copy->CopyPropertyTableFrom(*source));

    // Same properties in the same order, each with its original's place, name, type and value.
    KVyxProperty to = copy->GetFirstProperty();
    for (KVyxProperty from = source->GetFirstProperty(); from.IsValid();
         from = source->GetNextProperty(from), to = copy->GetNextProperty(to)) {
        ASSERT_TRUE(to.IsValid());
        KVyxProperty inPlace;
        EXPECT_TRUE(copy->GetPropertyInPlaceOf(from, inPlace));
        EXPECT_TRUE(inPlace == to);
        EXPECT_STREQ(to.GetHierarchicalName().Buffer(), from.GetHierarchicalName().Buffer());
        EXPECT_TRUE(to.GetPropertyDataType() == from.GetPropertyDataType());
        EXPECT_TRUE(to.CompareValue(from)) << from.GetName().Buffer();
        EXPECT_EQ(to.GetFlags(), from.GetFlags());
        EXPECT_EQ(to.GetCorvelPropFlags(), from.GetCorvelPropFlags());
        EXPECT_STREQ(to.GetLabel().Buffer(), from.GetLabel().Buffer());
    }
    EXPECT_FALSE(to.IsValid());
    EXPECT_EQ(copy->GetPropertyCount(), source->GetPropertyCount());

    EXPECT_STREQ(copy->FindProperty("Gloss").GetLabel().Buffer(), "shininess");
    EXPECT_TRUE(copy->FindProperty("gloss", false).IsValid()) << "case-folded lookups work";
    EXPECT_TRUE(copy->FindPropertyHierarchical("color|connectionEnabled").IsValid());
    KVyxProperty samples = copy->FindProperty("samples");
    ASSERT_EQ(samples.GetArraySize(), 3);
    int last = 0;
    samples.GetArrayItem(2).Get(&last, eVyxInt);
    EXPECT_EQ(last, 12);

    // Connections stay with the original.
    EXPECT_EQ(copy->FindProperty("color").GetSrcObjectCount(), 0);
    EXPECT_EQ(color.GetSrcObjectCount(), 1);
    EXPECT_TRUE(source->MayHaveConnectedProperties());
    EXPECT_FALSE(copy->MayHaveConnectedProperties());
}

TEST_F(PropertyTableCopy, TheCopyOwnsItsValuesAndGrowsOnItsOwn) {
    KVyxObject* copy = NewObject("copy");
    ASSERT_TRUE(copy->CopyPropertyTableFrom(*source));

    // A heap value written on the copy leaves the original alone, and the copy outlives it.
    const KString other("exterior");
    copy->FindProperty("label").Set(&other, eVyxString);
    KString original;
    source->FindProperty("label").Get(&original, eVyxString);
    EXPECT_STREQ(original.Buffer(), "interior;finish");
    const int copied = copy->GetPropertyCount();
    source->Destroy();

    // New properties, enough to grow the name index, are found beside the copied ones, and a
    // copied name is found before it would be made again.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(KVyxProperty::Create(copy, DTDouble, ("extra" + std::to_string(i)).c_str()).IsValid());
    bool found = false;
    EXPECT_TRUE(KVyxProperty::Create(copy, DTDouble, "Gloss", "", true, &found) ==
                copy->FindProperty("Gloss"));
    EXPECT_TRUE(found);
    EXPECT_EQ(copy->GetPropertyCount(), copied + 40);
    for (const char* name : {"Gloss", "color", "label", "samples", "extra0", "extra39"})
        EXPECT_TRUE(copy->FindProperty(name).IsValid()) << name;
    KString text;
    copy->FindProperty("label").Get(&text, eVyxString);
    EXPECT_STREQ(text.Buffer(), "exterior");
}

TEST_F(PropertyTableCopy, CopyAndOriginalNameTheirNewPropertiesApart) {
    // Both grow after the copy, under the same name and under different ones; then a copy
    // onto an object of another manager outlives the original's manager.
    KVyxObject* copy = NewObject("copy");
    ASSERT_TRUE(copy->CopyPropertyTableFrom(*source));
    ASSERT_TRUE(KVyxProperty::Create(source, DTDouble, "onSource").IsValid());
    ASSERT_TRUE(KVyxProperty::Create(copy, DTDouble, "onCopy").IsValid());
    ASSERT_TRUE(KVyxProperty::Create(copy, DTDouble, "onSource").IsValid());
    EXPECT_FALSE(source->FindProperty("onCopy").IsValid());
    EXPECT_EQ(copy->GetPropertyCount(), source->GetPropertyCount() + 1);
    EXPECT_EQ(source->FindProperty("onSource").GetNameView(), "onSource");

    vyx_test::ManagerPtr other(KVyxSdkManager::Create());
    KVyxObject* foreign = KVyxObject::Create(other.get(), "foreign");
    {
        vyx_test::ManagerPtr first(KVyxSdkManager::Create());
        KVyxObject* original = KVyxObject::Create(first.get(), "original");
        for (const char* name : {"Gloss", "color", "label"})
            ASSERT_TRUE(KVyxProperty::Create(original, DTDouble, name).IsValid());
        ASSERT_TRUE(foreign->CopyPropertyTableFrom(*original));
    }
    ASSERT_TRUE(KVyxProperty::Create(foreign, DTDouble, "after").IsValid());
    std::string seen;
    for (KVyxProperty p = foreign->GetFirstProperty(); p.IsValid(); p = foreign->GetNextProperty(p))
        seen += p.GetName().String() + ";";
    EXPECT_EQ(seen, "Gloss;color;label;after;");
}

TEST_F(PropertyTableCopy, CopiedHeapValuesCanBeRewrittenAndDestroyedOneByOne) {
    // Values on the heap (colour, string) share one block on the copy; each is written,
    // converted, destroyed and copied over on its own, and the block goes with the last.
    KVyxObject* copy = NewObject("copy");
    ASSERT_TRUE(copy->CopyPropertyTableFrom(*source));
    KVyxObject* second = NewObject("second");
    ASSERT_TRUE(second->CopyPropertyTableFrom(*copy)) << "a copy's table is copied in turn";

    KVyxProperty copiedColor = copy->FindProperty("color");
    const vyxDouble3 green(0.0, 1.0, 0.0);
    ASSERT_TRUE(copiedColor.Set(&green, eVyxDouble3)) << "written through a conversion";
    vyxDouble4 read;
    ASSERT_TRUE(copiedColor.Get(&read, eVyxDouble4));
    EXPECT_EQ(read[1], 1.0);
    EXPECT_EQ(read[3], 1.0) << "the alpha it had";
    ASSERT_TRUE(copiedColor.Destroy());
    EXPECT_FALSE(copy->FindProperty("color").IsValid());

    KString text;
    ASSERT_TRUE(copy->FindProperty("label").CopyValue(source->FindProperty("label")));
    copy->FindProperty("label").Get(&text, eVyxString);
    EXPECT_STREQ(text.Buffer(), "interior;finish");
    copy->DestroyProperties();
    EXPECT_EQ(copy->GetPropertyCount(), 0);

    // The second copy keeps its own values whatever became of the first.
    second->FindProperty("label").Get(&text, eVyxString);
    EXPECT_STREQ(text.Buffer(), "interior;finish");
    ASSERT_TRUE(second->FindProperty("color").Get(&read, eVyxDouble4));
    EXPECT_EQ(read[1], 0.5);
    KVyxObject* clone = second->Clone(nullptr, KVyxObject::eReferenceClone);
    ASSERT_NE(clone, nullptr);
    clone->FindProperty("label").Get(&text, eVyxString);
    EXPECT_STREQ(text.Buffer(), "interior;finish");
    second->Destroy();
    clone->Destroy();
}

TEST_F(PropertyTableCopy, RefusesTablesThatCannotBeTakenOverAsTheyStand) {
    // The target has a property, or had one.
    KVyxObject* owner = NewObject("owner");
    KVyxProperty::Create(owner, DTBool, "own");
    EXPECT_FALSE(owner->CopyPropertyTableFrom(*source));
    EXPECT_EQ(owner->GetPropertyCount(), 1);
    owner->DestroyProperties();
    EXPECT_FALSE(owner->CopyPropertyTableFrom(*source));
    EXPECT_EQ(owner->GetPropertyCount(), 0);

    // The source destroyed one of its own.
    source->FindProperty("label").Destroy();
    KVyxObject* copy = NewObject("copy");
    EXPECT_FALSE(copy->CopyPropertyTableFrom(*source));
    EXPECT_EQ(copy->GetPropertyCount(), 0);
    EXPECT_FALSE(copy->CopyPropertyTableFrom(*copy));

    // An empty source gives nothing, and the target can still take a table afterwards.
    KVyxObject* empty = NewObject("empty");
    KVyxObject* target = NewObject("target");
    EXPECT_TRUE(target->CopyPropertyTableFrom(*empty));
    KVyxProperty none;
    EXPECT_FALSE(target->GetPropertyInPlaceOf(color, none));
    EXPECT_FALSE(none.IsValid());
    EXPECT_FALSE(target->MayHaveConnectedProperties());
}

TEST_F(PropertyTableCopy, CountsSourceObjectsInPlaceOfAnotherObjectsProperty) {
    KVyxObject* copy = NewObject("copy");
    ASSERT_TRUE(copy->CopyPropertyTableFrom(*source));
    // The copy has no connection yet; the source's own count is told in place of itself.
    EXPECT_EQ(copy->GetSrcObjectCountInPlaceOf(color), 0);
    EXPECT_EQ(source->GetSrcObjectCountInPlaceOf(color), 1);
    EXPECT_FALSE(copy->MayHaveConnectedProperties());
    EXPECT_TRUE(source->MayHaveConnectedProperties());

    KVyxProperty copiedColor = copy->FindProperty("color");
    KVyxTexture* second = KVyxTexture::Create(scene, "second");
    copiedColor.ConnectSrcObject(texture);
    copiedColor.ConnectSrcObject(second);
    // Asked with the original's handle or the copy's own, the copy's count.
    EXPECT_EQ(copy->GetSrcObjectCountInPlaceOf(color), 2);
    EXPECT_EQ(copy->GetSrcObjectCountInPlaceOf(copiedColor), 2);
    EXPECT_EQ(copy->GetSrcObjectCountInPlaceOf(copy->FindProperty("Gloss")), 0);
    copiedColor.DisconnectSrcObject(texture);
    EXPECT_EQ(copy->GetSrcObjectCountInPlaceOf(color), 1);

    // Object-level connections, array items, invalid handles and places the object lacks
    // count nothing.
    copy->ConnectSrcObject(texture);
    EXPECT_EQ(copy->GetSrcObjectCountInPlaceOf(copy->RootProperty), 0);
    EXPECT_EQ(copy->GetSrcObjectCountInPlaceOf(copy->FindProperty("samples").GetArrayItem(0)), 0);
    EXPECT_EQ(copy->GetSrcObjectCountInPlaceOf(KVyxProperty()), 0);
    KVyxObject* empty = NewObject("empty");
    EXPECT_EQ(empty->GetSrcObjectCountInPlaceOf(color), 0);
    EXPECT_TRUE(copy->MayHaveConnectedProperties());
    copy->FindProperty("color").Destroy();
    EXPECT_EQ(copy->GetSrcObjectCountInPlaceOf(color), 0);
    // Object-level connections are not the properties' own.
    EXPECT_FALSE(copy->MayHaveConnectedProperties());
    source->DestroyProperties();
    EXPECT_FALSE(source->MayHaveConnectedProperties());
}

}  // namespace
