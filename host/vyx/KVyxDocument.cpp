// SPDX-License-Identifier: Apache-2.0
#include "vyx/KVyxDocument.h"

#include <vector>

#include "vyx/KVyxDocumentInfo.h"
#include "vyx/KVyxLibrary.h"
#include "vyx/KVyxNode.h"
#include "vyx/KVyxScene.h"
#include "vyx/KVyxSdkManager.h"
#include "vyx/internal/VyxInternal.h"
#include "vyx/vyxURI.h"

using namespace vyx_detail;

// ---- KVyxDocument -----------------------------------------------------------------------------

KVyxDocument::KVyxDocument(KVyxSdkManager& manager, const char* name) : KVyxObject(manager, name) {
    // Puts the document on the manager's list as soon as its base is built; Destruct and the
    // destructor both take it off again.
    RegisterDocument(manager, *this);
}

// Repeats the unregistering for a document that is deleted without going through Destruct. After a
// normal Destruct this can be a second call for the same document, so UnregisterDocument has to
// accept one that is no longer listed.
KVyxDocument::~KVyxDocument() {
    if (KVyxSdkManager* manager = GetVyxSdkManager()) UnregisterDocument(*manager, *this);
}

void KVyxDocument::Destruct(bool recursive, bool dependents) {
    // The document's own members go with it.
    std::vector<WeakObject> members;
    // Members are gathered before the first is destroyed, since destroying one changes the source
    // list that the index runs over.
    const int count = GetSrcObjectCount();
    members.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        KVyxObject* member = GetSrcObject(i);
        if (member != nullptr && member->GetDocument() == this) members.emplace_back(member);
    }
    for (const WeakObject& member : members) {
        // Destroying one member may take others with it, so each weak handle is asked again and
        // yields null for those already gone.
        if (KVyxObject* object = member.Get()) object->Destroy(recursive, dependents);
    }
    // Leaves the manager's list before the base class takes the object apart.
    if (KVyxSdkManager* manager = GetVyxSdkManager()) UnregisterDocument(*manager, *this);
    KVyxObject::Destruct(recursive, dependents);
}

int KVyxDocument::GetReferencedDocuments(KVyxArray<KVyxDocument*>& documents) const {
    documents.Clear();
    const int count = GetSrcObjectCount();
    for (int i = 0; i < count; ++i) {
        const KVyxObject* member = GetSrcObject(i);
        const KVyxObject* referenced = member ? member->GetReferenceTo() : nullptr;
        KVyxDocument* document = referenced ? referenced->GetDocument() : nullptr;
        // Skips objects without a document, this document itself and repeats. Members that refer
        // into A, B and A again give A, B and a count of 2.
        if (document != nullptr && document != this && documents.Find(document) < 0) {
            documents.Add(document);
        }
    }
    return documents.GetCount();
}

KVyxDocumentInfo* KVyxDocument::GetDocumentInfo() const {
    // Filtering by class id is what justifies the static cast. With several infos connected, only
    // the first is seen.
    return static_cast<KVyxDocumentInfo*>(GetSrcObject(KVyxDocumentInfo::ClassId, 0));
}

void KVyxDocument::SetDocumentInfo(KVyxDocumentInfo* info) {
    // Every connected info is removed first, so the new one is at index 0, where GetDocumentInfo
    // looks.
    RootProperty.DisconnectAllSrcObject(KVyxCriteria::ObjectType(KVyxDocumentInfo::ClassId));
    if (info != nullptr) ConnectSrcObject(info);
}

// ---- KVyxLibrary ------------------------------------------------------------------------------

KVyxLibrary::KVyxLibrary(KVyxSdkManager& manager, const char* name) : KVyxDocument(manager, name) {}

// ---- KVyxScene --------------------------------------------------------------------------------

KVyxScene::KVyxScene(KVyxSdkManager& manager, const char* name) : KVyxDocument(manager, name) {}

// Gives back the reference that Construct took on the root node's anchor; the node itself is not
// destroyed here.
KVyxScene::~KVyxScene() {
    if (mRootNode) mRootNode->Unref();
}

void KVyxScene::ConstructProperties(bool forceSet) { KVyxDocument::ConstructProperties(forceSet); }

void KVyxScene::Construct(const KVyxObject* from) {
    KVyxDocument::Construct(from);
    KVyxSdkManager* manager = GetVyxSdkManager();
    // An existing root is kept, so a repeated call does not add a second one.
    if (manager == nullptr || mRootNode != nullptr) return;
    KVyxNode* root = KVyxNode::Create(manager, "RootNode");
    if (root == nullptr) return;
    ConnectSrcObject(root);
    // The scene holds the node's counted anchor, not the node pointer, and GetRootNode reads the
    // node through it on each call.
    mRootNode = Access::Anchor(*root);
    mRootNode->Ref();
}

KVyxNode* KVyxScene::GetRootNode() const {
    return mRootNode ? static_cast<KVyxNode*>(mRootNode->object) : nullptr;
}

// ---- KVyxDocumentInfo -------------------------------------------------------------------------

KVyxDocumentInfo::KVyxDocumentInfo(KVyxSdkManager& manager, const char* name)
    : KVyxObject(manager, name) {}

void KVyxDocumentInfo::ConstructProperties(bool forceSet) {
    KVyxObject::ConstructProperties(forceSet);
    // The handle is kept in the public member because SetUrl and GetUrl work through it and never
    // look the property up by name.
    Url = KVyxProperty::Create(this, DTXRefUri, "Url");
}

void KVyxDocumentInfo::SetUrl(const char* url) {
    vyxURI uri(url);
    Url.Set(&uri, eVyxURI, false);
}

KString KVyxDocumentInfo::GetUrl() const {
    vyxURI uri;
    return Url.Get(&uri, eVyxURI) ? uri.GetURI(0) : KString();
}
