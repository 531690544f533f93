#include <algorithm>
#include <random>
#include <vector>

#include "VyxTestSupport.h"

namespace {

using vyx_test::ManagerPtr;
using vyx_test::SdkTest;

class Connections : public SdkTest {};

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
    EXPECT_TRUE(c->ConnectDstObject(a));
    EXPECT_EQ(Sources(a), (std::vector<KVyxObject*>{b, c}));
    EXPECT_EQ(b->GetDstObject(0), a);
    EXPECT_EQ(c->GetDstObject(0), a);
    EXPECT_TRUE(b->IsConnectedDstObject(a));

    EXPECT_TRUE(a->ConnectSrcObject(b)) << "connected already: still true";
    EXPECT_EQ(a->GetSrcObjectCount(), 2) << "and no second connection";

    EXPECT_TRUE(a->DisconnectSrcObject(b));
    EXPECT_FALSE(a->DisconnectSrcObject(b));
    EXPECT_EQ(b->GetDstObjectCount(), 0);
    EXPECT_TRUE(a->ConnectSrcObject(b));
    EXPECT_EQ(Sources(a), (std::vector<KVyxObject*>{c, b})) << "a reconnection goes to the end";
}

TEST_F(Connections, PropertyConnectionsAreSeenFromBothSides) {
    KVyxObject* material = NewObject("material");
    KVyxObject* texture = KVyxTexture::Create(manager.get(), "texture");
    KVyxObject* other = NewObject("other");
    KVyxProperty diffuse = KVyxProperty::Create(material, DTColor4, "diffuse");
    KVyxProperty bump = KVyxProperty::Create(material, DTDouble, "bump");
    KVyxProperty driver = KVyxProperty::Create(other, DTDouble, "driver");

    EXPECT_TRUE(diffuse.ConnectSrcObject(texture, 0));
    EXPECT_EQ(diffuse.GetSrcObject(0), texture);
    EXPECT_EQ(texture->GetDstPropertyCount(), 1);
    EXPECT_EQ(texture->GetDstProperty(0), diffuse);
    EXPECT_EQ(texture->GetDstObjectCount(), 0) << "a property connection is not an object one";
    EXPECT_EQ(material->GetSrcObjectCount(), 0);

    EXPECT_TRUE(bump.ConnectSrcProperty(driver));
    EXPECT_EQ(driver.GetDstProperty(0), bump);
    EXPECT_EQ(bump.GetSrcPropertyCount(), 1);
    EXPECT_TRUE(other->ConnectDstProperty(diffuse));
    EXPECT_EQ(diffuse.GetSrcObjectCount(), 2);

    EXPECT_TRUE(texture->DisconnectDstProperty(diffuse));
    EXPECT_EQ(diffuse.GetSrcObject(0), other);
    EXPECT_EQ(texture->GetDstPropertyCount(), 0);
    EXPECT_TRUE(bump.DisconnectSrcProperty(driver));
    EXPECT_EQ(driver.GetDstPropertyCount(), 0);
}

TEST_F(Connections, RefusedPairsChangeNothing) {
    KVyxObject* a = NewObject("a");
    KVyxProperty p = KVyxProperty::Create(a, DTDouble, "p");
    ManagerPtr otherManager(KVyxSdkManager::Create());
    KVyxObject* foreign = KVyxObject::Create(otherManager.get(), "foreign");

    EXPECT_FALSE(a->ConnectSrcObject(nullptr));
    EXPECT_FALSE(a->ConnectSrcObject(a)) << "an object's root is not its own source";
    EXPECT_TRUE(p.ConnectSrcObject(a)) << "but one of its properties may take it";
    EXPECT_FALSE(p.ConnectSrcProperty(p));
    EXPECT_FALSE(p.ConnectSrcProperty(a->RootProperty)) << "roots connect as objects";
    EXPECT_FALSE(a->ConnectSrcObject(foreign));
    EXPECT_FALSE(KVyxProperty().ConnectSrcObject(a));
    EXPECT_FALSE(p.GetArrayItem(0).ConnectSrcObject(a));
    EXPECT_EQ(a->GetSrcObjectCount(), 0);
    EXPECT_EQ(a->GetDstPropertyCount(), 1);
}

// A long list with removals all over it must keep the order of what is left; index access runs
// through the tombstone bookkeeping and compaction, and both sides must stay in step.
TEST_F(Connections, LongListsKeepOrderThroughRemovalsAndReconnections) {
    KVyxObject* hub = NewObject("hub");
    std::vector<KVyxObject*> model;
    std::vector<KVyxObject*> pool;
    for (int i = 0; i < 3000; ++i) pool.push_back(NewObject("leaf"));
    std::mt19937 random(7);
    for (KVyxObject* leaf : pool) {
        hub->ConnectSrcObject(leaf);
        model.push_back(leaf);
    }
    for (int round = 0; round < 6000; ++round) {
        const std::size_t pick = random() % pool.size();
        KVyxObject* leaf = pool[pick];
        auto it = std::find(model.begin(), model.end(), leaf);
        if (it != model.end() && random() % 3 != 0) {
            ASSERT_TRUE(leaf->DisconnectDstObject(hub));
            model.erase(it);
        } else if (it == model.end()) {
            ASSERT_TRUE(hub->ConnectSrcObject(leaf));
            model.push_back(leaf);
        }
        if (round % 500 == 0) {
            const std::size_t probe = random() % (model.size() + 1);
            ASSERT_EQ(hub->GetSrcObject(static_cast<int>(probe)),
                      probe < model.size() ? model[probe] : nullptr);
        }
    }
    ASSERT_EQ(Sources(hub), model);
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
    holder->ConnectSrcObject(later);
    ASSERT_EQ(holder->GetSrcObjectCount(materials), 2) << "the cached view sees changes";
    EXPECT_EQ(holder->GetSrcObject(materials, 0), lambert);
    EXPECT_EQ(holder->GetSrcObject(materials, 1), later);
    EXPECT_EQ(holder->FindSrcObject(materials, "later", 1), later);
    EXPECT_EQ(holder->FindSrcObject(materials, "lambert", 1), nullptr);
    EXPECT_EQ(holder->FindSrcObject("texture", 0), texture);

    EXPECT_TRUE(holder->DisconnectAllSrcObject(materials));
    EXPECT_EQ(Sources(holder), (std::vector<KVyxObject*>{texture}));
}

TEST_F(Connections, ClassIdViewsStayExactThroughConnectsAndDisconnects) {
    // A class-id view follows appends and removals without a rescan; whatever the order of
    // changes, it must list exactly the matching sources in connection order.
    KVyxObject* hub = NewObject("hub");
    std::vector<KVyxObject*> pool;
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
        if (hub->IsConnectedSrcObject(leaf))
            hub->DisconnectSrcObject(leaf);
        else
            hub->ConnectSrcObject(leaf);
        if (random() % 4 == 0)
            continue;  // several changes between two reads, too
        std::vector<KVyxObject*> expected;
        for (KVyxObject* source : Sources(hub)) {
            if (source->Is(materials)) expected.push_back(source);
        }
        std::vector<KVyxObject*> viewed;
        for (int i = 0; i < hub->GetSrcObjectCount(materials); ++i)
            viewed.push_back(hub->GetSrcObject(materials, i));
        ASSERT_EQ(viewed, expected) << "after step " << step;
    }
}

}  // namespace
