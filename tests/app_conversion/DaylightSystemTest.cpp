// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "tests/app_conversion/AppConversionTestSupport.h"
#include "tests/app_conversion/LightConverterTestAccess.h"
#include "vyx/KVyxBindingTable.h"
#include "vyx/KVyxLight.h"
#include "vyx/KVyxMesh.h"
#include "vyx/KVyxNode.h"
#include "vyx/KVyxNull.h"

namespace quenasset_converters {
namespace {

using Access = KVyxDunmoLightConverterTestAccess;
using app_conversion_test::SceneTest;

// Checks three private steps of the light converter: recognising a daylight system by its name,
// deleting the nodes of one, and adding binding table entries. The tests reach them through
// Access, so no asset library and no walk over a scene is involved. The deletion tests build a
// small node tree under the root, run the step, and look the nodes up by name afterwards, because
// a pointer to a destroyed node must not be followed.
class DaylightSystemTest : public SceneTest {
protected:
    KVyxNode* NewNode(const char* name, KVyxNode* parent) {
        KVyxNode* node = KVyxNode::Create(scene, name);
        if (parent != nullptr)
            parent->AddChild(node);
        return node;
    }
    KVyxNode* NewLightNode(const char* name, KVyxNode* parent) {
        KVyxNode* node = NewNode(name, parent);
        node->SetNodeAttribute(KVyxLight::Create(scene, name));
        return node;
    }
    /// True while the scene holds a node named `name`.
    bool Alive(const char* name) const {
        // The search is limited to nodes because NewLightNode gives a light the name of its node.
        // Without the type, a light left behind under that name would count as a surviving node.
        return scene->FindSrcObject(KVyxCriteria::ObjectType(KVyxNode::ClassId), name) != nullptr;
    }

    // The manager must already exist when this initializer runs, before the body of any test.
    KVyxDunmoLightConverter converter{*manager};
};

TEST_F(DaylightSystemTest, NamesContainingCompassInAnyCase) {
    struct Case {
        const char* name;
        bool isSystem;
    };
    // The word must appear whole and unbroken, in any mix of cases. In "1234567compass" it covers
    // offsets 7 to 13 and so crosses the block boundary at 8. "abcdefghcompass" has 15 bytes,
    // which leaves 7 for its last block. The euro sign's bytes stand in a literal of their own,
    // since the C of "Compass" is a hex digit and would be read as part of the escape before it.
    const Case cases[] = {{"Compass", true},   {"Compass001", true}, {"SunCOMPASSRig", true},
                          {"compass", true},   {"Compas", false},    {"", false},
                          {"Com pass", false}, {"Daylight", false},
                          // Across and at the ends of eight-byte blocks, after near misses, past
                          // bytes that are not ASCII, and a word cut off by the end of the name.
                          {"1234567compass", true}, {"12345678Compass", true},
                          {"ccccccccompass", true}, {"CoCompaCompasCOMPASS", true},
                          {"\xC3\xA7ompass c\xC3\xB6mpass", false},
                          {"\xE2\x82\xAC" "Compass", true},
                          {"xxxxxxxxxxxxxcompas", false}, {"ccccccccc", false}, {"#ompass", false},
                          // A last block shorter than eight bytes, read from the name's end.
                          {"abcdefghcompass", true}, {"abcdefghicompass", true},
                          {"cccccccc_ompass", false}, {"abcdefghijkcOMPASS", true}};
    for (const Case& c : cases) {
        // A plain object is enough here, because the name alone decides.
        KVyxObject* object = KVyxObject::Create(scene, c.name);
        EXPECT_EQ(c.isSystem, Access::IsDunmoDaylightSystem(converter, *object)) << c.name;
    }
}

TEST_F(DaylightSystemTest, ExpectedStructureIsDestroyedWithAllFourNodes) {
    struct Case {
        const char* label;
        bool nullAttribute;
    };
    const Case cases[] = {{"middle node without attribute", false},
                          {"middle node with a null attribute", true}};
    for (const Case& c : cases) {
        KVyxNode* compass = NewNode("Compass", scene->GetRootNode());
        KVyxNode* middle = NewNode("Middle", compass);
        // A null attribute has to count the same as no attribute, so both cases expect deletion.
        if (c.nullAttribute)
            middle->SetNodeAttribute(KVyxNull::Create(scene, "Null"));
        NewLightNode("Sun", middle);
        NewLightNode("Sky", middle);

        Access::DeleteDaylightSystem(converter, compass);

        EXPECT_FALSE(Alive("Compass")) << c.label;
        EXPECT_FALSE(Alive("Middle")) << c.label;
        EXPECT_FALSE(Alive("Sun")) << c.label;
        EXPECT_FALSE(Alive("Sky")) << c.label;
        // An empty root shows that the system node was also taken out of its parent's list, and it
        // gives the next case, which reuses the names, a clean start.
        EXPECT_EQ(0, scene->GetRootNode()->GetChildCount());
    }
}

TEST_F(DaylightSystemTest, OtherStructuresStay) {
    struct Case {
        const char* label;
        int lights;          // light children of the middle node
        int plainChildren;   // children without a light
        bool meshAttribute;  // the middle node carries a mesh
        bool secondChild;    // the system node has a second child
    };
    // Deletion needs one child below the system node, no real attribute on that child, and exactly
    // two children below it that are both lights. Each case breaks one of these; the first keeps
    // the count of two (1 + 1) and fails only because one child has no light.
    const Case cases[] = {
        {"only one of two children is a light", 1, 1, false, false},
        {"three lights", 3, 0, false, false},
        {"one light", 1, 0, false, false},
        {"middle node carries a mesh", 2, 0, true, false},
        {"two children below the system node", 2, 0, false, true},
    };
    for (const Case& c : cases) {
        KVyxNode* compass = NewNode("Compass", scene->GetRootNode());
        KVyxNode* middle = NewNode("Middle", compass);
        if (c.meshAttribute)
            middle->SetNodeAttribute(KVyxMesh::Create(scene, "Mesh"));
        for (int i = 0; i < c.lights; ++i)
            NewLightNode("Light", middle);
        for (int i = 0; i < c.plainChildren; ++i)
            NewNode("Plain", middle);
        if (c.secondChild)
            NewNode("Extra", compass);

        Access::DeleteDaylightSystem(converter, compass);

        EXPECT_TRUE(Alive("Compass")) << c.label;
        EXPECT_TRUE(Alive("Middle")) << c.label;
        EXPECT_EQ(c.lights + c.plainChildren, middle->GetChildCount()) << c.label;
        // Removes this system node so that the next case's lookup of "Compass" cannot be answered
        // by it.
        compass->Destroy(false, false);
    }

    // Not a node, or nothing at all.
    KVyxObject* object = KVyxObject::Create(scene, "Compass object");
    // The name contains the word, so only the object's type keeps it from being treated as a
    // system node.
    Access::DeleteDaylightSystem(converter, object);
    EXPECT_EQ(object, scene->FindSrcObject("Compass object"));
    Access::DeleteDaylightSystem(converter, nullptr);
}

TEST_F(DaylightSystemTest, BindingTableEntries) {
    KVyxBindingTable* table = KVyxBindingTable::Create(scene, "Table");
    Access::AddTableEntry(converter, *table, "ShadowTable", "shadow");
    Access::AddPropertyEntry(converter, *table, "intensityValue", "intensity");
    // Stops the test here if an entry is missing, since both are read by index below, in the order
    // they were added.
    ASSERT_EQ(2, table->GetEntryCount());

    const KVyxBindingTableEntry* tableEntry = table->GetEntry(0);
    EXPECT_STREQ("ShadowTable", tableEntry->GetSource());
    // The argument picks the side: true gives the type of the source, false that of the
    // destination. The two kinds of entry differ in their source type and share the semantic type
    // as destination.
    EXPECT_STREQ(KVyxBindingsEntryView::sEntryType, tableEntry->GetEntryType(true));
    EXPECT_STREQ("shadow", tableEntry->GetDestination());
    EXPECT_STREQ(KVyxSemanticEntryView::sEntryType, tableEntry->GetEntryType(false));

    const KVyxBindingTableEntry* propertyEntry = table->GetEntry(1);
    EXPECT_STREQ("intensityValue", propertyEntry->GetSource());
    EXPECT_STREQ(KVyxPropertyEntryView::sEntryType, propertyEntry->GetEntryType(true));
    EXPECT_STREQ("intensity", propertyEntry->GetDestination());
    EXPECT_STREQ(KVyxSemanticEntryView::sEntryType, propertyEntry->GetEntryType(false));
}

}  // namespace
}  // namespace quenasset_converters
