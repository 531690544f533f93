// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "assets/AssetTypes.h"
#include "platform/HostExport.h"

namespace morvane::platform::assets {

/// Turns a library-relative URI (an image a material names, for instance) into a file path.
/// Owned by the library manager; borrowed.
class QUENASSET_HOST_API IPathResolver {
public:
    /// Resolves `reference` against the root folder of the asset libraries and writes the
    /// absolute, normalised path into `path`. A relative reference resolves against the first
    /// library root under which the file exists, or the first root when it exists under none;
    /// an absolute reference must lie inside one of the roots. Returns false, leaving `path`
    /// unchanged, for an empty reference, when no library has a root folder, or when the path
    /// would leave the root folder (through "..", or an absolute path outside every root).
    /// The check is textual: symbolic links are not followed.
    virtual bool resolve(const WideString& reference, WideString& path) const = 0;
    /// The UTF-8 form of `resolve`.
    virtual bool resolve(const UTF8String& reference, UTF8String& path) const = 0;

protected:
    virtual ~IPathResolver() = default;
};

} // namespace morvane::platform::assets
