// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <vector>

#include "platform/HostExport.h"

/// A binary value (type code 21): a byte buffer of its own.
class QUENASSET_HOST_API vyxBlob {
public:
    /// Empty blob.
    vyxBlob() = default;
    /// Copies `size` bytes from `data`; a null `data` or a size of 0 or less gives an empty blob.
    vyxBlob(const void* data, int size);

    /// Byte count.
    int Size() const { return static_cast<int>(mBytes.size()); }
    /// The bytes, or null for an empty blob.
    const void* Access() const { return mBytes.empty() ? nullptr : mBytes.data(); }
    /// True when the blob holds no byte.
    bool IsEmpty() const { return mBytes.empty(); }
    /// Replaces the contents as the constructor does.
    void Assign(const void* data, int size);

    bool operator==(const vyxBlob& other) const { return mBytes == other.mBytes; }
    bool operator!=(const vyxBlob& other) const { return mBytes != other.mBytes; }

private:
    std::vector<unsigned char> mBytes;
};
