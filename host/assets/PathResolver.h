// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "assets/IPathResolver.h"
#include "platform/HostExport.h"

#include <string>
#include <vector>

namespace morvane::platform::assets {

/// The library manager's path resolver. Each asset library that has a root folder registers it
/// here while it lives; references resolve against those roots in registration order.
class QUENASSET_HOST_API PathResolver final : public IPathResolver {
public:
    bool resolve(const WideString& reference, WideString& path) const override;
    bool resolve(const UTF8String& reference, UTF8String& path) const override;

    /// Registers `folder` (made absolute and normalised; a relative folder is taken against the
    /// current directory) as the root of `owner`. An empty folder or a null owner registers
    /// nothing. Returns true when the root was registered.
    bool addRoot(const void* owner, const std::string& folder);
    /// Removes every root that `owner` registered; unknown owners change nothing.
    void removeRoots(const void* owner);
    /// Number of registered roots.
    std::size_t rootCount() const { return m_roots.size(); }

    /// The resolution itself on UTF-8 bytes: the resolved path, or an empty text when refused.
    std::string resolvePath(const std::string& reference) const;

private:
    struct Root {
        const void* owner;
        std::string folder;
    };
    std::vector<Root> m_roots;
};

} // namespace morvane::platform::assets
