#pragma once

/// The photometric parameter readers on an object whose base name is known: the light fill runs
/// all of them on one value source, and finds its base name once rather than once per reader.

#include <cstddef>
#include <cstring>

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

    /// Base name + `suffix`; valid until the next call.
    const char* With(const char* suffix) {
        const std::size_t length = std::strlen(suffix);
        if (mBaseLength + length >= sizeof(mBuffer)) {
            mLong = KString(mBase) + suffix;
            return mLong.Buffer();
        }
        if (!mBaseWritten) {
            std::memcpy(mBuffer, mBase, mBaseLength);
            mBaseWritten = true;
        }
        std::memcpy(mBuffer + mBaseLength, suffix, length + 1);
        return mBuffer;
    }

private:
    const char* mBase;
    std::size_t mBaseLength;
    bool mBaseWritten = false;
    char mBuffer[96];
    KString mLong;
};

/// The base name of the first photometric marker found on `object`, or the empty string when it
/// carries none.
const char* PhotometricBaseNameOf(const KVyxObject& object);

/// The parameter base + "Parameters|BlockID_0_ParameterID_1" of `object` (a handle that is not
/// valid when it is missing).
KVyxProperty FindDistributionParameter(const KVyxObject& object, ParameterName& name);

/// Intensity times multiplier of `object`, its parameters named after `name`'s base.
double ReadPhotometricIntensity(const KVyxObject& object, ParameterName& name);

/// Cone angles in radians of `object`; `distribution` is its distribution parameter.
void ReadPhotometricSpotParams(const KVyxObject& object, ParameterName& name,
                               const KVyxProperty& distribution, float& hotSpot, float& fallOff);

/// Web file name and rotation of `object`; `distribution` is its distribution parameter.
void ReadPhotometricWebParams(const KVyxObject& object, ParameterName& name,
                              const KVyxProperty& distribution, KString& fileName,
                              KVyxXMatrix& transform);

}  // namespace quenasset_converters
