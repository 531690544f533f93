// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/HostExport.h"

/// Identity of an SDK class. The default-constructed id is invalid. Ids of the built-in classes
/// (`KVyxObject::ClassId`, `KVyxTexture::ClassId`, ...) are valid from program start and the same
/// for every manager; `KVyxSdkManager::Internal_RegisterVyxClass` hands out a fresh id for every
/// registration, never reused.
class QUENASSET_HOST_API kVyxClassId {
public:
    /// The invalid id.
    constexpr kVyxClassId() = default;
    /// Id with a raw number (-1 is invalid); for the SDK's own tables.
    constexpr explicit kVyxClassId(int value) : mValue(value) {}

    /// True for an id that was handed out by the SDK.
    bool IsValid() const;
    /// Class name, or "" for an invalid id.
    const char* GetName() const;
    /// Parent class id; invalid for `KVyxObject` and for an invalid id.
    kVyxClassId GetParent() const;
    /// True when this class is `other` or derives from it. False when either id is invalid.
    bool Is(const kVyxClassId& other) const;
    /// The raw number (-1 when invalid).
    constexpr int GetValue() const { return mValue; }

    constexpr bool operator==(const kVyxClassId& other) const { return mValue == other.mValue; }
    constexpr bool operator!=(const kVyxClassId& other) const { return mValue != other.mValue; }
    constexpr bool operator<(const kVyxClassId& other) const { return mValue < other.mValue; }

private:
    int mValue = -1;
};
