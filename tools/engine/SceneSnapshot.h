// SPDX-License-Identifier: Apache-2.0
#pragma once

/// A copy of the state of the scene documents of an SDK manager (objects, properties with data
/// types and values, connections, references), taken before and after a conversion so that the
/// two can be compared (`SceneDiff`).

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "io/SceneFile.h"
#include "vyx/KVyxProperty.h"

class KVyxObject;
class KVyxSdkManager;

namespace quenasset_tool {

/// Texts shared by the snapshots of one comparison (property names, data type names, class
/// names): each distinct text is kept once, so two snapshots taken with one pool compare names by
/// address. Addresses stay valid for the life of the pool.
class StringPool {
public:
    /// The pooled copy of `text`.
    const std::string* Intern(std::string_view text);
    const std::string* Intern(const std::string& text) { return Intern(std::string_view(text)); }
    /// The pooled copy of `text` (null is taken as "").
    const std::string* Intern(const char* text) {
        return Intern(std::string_view(text != nullptr ? text : ""));
    }
    /// The pooled empty text.
    const std::string* Empty() { return Intern(std::string_view()); }

    /// A copy of `text` kept for the life of the pool, not looked up (values, which are many and
    /// mostly distinct, are kept this way: one block holds thousands of them).
    std::string_view Keep(std::string_view text);

private:
    // The texts, where they never move, and an index of them by their characters.
    std::deque<std::string> mTexts;
    std::unordered_map<std::string_view, const std::string*> mIndex;
    // The blocks of the kept texts, the free end of the last one and how much is left there.
    std::vector<std::unique_ptr<char[]>> mBlocks;
    char* mFree = nullptr;
    std::size_t mLeft = 0;
};

/// One end of a connection: an object of the snapshot, or one of its properties.
struct Endpoint {
    /// Index of the object in `SceneSnapshot::objects`.
    std::uint32_t object = 0;
    /// Hierarchical name of the property, or null for the object itself.
    const std::string* property = nullptr;

    bool operator==(const Endpoint& other) const {
        return object == other.object && property == other.property;
    }
};

/// The sources of one property: a run of endpoints kept by the snapshot that holds the property
/// (most properties have none, and an empty run takes no room beyond the handle).
class EndpointRun {
public:
    EndpointRun() = default;
    const Endpoint* begin() const { return mFirst; }
    const Endpoint* end() const { return mFirst + size(); }
    std::size_t size() const { return mFirst == nullptr ? 0 : mFirst[-1].object; }
    bool empty() const { return mFirst == nullptr; }
    const Endpoint& operator[](std::size_t i) const { return mFirst[i]; }

private:
    friend class EndpointStore;
    explicit EndpointRun(const Endpoint* first) : mFirst(first) {}
    // The first endpoint of the run; the one before it holds the count in `object`.
    const Endpoint* mFirst = nullptr;
};

/// Where a snapshot keeps the runs of its properties' sources: in blocks that never move.
class EndpointStore {
public:
    /// A run holding a copy of `endpoints` (empty when there are none).
    EndpointRun Keep(const std::vector<Endpoint>& endpoints);

private:
    std::vector<std::unique_ptr<Endpoint[]>> mBlocks;
    Endpoint* mFree = nullptr;
    std::size_t mLeft = 0;
};

/// One property of an object as it was when the snapshot was taken.
struct PropertySnapshot {
    /// Hierarchical name ("Dunmo|TPointParameters|on").
    const std::string* name = nullptr;
    /// Name of the data type ("Double", "Color3", ...).
    const std::string* type = nullptr;
    /// The value as compact JSON text (see `PropertyValueJson`), kept by the snapshot's pool;
    /// empty when the property holds no value.
    std::string_view value;
    /// The SDK flag word.
    unsigned int flags = 0;
    /// The asset-library flag word.
    unsigned int assetFlags = 0;
    /// Source objects and source properties connected to the property, in order.
    EndpointRun sources;
};

/// One object as it was when the snapshot was taken.
struct ObjectSnapshot {
    /// A handle on the object's root property: it keeps the object's identity. Once the object is
    /// destroyed the handle becomes invalid (it never designates another object), so an object
    /// that is alive later is the same object exactly when this handle still leads to it.
    KVyxProperty handle;
    /// The object's address when the snapshot was taken (compare only while `IsAlive`).
    const KVyxObject* object = nullptr;
    /// The object's "id" in the file it was read from, or -1 (an object the conversion made, or
    /// one read without ids).
    std::int64_t fileId = -1;
    /// Name of the object.
    std::string name;
    /// Name of its class (the run-time class when it has one).
    const std::string* className = nullptr;
    /// Index of the document holding it, or -1.
    std::int64_t document = -1;
    /// Index of the object it refers to (`GetReferenceTo`), or -1.
    std::int64_t reference = -1;
    /// True for an object of an asset library (a definition, an instance, a library document):
    /// recorded by name and class only, as an end of connections; its properties and
    /// connections are not part of the snapshot.
    bool external = false;
    /// For an external object: the name of the asset library holding it (the library's own
    /// name for a library document). Empty otherwise.
    std::string library;
    /// True for a document.
    bool isDocument = false;
    /// The object's properties in creation order (empty for external objects).
    std::vector<PropertySnapshot> properties;
    /// Source objects and source properties connected to the object itself, in order.
    std::vector<Endpoint> sources;

    /// True while the object still lives (its handle is valid).
    bool IsAlive() const { return handle.IsValid(); }
};

/// The objects of the scene documents of a manager: every document that is not an asset library,
/// and every object reachable from them along connections (both directions, object and property
/// level) and references. Objects of asset libraries met on the way are recorded as external.
class SceneSnapshot {
public:
    /// Snapshot of `manager`'s scene documents, naming with `pool` (shared with the snapshot
    /// this one is compared with). An empty snapshot for a null manager.
    /// `fileIds`, when given, gives each object read from a file its id there.
    static SceneSnapshot Take(
        const KVyxSdkManager* manager, std::shared_ptr<StringPool> pool,
        const quenasset::io::FileIds* fileIds = nullptr);

    /// Every object, documents first in the manager's order, then in the order they were met.
    std::vector<ObjectSnapshot> objects;

    /// Index of `object` in `objects`, or -1 when the snapshot does not hold it.
    std::int64_t IndexOf(const KVyxObject* object) const;
    /// The pool the snapshot names with.
    const std::shared_ptr<StringPool>& Pool() const { return mPool; }

private:
    std::shared_ptr<StringPool> mPool;
    std::unordered_map<const KVyxObject*, std::uint32_t> mIndex;
    // The sources of the properties (shared by copies of the snapshot).
    std::shared_ptr<EndpointStore> mSources;
};

/// Calls `visit(source, property)` for every source connected to `object`: first those of the
/// object itself (`property` null), then those of each property in order (`property` its name).
template <typename Visit>
void ForEachSource(const ObjectSnapshot& object, Visit&& visit) {
    const std::string* const objectItself = nullptr;
    for (const Endpoint& source : object.sources)
        visit(source, objectItself);
    for (const PropertySnapshot& property : object.properties) {
        for (const Endpoint& source : property.sources)
            visit(source, property.name);
    }
}

/// Calls `visit(from, fromProperty, to, toProperty)` for every connection recorded in
/// `snapshot`: the source object's index and property (null for the object itself), then the
/// destination's, object by object in snapshot order and each as `ForEachSource` meets it.
template <typename Visit>
void ForEachConnection(const SceneSnapshot& snapshot, Visit&& visit) {
    for (std::size_t i = 0; i < snapshot.objects.size(); ++i) {
        const auto to = static_cast<std::uint32_t>(i);
        ForEachSource(snapshot.objects[i],
                      [&](const Endpoint& source, const std::string* property) {
                          visit(source.object, source.property, to, property);
                      });
    }
}

}  // namespace quenasset_tool
