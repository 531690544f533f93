// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/HostExport.h"
#include "vyx/KVyxQuery.h"

/// Selection of objects for filtered connection access (`GetSrcObjectCount(criteria)`,
/// `GetSrcObject(criteria, index)`). A criteria holds its own reference on its query: building one
/// from a query adds a reference, copies share the query, and destruction drops the criteria's
/// reference. The creator of the query keeps (and must give back) its own reference.
/// The default criteria matches every object.
class QUENASSET_HOST_API KVyxCriteria {
public:
    /// Matches every object.
    KVyxCriteria();
    /// Selects what `query` matches; adds a reference on it. A null query matches every object.
    explicit KVyxCriteria(const KVyxQuery* query);
    KVyxCriteria(const KVyxCriteria& other);
    KVyxCriteria& operator=(const KVyxCriteria& other);
    ~KVyxCriteria();

    /// Criteria matching objects of `classId` or of a class derived from it.
    static KVyxCriteria ObjectType(const kVyxClassId& classId);
    /// Same as `ObjectType` (derived classes always match).
    static KVyxCriteria ObjectIsA(const kVyxClassId& classId) { return ObjectType(classId); }

    /// The query (borrowed), or null for the match-everything criteria.
    KVyxQuery* GetQuery() const { return const_cast<KVyxQuery*>(mQuery); }
    /// True when `object` is selected; false for null.
    bool IsValid(const KVyxObject* object) const;
    /// Identity of the selection for caches: 0 for match-everything, else the query's serial.
    unsigned long long GetSerial() const { return mQuery ? mQuery->GetSerial() : 0ULL; }

private:
    const KVyxQuery* mQuery = nullptr;
};
