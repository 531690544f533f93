// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "VyxTestSupport.h"

namespace {

using vyx_test::ManagerPtr;
using vyx_test::SdkTest;

class Connections : public SdkTest {};

// Lists the sources by index, as the reference that the filtered and indexed answers below are
// compared with.
std::vector<KVyxObject*> Sources(const KVyxObject* object) {
    std::vector<KVyxObject*> result;
    for (int i = 0; i < object->GetSrcObjectCount(); ++i) result.push_back(object->GetSrcObject(i));
    return result;
}

TEST_F(Connections, ObjectConnectionsAreSymmetricAndOrdered) {
    KVyxObject* a = NewObject("a");
    KVyxObject* b = NewObject("b");
    KVyxObject* c = NewObject("c");

    EXPECT_TRUE(a->ConnectSrcObject(b));
    // The same kind of link made from the source's end. It is appended to a's list just as if a
    // had asked, so c follows b.
    EXPECT_TRUE(c->ConnectDstObject(a));
    EXPECT_EQ(Sources(a), (std::vector<KVyxObject*>{b, c}));
    EXPECT_EQ(b->GetDstObject(0), a);
    EXPECT_EQ(c->GetDstObject(0), a);
    EXPECT_TRUE(b->IsConnectedDstObject(a));

    EXPECT_TRUE(a->ConnectSrcObject(b)) << "connected already: still true";
    EXPECT_EQ(a->GetSrcObjectCount(), 2) << "and no second connection";

    // Disconnecting reports whether a link was removed, so the second call is false. Connecting
    // differs: asking again for an existing link is still true.
    EXPECT_TRUE(a->DisconnectSrcObject(b));
    EXPECT_FALSE(a->DisconnectSrcObject(b));
    EXPECT_EQ(b->GetDstObjectCount(), 0);
    EXPECT_TRUE(a->ConnectSrcObject(b));
    EXPECT_EQ(Sources(a), (std::vector<KVyxObject*>{c, b})) << "a reconnection goes to the end";
}

TEST_F(Connections, ListsGrowPastTheirFirstLinkAndShrinkBack) {
    // A list's first link lies in place; more move it to a block, and an emptied list starts
    // again in place, keeping order and both sides each time.
    KVyxObject* a = NewObject("a");
    std::vector<KVyxObject*> b;
    // Each object gets its own name, b0 to b5, and the vector keeps the order that the list must
    // show.
    for (int i = 0; i < 6; ++i) b.push_back(NewObject(("b" + std::to_string(i)).c_str()));
    for (KVyxObject* object : b) EXPECT_TRUE(a->ConnectSrcObject(object));
    EXPECT_EQ(Sources(a), b);
    EXPECT_TRUE(a->DisconnectAllSrcObject());
    EXPECT_EQ(a->GetSrcObjectCount(), 0);
    for (KVyxObject* object : b) EXPECT_EQ(object->GetDstObjectCount(), 0);

    // Starts with b[3] on purpose: after the list was emptied, the new order must come from the
    // new calls and not from where the objects stood before.
    EXPECT_TRUE(a->ConnectSrcObject(b[3]));
    EXPECT_EQ(Sources(a), (std::vector<KVyxObject*>{b[3]}));
    EXPECT_TRUE(a->ConnectSrcObject(b[1]));
    EXPECT_TRUE(a->ConnectSrcObject(b[2]));
    EXPECT_EQ(Sources(a), (std::vector<KVyxObject*>{b[3], b[1], b[2]}));
    // Takes away the front link and then the next, so the survivor b[2] was third and has to
    // become index 0.
    EXPECT_TRUE(a->DisconnectSrcObject(b[3]));
    EXPECT_TRUE(a->DisconnectSrcObject(b[1]));
    EXPECT_EQ(Sources(a), (std::vector<KVyxObject*>{b[2]}));
    EXPECT_EQ(b[2]->GetDstObject(0), a);
    EXPECT_FALSE(a->IsConnectedSrcObject(b[1]));

    // A property's list too, with the object's own lists beside it.
    KVyxProperty p = KVyxProperty::Create(a, DTReference, "p");
    // b[2] is now a source of a and of a's property p at once. The two links live in separate
    // lists.
    for (KVyxObject* object : b) EXPECT_TRUE(p.ConnectSrcObject(object));
    EXPECT_EQ(p.GetSrcObjectCount(), 6);
    EXPECT_EQ(b[5]->GetDstPropertyCount(), 1);
    EXPECT_TRUE(p.DisconnectAllSrcObject());
    // The property's list is used again after being emptied, as the object's was above.
    EXPECT_TRUE(p.ConnectSrcObject(b[0]));
    EXPECT_EQ(p.GetSrcObject(0), b[0]);
    EXPECT_EQ(p.GetSrcObjectCount(), 1);
    // Emptying and refilling p's list must not touch the sources of the object that owns it.
    EXPECT_EQ(Sources(a), (std::vector<KVyxObject*>{b[2]}));
}

TEST_F(Connections, PropertyConnectionsAreSeenFromBothSides) {
    KVyxObject* material = NewObject("material");
    KVyxObject* texture = KVyxTexture::Create(manager.get(), "texture");
    KVyxObject* other = NewObject("other");
    KVyxProperty diffuse = KVyxProperty::Create(material, DTColor4, "diffuse");
    KVyxProperty bump = KVyxProperty::Create(material, DTDouble, "bump");
    KVyxProperty driver = KVyxProperty::Create(other, DTDouble, "driver");
    EXPECT_FALSE(diffuse.HasConnections());

    EXPECT_TRUE(diffuse.ConnectSrcObject(texture, 0));
    EXPECT_TRUE(diffuse.HasConnections());
    EXPECT_TRUE(texture->RootProperty.HasConnections()) << "a destination property counts";
    EXPECT_EQ(diffuse.GetSrcObject(0), texture);
    EXPECT_EQ(texture->GetDstPropertyCount(), 1);
    EXPECT_EQ(texture->GetDstProperty(0), diffuse);
    EXPECT_EQ(texture->GetDstObjectCount(), 0) << "a property connection is not an object one";
    EXPECT_EQ(material->GetSrcObjectCount(), 0);

    EXPECT_TRUE(bump.ConnectSrcProperty(driver));
    EXPECT_EQ(driver.GetDstProperty(0), bump);
    EXPECT_EQ(bump.GetSrcPropertyCount(), 1);
    // Connects from the object's end. Other becomes the second source of diffuse, behind texture,
    // so it moves to index 0 once texture is disconnected.
    EXPECT_TRUE(other->ConnectDstProperty(diffuse));
    EXPECT_EQ(diffuse.GetSrcObjectCount(), 2);

    EXPECT_TRUE(texture->DisconnectDstProperty(diffuse));
    EXPECT_EQ(diffuse.GetSrcObject(0), other);
    EXPECT_EQ(texture->GetDstPropertyCount(), 0);
    // Only the asking side is named, but the driver must lose its destination too, as the next
    // line checks.
    EXPECT_TRUE(bump.DisconnectSrcProperty(driver));
    EXPECT_EQ(driver.GetDstPropertyCount(), 0);
    EXPECT_FALSE(bump.HasConnections()) << "emptied lists are no connections";
    EXPECT_FALSE(driver.HasConnections());
    EXPECT_FALSE(KVyxProperty().HasConnections()) << "an invalid handle has none";
}

TEST_F(Connections, OnePropertyUsesEveryListThenGoes) {
    // The four lists of one property, made in turn, each kept apart from the others; the
    // property's end takes every one of them back from its peers.
    KVyxObject* hub = NewObject("hub");
    KVyxObject* source = NewObject("source");
    KVyxObject* target = NewObject("target");
    // Each peer takes exactly one kind of link with centre, so a link put in the wrong list shows
    // up at once in the reads below.
    KVyxProperty centre = KVyxProperty::Create(hub, DTDouble, "centre");
    KVyxProperty in = KVyxProperty::Create(source, DTDouble, "in");
    KVyxProperty out = KVyxProperty::Create(target, DTDouble, "out");

    EXPECT_TRUE(centre.ConnectDstProperty(out));
    EXPECT_TRUE(centre.ConnectSrcObject(source, 0));
    EXPECT_TRUE(centre.ConnectSrcProperty(in));
    EXPECT_TRUE(centre.ConnectDstObject(target, 0));
    EXPECT_EQ(centre.GetDstProperty(0), out);
    EXPECT_EQ(centre.GetSrcObject(0), source);
    EXPECT_EQ(centre.GetSrcProperty(0), in);
    EXPECT_EQ(centre.GetDstObject(0), target);
    // One link in each of the four lists. The sum would show a stray extra link that the reads of
    // index 0 cannot see.
    EXPECT_EQ(centre.GetSrcObjectCount() + centre.GetDstObjectCount() +
                  centre.GetSrcPropertyCount() + centre.GetDstPropertyCount(),
              4);

    // Empties and refills one list while the other three stay in use, so that all four are filled
    // again when the property is destroyed.
    EXPECT_TRUE(centre.DisconnectDstProperty(out));
    EXPECT_EQ(out.GetSrcPropertyCount(), 0);
    EXPECT_TRUE(centre.ConnectDstProperty(out)) << "the emptied list takes links again";

    // Nothing is disconnected first: destroying the property alone has to clear its link from each
    // of the four peers, or they would keep pointing at a property that is gone.
    ASSERT_TRUE(centre.Destroy());
    EXPECT_EQ(out.GetSrcPropertyCount(), 0);
    EXPECT_EQ(in.GetDstPropertyCount(), 0);
    EXPECT_EQ(source->GetDstPropertyCount(), 0);
    EXPECT_EQ(target->GetSrcPropertyCount(), 0);

    // A property with one list, its object destroyed with it still connected.
    KVyxProperty single = KVyxProperty::Create(hub, DTDouble, "single");
    EXPECT_TRUE(single.ConnectSrcProperty(in));
    // Here the property goes because its object does, with no call on the property itself. The in
    // property belongs to source, which lives on, so its list can still be read.
    hub->Destroy();
    EXPECT_EQ(in.GetDstPropertyCount(), 0);
}

TEST_F(Connections, RefusedPairsChangeNothing) {
    KVyxObject* a = NewObject("a");
    KVyxProperty p = KVyxProperty::Create(a, DTDouble, "p");
    // A second manager, so that foreign is a valid object that differs from a only in where it
    // belongs.
    ManagerPtr otherManager(KVyxSdkManager::Create());
    KVyxObject* foreign = KVyxObject::Create(otherManager.get(), "foreign");

    EXPECT_FALSE(a->ConnectSrcObject(nullptr));
    EXPECT_FALSE(a->ConnectSrcObject(a)) << "an object's root is not its own source";
    EXPECT_TRUE(p.ConnectSrcObject(a)) << "but one of its properties may take it";
    EXPECT_FALSE(p.ConnectSrcProperty(p));
    EXPECT_FALSE(p.ConnectSrcProperty(a->RootProperty)) << "roots connect as objects";
    EXPECT_FALSE(a->ConnectSrcObject(foreign));
    EXPECT_FALSE(KVyxProperty().ConnectSrcObject(a));
    // A handle to an array item is refused as an end of a connection, like the invalid handle
    // above it.
    EXPECT_FALSE(p.GetArrayItem(0).ConnectSrcObject(a));
    // The one accepted link has a as source and p as destination. So a has no sources and one
    // destination property, and each refused pair has left no half link on either side.
    EXPECT_EQ(a->GetSrcObjectCount(), 0);
    EXPECT_EQ(a->GetDstPropertyCount(), 1);
}

// A long list with removals all over it must keep the order of what is left; index access runs
// through the tombstone bookkeeping and compaction, and both sides must stay in step.
TEST_F(Connections, LongListsKeepOrderThroughRemovalsAndReconnections) {
    KVyxObject* hub = NewObject("hub");
    // A plain vector that goes through the same changes as the hub's list and says what it should
    // hold.
    std::vector<KVyxObject*> model;
    std::vector<KVyxObject*> pool;
    for (int i = 0; i < 3000; ++i) pool.push_back(NewObject("leaf"));
    // The seed is fixed and the standard defines the generator's output, so a failing round comes
    // back on every run.
    std::mt19937 random(7);
    for (KVyxObject* leaf : pool) {
        hub->ConnectSrcObject(leaf);
        model.push_back(leaf);
    }
    for (int round = 0; round < 6000; ++round) {
        const std::size_t pick = random() % pool.size();
        KVyxObject* leaf = pool[pick];
        auto it = std::find(model.begin(), model.end(), leaf);
        // A connected leaf is removed two times out of three and otherwise left alone, since
        // neither branch then applies. The extra number is drawn only for connected leaves,
        // because the && stops early for the rest.
        if (it != model.end() && random() % 3 != 0) {
            ASSERT_TRUE(leaf->DisconnectDstObject(hub));
            // Erasing closes the gap in the vector, so its positions are the ones the hub must
            // report after a removal in the middle.
            model.erase(it);
        } else if (it == model.end()) {
            ASSERT_TRUE(hub->ConnectSrcObject(leaf));
            // A reconnected leaf goes to the end and does not return to its old place.
            model.push_back(leaf);
        }
        if (round % 500 == 0) {
            // The range includes model.size() itself, so a probe may fall one past the end and
            // must then give null. The added one also keeps the modulo valid for an empty model.
            // Reading only every 500 rounds lets many removals gather in between.
            const std::size_t probe = random() % (model.size() + 1);
            ASSERT_EQ(hub->GetSrcObject(static_cast<int>(probe)),
                      probe < model.size() ? model[probe] : nullptr);
        }
    }
    ASSERT_EQ(Sources(hub), model);
    // The hub is the only object a leaf is ever connected to, so its destination count is 1 or 0
    // and must agree with the hub's own answer.
    for (KVyxObject* leaf : pool) {
        const bool connected = std::find(model.begin(), model.end(), leaf) != model.end();
        ASSERT_EQ(leaf->GetDstObjectCount(), connected ? 1 : 0);
        ASSERT_EQ(hub->IsConnectedSrcObject(leaf), connected);
    }
    // Emptying from the front, the pattern that defeats naive tombstones.
    while (hub->GetSrcObjectCount() > 0) ASSERT_TRUE(hub->DisconnectSrcObject(hub->GetSrcObject(0)));
    for (KVyxObject* leaf : pool) ASSERT_EQ(leaf->GetDstObjectCount(), 0);
}

TEST_F(Connections, FilteredViewsFollowTheListAndClassParents) {
    KVyxObject* holder = NewObject("holder");
    KVyxObject* phong = KVyxSurfacePhong::Create(manager.get(), "phong");
    KVyxObject* texture = KVyxTexture::Create(manager.get(), "texture");
    KVyxObject* lambert = KVyxSurfaceLambert::Create(manager.get(), "lambert");
    // The material test picks positions 0 and 2 of this list, since both surface classes derive
    // from the asked one. Indexes of the filtered view count matches only: index 1 is lambert, not
    // the texture at list position 1.
    for (KVyxObject* o : {phong, texture, lambert}) holder->ConnectSrcObject(o);
    const KVyxCriteria materials = KVyxCriteria::ObjectType(KVyxSurfaceMaterial::ClassId);

    ASSERT_EQ(holder->GetSrcObjectCount(materials), 2);
    EXPECT_EQ(holder->GetSrcObject(materials, 0), phong);
    EXPECT_EQ(holder->GetSrcObject(materials, 1), lambert);
    EXPECT_EQ(holder->GetSrcObject(materials, 2), nullptr);
    EXPECT_EQ(holder->GetSrcObject(materials, -1), nullptr);
    EXPECT_EQ(holder->GetSrcObject<KVyxTexture>(0), texture);

    holder->DisconnectSrcObject(phong);
    KVyxObject* later = KVyxSurfacePhong::Create(manager.get(), "later");
    // The list is now texture, lambert, later, so the view must drop its first entry, shift
    // lambert down and gain one at the end, though it was already read before the change.
    holder->ConnectSrcObject(later);
    ASSERT_EQ(holder->GetSrcObjectCount(materials), 2) << "the cached view sees changes";
    EXPECT_EQ(holder->GetSrcObject(materials, 0), lambert);
    EXPECT_EQ(holder->GetSrcObject(materials, 1), later);
    // The last argument is the position in the filtered view to start from. Later stands at 1 and
    // is found; lambert stands at 0 and is passed over.
    EXPECT_EQ(holder->FindSrcObject(materials, "later", 1), later);
    EXPECT_EQ(holder->FindSrcObject(materials, "lambert", 1), nullptr);
    EXPECT_EQ(holder->FindSrcObject("texture", 0), texture);

    // A filtered disconnect removes the matches only, so the texture stays connected.
    EXPECT_TRUE(holder->DisconnectAllSrcObject(materials));
    EXPECT_EQ(Sources(holder), (std::vector<KVyxObject*>{texture}));
}

TEST_F(Connections, ClassIdViewsStayExactThroughConnectsAndDisconnects) {
    // A class-id view follows appends and removals without a rescan; whatever the order of
    // changes, it must list exactly the matching sources in connection order.
    KVyxObject* hub = NewObject("hub");
    std::vector<KVyxObject*> pool;
    // Forty of each kind, mixed. The asked class matches the phong and lambert objects, so two
    // thirds of the pool belong in the view and the textures between them do not.
    for (int i = 0; i < 120; ++i) {
        if (i % 3 == 0)
            pool.push_back(KVyxSurfacePhong::Create(manager.get(), "phong"));
        else if (i % 3 == 1)
            pool.push_back(KVyxTexture::Create(manager.get(), "texture"));
        else
            pool.push_back(KVyxSurfaceLambert::Create(manager.get(), "lambert"));
    }
    const kVyxClassId materials = KVyxSurfaceMaterial::ClassId;
    std::mt19937 random(7);
    for (int step = 0; step < 3000; ++step) {
        KVyxObject* leaf = pool[random() % pool.size()];
        // Flips the link of a random leaf, so over the run each leaf may leave and come back at
        // the end many times.
        if (hub->IsConnectedSrcObject(leaf))
            hub->DisconnectSrcObject(leaf);
        else
            hub->ConnectSrcObject(leaf);
        if (random() % 4 == 0)
            continue;  // several changes between two reads, too
        // The expected answer comes from testing each source directly, which does not depend on
        // the class-id view.
        std::vector<KVyxObject*> expected;
        for (KVyxObject* source : Sources(hub)) {
            if (source->Is(materials)) expected.push_back(source);
        }
        std::vector<KVyxObject*> viewed;
        // The count is asked for again on every turn, so counting and index access alternate and
        // must agree with each other.
        for (int i = 0; i < hub->GetSrcObjectCount(materials); ++i)
            viewed.push_back(hub->GetSrcObject(materials, i));
        ASSERT_EQ(viewed, expected) << "after step " << step;
    }
}

/// The sources (or destinations) of `object` of class `classId`, by a walk of the whole list.
std::vector<KVyxObject*> OfClass(const KVyxObject* object, bool sources, const kVyxClassId& classId) {
    // The reference answer: it uses only the unfiltered list and Is(), so it shares nothing with
    // the class-id lookups under test.
    std::vector<KVyxObject*> result;
    const int count = sources ? object->GetSrcObjectCount() : object->GetDstObjectCount();
    for (int i = 0; i < count; ++i) {
        KVyxObject* peer = sources ? object->GetSrcObject(i) : object->GetDstObject(i);
        if (peer->Is(classId)) result.push_back(peer);
    }
    return result;
}

/// What the class-id count and index access give.
std::vector<KVyxObject*> Viewed(const KVyxObject* object, bool sources, const kVyxClassId& classId) {
    std::vector<KVyxObject*> result;
    // The count comes first and then sets how far the indexes run. A count that is too low gives a
    // short list, and one that is too high gives nulls in it, so either shows up in the comparison
    // with OfClass.
    const int count = sources ? object->GetSrcObjectCount(classId) : object->GetDstObjectCount(classId);
    for (int i = 0; i < count; ++i)
        result.push_back(sources ? object->GetSrcObject(classId, i) : object->GetDstObject(classId, i));
    // One past the last match must be null, which catches matches that the count left out. This is
    // an EXPECT because a fatal assertion cannot be used in a function that returns a value.
    EXPECT_EQ(sources ? object->GetSrcObject(classId, count) : object->GetDstObject(classId, count),
              nullptr);
    return result;
}

TEST_F(Connections, ClassIndexFollowsConnectsDisconnectsReordersAndDestroys) {
    // Two long lists (the sources of a hub, the destinations of a sink) under random changes,
    // with counts asked for more classes than a list keeps indexes for, between changes or
    // after several: each answer must be the walk's, in connection order, classes derived from
    // the asked one included.
    KVyxObject* hub = NewObject("hub");
    KVyxObject* sink = NewObject("sink");
    // Eight classes to create from against twelve to ask about. Some asked classes are never
    // created by name, so their answers can come only from derived objects or be empty.
    const std::vector<kVyxClassId> made = {KVyxSurfacePhong::ClassId, KVyxSurfaceLambert::ClassId,
                                           KVyxTexture::ClassId,      KVyxLight::ClassId,
                                           KVyxMesh::ClassId,         KVyxNode::ClassId,
                                           KVyxObject::ClassId,       KVyxImplementation::ClassId};
    const std::vector<kVyxClassId> asked = {
        KVyxSurfaceMaterial::ClassId, KVyxSurfacePhong::ClassId,     KVyxTexture::ClassId,
        KVyxNodeAttribute::ClassId,   KVyxLayerContainer::ClassId,   KVyxObject::ClassId,
        KVyxEnvironment::ClassId,     KVyxNode::ClassId,             KVyxLight::ClassId,
        KVyxImplementation::ClassId,  KVyxExposureControl::ClassId,  KVyxSurfaceLambert::ClassId};
    // The generator repeats exactly, but the result of std::shuffle is left to the library, so a
    // failing step may differ from one standard library to another.
    std::mt19937 random(11);
    auto makeOne = [&]() {
        return manager->CreateClass(made[random() % made.size()], "member");
    };
    std::vector<KVyxObject*> pool;
    for (int i = 0; i < 300; ++i) pool.push_back(makeOne());

    for (int step = 0; step < 4000; ++step) {
        // Shares of the changes: 0 and 1 reorder both lists, 2 to 5 replace an object, 6 to 52
        // flip a link of the hub, and 53 to 99 flip a link of the sink.
        const unsigned change = random() % 100;
        // A reference to the slot, not a copy of the pointer, so that replacing a destroyed object
        // below also updates the pool.
        KVyxObject*& member = pool[random() % pool.size()];
        if (change < 2) {
            std::vector<KVyxObject*> order = Sources(hub);
            std::shuffle(order.begin(), order.end(), random);
            // A shuffle of the current list is a permutation of it, so it has to be accepted, also
            // when the list is still empty.
            ASSERT_TRUE(hub->RootProperty.SetSrcObjectOrder(order));
            std::vector<KVyxObject*> destinations;
            for (int i = 0; i < sink->GetDstObjectCount(); ++i) destinations.push_back(sink->GetDstObject(i));
            std::shuffle(destinations.begin(), destinations.end(), random);
            ASSERT_TRUE(sink->RootProperty.SetDstObjectOrder(destinations));
        } else if (change < 6) {
            // The object may be a source of the hub and a destination of the sink at this moment.
            // Both lists and their indexes must lose it without an explicit disconnect.
            member->Destroy(false, false);
            // Refills the slot at once, or a later step would pick a pointer to a destroyed
            // object. The new object may be of another class and starts with no link to the hub or
            // sink.
            member = makeOne();
        } else if (change < 53) {
            if (hub->IsConnectedSrcObject(member))
                hub->DisconnectSrcObject(member);
            else
                hub->ConnectSrcObject(member);
        } else if (sink->IsConnectedDstObject(member)) {
            sink->DisconnectDstObject(member);
        } else {
            sink->ConnectDstObject(member);
        }
        // Reads follow about one change in three, so an index must cope with a single change as
        // well as with a run of them.
        if (random() % 3 != 0) continue;  // several changes between two reads, too
        // Three classes drawn at random out of twelve, so that one class may be asked again soon
        // and another only after many changes.
        for (int k = 0; k < 3; ++k) {
            const kVyxClassId classId = asked[random() % asked.size()];
            ASSERT_EQ(Viewed(hub, true, classId), OfClass(hub, true, classId))
                << "sources of " << classId.GetName() << " after step " << step;
            ASSERT_EQ(Viewed(sink, false, classId), OfClass(sink, false, classId))
                << "destinations of " << classId.GetName() << " after step " << step;
        }
    }
}

TEST_F(Connections, ClassIndexKeepsCountsWhenRemovalsEndTheList) {
    // Removals in the middle leave tombstones that the index still lists until its next index
    // access; removing the last link then cuts those off the list as well.
    struct Case {
        const char* what;
        std::vector<int> removed;  // positions among the 40 connected, in removal order
        bool readBetween;          // index access between the removals
    };
    // Textures stand at the even positions, so 38 is one and the last link, 39, is not. The index
    // must therefore lose an entry that is not the last link itself. The textures left are 19, 18,
    // 17 and 18 of the 20, case by case.
    const std::vector<Case> cases = {
        {"last after the one before it", {38, 39}, false},
        {"last after several before it", {36, 37, 38, 39}, false},
        {"middle, last, then more", {10, 38, 39, 20}, false},
        {"with reads in between", {38, 10, 39, 37}, true},
    };
    for (const Case& c : cases) {
        KVyxObject* hub = NewObject("hub");
        std::vector<KVyxObject*> members;
        for (int i = 0; i < 40; ++i) {
            members.push_back(i % 2 ? NewObject("plain")
                                    : KVyxTexture::Create(manager.get(), "texture"));
            hub->ConnectSrcObject(members.back());
        }
        // The class has to be asked for while the list is still whole; otherwise the removals
        // below would have no earlier answer to keep up to date.
        ASSERT_EQ(hub->GetSrcObjectCount(KVyxTexture::ClassId), 20) << c.what;
        // Positions refer to the original order. Members is never shortened, so 39 names the same
        // object whatever was removed before it.
        for (int position : c.removed) {
            hub->DisconnectSrcObject(members[static_cast<std::size_t>(position)]);
            if (c.readBetween) {
                EXPECT_EQ(Viewed(hub, true, KVyxTexture::ClassId),
                          OfClass(hub, true, KVyxTexture::ClassId))
                    << c.what;
            }
        }
        ASSERT_EQ(Viewed(hub, true, KVyxTexture::ClassId),
                  OfClass(hub, true, KVyxTexture::ClassId))
            << c.what;
        KVyxObject* later = KVyxTexture::Create(manager.get(), "later");
        // An append after the cut end: the new texture must come last in the view and must not
        // bring back or hide an entry that was removed.
        hub->ConnectSrcObject(later);
        const std::vector<KVyxObject*> textures = Viewed(hub, true, KVyxTexture::ClassId);
        ASSERT_EQ(textures, OfClass(hub, true, KVyxTexture::ClassId)) << c.what;
        EXPECT_EQ(textures.back(), later) << c.what;
    }
}

/// A texture of a run-time class whose creation callback connects it to a container before the
/// manager records its class.
class ConnectingTexture : public KVyxTexture {
public:
    ConnectingTexture(KVyxSdkManager& manager, const char* name) : KVyxTexture(manager, name) {}
    // The creation callback handed to the manager. It connects the object before returning it, so
    // the container's list gains the link while the manager has not yet had the object back to
    // record its class.
    static KVyxPlug* Make(KVyxSdkManager& manager, const char* name, const KVyxPlug*, const char*,
                          const char*) {
        auto* object = new ConnectingTexture(manager, name);
        object->Construct(nullptr);
        // The container must be set before an object of this class is created; the test points it
        // at the scene first.
        container->ConnectSrcObject(object);
        return object;
    }
    // Static because the callback's signature has no argument through which a test could pass its
    // own container.
    static KVyxObject* container;
};
KVyxObject* ConnectingTexture::container = nullptr;

/// Selects objects whose name starts with "t": a test that looks past the classes.
class NamedT : public KVyxQuery {
public:
    static NamedT* Create() { return new NamedT(); }
    // The null test comes first because the name is read next. An empty name does not match, as
    // its first character is the terminator. IsClassTest is not overridden, so the inherited
    // answer applies, and the test expects false.
    bool IsValid(const KVyxObject* object) const override {
        return object != nullptr && object->GetName()[0] == 't';
    }
};

TEST_F(Connections, CriteriaViewsMatchTheWalkThroughConnectsAndDisconnects) {
    // Criteria built of class tests are answered from the class index, others by a walk; both
    // must give exactly the sources a walk selects, in connection order, between any changes.
    KVyxQuery* textures = KVyxQueryClassId::Create(KVyxTexture::ClassId);
    KVyxQuery* lamberts = KVyxQueryClassId::Create(KVyxSurfaceLambert::ClassId);
    KVyxQuery* materials = KVyxQueryClassId::Create(KVyxSurfaceMaterial::ClassId);
    KVyxQuery* named = NamedT::Create();
    KVyxQuery* all = KVyxQueryAll::Create();
    KVyxQuery* either = KVyxQueryOperator::Create(textures, eVyxQueryOr, lamberts);
    // Lambert materials derive from the surface material class, so this one selects exactly the
    // lamberts and leaves out the phongs.
    KVyxQuery* both = KVyxQueryOperator::Create(materials, eVyxQueryAnd, lamberts);
    // An operator with a missing left side. It still has to count as a class test, and its answers
    // are compared with its own IsValid like the others.
    KVyxQuery* halfNull = KVyxQueryOperator::Create(nullptr, eVyxQueryOr, materials);
    KVyxQuery* mixed = KVyxQueryOperator::Create(named, eVyxQueryOr, lamberts);
    // Nests one operator in another, so the class test has to be recognised through two levels.
    KVyxQuery* everything = KVyxQueryOperator::Create(all, eVyxQueryAnd, either);
    EXPECT_TRUE(either->IsClassTest());
    EXPECT_TRUE(halfNull->IsClassTest());
    EXPECT_TRUE(everything->IsClassTest());
    EXPECT_FALSE(named->IsClassTest());
    EXPECT_FALSE(mixed->IsClassTest()) << "one side past the classes makes the whole so";
    std::vector<KVyxCriteria> criteria;
    // Five composed queries are used in the random part. Mixed is the only one of them that cannot
    // be answered from classes alone.
    for (KVyxQuery* query : {either, both, halfNull, mixed, everything})
        criteria.emplace_back(query);
    // Gives up the test's own reference to each of the ten queries. This must come after the
    // criteria are built, since from here on the queries are kept only by the criteria and
    // operators that use them.
    for (KVyxQuery* query :
         {textures, lamberts, materials, named, all, either, both, halfNull, mixed, everything})
        query->Unref();

    KVyxObject* hub = NewObject("hub");
    std::vector<KVyxObject*> pool;
    // Textures are named "texture" or "map" in turn, so the name test takes only half of them,
    // while it takes every "tlight" although no class in the criteria matches a light. A view that
    // looked at classes alone would get mixed wrong.
    for (int i = 0; i < 150; ++i) {
        if (i % 4 == 0)
            pool.push_back(KVyxSurfacePhong::Create(manager.get(), "phong"));
        else if (i % 4 == 1)
            pool.push_back(KVyxTexture::Create(manager.get(), i % 8 == 1 ? "texture" : "map"));
        else if (i % 4 == 2)
            pool.push_back(KVyxSurfaceLambert::Create(manager.get(), "lambert"));
        else
            pool.push_back(KVyxLight::Create(manager.get(), "tlight"));
    }
    std::mt19937 random(11);
    for (int step = 0; step < 2000; ++step) {
        KVyxObject* leaf = pool[random() % pool.size()];
        if (hub->IsConnectedSrcObject(leaf))
            hub->DisconnectSrcObject(leaf);
        else
            hub->ConnectSrcObject(leaf);
        if (random() % 3 == 0)
            continue;
        const KVyxCriteria& asked = criteria[random() % criteria.size()];
        // Asks the criterion itself about each source, so the expected list follows its meaning
        // without going through the filtered lookups.
        std::vector<KVyxObject*> expected;
        for (KVyxObject* source : Sources(hub)) {
            if (asked.IsValid(source)) expected.push_back(source);
        }
        // Counted before and after the positions are listed.
        const int count = hub->GetSrcObjectCount(asked);
        std::vector<KVyxObject*> viewed;
        for (int i = 0; i < count; ++i) viewed.push_back(hub->GetSrcObject(asked, i));
        ASSERT_EQ(viewed, expected) << "after step " << step;
        // Listing by index must not change the count, and the position just past the last match
        // must be null.
        ASSERT_EQ(hub->GetSrcObjectCount(asked), count);
        ASSERT_EQ(hub->GetSrcObject(asked, count), nullptr);
    }
}

TEST_F(Connections, ClassIndexCountsRunTimeClassesUnderTheirParents) {
    // An ordinary texture comes first, so the later counts can tell the parent class from the
    // run-time one.
    scene->ConnectSrcObject(KVyxTexture::Create(manager.get(), "before"));
    const kVyxClassId runtime = manager->Internal_RegisterVyxClass(
        "ConnectingTexture", KVyxTexture::ClassId, &ConnectingTexture::Make);
    ASSERT_TRUE(runtime.IsValid());
    // Both classes are asked for before the new object exists, so the later answers have to change
    // and not merely be worked out for the first time.
    ASSERT_EQ(scene->GetSrcObjectCount(KVyxTexture::ClassId), 1);
    ASSERT_EQ(scene->GetSrcObjectCount(runtime), 0);

    // Has to be set before CreateClass, whose callback connects the new object to this container.
    ConnectingTexture::container = scene;
    KVyxObject* made = manager->CreateClass(runtime, "made");
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(scene->IsConnectedSrcObject(made));
    EXPECT_EQ(scene->GetSrcObjectCount(runtime), 1) << "the class was recorded after the connect";
    EXPECT_EQ(scene->GetSrcObject(runtime, 0), made);
    // The earlier texture and the new object, whose class was registered with texture as its
    // parent. The new one is at index 1 because it was connected later.
    EXPECT_EQ(scene->GetSrcObjectCount(KVyxTexture::ClassId), 2);
    EXPECT_EQ(scene->GetSrcObject(KVyxTexture::ClassId, 1), made);
    // A default class id names no class, so it matches nothing, even in a list that is not empty.
    EXPECT_EQ(scene->GetSrcObjectCount(kVyxClassId()), 0);
    EXPECT_EQ(scene->GetSrcObject(kVyxClassId(), 0), nullptr);
    // The class can be unregistered although its object still exists and is still connected to the
    // scene.
    EXPECT_TRUE(manager->Internal_UnregisterVyxClass(runtime));
}

}  // namespace
