// SPDX-License-Identifier: Apache-2.0
#pragma once

/// Scene files: the scene documents of an SDK manager as JSON (format "quenasset-scene",
/// version 1, described in docs/scene-format.md).
///
/// Nothing here throws or prints: every function reports through its result. A load that fails
/// leaves the manager exactly as it was; a save that fails leaves the destination file as it was.
/// Only `std::bad_alloc` may escape, when memory runs out. What a load adds belongs to the
/// manager. The scene SDK is single-threaded: call these from the thread that works on the
/// manager, one call at a time per process.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/IoResult.h"

class KVyxDocument;
class KVyxObject;
class KVyxScene;
class KVyxSdkManager;

namespace quenasset::io {

/// The format name and version written into and expected from scene files.
inline constexpr const char* kSceneFormatName = "quenasset-scene";
inline constexpr int kSceneFormatVersion = 1;

/// Objects and their ids in a file: a map kept as one table sorted by object (one block for the
/// whole scene, looked up by halving). Read like a map: `find`, `at`, `count`, and iteration in
/// object order over pairs of an object (`first`) and its id (`second`).
class FileIds {
public:
    using value_type = std::pair<const KVyxObject*, long long>;
    using const_iterator = std::vector<value_type>::const_iterator;

    FileIds() = default;
    /// The table of `pairs`, given in any order; an object listed more than once keeps the id
    /// it is first listed with.
    explicit FileIds(std::vector<value_type> pairs) : mPairs(std::move(pairs)) {
        const auto byObject = [](const value_type& a, const value_type& b) {
            return a.first < b.first;
        };
        if (!std::is_sorted(mPairs.begin(), mPairs.end(), byObject))
            std::stable_sort(mPairs.begin(), mPairs.end(), byObject);
        const auto sameObject = [](const value_type& a, const value_type& b) {
            return a.first == b.first;
        };
        mPairs.erase(std::unique(mPairs.begin(), mPairs.end(), sameObject), mPairs.end());
    }

    std::size_t size() const { return mPairs.size(); }
    bool empty() const { return mPairs.empty(); }
    const_iterator begin() const { return mPairs.begin(); }
    const_iterator end() const { return mPairs.end(); }

    /// The pair of `object`, or `end()`.
    const_iterator find(const KVyxObject* object) const {
        const auto at = std::lower_bound(
            mPairs.begin(), mPairs.end(), object,
            [](const value_type& pair, const KVyxObject* key) { return pair.first < key; });
        return at != mPairs.end() && at->first == object ? at : mPairs.end();
    }
    std::size_t count(const KVyxObject* object) const { return find(object) != end() ? 1 : 0; }
    /// The id of `object`; throws std::out_of_range for an object not in the table.
    long long at(const KVyxObject* object) const {
        const auto found = find(object);
        if (found == end())
            throw std::out_of_range("FileIds::at: an object without an id in the file");
        return found->second;
    }

private:
    std::vector<value_type> mPairs;
};

/// The outcome of loading a scene file.
struct SceneLoadResult : IoResult {
    /// The documents the file added to the manager, in file order (empty on failure).
    std::vector<KVyxDocument*> documents;
    /// The first of them that is a scene, or null.
    KVyxScene* scene = nullptr;
    /// The "id" in the file of each object read (scene root nodes included); objects the SDK
    /// made along without an entry of their own are not in it.
    FileIds fileIds;
};

/// Loads the scene file at `path` into `manager`: its documents and objects are added to the
/// manager's. Asset libraries the file refers to must already be loaded into the manager, and
/// classes registered at run time (the module's scene processor) registered with it.
/// Fails, naming the file and the place, for a file that cannot be read, is not JSON, is not a
/// scene file of this version, or whose content is inconsistent; the manager is then left
/// unchanged. A null `manager` fails.
SceneLoadResult LoadScene(KVyxSdkManager* manager, const std::string& path);

/// As `LoadScene`, from the file's bytes in memory; `sourceName` names them in messages.
SceneLoadResult LoadSceneFromText(KVyxSdkManager* manager, std::string_view text,
                                  const std::string& sourceName = "<scene text>");

/// Writes the scene documents of `manager` (every document that is not an asset library, and
/// every object they hold or are connected to) to `path`, through a temporary file in the same
/// folder that is renamed over `path` once complete. Fails, writing nothing, for a null
/// `manager`, a scene that holds what a file cannot name (a connection to an asset instance, an
/// object of an unregistered class) or a file that cannot be written; `path` is then untouched.
IoResult SaveScene(const KVyxSdkManager* manager, const std::string& path);

/// As `SaveScene`, into `text` (replaced; left empty on failure).
IoResult SaveSceneToText(const KVyxSdkManager* manager, std::string& text);

/// Takes the text of a scene file piece by piece, in order.
using SceneTextSink = std::function<void(std::string_view piece)>;

/// As `SaveSceneToText`, handing the text to `sink` as it is made, in pieces of some 256 KiB
/// (the last one shorter), so that the file is never held whole: the pieces joined are the text
/// `SaveSceneToText` gives. Fails as `SaveSceneToText` does; a scene found not to be writable
/// fails part-way, after some pieces were handed on, and what the sink took is then no scene
/// file: the caller throws it away. A null `manager` fails before any piece.
IoResult SaveSceneToSink(const KVyxSdkManager* manager, const SceneTextSink& sink);

}  // namespace quenasset::io
