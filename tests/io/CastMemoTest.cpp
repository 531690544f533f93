// SPDX-License-Identifier: Apache-2.0
#include <vector>

#include "IoTestSupport.h"
#include "io/detail/CastMemo.h"
#include "vyx/vyxsdk.h"

namespace {

using namespace io_test;
using quenasset::io::detail::CastMemo;

// The remembered answer of each type is the cast's own, however the types come and go.
TEST(CastMemo, AnswersAsTheCastDoesForEveryTypeSeenAgain) {
    ManagerPtr manager = NewManager();
    KVyxScene* scene = KVyxScene::Create(manager.get(), "Scene");
    KVyxLibrary* library = KVyxLibrary::Create(manager.get(), "Library");
    // Two of these objects are scenes, so an answer remembered for a type must still come back as
    // the pointer of the object asked about, and the null entry must come back null.
    std::vector<KVyxObject*> objects = {
        KVyxNode::Create(scene, "node"),  scene,   KVyxMesh::Create(scene, "mesh"), library,
        KVyxSurfacePhong::Create(scene, "phong"), KVyxScene::Create(manager.get(), "Second"),
        nullptr};
    // A vector may not insert a range of itself, hence the copy. The 7 entries grow to 21, once
    // forwards and twice backwards, so a type returns after different neighbours.
    const std::vector<KVyxObject*> once = objects;
    for (int round = 0; round < 2; ++round)
        objects.insert(objects.end(), once.rbegin(), once.rend());

    CastMemo<KVyxDocument> asDocument;
    CastMemo<KVyxScene> asScene;
    CastMemo<KVyxLayerContainer> asContainer;
    for (KVyxObject* object : objects) {
        EXPECT_EQ(asDocument(object), dynamic_cast<KVyxDocument*>(object));
        EXPECT_EQ(asScene(object), dynamic_cast<KVyxScene*>(object));
        EXPECT_EQ(asContainer(object), dynamic_cast<KVyxLayerContainer*>(object));
    }
    // The loop only compares with dynamic_cast; these three pin the answers outright.
    EXPECT_EQ(asScene(objects[1]), scene);
    EXPECT_EQ(asDocument(library), library);
    EXPECT_EQ(asScene(library), nullptr);
}

}  // namespace
