// SPDX-License-Identifier: Apache-2.0
// Restoring the order of connection lists (what a file reader needs) and enumerating the layer
// elements of a container.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "vyx/vyxsdk.h"

namespace {

using ManagerPtr = std::unique_ptr<KVyxSdkManager, KVyxSdkManagerDeleter>;

// Reads the list through index access, so the comparisons see the order that a caller would see.
std::vector<KVyxObject*> Sources(const KVyxObject* object) {
    std::vector<KVyxObject*> out;
    for (int i = 0; i < object->GetSrcObjectCount(); ++i)
        out.push_back(object->GetSrcObject(i));
    return out;
}

// The same walk from the other end of the links, needed because each side keeps an order of its
// own.
std::vector<KVyxObject*> Destinations(const KVyxObject* object) {
    std::vector<KVyxObject*> out;
    for (int i = 0; i < object->GetDstObjectCount(); ++i)
        out.push_back(object->GetDstObject(i));
    return out;
}

class ConnectionOrderTest : public ::testing::Test {
protected:
    ManagerPtr manager{KVyxSdkManager::Create()};
    KVyxObject* Make(const char* name) { return KVyxObject::Create(manager.get(), name); }
};

// Two destinations and two sources whose lists are in crossed orders: no sequence of appends
// makes this, so only reordering restores it.
TEST_F(ConnectionOrderTest, CrossedOrdersAreRestoredOnBothSides) {
    KVyxObject* d1 = Make("d1");
    KVyxObject* d2 = Make("d2");
    KVyxObject* s1 = Make("s1");
    KVyxObject* s2 = Make("s2");
    // After these four calls both destinations list {s1, s2} and both sources list {d1, d2}, the
    // plain order of appending.
    d1->ConnectSrcObject(s1);
    d1->ConnectSrcObject(s2);
    d2->ConnectSrcObject(s1);
    d2->ConnectSrcObject(s2);

    // The wanted lists need d1-s1 before d1-s2 (d1's list), d1-s2 before d2-s2 (s2's list), d2-s2
    // before d2-s1 (d2's list) and d2-s1 before d1-s1 (s1's list). That is a circle, so no order
    // of connecting meets all four. Each call here rearranges one list and must leave the other
    // three as they were.
    ASSERT_TRUE(d2->RootProperty.SetSrcObjectOrder({s2, s1}));
    ASSERT_TRUE(s1->RootProperty.SetDstObjectOrder({d2, d1}));

    EXPECT_EQ(Sources(d1), (std::vector<KVyxObject*>{s1, s2}));
    EXPECT_EQ(Sources(d2), (std::vector<KVyxObject*>{s2, s1}));
    EXPECT_EQ(Destinations(s1), (std::vector<KVyxObject*>{d2, d1}));
    EXPECT_EQ(Destinations(s2), (std::vector<KVyxObject*>{d1, d2}));

    // The back links follow the move: disconnecting still removes both sides.
    EXPECT_TRUE(d2->DisconnectSrcObject(s1));
    EXPECT_EQ(Sources(d2), (std::vector<KVyxObject*>{s2}));
    EXPECT_EQ(Destinations(s1), (std::vector<KVyxObject*>{d1}));
    EXPECT_FALSE(s1->IsConnectedDstObject(d2));
}

TEST_F(ConnectionOrderTest, RefusesListsThatAreNotThePlugsOwn) {
    KVyxObject* d = Make("d");
    KVyxObject* a = Make("a");
    KVyxObject* b = Make("b");
    KVyxObject* stranger = Make("stranger");
    d->ConnectSrcObject(a);
    d->ConnectSrcObject(b);
    // An order must be a permutation of the current list {a, b}. In turn these are too short, too
    // long, the right length with a duplicate, with an unconnected object, with a null, and empty.
    const std::vector<std::vector<KVyxObject*>> refused = {{a},           {a, b, a},    {a, a},
                                                           {a, stranger}, {a, nullptr}, {}};
    for (const auto& order : refused) {
        EXPECT_FALSE(d->RootProperty.SetSrcObjectOrder(order)) << order.size();
        // Checked after each refusal, because a partly applied order would spoil the list for the
        // next round.
        EXPECT_EQ(Sources(d), (std::vector<KVyxObject*>{a, b}));
    }
    // For a plug with no sources the empty list is the full permutation and is accepted; an
    // invalid handle refuses even that.
    EXPECT_TRUE(stranger->RootProperty.SetSrcObjectOrder({}));
    EXPECT_FALSE(KVyxProperty().SetSrcObjectOrder({}));
}

// Long lists have a search index and, after removals, tombstones: both must follow the move.
TEST_F(ConnectionOrderTest, LongListWithTombstonesIsReordered) {
    KVyxObject* d = Make("d");
    std::vector<KVyxObject*> sources;
    for (int i = 0; i < 100; ++i) {
        sources.push_back(Make(("s" + std::to_string(i)).c_str()));
        d->ConnectSrcObject(sources.back());
    }
    // Takes out 0, 10, up to 90: ten sources spread over the list, which leaves 90.
    for (int i = 0; i < 100; i += 10)
        d->DisconnectSrcObject(sources[static_cast<std::size_t>(i)]);
    std::vector<KVyxObject*> wanted;
    // The survivors in reverse, from 99 down to 1 without the multiples of ten, so nearly every
    // link has to change its position.
    for (int i = 99; i >= 0; --i) {
        if (i % 10 != 0)
            wanted.push_back(sources[static_cast<std::size_t>(i)]);
    }
    ASSERT_TRUE(d->RootProperty.SetSrcObjectOrder(wanted));
    EXPECT_EQ(Sources(d), wanted);
    // Source 55 was moved and must still be found at its new position; 50 was removed earlier and
    // must not come back with the reordering.
    EXPECT_TRUE(d->IsConnectedSrcObject(sources[55]));
    EXPECT_FALSE(d->IsConnectedSrcObject(sources[50]));
    EXPECT_TRUE(d->DisconnectSrcObject(sources[55]));
    EXPECT_EQ(sources[55]->GetDstObjectCount(), 0);
    // 90 survivors less the one just disconnected. The head of the list, 99, stays in place.
    EXPECT_EQ(d->GetSrcObjectCount(), 89);
    EXPECT_EQ(d->GetSrcObject(0), sources[99]);
}

TEST_F(ConnectionOrderTest, PropertyListsAreReordered) {
    KVyxObject* owner = Make("owner");
    KVyxObject* other = Make("other");
    KVyxProperty target = KVyxProperty::Create(owner, DTDouble, "target");
    KVyxProperty p1 = KVyxProperty::Create(other, DTDouble, "p1");
    KVyxProperty p2 = KVyxProperty::Create(other, DTDouble, "p2");
    ASSERT_TRUE(target.ConnectSrcProperty(p1));
    ASSERT_TRUE(target.ConnectSrcProperty(p2));
    // Gives target a destination list beside its source list, so that reordering one can be seen
    // to leave the other alone. The second destination is the object that owns the property.
    ASSERT_TRUE(target.ConnectDstObject(other));
    ASSERT_TRUE(target.ConnectDstObject(owner));

    ASSERT_TRUE(target.SetSrcPropertyOrder({p2, p1}));
    EXPECT_EQ(target.GetSrcProperty(0), p2);
    EXPECT_EQ(target.GetSrcProperty(1), p1);
    EXPECT_EQ(p1.GetDstProperty(0), target);
    ASSERT_TRUE(target.SetDstObjectOrder({owner, other}));
    EXPECT_EQ(target.GetDstObject(0), owner);

    ASSERT_TRUE(p1.SetDstPropertyOrder({target}));
    // The length is right, so it is the root property's absence from the list that gets this
    // refused. The refusal leaves p1 connected, as the next call needs.
    EXPECT_FALSE(target.SetSrcPropertyOrder({p2, owner->RootProperty}));
    EXPECT_TRUE(target.DisconnectSrcProperty(p1));
    EXPECT_EQ(p1.GetDstPropertyCount(), 0);
}

TEST(LayerContainerElementsTest, ElementsAreListedInCreationOrder) {
    ManagerPtr manager{KVyxSdkManager::Create()};
    KVyxMesh* mesh = KVyxMesh::Create(manager.get(), "mesh");
    // Creating an element with the mesh as its container is enough to list it; no separate call
    // adds it.
    KVyxLayerElementMaterial* first = KVyxLayerElementMaterial::Create(mesh, "first");
    KVyxLayerElementMaterial* second = KVyxLayerElementMaterial::Create(mesh, "second");
    ASSERT_EQ(mesh->GetElementCount(), 2);
    EXPECT_EQ(mesh->GetElement(0), first);
    EXPECT_EQ(mesh->GetElement(1), second);
    // Both ends of the range: with two elements the valid indexes are 0 and 1, and anything
    // outside gives null instead of failing.
    EXPECT_EQ(mesh->GetElement(2), nullptr);
    EXPECT_EQ(mesh->GetElement(-1), nullptr);
}

}  // namespace
