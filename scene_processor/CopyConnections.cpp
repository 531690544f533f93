// SPDX-License-Identifier: Apache-2.0
#include "quenasset_converters/KVyxSceneProcessor.h"

#include "vyx/KVyxLight.h"
#include "vyx/KVyxNode.h"
#include "vyx/KVyxNodeAttribute.h"

#include <cstddef>
#include <vector>

namespace quenasset_converters {

namespace {

// The legacy object's connections, taken before anything is changed.
struct ConnectionSnapshot {
    std::vector<KVyxObject*> sourceObjects;
    std::vector<KVyxObject*> destinationObjects;
    std::vector<KVyxProperty> sourceProperties;
    std::vector<KVyxProperty> destinationProperties;
};

// Each list is sized once, from the count it is filled from.
template <typename T>
void Reserve(std::vector<T>& list, int count) {
    if (count > 0) list.reserve(static_cast<std::size_t>(count));
}

ConnectionSnapshot TakeSnapshot(const KVyxObject& legacyObject) {
    ConnectionSnapshot snapshot;
    const KVyxProperty& root = legacyObject.RootProperty;

    const int sourceObjectCount = root.GetSrcObjectCount();
    Reserve(snapshot.sourceObjects, sourceObjectCount);
    for (int index = 0; index < sourceObjectCount; ++index) {
        if (KVyxObject* object = legacyObject.GetSrcObject(index)) {
            snapshot.sourceObjects.push_back(object);
        }
    }
    const int destinationObjectCount = root.GetDstObjectCount();
    Reserve(snapshot.destinationObjects, destinationObjectCount);
    for (int index = 0; index < destinationObjectCount; ++index) {
        if (KVyxObject* object = root.GetDstObject(index)) {
            snapshot.destinationObjects.push_back(object);
        }
    }
    const int sourcePropertyCount = legacyObject.GetSrcPropertyCount();
    Reserve(snapshot.sourceProperties, sourcePropertyCount);
    for (int index = 0; index < sourcePropertyCount; ++index) {
        KVyxProperty property = legacyObject.GetSrcProperty(index);
        if (property.IsValid()) {
            snapshot.sourceProperties.push_back(property);
        }
    }
    const int destinationPropertyCount = legacyObject.GetDstPropertyCount();
    Reserve(snapshot.destinationProperties, destinationPropertyCount);
    for (int index = 0; index < destinationPropertyCount; ++index) {
        KVyxProperty property = legacyObject.GetDstProperty(index);
        if (property.IsValid()) {
            snapshot.destinationProperties.push_back(property);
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
