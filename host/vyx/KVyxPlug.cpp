// SPDX-License-Identifier: Apache-2.0
#include "vyx/KVyxPlug.h"

#include <cstdint>

#include "vyx/internal/ClassRegistry.h"

// Carries the class tests and the destruction sequence that SDK objects inherit. `Destroy` raises
// `mDestroying` before it calls the virtual `Destruct`, so a nested call returns at once, and
// calls `ReleaseStorage` last, after which the object must not be touched. `Is` joins two answers:
// the ancestry of the C++ class and that of the run-time class set by `SetRuntimeClassId`.
KVyxPlug::~KVyxPlug() = default;

kVyxClassId KVyxPlug::GetClassId() const { return kVyxClassId(); }

void KVyxPlug::Destroy(bool recursive, bool dependents) {
    if (mDestroying) return;
    mDestroying = true;
    Destruct(recursive, dependents);
    ReleaseStorage();
}

bool KVyxPlug::Is(const kVyxClassId& classId) const {
    const kVyxClassId own = GetClassId();
    const int mine = own.GetValue();
    bool is;
    if (mine >= 0 && mine < vyx_detail::kBuiltinClassCount) {
        // A built-in class, as kVyxClassId::Is tells it, without the call.
        static const std::uint32_t* const ancestry = vyx_detail::BuiltinAncestryBits();
        // Both ids are range-checked before one picks a word and the other a bit: with `mine` 5
        // and `other` 2, bit 2 of word 5 answers.
        const int other = classId.GetValue();
        is = other >= 0 && other < vyx_detail::kBuiltinClassCount &&
             ((ancestry[mine] >> other) & 1U) != 0;
    } else {
        is = own.Is(classId);
    }
    return is || IsRuntime(classId);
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
