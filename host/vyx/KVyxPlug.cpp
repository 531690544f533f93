// SPDX-License-Identifier: Apache-2.0
#include "vyx/KVyxPlug.h"

KVyxPlug::~KVyxPlug() = default;

kVyxClassId KVyxPlug::GetClassId() const { return kVyxClassId(); }

void KVyxPlug::Destroy(bool recursive, bool dependents) {
    if (mDestroying) return;
    mDestroying = true;
    Destruct(recursive, dependents);
    ReleaseStorage();
}

bool KVyxPlug::Is(const kVyxClassId& classId) const {
    return GetClassId().Is(classId) || IsRuntime(classId);
}

bool KVyxPlug::IsRuntime(const kVyxClassId& classId) const {
    // Most plugs have no run-time class (a negative id names none).
    return mRuntimeClassId.GetValue() >= 0 && mRuntimeClassId.IsValid() &&
           mRuntimeClassId.Is(classId);
}

kVyxClassId KVyxPlug::GetRuntimeClassId() const { return mRuntimeClassId; }

bool KVyxPlug::IsRuntimePlug() const { return mRuntimeClassId.IsValid(); }

void KVyxPlug::SetRuntimeClassId(const kVyxClassId& classId) { mRuntimeClassId = classId; }

void KVyxPlug::Destruct(bool, bool) {}

void KVyxPlug::ReleaseStorage() {}
