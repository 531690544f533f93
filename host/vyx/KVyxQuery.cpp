// SPDX-License-Identifier: Apache-2.0
#include "vyx/KVyxQuery.h"

#include <atomic>

#include "vyx/KVyxCriteria.h"
#include "vyx/KVyxObject.h"

namespace {

// Builds reference-counted trees of object tests and wraps them in criteria that callers can copy
// by value. Class tests and match-everything form the leaves, operators join them, and a validity
// check runs from the criteria down the tree. Each operator or criteria holds its own reference on
// what it points to, so a creator must still drop the one it got from Create.
unsigned long long NextQuerySerial() {
    static std::atomic<unsigned long long> serial{1};
    return serial++;
}

}  // namespace

KVyxQuery::KVyxQuery() : mSerial(NextQuerySerial()) {}

KVyxQuery::~KVyxQuery() = default;

void KVyxQuery::Ref() const { ++mRefCount; }

void KVyxQuery::Unref() const {
    if (--mRefCount == 0) delete this;
}

KVyxQueryClassId* KVyxQueryClassId::Create(const kVyxClassId& classId) {
    return new KVyxQueryClassId(classId);
}

bool KVyxQueryClassId::IsValid(const KVyxObject* object) const {
    return object != nullptr && mClassId.IsValid() && object->Is(mClassId);
}

KVyxQueryOperator* KVyxQueryOperator::Create(const KVyxQuery* left, int op,
                                             const KVyxQuery* right) {
    // Rejecting the code before construction leaves the reference counts of both sides unchanged.
    if (op != eVyxQueryAnd && op != eVyxQueryOr) return nullptr;
    return new KVyxQueryOperator(left, op, right);
}

KVyxQueryOperator::KVyxQueryOperator(const KVyxQuery* left, int op, const KVyxQuery* right)
    : mLeft(left), mRight(right), mOperator(op) {
    if (mLeft) mLeft->Ref();
    if (mRight) mRight->Ref();
    // A missing side matches nothing, whatever the object.
    mClassTest = (mLeft == nullptr || mLeft->IsClassTest()) &&
                 (mRight == nullptr || mRight->IsClassTest());
}

KVyxQueryOperator::~KVyxQueryOperator() {
    // Dropping a side may free it, and so release a whole subtree. If both sides are the same
    // query, it was referenced twice and is dropped twice.
    if (mLeft) mLeft->Unref();
    if (mRight) mRight->Unref();
}

bool KVyxQueryOperator::IsValid(const KVyxObject* object) const {
    if (object == nullptr) return false;
    const bool left = mLeft != nullptr && mLeft->IsValid(object);
    // The right side is tested only when the left has not settled the result: after a failure for
    // a union, after a match for an intersection.
    if (mOperator == eVyxQueryOr) return left || (mRight != nullptr && mRight->IsValid(object));
    return left && mRight != nullptr && mRight->IsValid(object);
}

KVyxQueryAll* KVyxQueryAll::Create() { return new KVyxQueryAll(); }

// ---- KVyxCriteria ---------------------------------------------------------------------------

KVyxCriteria::KVyxCriteria() = default;

KVyxCriteria::KVyxCriteria(const KVyxQuery* query) : mQuery(query) {
    if (mQuery) mQuery->Ref();
}

KVyxCriteria::KVyxCriteria(const KVyxCriteria& other) : mQuery(other.mQuery) {
    if (mQuery) mQuery->Ref();
}

KVyxCriteria& KVyxCriteria::operator=(const KVyxCriteria& other) {
    // Taking the new reference first keeps self-assignment alive: a count of 1 goes to 2 and back
    // to 1, not to 0 and deletion.
    if (other.mQuery) other.mQuery->Ref();
    if (mQuery) mQuery->Unref();
    mQuery = other.mQuery;
    return *this;
}

KVyxCriteria::~KVyxCriteria() {
    if (mQuery) mQuery->Unref();
}

KVyxCriteria KVyxCriteria::ObjectType(const kVyxClassId& classId) {
    KVyxQueryClassId* query = KVyxQueryClassId::Create(classId);
    KVyxCriteria criteria(query);
    // The count went from 1 to 2 when the criteria was built; this drops the creator's share,
    // leaving the criteria as owner.
    query->Unref();
    return criteria;
}

bool KVyxCriteria::IsValid(const KVyxObject* object) const {
    // Without a query, every non-null object passes.
    return object != nullptr && (mQuery == nullptr || mQuery->IsValid(object));
}
