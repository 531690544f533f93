// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/HostExport.h"
#include "vyx/KVyxArray.h"
#include "vyx/KVyxObject.h"

class KVyxDocumentInfo;

/// A container of objects: its members are its source objects (connect an object with
/// `ConnectSrcObject` or `AddMember`, or create it with the document as container). Every
/// document is listed by its manager (`KVyxSdkManager::GetDocument`).
///
/// Ownership: destroying a document destroys its members first (the objects whose
/// `GetDocument()` is this document, nested documents with their own members included); objects
/// that are merely connected to it but belong to another document are only disconnected.
class QUENASSET_HOST_API KVyxDocument : public KVyxObject {
    KVYX_DECLARE_CLASS(KVyxDocument)

public:
    /// Number of members (source objects).
    int GetMemberCount() const { return GetSrcObjectCount(); }
    int GetMemberCount(const KVyxCriteria& criteria) const { return GetSrcObjectCount(criteria); }
    /// Member `index`, or null.
    KVyxObject* GetMember(int index = 0) const { return GetSrcObject(index); }
    KVyxObject* GetMember(const KVyxCriteria& criteria, int index = 0) const {
        return GetSrcObject(criteria, index);
    }
    /// Makes `object` a member; false for null or the document itself.
    bool AddMember(KVyxObject* object) { return ConnectSrcObject(object); }
    /// Removes `object` from the members (it is not destroyed); false when it was none.
    bool RemoveMember(KVyxObject* object) { return DisconnectSrcObject(object); }
    /// True when `object` is a member.
    bool IsMember(const KVyxObject* object) const { return IsConnectedSrcObject(object); }

    /// Fills `documents` (emptied first) with the other documents this one refers to: the
    /// documents of the objects that this document's members refer to (`GetReferenceTo`), each
    /// once, in the order of the members. Returns their count. Free the array with
    /// `KBaseArrayFree` (or let it go out of scope).
    int GetReferencedDocuments(KVyxArray<KVyxDocument*>& documents) const;

    /// The document information (a member of class `KVyxDocumentInfo`), or null when the
    /// document has none.
    KVyxDocumentInfo* GetDocumentInfo() const;
    /// Replaces the document information: the earlier one stops being a member (it is not
    /// destroyed) and `info` becomes one. Null removes it.
    void SetDocumentInfo(KVyxDocumentInfo* info);

    ~KVyxDocument() override;

protected:
    KVyxDocument(KVyxSdkManager& manager, const char* name);
    void Destruct(bool recursive, bool dependents) override;
};
