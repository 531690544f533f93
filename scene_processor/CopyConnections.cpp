// SPDX-License-Identifier: Apache-2.0
#include "quenasset_converters/KVyxSceneProcessor.h"

#include "vyx/KVyxLight.h"
#include "vyx/KVyxNode.h"
#include "vyx/KVyxNodeAttribute.h"

#include <cstddef>
#include <vector>

namespace quenasset_converters {

namespace {

// A list of the snapshot, sized from the count it is filled from: a handful of entries are
// kept in place, more in a vector sized once.
template <typename T>
class SnapshotList {
public:
    void Reserve(int count) {
        mInPlaceOnly = count <= static_cast<int>(kInPlace);
        if (!mInPlaceOnly) mMore.reserve(static_cast<std::size_t>(count));
    }
    // At most the count given to `Reserve`.
    void Add(const T& item) {
        if (mInPlaceOnly)
            mInPlace[mCount++] = item;
        else
            mMore.push_back(item);
    }
    const T* begin() const { return mInPlaceOnly ? mInPlace : mMore.data(); }
    const T* end() const { return begin() + (mInPlaceOnly ? mCount : mMore.size()); }

private:
    static constexpr std::size_t kInPlace = 4;
    T mInPlace[kInPlace] = {};
    std::size_t mCount = 0;
    bool mInPlaceOnly = true;
    std::vector<T> mMore;
};

// The legacy object's connections, taken before anything is changed.
struct ConnectionSnapshot {
    SnapshotList<KVyxObject*> sourceObjects;
    SnapshotList<KVyxObject*> destinationObjects;
    SnapshotList<KVyxProperty> sourceProperties;
    SnapshotList<KVyxProperty> destinationProperties;
};

ConnectionSnapshot TakeSnapshot(const KVyxObject& legacyObject) {
    ConnectionSnapshot snapshot;
    const KVyxProperty& root = legacyObject.RootProperty;

    const int sourceObjectCount = root.GetSrcObjectCount();
    snapshot.sourceObjects.Reserve(sourceObjectCount);
    for (int index = 0; index < sourceObjectCount; ++index) {
        if (KVyxObject* object = legacyObject.GetSrcObject(index)) {
            snapshot.sourceObjects.Add(object);
        }
    }
    const int destinationObjectCount = root.GetDstObjectCount();
    snapshot.destinationObjects.Reserve(destinationObjectCount);
    for (int index = 0; index < destinationObjectCount; ++index) {
        if (KVyxObject* object = root.GetDstObject(index)) {
            snapshot.destinationObjects.Add(object);
        }
    }
    const int sourcePropertyCount = legacyObject.GetSrcPropertyCount();
    snapshot.sourceProperties.Reserve(sourcePropertyCount);
    for (int index = 0; index < sourcePropertyCount; ++index) {
        KVyxProperty property = legacyObject.GetSrcProperty(index);
        if (property.IsValid()) {
            snapshot.sourceProperties.Add(property);
        }
    }
    const int destinationPropertyCount = legacyObject.GetDstPropertyCount();
    snapshot.destinationProperties.Reserve(destinationPropertyCount);
    for (int index = 0; index < destinationPropertyCount; ++index) {
        KVyxProperty property = legacyObject.GetDstProperty(index);
        if (property.IsValid()) {
            snapshot.destinationProperties.Add(property);
        }
    }
    return snapshot;
}

}  // namespace

void KVyxSceneProcessor::CopyConnections(KVyxObject* newObject, KVyxObject* legacyObject) {
    if (newObject == nullptr || legacyObject == nullptr) {
        return;
    }

    const ConnectionSnapshot snapshot = TakeSnapshot(*legacyObject);
    KVyxProperty newRoot = newObject->RootProperty;
    KVyxProperty legacyRoot = legacyObject->RootProperty;

    for (const KVyxProperty& property : snapshot.sourceProperties) {
        newObject->ConnectSrcProperty(property);
        legacyObject->DisconnectSrcProperty(property);
    }
    // The material properties a legacy texture fed are fed by the new texture now.
    for (const KVyxProperty& property : snapshot.destinationProperties) {
        newObject->ConnectDstProperty(property);
        legacyObject->DisconnectDstProperty(property);
    }
    for (KVyxObject* object : snapshot.sourceObjects) {
        newObject->ConnectSrcObject(object, 0);
        legacyRoot.DisconnectSrcObject(object);
    }
    // Nodes get their material list rebuilt; the document (or any other holder) takes the new
    // object in, so it joins the legacy object's scene.
    for (KVyxObject* object : snapshot.destinationObjects) {
        if (object->Is(KVyxNode::ClassId)) {
            BindMaterialToNode(newObject, object, legacyObject);
        } else {
            newRoot.ConnectDstObject(object, 0);
            legacyRoot.DisconnectDstObject(object);
        }
    }

    // A replaced light takes the legacy light's place on its node.
    if (newObject->Is(KVyxLight::ClassId) && legacyObject->Is(KVyxNodeAttribute::ClassId)) {
        const auto* legacyAttribute = dynamic_cast<const KVyxNodeAttribute*>(legacyObject);
        KVyxNode* node = legacyAttribute != nullptr ? legacyAttribute->GetNode() : nullptr;
        if (node != nullptr) {
            auto* newAttribute = newObject->Is(KVyxNodeAttribute::ClassId)
                                     ? dynamic_cast<KVyxNodeAttribute*>(newObject)
                                     : nullptr;
            node->SetNodeAttribute(newAttribute);
        }
    }
}

}  // namespace quenasset_converters
