// SPDX-License-Identifier: Apache-2.0
#pragma once

/// The photometric parameter readers on an object whose base name is known: the light fill runs
/// all of them on one value source, and finds its base name once rather than once per reader.

#include <cstddef>
#include <cstring>
#include <string>

#include "vyx/EVyxType.h"
#include "vyx/KString.h"
#include "vyx/KVyxObject.h"
#include "vyx/KVyxProperty.h"
#include "vyx/KVyxXMatrix.h"

namespace quenasset_converters {

/// A full parameter name, base name followed by a suffix, built in place: the base is written
/// once and each suffix overwrites the one before, so no string is made per parameter.
class ParameterName {
public:
    /// `baseName` must outlive the object (the base names are the marker table's).
    explicit ParameterName(const char* baseName)
        : mBase(baseName != nullptr ? baseName : ""), mBaseLength(std::strlen(mBase)) {}

    ParameterName(const ParameterName&) = delete;
    ParameterName& operator=(const ParameterName&) = delete;

    const char* Base() const { return mBase; }

    /// Base name + `suffix`; valid until the next call.
    const char* With(const char* suffix) { return With(suffix, std::strlen(suffix)); }

    /// Base name + the first `length` bytes of `suffix`; valid until the next call.
    const char* With(const char* suffix, std::size_t length) {
        if (mBaseLength + length >= sizeof(mBuffer)) {
            mLong = KString(mBase);
            mLong += KString(std::string(suffix, length).c_str());
            return mLong.Buffer();
        }
        if (!mBaseWritten) {
            std::memcpy(mBuffer, mBase, mBaseLength);
            mBaseWritten = true;
        }
        std::memcpy(mBuffer + mBaseLength, suffix, length);
        mBuffer[mBaseLength + length] = '\0';
        return mBuffer;
    }

private:
    const char* mBase;
    std::size_t mBaseLength;
    bool mBaseWritten = false;
    char mBuffer[96];
    KString mLong;
};

/// A parameter suffix prepared once for the lookups on every light: where its block name ends,
/// and the name below the block with its lookup hash. `suffix` must outlive it (the suffixes
/// are the readers' and the step table's constants); a null suffix finds nothing.
class ParameterSuffix {
public:
    explicit ParameterSuffix(const char* suffix)
        : mSuffix(suffix),
          mBlockLength(BlockLength(suffix)),
          mLeaf(mBlockLength != 0 ? suffix + mBlockLength + 1 : nullptr) {}

    const char* Text() const { return mSuffix; }
    /// Bytes of the block name ("Parameters" in "Parameters|on"); 0 when the suffix is not a
    /// block name and one name below it.
    std::size_t BlockLength() const { return mBlockLength; }
    const KVyxPropertyName& Leaf() const { return mLeaf; }

private:
    static std::size_t BlockLength(const char* suffix) {
        const char* bar = suffix != nullptr ? std::strchr(suffix, '|') : nullptr;
        if (bar == nullptr || bar == suffix || bar[1] == '\0' ||
            std::strchr(bar + 1, '|') != nullptr)
            return 0;
        return static_cast<std::size_t>(bar - suffix);
    }

    const char* mSuffix;
    std::size_t mBlockLength;
    KVyxPropertyName mLeaf;
};

/// The parameter block `base` + the first `length` bytes of `name` ("Dunmo|TPoint" +
/// "Parameters"), prepared once, when `base` is a base name of the marker table and `name` a
/// block the readers and the light fill ask for; null otherwise.
const KVyxPropertyName* PreparedBlockPath(const char* base, const char* name, std::size_t length);

/// The photometric parameters of one object, looked up by suffix: the same property as
/// `FindPropertyHierarchical(base + suffix, true)`. When no property name of the object holds
/// "|" itself, a name is found level by level, so the parameter block of a suffix
/// ("Parameters" in "Parameters|on") is looked up once and each parameter below it by its own
/// name.
class ParameterLookup {
public:
    /// `baseName` must outlive the object (the base names are the marker table's).
    ParameterLookup(const KVyxObject& object, const char* baseName)
        : mObject(object), mName(baseName), mLevelByLevel(!object.HasPropertyNamesWithBar()) {}

    const KVyxObject& Object() const { return mObject; }

    /// The property base + `suffix`; not valid when it is missing.
    KVyxProperty Find(const char* suffix) {
        const char* bar = mLevelByLevel ? std::strchr(suffix, '|') : nullptr;
        if (bar == nullptr || bar == suffix || bar[1] == '\0' ||
            std::strchr(bar + 1, '|') != nullptr) {
            return mObject.FindPropertyHierarchical(mName.With(suffix), true);
        }
        const KVyxProperty* block = Block(suffix, static_cast<std::size_t>(bar - suffix));
        if (block == nullptr)
            return mObject.FindPropertyHierarchical(mName.With(suffix), true);
        return block->IsValid() ? block->Find(bar + 1, true) : KVyxProperty();
    }

    /// `Find` of a suffix prepared once.
    KVyxProperty Find(const ParameterSuffix& suffix) {
        if (suffix.Text() == nullptr)
            return KVyxProperty();
        if (!mLevelByLevel || suffix.BlockLength() == 0)
            return mObject.FindPropertyHierarchical(mName.With(suffix.Text()), true);
        const KVyxProperty* block = Block(suffix.Text(), suffix.BlockLength());
        if (block == nullptr)
            return mObject.FindPropertyHierarchical(mName.With(suffix.Text()), true);
        // A missing block finds nothing below it.
        return block->Find(suffix.Leaf(), true);
    }

private:
    struct FoundBlock {
        const char* name;
        std::size_t length;
        KVyxProperty property;
    };

    /// The block base + the first `length` bytes of `name`, looked up the first time it is asked
    /// for; null when there is no room left to remember it.
    const KVyxProperty* Block(const char* name, std::size_t length) {
        for (std::size_t index = 0; index < mBlockCount; ++index) {
            const FoundBlock& found = mBlocks[index];
            if (found.length == length && std::memcmp(found.name, name, length) == 0)
                return &found.property;
        }
        if (mBlockCount == kBlocks)
            return nullptr;
        FoundBlock& added = mBlocks[mBlockCount++];
        added.name = name;
        added.length = length;
        const KVyxPropertyName* path = PreparedBlockPath(mName.Base(), name, length);
        added.property = path != nullptr
                             ? mObject.FindPropertyHierarchical(*path, true)
                             : mObject.FindPropertyHierarchical(mName.With(name, length), true);
        return &added.property;
    }

    static constexpr std::size_t kBlocks = 6;
    const KVyxObject& mObject;
    ParameterName mName;
    bool mLevelByLevel;
    FoundBlock mBlocks[kBlocks];
    std::size_t mBlockCount = 0;
};

/// The base name of the first photometric marker found on `object`, or the empty string when it
/// carries none.
const char* PhotometricBaseNameOf(const KVyxObject& object);

/// `KVyxDunmoLightConverter::PhotometricTransferPropertyValues` of `source`, whose photometric
/// base name `baseName` (`PhotometricBaseNameOf`) is known already, onto `light`.
void TransferPhotometricValues(KVyxObject& source, const char* baseName, KVyxObject& light);

/// The parameter base + "Parameters|BlockID_0_ParameterID_1" (not valid when it is missing).
KVyxProperty FindDistributionParameter(ParameterLookup& parameters);

/// Intensity times multiplier of the object of `parameters`.
double ReadPhotometricIntensity(ParameterLookup& parameters);

/// Cone angles in radians; `distribution` is the object's distribution parameter.
void ReadPhotometricSpotParams(ParameterLookup& parameters, const KVyxProperty& distribution,
                               float& hotSpot, float& fallOff);

/// Web file name and rotation; `distribution` is the object's distribution parameter.
void ReadPhotometricWebParams(ParameterLookup& parameters, const KVyxProperty& distribution,
                              KString& fileName, KVyxXMatrix& transform);

}  // namespace quenasset_converters
