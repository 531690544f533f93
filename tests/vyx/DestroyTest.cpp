// SPDX-License-Identifier: Apache-2.0
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "VyxTestSupport.h"

namespace {

using vyx_test::ManagerPtr;
using vyx_test::SdkTest;

// Checks what is left of the object graph after an object, a document or the whole manager goes
// away. The single-threaded tests wire up connections, references and memberships, destroy one
// participant, then look at the survivors from their side of each link. Object and document counts
// are compared with values taken just before the call, so whatever the fixture already made does
// not matter. Property handles are kept past the end of their object to see that they report it
// instead of reaching into it. The last test repeats that check on several threads, each with its
// own manager.
class Destroy : public SdkTest {};

TEST_F(Destroy, UnlinksEveryConnectionAndReferenceFirst) {
    KVyxObject* doomed = NewObject("doomed");
    KVyxObject* source = NewObject("source");
    KVyxObject* destination = NewObject("destination");
    KVyxObject* referrer = NewObject("referrer");
    KVyxProperty own = KVyxProperty::Create(doomed, DTDouble, "own");
    KVyxProperty elsewhere = KVyxProperty::Create(destination, DTDouble, "elsewhere");
    doomed->ConnectSrcObject(source);
    doomed->ConnectDstObject(destination);
    own.ConnectSrcObject(source);
    own.ConnectDstProperty(elsewhere);
    elsewhere.ConnectSrcObject(doomed);
    referrer->SetReferenceTo(doomed);
    doomed->SetReferenceTo(source);
    scene->AddMember(doomed);
    // Taken once the whole graph is wired, so the differences below come from the destruction
    // alone.
    const int objects = manager->GetObjectCount();
    const int members = scene->GetMemberCount();

    // With both flags false the neighbours survive: the object count drops by exactly one although
    // doomed has a source, a destination and a referrer.
    doomed->Destroy(false, false);

    EXPECT_EQ(manager->GetObjectCount(), objects - 1);
    // source fed both doomed itself and its property own, so the object link and the property link
    // are checked separately.
    EXPECT_EQ(source->GetDstObjectCount(), 0);
    EXPECT_EQ(source->GetDstPropertyCount(), 0);
    EXPECT_EQ(destination->GetSrcObjectCount(), 0);
    EXPECT_EQ(elsewhere.GetSrcObjectCount(), 0);
    EXPECT_EQ(elsewhere.GetSrcPropertyCount(), 0);
    EXPECT_EQ(referrer->GetReferenceTo(), nullptr);
    // This is the outgoing direction: doomed referred to source, and source must forget that too.
    EXPECT_EQ(source->GetReferencedByCount(), 0);
    EXPECT_EQ(scene->GetMemberCount(), members - 1);
    EXPECT_FALSE(own.IsValid()) << "handles on a destroyed object turn invalid";
    EXPECT_FALSE(own.Set(&objects, eVyxInt));
    EXPECT_EQ(own.GetVyxObject(), nullptr);
}

TEST_F(Destroy, FlagsTakeOrphanedSourcesAndDependentsAlong) {
    KVyxObject* material = NewObject("material");
    KVyxObject* onlyHere = NewObject("only here");
    KVyxObject* shared = NewObject("shared");
    KVyxObject* otherUser = NewObject("other user");
    KVyxObject* dependent = NewObject("dependent");
    material->ConnectSrcObject(onlyHere);
    // shared hangs on a property of material rather than on material itself, so sources have to be
    // found through properties as well. The handle is a temporary; the connection outlives it.
    KVyxProperty::Create(material, DTColor4, "color").ConnectSrcObject(shared);
    otherUser->ConnectSrcObject(shared);
    dependent->SetReferenceTo(material);
    const int objects = manager->GetObjectCount();

    material->Destroy(true, true);

    EXPECT_EQ(manager->GetObjectCount(), objects - 3) << "material, its orphan and its dependent";
    EXPECT_EQ(otherUser->GetSrcObject(0), shared) << "a source still in use stays";
}

TEST_F(Destroy, DocumentTakesItsOwnMembersOnly) {
    KVyxLibrary* library = KVyxLibrary::Create(manager.get(), "library");
    KVyxObject* mine = KVyxTexture::Create(library, "mine");
    KVyxObject* foreign = KVyxTexture::Create(scene, "foreign");
    // Membership alone does not move an object: foreign now has two documents as destinations, yet
    // its document remains scene, as the assertion below confirms.
    library->AddMember(foreign);
    KVyxScene* nested = KVyxScene::Create(library, "nested");
    KVyxObject* deep = KVyxTexture::Create(nested, "deep");
    ASSERT_EQ(mine->GetDocument(), library);
    ASSERT_EQ(foreign->GetDocument(), scene);
    const int documents = manager->GetDocumentCount();
    const int objects = manager->GetObjectCount();

    library->Destroy();

    // The nested scene belongs to library and goes with it, which makes two documents.
    EXPECT_EQ(manager->GetDocumentCount(), documents - 2);
    // library, mine, nested, nested's root node, deep
    EXPECT_EQ(manager->GetObjectCount(), objects - 5);
    EXPECT_TRUE(scene->IsMember(foreign));
    // Of the two destinations, scene and library, just scene is left.
    EXPECT_EQ(foreign->GetDstObjectCount(), 1);
    (void)deep;
}

TEST_F(Destroy, ObjectsTheManagerDoesNotOwnAreEmptiedNotFreed) {
    KVyxObject* shared = NewObject("shared");
    {
        // Deriving from the object class lets the test place one on the stack, where the block and
        // not the manager ends its lifetime.
        struct Local : KVyxObject {
            explicit Local(KVyxSdkManager& m) : KVyxObject(m, "local") {}
        } local(*manager);
        local.ConnectSrcObject(shared);
        EXPECT_FALSE(manager->IsOwned(&local));
        // Destroy unlinks the object but its storage stays until the block closes, so the calls on
        // it below are still legal. Its destructor then runs on an object that was already
        // destroyed.
        local.Destroy();
        EXPECT_EQ(shared->GetDstObjectCount(), 0);
        EXPECT_FALSE(local.ConnectSrcObject(shared)) << "a destroyed object takes no connection";
    }
    {
        struct Local : KVyxObject {
            explicit Local(KVyxSdkManager& m) : KVyxObject(m, "local") {}
        } local(*manager);
        local.ConnectDstObject(shared);
    }  // the destructor unlinks as well
    // Has to be read after the block, since here no Destroy call is made and the destructor does
    // the unlinking.
    EXPECT_EQ(shared->GetSrcObjectCount(), 0);
}

TEST_F(Destroy, DestroyingTheManagerFreesEverything) {
    // Checked by the sanitizer build: nothing may leak or dangle.
    KVyxObject* texture = KVyxTexture::Create(scene, "t");
    KVyxProperty handle = KVyxProperty::Create(texture, DTDouble, "p");
    KVyxLibrary* library = KVyxLibrary::Create(manager.get(), "library");
    KVyxObject* libraryObject = KVyxTexture::Create(library, "l");
    // The reference and the connection below cross document borders, so teardown meets links
    // between two documents in whichever order it takes them.
    texture->SetReferenceTo(libraryObject);
    scene->ConnectDstObject(library);
    manager.reset();
    // The handle is a local that outlives the manager, so it must answer without its object. The
    // raw pointers above dangle by now and must not be used.
    EXPECT_FALSE(handle.IsValid());
}

TEST(DestroyOnThreads, HandlesOfObjectsMadeAndDestroyedOnSeveralThreadsAtOnceTellTheirOwn) {
    // Each thread with a manager of its own makes objects, keeps a handle on a property of
    // each, destroys every other object and makes more in their place: a handle on a
    // destroyed object stays invalid, whatever is made after it, and the others stay valid.
    constexpr int kThreads = 4;
    constexpr int kRounds = 4000;
    // One slot per thread, never resized while they run, so no lock is needed; the slots are read
    // after the joins.
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    std::atomic<int> ready{0};
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop goes on changing it, while the two
        // references stay good until the joins below.
        threads.emplace_back([t, &failures, &ready] {
            ManagerPtr manager(KVyxSdkManager::Create());
            // All threads start making objects together.
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            std::vector<KVyxObject*> objects;
            std::vector<KVyxProperty> handles;
            for (int round = 0; round < kRounds; ++round) {
                KVyxObject* object =
                    KVyxObject::Create(manager.get(), ("o" + std::to_string(round)).c_str());
                const double value = round;
                KVyxProperty property = KVyxProperty::Create(object, DTDouble, "value");
                property.Set(&value, eVyxDouble);
                objects.push_back(object);
                handles.push_back(property);
                // An odd round destroys the object before it: round 1 destroys object 0, round 3
                // object 2. In the end every even index is gone and every odd one is alive.
                if (round % 2 == 1) objects[round - 1]->Destroy();
            }
            for (int round = 0; round < kRounds; ++round) {
                // No round stores -1, so a read that succeeds without writing the value is
                // noticed.
                double read = -1;
                const bool valid = handles[round].Get(&read, eVyxDouble);
                // The conditional binds looser than the ||, so an even round fails if its handle
                // is still valid, and an odd one fails if it is invalid or reads another value.
                // Handle 3, for instance, must give 3.0.
                if (round % 2 == 0 ? valid : !valid || read != round) ++failures[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace

