// SPDX-License-Identifier: Apache-2.0
#pragma once

// Private to the file readers and writers: how scene files name the objects of asset libraries
// (by library name, definition name and position) and which ones they cannot name.

#include <string>
#include <unordered_map>

#include "io/detail/Graph.h"
#include "io/detail/Json.h"

class KVyxDocument;
class KVyxObject;
class KVyxSdkManager;

namespace quenasset::io::detail {

/// The asset libraries of one manager as a scene file sees them.
class SceneLibraries {
public:
    explicit SceneLibraries(const KVyxSdkManager& manager);

    /// The manager.
    const KVyxSdkManager& Manager() const { return mManager; }

    /// Where a scene file puts `object`: in the file (a scene object), named by a library form
    /// (the library document, a definition, an implementation of a definition, a binding table
    /// of such an implementation), or refused (an asset instance, another object of a library,
    /// an object of another manager).
    Placement Place(const KVyxObject& object);

    /// The object a library form names; throws `ContentError` at `path` when the manager holds
    /// no such library or the library no such object.
    KVyxObject* Resolve(JsonPath& path, const Json& reference);

    /// The first asset library document of the manager named `name`, or null.
    KVyxDocument* FindLibrary(const std::string& name) const;

    /// True when `object` is an asset library document.
    static bool IsLibrary(const KVyxObject& object);

private:
    Placement Classify(const KVyxObject& object);

    const KVyxSdkManager& mManager;
    std::unordered_map<const KVyxObject*, Placement> mPlacements;
    std::unordered_map<std::string, KVyxObject*> mDefinitions;
    bool mHasLibraries = false;
};

}  // namespace quenasset::io::detail
