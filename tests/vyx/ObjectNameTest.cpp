// SPDX-License-Identifier: Apache-2.0
#include "VyxTestSupport.h"

#include <string>

namespace {

using vyx_test::SdkTest;

class ObjectName : public SdkTest {};

// Names on either side of the length kept in place, renamed in every order: each rename gives
// exactly the new text, whatever room the old one had.
TEST_F(ObjectName, RenamesAcrossTheInPlaceLengthKeepTheText) {
    const std::string names[] = {
        "",
        "a",
        std::string(30, 'p'),                      // the longest kept in place
        std::string(31, 'h'),                      // the shortest on the heap
        "Scene material 0000123",
        std::string(200, 'L'),
        std::string(40, 'm'),
    };
    for (const std::string& first : names) {
        for (const std::string& second : names) {
            KVyxObject* object = NewObject(first.c_str());
            ASSERT_EQ(object->GetName(), first);
            object->SetName(second.c_str());
            EXPECT_EQ(object->GetName(), second) << "from a name of " << first.size() << " bytes";
            object->SetName(first.c_str());
            EXPECT_EQ(object->GetName(), first) << "back from " << second.size() << " bytes";
            object->Destroy();
        }
    }
}

TEST_F(ObjectName, AnObjectIsRenamedFromItsOwnTextAndFromNull) {
    for (const std::string& name : {std::string("short name"), std::string(64, 'x')}) {
        KVyxObject* object = NewObject(name.c_str());
        object->SetName(object->GetName());
        EXPECT_EQ(object->GetName(), name);
        // A tail of its own text: the text moves within its room.
        object->SetName(object->GetName() + 3);
        EXPECT_EQ(object->GetName(), name.substr(3));
        object->SetName(nullptr);
        EXPECT_STREQ(object->GetName(), "");
        object->Destroy();
    }
    EXPECT_STREQ(NewObject(nullptr)->GetName(), "");
}

TEST_F(ObjectName, AClonedObjectHasItsOwnCopyOfALongName) {
    const std::string name(50, 'c');
    KVyxObject* original = KVyxSurfacePhong::Create(scene, name.c_str());
    KVyxObject* copy = original->Clone(scene, KVyxObject::eDeepClone);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetName(), name);
    original->SetName("renamed");
    EXPECT_EQ(copy->GetName(), name);
    original->Destroy();
    EXPECT_EQ(copy->GetName(), name);
}

}  // namespace
