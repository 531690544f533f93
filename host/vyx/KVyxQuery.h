// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/HostExport.h"
#include "vyx/kVyxClassId.h"

class KVyxObject;

/// A reference-counted, immutable test on objects, from which `KVyxCriteria` are built. A query
/// is created with one reference held by its creator and freed when `Unref` drops the last one.
/// Queries never change after creation.
class QUENASSET_HOST_API KVyxQuery {
public:
    KVyxQuery(const KVyxQuery&) = delete;
    KVyxQuery& operator=(const KVyxQuery&) = delete;

    /// True when `object` passes the test; false for null.
    virtual bool IsValid(const KVyxObject* object) const = 0;

    /// Adds a reference.
    void Ref() const;
    /// Drops a reference; the query is freed with the last one. Each reference must be dropped
    /// exactly once.
    void Unref() const;
    /// Current number of references.
    int GetRefCount() const { return mRefCount; }
    /// Identity of the query, unique for the life of the process (never reused).
    unsigned long long GetSerial() const { return mSerial; }
    /// True when the test looks at an object's class and run-time class alone (class tests and
    /// match-everything, joined by operators): objects alike in both pass or fail together.
    bool IsClassTest() const { return mClassTest; }

protected:
    KVyxQuery();
    virtual ~KVyxQuery();

private:
    friend class KVyxQueryClassId;
    friend class KVyxQueryOperator;
    friend class KVyxQueryAll;
    mutable int mRefCount = 1;
    bool mClassTest = false;
    unsigned long long mSerial;
};

/// Matches objects of a class or of any class derived from it (`KVyxObject::Is`).
class QUENASSET_HOST_API KVyxQueryClassId : public KVyxQuery {
public:
    /// A new query (one reference, the caller's) for `classId`. An invalid id matches nothing.
    static KVyxQueryClassId* Create(const kVyxClassId& classId);
    bool IsValid(const KVyxObject* object) const override;
    /// The class tested.
    kVyxClassId GetClassId() const { return mClassId; }

private:
    explicit KVyxQueryClassId(const kVyxClassId& classId) : mClassId(classId) {
        mClassTest = true;
    }
    kVyxClassId mClassId;
};

/// Operator codes of `KVyxQueryOperator`.
enum EVyxQueryOperator : int {
    eVyxQueryAnd = 0,  ///< both sides match (intersection)
    eVyxQueryOr = 1    ///< either side matches (union)
};

/// Joins two queries. The operator holds its own reference on each side, so the creator may
/// `Unref` the sides right after creating it. A null side matches nothing.
class QUENASSET_HOST_API KVyxQueryOperator : public KVyxQuery {
public:
    /// A new query (one reference, the caller's) combining `left` and `right` with `op`
    /// (0 intersection, 1 union). Returns null for any other operator code.
    static KVyxQueryOperator* Create(const KVyxQuery* left, int op, const KVyxQuery* right);
    bool IsValid(const KVyxObject* object) const override;

private:
    KVyxQueryOperator(const KVyxQuery* left, int op, const KVyxQuery* right);
    ~KVyxQueryOperator() override;
    const KVyxQuery* mLeft;
    const KVyxQuery* mRight;
    int mOperator;
};

/// Matches every object; used by the default `KVyxCriteria`.
class QUENASSET_HOST_API KVyxQueryAll : public KVyxQuery {
public:
    /// A new query (one reference, the caller's).
    static KVyxQueryAll* Create();
    bool IsValid(const KVyxObject* object) const override { return object != nullptr; }

private:
    KVyxQueryAll() { mClassTest = true; }
};
