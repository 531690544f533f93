// SPDX-License-Identifier: Apache-2.0
#include "assets/PathResolver.h"

#include "platform/UTF8String.h"
#include "platform/WideString.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace morvane::platform::assets {

namespace {

namespace fs = std::filesystem;

// True when `candidate` names something strictly below `root`, judged on the normalised
// path elements alone (no file-system access, links are not followed).
bool IsStrictlyInside(const fs::path& candidate, const fs::path& root)
{
    // Compares element by element rather than as text, so for the root "/lib" the path "/lib2/a"
    // is refused: "lib2" differs from "lib" although the text starts alike.
    auto c = candidate.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++c) {
        if (r->empty())
            continue; // a trailing separator on the root
        if (c == candidate.end() || *c != *r)
            return false;
    }
    for (; c != candidate.end(); ++c) {
        if (!c->empty())
            return true;
    }
    // Reached by the root itself: "." under "/lib" normalises to "/lib/", whose last element is
    // empty, so it does not count as inside.
    return false;
}

fs::path NormalisedFolder(const std::string& folder)
{
    std::error_code error;
    fs::path path = fs::absolute(fs::path(folder), error);
    if (error)
        return {};
    path = path.lexically_normal();
    // Normalising keeps a trailing separator as an empty last element. "/lib/" becomes "/lib"
    // here, while the file-system root "/" stays as it is.
    if (!path.has_filename() && path.has_parent_path() && path != path.root_path())
        path = path.parent_path(); // drop the trailing separator
    return path;
}

} // namespace

bool PathResolver::addRoot(const void* owner, const std::string& folder)
{
    if (owner == nullptr || folder.empty() || folder.find('\0') != std::string::npos)
        return false;
    fs::path root = NormalisedFolder(folder);
    if (root.empty())
        return false;
    // Registration order decides which root wins in resolvePath; one owner may register several.
    m_roots.push_back({owner, root.string()});
    return true;
}

void PathResolver::removeRoots(const void* owner)
{
    m_roots.erase(std::remove_if(m_roots.begin(), m_roots.end(),
                                 [owner](const Root& root) { return root.owner == owner; }),
                  m_roots.end());
}

std::string PathResolver::resolvePath(const std::string& reference) const
{
    // A zero byte would end the name early in system calls, so the path checked and the path used
    // could differ.
    if (reference.empty() || m_roots.empty() || reference.find('\0') != std::string::npos)
        return {};

    const fs::path ref(reference);
    if (ref.is_absolute()) {
        const fs::path candidate = ref.lexically_normal();
        for (const Root& root : m_roots) {
            if (IsStrictlyInside(candidate, fs::path(root.folder)))
                return candidate.string();
        }
        return {};
    }

    // A relative reference: the first root under which the file exists, else the first root.
    std::string first;
    for (const Root& root : m_roots) {
        const fs::path folder(root.folder);
        const fs::path candidate = (folder / ref).lexically_normal();
        // Checked after normalising: under "/lib", "tex/../a.png" becomes "/lib/a.png" and passes,
        // while "../a.png" becomes "/a.png" and ends the whole search.
        if (!IsStrictlyInside(candidate, folder))
            return {}; // climbs out of the root, whichever root it is
        std::error_code error;
        // The form with an error code does not throw; a failed look-up counts as "does not exist".
        if (fs::exists(candidate, error))
            return candidate.string();
        if (first.empty())
            first = candidate.string();
    }
    return first;
}

bool PathResolver::resolve(const WideString& reference, WideString& path) const
{
    // An empty text means refused, so path is written only on success.
    const std::string resolved = resolvePath(reference.toUTF8String().string());
    if (resolved.empty())
        return false;
    path = WideString(resolved);
    return true;
}

bool PathResolver::resolve(const UTF8String& reference, UTF8String& path) const
{
    const std::string resolved = resolvePath(reference.string());
    if (resolved.empty())
        return false;
    path = resolved;
    return true;
}

} // namespace morvane::platform::assets
