// SPDX-License-Identifier: Apache-2.0
// Reading the object graph: objects in file order, then their properties, then connections in
// file order, then the orders a file gives explicitly, references, layers and binding tables.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <unordered_set>
#include <utility>

#include "io/detail/CastMemo.h"
#include "io/detail/FlatMap.h"
#include "io/detail/Graph.h"
#include "io/detail/ValueCodec.h"
#include "vyx/KVyxBindingTable.h"
#include "vyx/KVyxDocument.h"
#include "vyx/KVyxLayerContainer.h"
#include "vyx/KVyxLayerElement.h"
#include "vyx/KVyxNode.h"
#include "vyx/KVyxObject.h"
#include "vyx/KVyxScene.h"
#include "vyx/KVyxSurfaceMaterial.h"
#include "vyx/vyxVectorTemplate.h"

namespace quenasset::io::detail {

namespace {

/// Lists of properties up to this size are searched; longer ones get a map (whose keys cost an
/// allocation each, more than a search of a short list).
constexpr std::size_t kSearchedListSize = 64;

/// The keys of an object entry the reader knows, in the order of `ObjectKey`.
constexpr std::string_view kObjectKeys[] = {"id",
                                            "reference",
                                            "referencedBy",
                                            "properties",
                                            "sources",
                                            "externalDestinations",
                                            "destinationOrder",
                                            "rootNode",
                                            "layers",
                                            "elements",
                                            "entries"};
// The values index both kObjectKeys and the pointers in ObjectKeys, so a new key goes at the same
// place in the table and in this enum, before the count. SortKeys takes both with one N, so a
// difference in length does not compile, but a difference in order does.
enum ObjectKey {
    kId,
    kReference,
    kReferencedBy,
    kProperties,
    kSources,
    kExternalDestinations,
    kDestinationOrder,
    kRootNode,
    kLayers,
    kElements,
    kEntries,
    kObjectKeyCount
};
/// The keys of a property entry, in the order of `PropertyKey`.
constexpr std::string_view kPropertyKeys[] = {"name",
                                              "type",
                                              "typeCode",
                                              "value",
                                              "label",
                                              "flags",
                                              "assetFlags",
                                              "array",
                                              "sources",
                                              "externalDestinations",
                                              "destinationOrder"};
// Same rule as for ObjectKey. The last three names carry "Property" because both enums are
// unscoped and share one namespace, where kSources, kExternalDestinations and kDestinationOrder
// are taken already.
enum PropertyKey {
    kName,
    kType,
    kTypeCode,
    kValue,
    kLabel,
    kFlags,
    kAssetFlags,
    kArray,
    kPropertySources,
    kPropertyExternalDestinations,
    kPropertyDestinationOrder,
    kPropertyKeyCount
};

/// The members of one entry, found in one pass over its keys.
template <std::size_t N>
struct Keys {
    // Null stands for a key the entry does not have. The pointers lead into the entry's own Json,
    // which must stay in place and unchanged for as long as they are read.
    const Json* at[N] = {};
    const Json* operator[](std::size_t key) const { return at[key]; }
};
using ObjectKeys = Keys<kObjectKeyCount>;
using PropertyKeys = Keys<kPropertyKeyCount>;

/// Sorts the members of `item` into `keys`; fails at the first key neither the table nor
/// `extra` knows.
template <std::size_t N, typename Extra>
void SortKeys(JsonPath& path, const Json& item, const std::string_view (&table)[N], Keys<N>& keys,
              Extra&& extra) {
    for (const auto& member : item.items()) {
        const std::string& key = member.key();
        std::size_t found = N;
        for (std::size_t i = 0; i < N; ++i) {
            if (table[i] == key) {
                found = i;
                break;
            }
        }
        // A known key is stored by its place in the table: "value" is number 3 of kPropertyKeys,
        // so it lands in at[3] and is read back as item[kValue]. A key that only `extra` knows is
        // accepted without being stored; the hooks read such keys from the Json themselves.
        if (found < N) {
            keys.at[found] = &member.value();
        } else if (!extra(key)) {
            PathScope scope(path, key.c_str());
            Fail(path, "unknown key \"" + key + "\"");
        }
    }
}

// Each part ends in a zero byte, so the parts "a", "bc" and the parts "ab", "c" give different
// keys. Plain joining would give "abc" for both.
std::string PathKey(const std::vector<std::string>& parts) {
    std::string key;
    for (const std::string& part : parts) {
        key += part;
        key += '\0';
    }
    return key;
}

// Written as a JSON string, so quotes and control characters in a name show up escaped in
// messages.
std::string Quoted(const std::string& text) { return TextToJson(text).dump(); }

/// What a reference names.
struct Target {
    KVyxObject* object = nullptr;
    KVyxProperty property;  // valid for a property reference
    // Set when the hooks found the object through a "library" reference; ReadExternalDestinations
    // accepts no other kind of destination.
    bool external = false;
};

// Serves the set in SeenSources, whose keys are an owner object and the PathKey of a property on
// it.
struct PropertyHash {
    std::size_t operator()(const std::pair<const KVyxObject*, std::string>& key) const {
        return std::hash<const void*>()(key.first) ^ std::hash<std::string>()(key.second);
    }
};

/// Set of the sources met in one list, to refuse a source listed twice. Short lists are
/// searched; long ones get hash sets (a flat one for objects, which long lists mostly are).
class SeenSources {
public:
    bool Insert(const Target& target) {
        if (!target.property.IsValid()) {
            // The first 16 objects are searched in the vector. The next call copies them into the
            // hash set once, and from then on the set alone answers and the vector stays at 16.
            if (mObjects.size() < 16) {
                if (std::find(mObjects.begin(), mObjects.end(), target.object) != mObjects.end()) {
                    return false;
                }
                mObjects.push_back(target.object);
                return true;
            }
            if (mObjectSet.Size() == 0) {
                for (const KVyxObject* known : mObjects)
                    mObjectSet.Insert(FlatMap<char>::KeyOf(known), 1);
            }
            return mObjectSet.Insert(FlatMap<char>::KeyOf(target.object), 1).second;
        }
        // A property is known by its object and its whole path, so properties of the same name
        // under two different parents count as two sources.
        return mProperties.insert({target.object, PathKey(PropertyPath(target.property))}).second;
    }

private:
    std::vector<const KVyxObject*> mObjects;
    FlatMap<char> mObjectSet;
    std::unordered_set<std::pair<const KVyxObject*, std::string>, PropertyHash> mProperties;
};

// The place of a name is the number that ReadLayers casts to EMappingMode, so this order has to
// follow that enum. "ByPolygon", for instance, gives 3.
constexpr const char* kMappingNames[] = {"None",      "ByControlPoint", "ByPolygonVertex",
                                         "ByPolygon", "ByEdge",         "AllSame"};
// The places are cast to EReferenceMode in the same way: "Direct" gives 0 and "IndexToDirect"
// gives 2.
constexpr const char* kReferenceNames[] = {"Direct", "Index", "IndexToDirect"};

template <std::size_t N>
int ReadMode(JsonPath& path, const Json& value, const char* const (&names)[N], const char* what) {
    // A number is passed on as it stands once it fits an int; it is not compared with the names. A
    // text must match one of them exactly, including case.
    if (value.is_number()) {
        return static_cast<int>(ExpectInteger(path, value, std::numeric_limits<int>::min(),
                                              std::numeric_limits<int>::max(), what));
    }
    const std::string& name = ExpectString(path, value, what);
    for (std::size_t i = 0; i < N; ++i) {
        if (name == names[i])
            return static_cast<int>(i);
    }
    std::string known;
    for (std::size_t i = 0; i < N; ++i)
        known += (i ? ", " : "") + std::string(names[i]);
    // Fail does not return. This method ends without a value after it, and the code below uses
    // pointers right after a check that calls Fail.
    Fail(path, std::string("unknown ") + what + " \"" + name + "\" (one of " + known + ")");
}

}  // namespace

// All that one read knows. The phases run in the order of their numbers, and each builds on the
// ones before: Index fills the entries and the id map, Create sets their objects and plugs, and
// the connection, order and reference phases look ids up in what those two left. A phase moved
// forward would meet entries whose object is still null.
struct GraphReader::State {
    State(KVyxSdkManager& m, ReaderHooks& h, bool c) : manager(m), hooks(h), complete(c) {}

    /// A property of an entry that the file connects or orders: what the phases after the
    /// properties read of it.
    struct Plug {
        std::size_t index = 0;  // in the entry's "properties"
        KVyxProperty property;
        // These three are null when the entry has no such list. They point into the caller's Json
        // or, for a deferred property list, into keptValues.
        const Json* sources = nullptr;
        const Json* externals = nullptr;
        const Json* order = nullptr;
    };

    struct Entry {
        const Json* json = nullptr;
        ObjectKeys keys;
        long long id = 0;
        // Null after Index; set in Create, either to a new object or to the root node a scene was
        // made with.
        KVyxObject* object = nullptr;
        std::vector<Plug> plugs;
    };

    /// Sources listed for an object made with connections, and the destinations it met.
    struct Watch {
        // What the file lists as sources of the object's root, in file order; ReconcileWatched
        // takes its wanted order from here.
        std::vector<KVyxObject*> listedObjects;
        std::vector<KVyxProperty> listedProperties;
        // The destinations that the file connected from this object, in the order the connections
        // were made.
        std::vector<KVyxObject*> metObjects;
        std::vector<KVyxProperty> metProperties;
        // True once the object's entry has a "sources" list, even an empty one. An incomplete file
        // that has no such list leaves the sources as they came.
        bool listed = false;
    };

    KVyxSdkManager& manager;
    ReaderHooks& hooks;
    // True when the file describes its objects in full: own properties it does not list are
    // destroyed, fields it leaves out of a kept property are reset, and unlisted sources of
    // watched objects are undone. When false, what the file does not mention stays.
    bool complete;
    // The path of the object array as text, used in messages to name another entry, such as the
    // first one with the same id.
    std::string base;
    std::vector<Entry> entries;
    // From an object id to its place in `entries`. Ids are checked to be at least 0 before they
    // are cast to the unsigned key.
    FlatMap<std::size_t> byId;
    // From the id of a root node to the place of its scene's entry. Create passes over the entries
    // found here, because MakeEntry gives them the node that came with the scene.
    std::unordered_map<long long, std::size_t> rootNodeOf;
    // In the order of making, with the root nodes that came with scenes, including those that no
    // entry describes.
    std::vector<KVyxObject*> created;
    // One object for each entry, at the same index as in `entries`, whatever order they were made
    // in.
    std::vector<KVyxObject*> entryObjects;
    CastMemo<KVyxScene> asScene;
    std::vector<std::string> customTypeNames;
    std::unordered_map<const KVyxObject*, Watch> watched;
    // The order in which watched objects were made. The map has no fixed order, so
    // ReconcileWatched walks this list to give the same result on each run.
    std::vector<const KVyxObject*> watchOrder;
    // Copied in by Read; its values are used during Create and set to null after it.
    DeferredProperties deferred;
    /// What the later phases read of the property lists parsed from `deferred` (the lists
    /// themselves are dropped once read).
    std::deque<Json> keptValues;
    /// Buffers of `ReadPlainList`, kept from one list to the next.
    std::vector<PlainItem> plainItems;
    std::vector<KVyxDataType> plainTypes;
    /// Per place in a plain list, where its type was found among `typeNames` last.
    std::vector<std::size_t> plainTypeHints;
    /// `NameMark` of each of `plainItems`' names.
    std::vector<std::uint32_t> plainNameMarks;
    // One flag for each of the object's own properties: true when the list kept it. Those left
    // false are destroyed at the end of a complete list.
    std::vector<bool> plainMatched;
    std::vector<KVyxProperty> plainHandles;
    /// Data types by name, as `TypeNamed` has looked them up.
    std::vector<std::pair<std::string, KVyxDataType>> typeNames;
    // Holds the object's own properties while ReadPlainList works; kept as a member so that its
    // memory serves the next list too.
    std::vector<KVyxProperty> existingBuffer;
    // Gives FromName the zero-terminated text it needs from a name that is only a view.
    std::string nameBuffer;

    // ---- references -------------------------------------------------------------------------

    KVyxObject* ObjectOfId(JsonPath& path, const Json& value) {
        const long long id =
            ExpectInteger(path, value, 0, std::numeric_limits<long long>::max(), "an object id");
        const std::size_t* found = byId.Find(static_cast<std::uint64_t>(id));
        if (found == nullptr)
            Fail(path, "no object has id " + std::to_string(id));
        // Null if the entry's object is not made yet; the phases that resolve ids therefore come
        // after Create.
        return entries[*found].object;
    }

    /// How many items ahead of the one connected a list of sources is fetched.
    static constexpr std::size_t kSourceLookahead = 8;

    /// Asks for the object an id names to be fetched into the cache; does nothing for anything
    /// else (what it is is checked when it is read).
    void PrefetchObjectOf(const Json& reference) const {
        if (!reference.is_number_unsigned())
            return;
        const std::size_t* found = byId.Find(reference.get<std::uint64_t>());
        if (found == nullptr)
            return;
        const KVyxObject* object = entries[*found].object;
        if (object != nullptr) {
            __builtin_prefetch(object);
            __builtin_prefetch(reinterpret_cast<const char*>(object) + 64);
        }
    }

    // Takes three forms: a plain id such as 7, an object with "object" and perhaps "property", or
    // an object with "library", which the hooks look up. For a property reference both fields are
    // set, `object` being the owner, so callers tell the two kinds apart by asking whether
    // `property` is valid.
    Target Resolve(JsonPath& path, const Json& reference) {
        Target target;
        if (reference.is_number()) {
            target.object = ObjectOfId(path, reference);
            return target;
        }
        if (!reference.is_object()) {
            Fail(path, std::string("a reference must be an object id or an object, not ") +
                           KindName(reference));
        }
        const Json* property = Member(reference, "property");
        if (const Json* id = Member(reference, "object")) {
            // "object" is looked for first, so a reference that also has "library" comes here,
            // where "library" is not among the keys allowed.
            CheckKeys(path, reference, {"object", "property"});
            PathScope scope(path, "object");
            target.object = ObjectOfId(path, *id);
        } else if (Member(reference, "library") != nullptr) {
            CheckKeys(path, reference,
                      {"library", "definition", "index", "implementation", "table", "property"});
            target.object = hooks.ResolveExternal(path, reference);
            target.external = true;
        } else {
            Fail(path, "a reference object needs \"object\" or \"library\"");
        }
        if (property != nullptr) {
            PathScope scope(path, "property");
            // A property may lie below others, so its name is decoded into parts and followed from
            // the object's root downwards.
            const std::vector<std::string> parts = DecodePath(path, *property);
            target.property = FindByPath(target.object, parts);
            if (!target.property.IsValid()) {
                Fail(path, "object " + Quoted(target.object->GetName()) + " has no property " +
                               Quoted(JoinPath(parts)));
            }
        }
        return target;
    }

    // ---- phase 1: ids -----------------------------------------------------------------------

    void Index(JsonPath& path, const Json& objects) {
        // Checks ids and root nodes for the whole file before any object exists, so a file that is
        // wrong here fails with nothing made.
        ExpectArray(path, objects, "\"objects\"");
        entries.resize(objects.size());
        std::vector<std::pair<std::size_t, long long>> rootNodes;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            PathScope scope(path, i);
            const Json& item = objects[i];
            ExpectObject(path, item, "an object entry");
            SortKeys(path, item, kObjectKeys, entries[i].keys,
                     [&](const std::string& key) { return hooks.IsIdentityKey(key); });
            const Json* id = entries[i].keys[kId];
            if (id == nullptr)
                Fail(path, "the object entry needs an \"id\"");
            PathScope idScope(path, "id");
            // Points into `objects`, as the keys do, so that array has to outlive the read.
            entries[i].json = &item;
            entries[i].id =
                ExpectInteger(path, *id, 0, std::numeric_limits<long long>::max(), "the id");
            // With the ids 5, 6, 5 the third insert adds nothing and gives back the value stored
            // first, 0, so the message can name the entry where the id was first used.
            const auto inserted = byId.Insert(static_cast<std::uint64_t>(entries[i].id), i);
            if (!inserted.second) {
                Fail(path, "id " + std::to_string(entries[i].id) + " is used twice (first at " +
                               base + "/" + std::to_string(*inserted.first) + ")");
            }
        }
        // A second pass, because a scene may name a node that is listed after it and is known only
        // once each id is in the map.
        for (std::size_t i = 0; i < objects.size(); ++i) {
            const Json* root = entries[i].keys[kRootNode];
            // Null and absent differ later: null means a scene without a root node, while a
            // missing key leaves the scene the node it was made with.
            if (root == nullptr || root->is_null())
                continue;
            PathScope scope(path, i);
            PathScope key(path, "rootNode");
            // Judged from the Json, as there is no object to ask yet. MakeEntry checks the object
            // again, which also catches a null "rootNode" on something that is not a scene.
            if (!hooks.IsSceneEntry(*entries[i].json))
                Fail(path, "only scenes have a root node");
            const long long nodeId = ExpectInteger(
                path, *root, 0, std::numeric_limits<long long>::max(), "the root node id");
            const std::size_t* node = byId.Find(static_cast<std::uint64_t>(nodeId));
            if (node == nullptr)
                Fail(path, "no object has id " + std::to_string(nodeId));
            if (!hooks.IsNodeEntry(*entries[*node].json)) {
                Fail(path, "the root node must be an object of class \"KVyxNode\"");
            }
            // A node can be the root of one scene only. A failed emplace leaves the first scene's
            // place in the map, and the message names that one.
            const auto inserted = rootNodeOf.emplace(nodeId, i);
            if (!inserted.second) {
                Fail(path, "object " + std::to_string(nodeId) +
                               " is already the root node of the scene at " + base + "/" +
                               std::to_string(inserted.first->second));
            }
        }
    }

    // ---- phase 2: objects -------------------------------------------------------------------

    /// Makes the object of entry `i` and reads its properties; returns the entry of the scene
    /// root node it bound, or -1.
    long MakeEntry(JsonPath& path, std::size_t i) {
        PathScope scope(path, i);
        const Json& item = *entries[i].json;
        KVyxObject* object = hooks.CreateObject(path, item);
        // Recorded before its properties are read, so that Created includes the object even when
        // reading them fails.
        created.push_back(object);
        entries[i].object = object;
        ReadPropertiesOf(path, entries[i], i);
        const Json* root = entries[i].keys[kRootNode];
        auto* scene = asScene(object);
        if (scene == nullptr) {
            if (root != nullptr) {
                PathScope key(path, "rootNode");
                Fail(path, "only scenes have a root node");
            }
            return -1;
        }
        KVyxNode* node = scene->GetRootNode();
        if (node == nullptr) {
            if (root != nullptr && !root->is_null()) {
                PathScope key(path, "rootNode");
                Fail(path, "the scene was made without a root node");
            }
            return -1;
        }
        if (root != nullptr && root->is_null()) {
            // Destroyed without being put into `created`, which would otherwise hold a pointer to
            // an object that is gone.
            node->Destroy(false, false);
            return -1;
        }
        created.push_back(node);
        // The node stays and counts as created, but there is no entry to fill it from.
        if (root == nullptr)
            return -1;
        // Index has looked this id up and checked its entry, so the result cannot be null here.
        const std::size_t nodeEntry = *byId.Find(root->get<std::uint64_t>());
        // The entry takes over the node that the scene already has instead of getting an object of
        // its own; Create then names it and reads its properties.
        entries[nodeEntry].object = node;
        return static_cast<long>(nodeEntry);
    }

    /// Makes the objects in file order, each with its properties (so that an instance made from
    /// a definition finds the definition complete). A scene's root node takes the identity and
    /// the properties of its entry as the scene is made.
    void Create(JsonPath& path) {
        // Root nodes are filled in right after their scene. With a scene at 0 whose root node is
        // entry 2, and a mesh at 1, the order is 0, 2, 1, and entry 2 is passed over when the loop
        // gets there.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (rootNodeOf.count(entries[i].id) != 0)
                continue;  // made with its scene
            const long nodeEntry = MakeEntry(path, i);
            if (nodeEntry < 0)
                continue;
            const std::size_t node = static_cast<std::size_t>(nodeEntry);
            PathScope nodeScope(path, node);
            // CreateObject was not called for this entry, so the hooks get the entry here together
            // with the object that already exists.
            hooks.NameExisting(path, *entries[node].json, *entries[node].object);
            ReadPropertiesOf(path, entries[node], node);
        }
        entryObjects.reserve(entries.size());
        for (const Entry& entry : entries)
            entryObjects.push_back(entry.object);
        // Objects made with connections (a scene and its root node, members of a library)
        // have their lists reconciled with the file's once all connections are made.
        for (KVyxObject* object : created) {
            // Asked before the first connection of the file is made, so whatever a root has at
            // this point came with making the objects. Asked later, it would be true for nearly
            // everything.
            const KVyxProperty& root = object->RootProperty;
            if (root.HasConnections()) {
                watched.emplace(object, Watch());
                watchOrder.push_back(object);
            }
        }
    }

    // ---- phase 3: properties ----------------------------------------------------------------

    /// Sets what a property entry gives of `property`; `valueRead` when its value is set already.
    /// `knownPlain`: `property.HasNoLabelFlagsOrArray()` when the caller has read it already.
    void ApplyFields(JsonPath& path, const PropertyKeys& item, KVyxProperty& property,
                     const KVyxDataType& type, bool kept, bool valueRead = false,
                     const bool* knownPlain = nullptr) {
        // Only a kept property in a complete file can hold something the entry fails to mention
        // and that has to go. A property just made has nothing old, and an incomplete file leaves
        // such things alone.
        const bool reset = complete && kept;
        if (valueRead) {
            // Set by the caller.
        } else if (const Json* value = item[kValue]) {
            PathScope scope(path, "value");
            if (!HoldsValue(type)) {
                Fail(path, std::string("data type \"") + type.GetName() + "\" holds no value");
            }
            DecodeValue(path, *value, property, type);
        } else if (reset) {
            ResetValue(property, type);
        }
        // A kept property without a label, flags or an array (most are) has nothing to clear.
        const bool clear =
            reset && !(knownPlain != nullptr ? *knownPlain : property.HasNoLabelFlagsOrArray());
        // Each field below follows one pattern: given, it is set; absent, it is cleared, but only
        // when `clear` holds and the property has something there, so a plain property is not
        // written to for nothing.
        if (const Json* label = item[kLabel]) {
            PathScope scope(path, "label");
            property.SetLabel(ExpectName(path, *label, "the label").c_str());
        } else if (const std::string* own = clear ? property.GetLabelText() : nullptr;
                   own != nullptr && !own->empty()) {
            property.SetLabel("");
        }
        if (const Json* flags = item[kFlags]) {
            PathScope scope(path, "flags");
            const unsigned int word = DecodeFlags(path, *flags);
            // All bits are cleared before the listed ones are set. With 0x5 on the property and
            // 0x2 in the file the result is 0x2; setting alone would give 0x7.
            property.ModifyFlag(~0U, false);
            property.ModifyFlag(word, true);
        } else if (clear && property.GetFlags() != 0) {
            property.ModifyFlag(~0U, false);
        }
        if (const Json* assetFlags = item[kAssetFlags]) {
            PathScope scope(path, "assetFlags");
            property.SetCorvelPropFlags(static_cast<unsigned int>(
                ExpectInteger(path, *assetFlags, 0, 0xFFFFFFFFLL, "the asset flag word")));
        } else if (clear && property.GetCorvelPropFlags() != 0) {
            property.SetCorvelPropFlags(0);
        }
        if (const Json* array = item[kArray]) {
            PathScope scope(path, "array");
            ExpectObject(path, *array, "\"array\"");
            CheckKeys(path, *array, {"variable", "items"});
            bool variable = false;
            if (const Json* v = Member(*array, "variable")) {
                PathScope key(path, "variable");
                variable = ExpectBool(path, *v, "\"variable\"");
            }
            const Json* items = Member(*array, "items");
            // Counted before ExpectArray has looked at "items", and used only after it has passed.
            const std::size_t count = items == nullptr ? 0 : items->size();
            if (items != nullptr) {
                PathScope key(path, "items");
                ExpectArray(path, *items, "\"items\"");
            }
            // SetArraySize takes an int. The size is compared first, so a count too large for one
            // never gets as far as the cast.
            if (count > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
                !property.SetArraySize(static_cast<int>(count), variable)) {
                Fail(path, "this property cannot be an array");
            }
            if (items != nullptr) {
                PathScope key(path, "items");
                for (std::size_t k = 0; k < count; ++k) {
                    PathScope itemScope(path, k);
                    KVyxProperty slot = property.GetArrayItem(static_cast<int>(k));
                    // The array of a type without a value still has a length. Its items must then
                    // be written as null, one for each slot.
                    if (HoldsValue(type)) {
                        DecodeValue(path, (*items)[k], slot, type);
                    } else if (!(*items)[k].is_null()) {
                        Fail(path, std::string("data type \"") + type.GetName() +
                                       "\" holds no value: its array items must be null");
                    }
                }
            }
        } else if (clear && (property.GetArraySize() > 0 || property.IsVariableArray())) {
            // Also turns off a variable array that is empty at the moment, which the size alone
            // would not show.
            property.SetArraySize(0, false);
        }
    }

    /// `ApplyFields` for an entry that gives nothing beyond its value (set already when
    /// `valueRead`): in line, as a kept property mostly has nothing to reset or clear.
    void ApplyNoFields(JsonPath& path, KVyxProperty& property, const KVyxDataType& type, bool kept,
                       bool valueRead, const bool* knownPlain) {
        // A new property, and any property in an incomplete file, has nothing to reset, so most
        // calls end here or at the plain check below.
        if (!(complete && kept))
            return;
        if (!valueRead)
            ResetValue(property, type);
        if (knownPlain != nullptr ? *knownPlain : property.HasNoLabelFlagsOrArray())
            return;
        // With no key present, ApplyFields does nothing but clear what the property still has.
        static const PropertyKeys kNoFields;
        // The line above has just found the property not plain. Passing that on spares a second
        // look, and `valueRead` is passed as true because the value is dealt with.
        const bool plain = false;
        ApplyFields(path, kNoFields, property, type, kept, true, &plain);
    }

    /// Position of `property` among `existing`, or -1 (a map serves long lists).
    static long PositionAmong(const std::vector<KVyxProperty>& existing,
                              const std::unordered_map<std::string, long>& positions,
                              const KVyxProperty& property, const std::vector<std::string>& parts) {
        if (!property.IsValid())
            return -1;
        // An empty map means a short list: ReadPropertyList fills it only above kSearchedListSize
        // properties.
        if (positions.empty()) {
            for (std::size_t i = 0; i < existing.size(); ++i) {
                if (existing[i] == property)
                    return static_cast<long>(i);
            }
            return -1;
        }
        // The map keeps the first property of each path. The handle is compared as well, so a
        // different property with the same path gives -1 and not the wrong position.
        const auto at = positions.find(PathKey(parts));
        if (at == positions.end() ||
            !(existing[static_cast<std::size_t>(at->second)] == property)) {
            return -1;
        }
        return at->second;
    }

    /// How far a property list has come among the object's own properties: the position of the
    /// last one kept, and whether one has been made since.
    struct ListOrder {
        // Starts at -1, so that the property at position 0 counts as coming after it.
        long last = -1;
        // Once set it stays set for the rest of the list, and nothing more is kept.
        bool appended = false;
    };

    /// The property a list entry reads into: `found` (at `position` among the object's own
    /// properties, -1 for none) is kept (`kept`) when it comes after the last one kept, before
    /// any made, and has the data type listed; otherwise it is destroyed when there, and the
    /// property made again in the order listed by `make`. `shown` gives the entry's name for
    /// messages. `foundType`: the data type of `found` when the caller has read it already.
    template <typename Shown, typename Make>
    KVyxProperty KeepOrMake(JsonPath& path, KVyxObject& object, ListOrder& order,
                            std::vector<bool>& matched, KVyxProperty& found, long position,
                            const KVyxDataType& type, bool& kept, const Shown& shown,
                            const Make& make, const KVyxDataType* foundType = nullptr) {
        // Keeps as much as the listed order allows. With A, B, C on the object and A, C, B in the
        // file, A is kept at 0 and C at 2. B, at 1, lies before C, so it is destroyed and made
        // again at the end. Any later entry must be made again too, since a kept one would stand
        // before the new B.
        kept = position >= 0 && !order.appended && position > order.last &&
               (foundType != nullptr ? *foundType : found.GetPropertyDataType()) == type;
        if (kept) {
            order.last = position;
            matched[static_cast<std::size_t>(position)] = true;
            return found;
        }
        if (found.IsValid()) {
            // The hooks can protect a property. The read then fails rather than leaving it in an
            // order the file does not give.
            if (!hooks.MayDestroy(object, found))
                Fail(path,
                     "property " + Quoted(shown()) + " cannot be made again in the order listed");
            // Goes before the new one is made, so that two of the same name never stand side by
            // side. Its flag in `matched` stays false; the final clean-up skips it because its
            // handle is no longer valid.
            found.Destroy();
        }
        KVyxProperty handle = make();
        if (!handle.IsValid())
            Fail(path, "property " + Quoted(shown()) + " cannot be created");
        order.appended = true;
        return handle;
    }

    void ReadPropertyList(JsonPath& path, KVyxObject& object, const Json& list,
                          std::vector<KVyxProperty>& handles, std::vector<PropertyKeys>& keys) {
        // Works in three steps: gather what the object has, check all listed names, then keep or
        // make each property in file order. A complete file ends with the removal of what was not
        // listed. On return handles[k] and keys[k] belong to entry k.
        ExpectArray(path, list, "\"properties\"");
        // What the object has already (its class's properties), in creation order.
        std::vector<KVyxProperty> existing;
        object.AppendProperties(existing);
        std::unordered_map<std::string, long> existingPositions;
        if (existing.size() > kSearchedListSize) {
            for (std::size_t i = 0; i < existing.size(); ++i) {
                existingPositions.emplace(PathKey(PropertyPath(existing[i])), static_cast<long>(i));
            }
        }
        std::vector<bool> matched(existing.size(), false);

        // Every listed name first: a parent must come before its children.
        const std::size_t count = list.size();
        keys.assign(count, PropertyKeys());
        std::vector<std::vector<std::string>> names(count);
        std::unordered_map<std::string, std::size_t> listedAt;
        // Gives the place of a name among the first `before` entries, or -1. The map covers the
        // whole list once it is filled, so a place at or after `before` counts as not found;
        // `before` equal to `count` asks whether the name is listed at all.
        auto findListed = [&](const std::vector<std::string>& parts, std::size_t before) -> long {
            if (count <= kSearchedListSize) {
                for (std::size_t j = 0; j < before; ++j) {
                    if (names[j] == parts)
                        return static_cast<long>(j);
                }
                return -1;
            }
            const auto found = listedAt.find(PathKey(parts));
            return found == listedAt.end() || found->second >= before
                       ? -1
                       : static_cast<long>(found->second);
        };
        for (std::size_t k = 0; k < count; ++k) {
            PathScope scope(path, k);
            const Json& item = list[k];
            ExpectObject(path, item, "a property entry");
            SortKeys(path, item, kPropertyKeys, keys[k],
                     [&](const std::string& key) { return hooks.IsPropertyKey(key); });
            const Json* name = keys[k][kName];
            if (name == nullptr)
                Fail(path, "the property entry needs a \"name\"");
            PathScope key(path, "name");
            names[k] = DecodePath(path, *name);
            // Looks only at the names before this one, and this one goes into the map afterwards,
            // so a name does not find itself.
            if (findListed(names[k], k) >= 0) {
                Fail(path, "property " + Quoted(JoinPath(names[k])) + " is listed twice");
            }
            if (count > kSearchedListSize)
                listedAt.emplace(PathKey(names[k]), k);
        }

        handles.assign(count, KVyxProperty());
        ListOrder order;
        for (std::size_t k = 0; k < count; ++k) {
            PathScope scope(path, k);
            const Json& item = list[k];
            const PropertyKeys& fields = keys[k];
            const std::vector<std::string>& parts = names[k];
            KVyxProperty parent = object.RootProperty;
            if (parts.size() > 1) {
                const std::vector<std::string> parentParts(parts.begin(), parts.end() - 1);
                const bool before = findListed(parentParts, k) >= 0;
                const bool later = !before && findListed(parentParts, count) >= 0;
                // Finds a parent that the object came with as well as one made earlier in this
                // same loop.
                parent = FindByPath(&object, parentParts);
                // Refused when the parent is listed further down or is not on the object. A
                // complete file must list it above even if the object has it, because an unlisted
                // parent would be destroyed at the end. An incomplete file may add a child to a
                // parent it does not mention.
                if (later || !parent.IsValid() || (complete && !before)) {
                    PathScope key(path, "name");
                    Fail(path, "the parent " + Quoted(JoinPath(parentParts)) + " of property " +
                                   Quoted(JoinPath(parts)) + " must be listed before it");
                }
            }
            // The hooks can claim an entry from its Json. They then give its data type and make
            // the property, and "type" is not asked for here.
            const bool hookMade = hooks.MakesProperty(item);
            KVyxDataType type;
            if (hookMade) {
                type = hooks.PropertyDataType(path, item);
            } else {
                if (fields[kType] == nullptr)
                    Fail(path, "the property entry needs a \"type\"");
                type = ReadDataType(path, *fields[kType], fields[kTypeCode], customTypeNames);
            }
            const std::string& name = parts.back();
            // An object that came without properties has none to keep, so the search by name is
            // left out.
            KVyxProperty found =
                existing.empty() ? KVyxProperty() : parent.Find(name.c_str(), true);
            const long position = PositionAmong(existing, existingPositions, found, parts);
            bool keep = false;
            KVyxProperty handle = KeepOrMake(
                path, object, order, matched, found, position, type, keep,
                [&]() { return JoinPath(parts); },
                [&]() {
                    if (!hookMade)
                        return KVyxProperty::Create(parent, type, name.c_str(), "", false);
                    if (parts.size() != 1) {
                        PathScope key(path, "name");
                        Fail(path, "asset properties are top-level properties");
                    }
                    return hooks.CreateProperty(path, object, name, item);
                });
            // Comes before ApplyFields, so what the entry itself gives is set after anything the
            // hooks do to the property.
            hooks.AfterProperty(path, object, handle, item, keep);
            ApplyFields(path, fields, handle, type, keep);
            handles[k] = std::move(handle);
        }
        if (!complete)
            return;
        for (std::size_t i = 0; i < existing.size(); ++i) {
            // An invalid handle belongs to a property that is gone already, for instance one that
            // KeepOrMake destroyed to make it again.
            if (matched[i] || !existing[i].IsValid())
                continue;
            if (!hooks.MayDestroy(object, existing[i])) {
                Fail(path, "property " + Quoted(JoinPath(PropertyPath(existing[i]))) +
                               " of this object is not listed, and cannot be removed");
            }
            existing[i].Destroy();
        }
    }

    /// Sets the numbers of a value of two to four doubles, as `DecodeValue` would.
    static void WriteNumbers(JsonPath& path, KVyxProperty& property, const KVyxDataType& type,
                             const double* numbers) {
        // Set reads a value of the type that `code` names through a bare pointer, so the numbers
        // are first copied into that type. Another type leaves `set` false and fails below.
        const EVyxType code = type.GetType();
        bool set = false;
        if (code == eVyxDouble2) {
            vyxDouble2 v;
            std::copy(numbers, numbers + 2, v.mData);
            set = property.Set(&v, code, false);
        } else if (code == eVyxDouble3) {
            vyxDouble3 v;
            std::copy(numbers, numbers + 3, v.mData);
            set = property.Set(&v, code, false);
        } else if (code == eVyxDouble4) {
            vyxDouble4 v;
            std::copy(numbers, numbers + 4, v.mData);
            set = property.Set(&v, code, false);
        }
        if (!set) {
            PathScope scope(path, "value");
            Fail(path, "the property refused the value");
        }
    }

    /// The number of doubles a value of `type` holds when it is two to four, otherwise 0.
    static std::size_t NumbersOf(const KVyxDataType& type) {
        switch (type.GetType()) {
            case eVyxDouble2:
                return 2;
            case eVyxDouble3:
                return 3;
            case eVyxDouble4:
                return 4;
            default:
                return 0;
        }
    }

    /// True when `name` holds neither '|' (which parts a hierarchical name) nor the zero byte;
    /// looked at eight bytes at a time, the last word overlapping.
    static bool IsPlainName(std::string_view name) {
        constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
        constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
        // Finds out whether any of eight bytes is zero. For a zero byte, 0x00 minus 0x01 gives
        // 0xFF, and both that and its complement have the high bit. For 'A', 0x41, it gives 0x40
        // and the bit is clear. A borrow can mark the byte next to a zero one, so the result tells
        // that there is a zero, not where.
        auto plain = [&](std::uint64_t word) {
            // Each '|' becomes zero under this exclusive or (0x7C with 0x7C), so the same zero
            // test finds the bars.
            const std::uint64_t bars = word ^ (kOnes * static_cast<unsigned char>('|'));
            return (((word - kOnes) & ~word) & kHighs) == 0 &&
                   (((bars - kOnes) & ~bars) & kHighs) == 0;
        };
        const char* at = name.data();
        const std::size_t size = name.size();
        // Too short for one whole word; reading eight bytes would run past the end.
        if (size < 8) {
            for (std::size_t i = 0; i < size; ++i) {
                if (at[i] == '|' || at[i] == '\0')
                    return false;
            }
            return true;
        }
        std::uint64_t word = 0;
        // A name of 13 bytes is read at offset 0 and then, after the loop, at offset 5, with bytes
        // 5 to 7 read twice. A name of exactly 8 bytes skips the loop. memcpy is used because the
        // offsets need not be aligned.
        for (const char* const last = at + size - 8; at < last; at += 8) {
            std::memcpy(&word, at, sizeof(word));
            if (!plain(word))
                return false;
        }
        std::memcpy(&word, name.data() + size - 8, sizeof(word));
        return plain(word);
    }

    /// A name's length and its first and last bytes: names that differ there differ.
    static std::uint32_t NameMark(std::string_view name) {
        // "Size" gives 0x00045365: length 4, then 'S' 0x53 and 'e' 0x65. The name must not be
        // empty, which ReadPlainList checks first. Long lengths lose their upper bits, so equal
        // marks mean only that the names may be equal.
        return static_cast<std::uint32_t>(name.size()) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(name.front())) << 8 |
               static_cast<unsigned char>(name.back());
    }

    /// The data type named `name` (invalid for none, and for a name with the zero byte); the
    /// few names a file uses are kept. `hint`: where among them to look first (where the name
    /// was found last), updated.
    KVyxDataType TypeNamed(std::string_view name, std::size_t& hint) {
        // The hint is a position and not a pointer, because the vector may move as it grows. A
        // stale or too large hint costs a search but cannot give a wrong type.
        if (hint < typeNames.size() && typeNames[hint].first == name)
            return typeNames[hint].second;
        for (std::size_t i = 0; i < typeNames.size(); ++i) {
            if (typeNames[i].first == name) {
                hint = i;
                return typeNames[i].second;
            }
        }
        // FromName reads up to the first zero byte and would take a longer name for the part
        // before it.
        if (name.find('\0') != std::string_view::npos)
            return KVyxDataType();
        nameBuffer.assign(name.data(), name.size());
        const KVyxDataType type = KVyxDataType::FromName(nameBuffer.c_str());
        // Unknown names are remembered too, with their invalid type. Once 64 are stored, a further
        // name is looked up each time it comes.
        if (typeNames.size() < 64)
            typeNames.emplace_back(nameBuffer, type);
        return type;
    }

    /// Reads a property list of plain entries (see `ReadPlainItems`) onto `object` straight
    /// from the parser's events, as `ReadPropertyList` reads it from a tree. False, having
    /// changed nothing, for a list that needs what only `ReadPropertyList` does (hierarchical
    /// names, names listed twice, unknown data types, values of other forms, hooks that take part).
    bool ReadPlainList(JsonPath& path, KVyxObject& object, std::string_view events,
                       std::vector<KVyxProperty>& handles) {
        if (!hooks.ReadsPlainLists() || !ReadPlainItems(events, plainItems))
            return false;
        const std::size_t count = plainItems.size();
        // ReadPropertyList has maps for longer lists; this method only searches, so it leaves them
        // to it.
        if (count > kSearchedListSize)
            return false;
        plainTypes.resize(count);
        plainNameMarks.resize(count);
        std::uint64_t seenMarks = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const PlainItem& item = plainItems[k];
            if (item.name.empty() || item.type.empty())
                return false;
            // Create and Find take zero-terminated text and would cut a name at a zero byte, and a
            // '|' would need the parent handling that this method does not have.
            if (!IsPlainName(item.name))
                return false;
            // Lists of one class list their types alike: the type of the entry at the same place
            // in the last list is looked at first.
            if (plainTypeHints.size() <= k)
                plainTypeHints.resize(k + 1, 0);
            const KVyxDataType type = TypeNamed(item.type, plainTypeHints[k]);
            // Three numbers fit only a type of three doubles. Any other pairing goes back to
            // ReadPropertyList, where DecodeValue decides about it.
            if (!type.IsValid() || (item.numberCount > 0 && NumbersOf(type) != item.numberCount))
                return false;
            // Names listed twice: only names of the same length and ends are compared, and
            // only once one of those has been seen.
            const std::uint32_t mark = NameMark(item.name);
            // The product keeps 32 bits and its top 6 choose one of the 64 bits of seenMarks. A
            // clear bit proves that no earlier name had this mark. A set bit may be chance, so the
            // names themselves are compared before the list is given up.
            const std::uint64_t markBit = std::uint64_t{1} << ((mark * 2654435761U) >> 26);
            if ((seenMarks & markBit) != 0) {
                for (std::size_t j = 0; j < k; ++j) {
                    if (plainNameMarks[j] == mark && plainItems[j].name == item.name)
                        return false;
                }
            }
            seenMarks |= markBit;
            plainNameMarks[k] = mark;
            plainTypes[k] = type;
        }
        std::vector<KVyxProperty>& existing = existingBuffer;
        existing.clear();
        object.AppendProperties(existing);
        if (existing.size() > kSearchedListSize)
            return false;
        // Nothing has changed so far; from here on the list is read as `ReadPropertyList` does.
        std::vector<bool>& matched = plainMatched;
        // Sets each flag back to false, as the buffer still holds those of the last list.
        matched.assign(existing.size(), false);
        handles.clear();
        handles.reserve(count);
        ListOrder order;
        std::string_view nextName;
        bool nextTopLevel = false;
        KVyxDataType nextType;
        bool nextPlain = false;
        for (std::size_t k = 0; k < count; ++k) {
            PathScope scope(path, k);
            const PlainItem& item = plainItems[k];
            const KVyxDataType& type = plainTypes[k];
            // The name is followed by a zero byte where it stands (`ReadPlainItems`).
            const char* const name = item.name.data();
            const KVyxProperty& parent = object.RootProperty;
            const auto shown = [&]() { return std::string(item.name); };
            const auto make = [&]() { return KVyxProperty::Create(parent, type, name, "", false); };
            bool keep = false;
            // Whether the property kept is the one whose facts are read (`nextPlain` holds then).
            bool factsRead = false;
            // Mostly the next one after the last kept: looked at first (its name, place and data
            // type read in one call). Top-level names are unique, so the next one, when it is
            // top-level and of this name, is the one `Find` would give.
            const std::size_t next = static_cast<std::size_t>(order.last + 1);
            if (next < existing.size() &&
                existing[next].GetListedFacts(nextName, nextTopLevel, nextType, nextPlain) &&
                nextName == item.name && nextTopLevel) {
                if (!order.appended && nextType == type) {
                    // Kept, as `KeepOrMake` keeps it (it comes right after the last kept).
                    keep = true;
                    factsRead = true;
                    order.last = static_cast<long>(next);
                    matched[next] = true;
                    handles.push_back(existing[next]);
                } else {
                    // The right name, but a property has been made before it or its data type
                    // differs, so KeepOrMake destroys it and makes it again. Passing nextType
                    // spares reading the type twice.
                    KVyxProperty found = existing[next];
                    handles.push_back(KeepOrMake(path, object, order, matched, found,
                                                 static_cast<long>(next), type, keep, shown, make,
                                                 &nextType));
                }
            } else {
                // The next property is not the one listed: the file skips some, orders them
                // differently or adds one. The search by name then gives the property, and the
                // loop its position.
                KVyxProperty found;
                long position = -1;
                if (!existing.empty()) {
                    found = parent.Find(name, true);
                    for (std::size_t i = 0; found.IsValid() && i < existing.size(); ++i) {
                        if (existing[i] == found) {
                            position = static_cast<long>(i);
                            break;
                        }
                    }
                }
                handles.push_back(KeepOrMake(path, object, order, matched, found, position, type,
                                             keep, shown, make));
            }
            KVyxProperty& handle = handles.back();
            // A kept property is the one looked at above, and setting its value changes none of
            // its label, flags or array.
            const bool* plain = factsRead ? &nextPlain : nullptr;
            // The cases go from cheap to general: two to four numbers are written directly, an
            // entry without a value needs at most a reset, a simple scalar is decoded without
            // building Json, and the rest takes the way of a tree through ApplyFields.
            if (item.numberCount > 0) {
                WriteNumbers(path, handle, type, item.numbers);
                ApplyNoFields(path, handle, type, keep, true, plain);
            } else if (item.kind == PlainItem::kNoValue) {
                ApplyNoFields(path, handle, type, keep, false, plain);
            } else if (item.kind != PlainItem::kText && item.kind != PlainItem::kTree &&
                       DecodePlainScalar(path, item, handle, type.GetType())) {
                ApplyNoFields(path, handle, type, keep, true, plain);
            } else {
                PropertyKeys fields;
                // Has a name of its own so that it lives until ApplyFields returns, since `fields`
                // only points to it.
                const Json scalar = item.kind == PlainItem::kTree ? Json() : item.ScalarJson();
                fields.at[kValue] = item.kind == PlainItem::kTree ? &item.tree : &scalar;
                ApplyFields(path, fields, handle, type, keep, false, plain);
            }
        }
        if (!complete)
            return true;
        // The same removal as at the end of ReadPropertyList, needed here because a list read by
        // this method does not pass through there.
        for (std::size_t i = 0; i < existing.size(); ++i) {
            if (matched[i] || !existing[i].IsValid())
                continue;
            if (!hooks.MayDestroy(object, existing[i])) {
                Fail(path, "property " + Quoted(JoinPath(PropertyPath(existing[i]))) +
                               " of this object is not listed, and cannot be removed");
            }
            existing[i].Destroy();
        }
        return true;
    }

    /// Reads the properties of entry `index` and keeps what the later phases need of them.
    void ReadPropertiesOf(JsonPath& path, Entry& entry, std::size_t index) {
        static const Json kNone = Json::array();
        const Json* list = entry.keys[kProperties];
        // Without a list an incomplete file leaves the object as it is. A complete one goes on
        // with an empty list, so the object's own properties are removed or, where the hooks
        // forbid that, the read fails.
        if (list == nullptr && !complete)
            return;
        PathScope key(path, "properties");
        Json parsed;
        const std::string_view* events =
            deferred.values != nullptr ? deferred.values->At(index) : nullptr;
        if (list != nullptr && events != nullptr) {
            std::vector<KVyxProperty>& handles = plainHandles;
            if (ReadPlainList(path, *entry.object, *events, handles)) {
                // Plain entries have no orders for the later phases; their sources are kept.
                entry.plugs.clear();
                for (std::size_t k = 0; k < plainItems.size(); ++k) {
                    PlainItem& item = plainItems[k];
                    if (!item.hasSources)
                        continue;
                    // Moved out because plainItems is filled anew by the next list, while the
                    // sources are read only when all objects exist.
                    keptValues.push_back(std::move(item.sources));
                    Plug plug;
                    plug.index = k;
                    plug.property = handles[k];
                    // Adding to the end of a deque leaves its elements in place, so this pointer
                    // stays good as further lists are kept. With a vector it could be left
                    // dangling.
                    plug.sources = &keptValues.back();
                    entry.plugs.push_back(plug);
                }
                // Comes after the last use of the items and the events in this branch.
                deferred.values->Read(index);
                return;
            }
            parsed = ParseDeferred(*events);
            // Built: its events are needed no more.
            deferred.values->Read(index);
            // From here the pointers in `keys` lead into `parsed`, which ends with this method;
            // `keep` below saves what is read later.
            list = &parsed;
        }
        std::vector<KVyxProperty> handles;
        std::vector<PropertyKeys> keys;
        ReadPropertyList(path, *entry.object, list ? *list : kNone, handles, keys);
        entry.plugs.clear();
        // A list parsed here goes when this returns: the values read later are moved out of it.
        auto keep = [&](std::size_t k, const Json* value, const char* name) -> const Json* {
            // A list in the caller's Json outlives the read, so its pointer can be kept as it is.
            // Only values of the list parsed here are moved.
            if (value == nullptr || list != &parsed)
                return value;
            keptValues.push_back(std::move(parsed[k][name]));
            return &keptValues.back();
        };
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const PropertyKeys& fields = keys[k];
            // Most entries connect and order nothing. They get no plug, so the later phases do not
            // visit them.
            if (fields[kPropertySources] == nullptr &&
                fields[kPropertyExternalDestinations] == nullptr &&
                fields[kPropertyDestinationOrder] == nullptr) {
                continue;
            }
            Plug plug;
            plug.index = k;
            plug.property = handles[k];
            plug.sources = keep(k, fields[kPropertySources], "sources");
            plug.externals = keep(k, fields[kPropertyExternalDestinations], "externalDestinations");
            plug.order = keep(k, fields[kPropertyDestinationOrder], "destinationOrder");
            entry.plugs.push_back(plug);
        }
    }

    // ---- phase 4: connections ---------------------------------------------------------------

    void NoteDestination(const KVyxObject* source, const KVyxProperty& destination) {
        // Only objects that came with connections are followed; for any other the order in which
        // the file connects is already the order wanted.
        const auto found = watched.find(source);
        if (found == watched.end())
            return;
        // A root plug stands for its object, so the destination is noted as an object.
        // ReconcileWatched orders objects and properties separately.
        if (destination.IsRoot()) {
            found->second.metObjects.push_back(destination.GetVyxObject());
        } else {
            found->second.metProperties.push_back(destination);
        }
    }

    void ReadSources(JsonPath& path, const Json& list, KVyxObject& owner, KVyxProperty& plug) {
        ExpectArray(path, list, "\"sources\"");
        Watch* watch = nullptr;
        // The watch covers the connections of the object itself. The sources of a single property
        // are not reconciled, so `watch` stays null for them.
        if (plug.IsRoot()) {
            const auto found = watched.find(&owner);
            if (found != watched.end()) {
                watch = &found->second;
                watch->listed = true;
            }
        }
        SeenSources seen;
        for (std::size_t j = 0; j < list.size(); ++j) {
            // Long lists (a scene's, a library's members) name objects all over the scene: the
            // object a few items on is fetched while this one is connected.
            if (j + kSourceLookahead < list.size())
                PrefetchObjectOf(list[j + kSourceLookahead]);
            PathScope scope(path, j);
            const Target source = Resolve(path, list[j]);
            if (!seen.Insert(source))
                Fail(path, "this source is listed twice");
            bool connected = false;
            // A property source connects from its own plug and not from its object's root, so no
            // destination is noted for it. An object source is noted, in case that object is
            // watched.
            if (source.property.IsValid()) {
                connected = plug.ConnectSrcProperty(source.property);
                if (watch)
                    watch->listedProperties.push_back(source.property);
            } else {
                // The root plug connects objects directly. For a property the hooks decide how an
                // object is connected to it.
                connected = plug.IsRoot() ? owner.ConnectSrcObject(source.object)
                                          : hooks.ConnectSourceObject(owner, plug, *source.object);
                if (watch)
                    watch->listedObjects.push_back(source.object);
                if (connected)
                    NoteDestination(source.object, plug);
            }
            // Checked for both kinds of source, so a refused connection ends the read instead of
            // being dropped.
            if (!connected)
                Fail(path, "this connection is refused: a plug cannot be its own source");
        }
    }

    void ReadExternalDestinations(JsonPath& path, const Json& list, KVyxObject& owner,
                                  KVyxProperty& plug) {
        // Handles connections that lead out of the file. The objects at their far end have no
        // entry whose sources could name this plug, so they are listed on the source side.
        ExpectArray(path, list, "\"externalDestinations\"");
        SeenSources seen;
        for (std::size_t j = 0; j < list.size(); ++j) {
            PathScope scope(path, j);
            const Target destination = Resolve(path, list[j]);
            if (!destination.external) {
                Fail(path,
                     "externalDestinations lists asset-library objects only; list this "
                     "connection among the sources of its destination");
            }
            if (!seen.Insert(destination))
                Fail(path, "this destination is listed twice");
            const bool connected = destination.property.IsValid()
                                       ? plug.ConnectDstProperty(destination.property)
                                       : plug.ConnectDstObject(destination.object);
            if (!connected)
                Fail(path, "this connection is refused");
            // Destinations outside the file count in the order of a watched source too, so they
            // are noted here just as ReadSources notes those inside it.
            if (plug.IsRoot()) {
                NoteDestination(&owner, destination.property.IsValid()
                                            ? destination.property
                                            : destination.object->RootProperty);
            }
        }
    }

    void ReadPlugConnections(JsonPath& path, const Json* sources, const Json* externals,
                             KVyxObject& owner, KVyxProperty& plug) {
        if (sources != nullptr) {
            PathScope scope(path, "sources");
            ReadSources(path, *sources, owner, plug);
        }
        if (externals != nullptr) {
            PathScope scope(path, "externalDestinations");
            ReadExternalDestinations(path, *externals, owner, plug);
        }
    }

    void ReadAllConnections(JsonPath& path) {
        // Goes entry by entry, the object's own plug first and then its properties as listed. The
        // destinations of a source thus follow the file order of the entries that name it, unless
        // "destinationOrder" changes that later.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            PathScope scope(path, i);
            Entry& entry = entries[i];
            KVyxProperty root = entry.object->RootProperty;
            ReadPlugConnections(path, entry.keys[kSources], entry.keys[kExternalDestinations],
                                *entry.object, root);
            if (entry.plugs.empty())
                continue;
            PathScope key(path, "properties");
            for (Plug& plug : entry.plugs) {
                if (plug.sources == nullptr && plug.externals == nullptr)
                    continue;
                PathScope itemScope(path, plug.index);
                ReadPlugConnections(path, plug.sources, plug.externals, *entry.object,
                                    plug.property);
            }
        }
    }

    // ---- phase 5: orders --------------------------------------------------------------------

    /// The items of `current` that `wanted` does not hold, in their order.
    static std::vector<KVyxObject*> Rest(const std::vector<KVyxObject*>& current,
                                         const std::vector<KVyxObject*>& wanted) {
        // From A, B, C with C, A wanted this leaves B. The order of `wanted` plays no part.
        const std::unordered_set<KVyxObject*> skip(wanted.begin(), wanted.end());
        std::vector<KVyxObject*> rest;
        for (KVyxObject* item : current) {
            if (skip.count(item) == 0)
                rest.push_back(item);
        }
        return rest;
    }
    static std::vector<KVyxProperty> Rest(const std::vector<KVyxProperty>& current,
                                          const std::vector<KVyxProperty>& wanted) {
        std::vector<KVyxProperty> rest;
        for (const KVyxProperty& item : current) {
            if (std::find(wanted.begin(), wanted.end(), item) == wanted.end())
                rest.push_back(item);
        }
        return rest;
    }

    static std::vector<KVyxObject*> SourceObjects(const KVyxProperty& plug) {
        std::vector<KVyxObject*> out;
        for (int i = 0; i < plug.GetSrcObjectCount(); ++i)
            out.push_back(plug.GetSrcObject(i));
        return out;
    }
    static std::vector<KVyxProperty> SourceProperties(const KVyxProperty& plug) {
        std::vector<KVyxProperty> out;
        for (int i = 0; i < plug.GetSrcPropertyCount(); ++i)
            out.push_back(plug.GetSrcProperty(i));
        return out;
    }
    static std::vector<KVyxObject*> DestinationObjects(const KVyxProperty& plug) {
        std::vector<KVyxObject*> out;
        for (int i = 0; i < plug.GetDstObjectCount(); ++i)
            out.push_back(plug.GetDstObject(i));
        return out;
    }
    static std::vector<KVyxProperty> DestinationProperties(const KVyxProperty& plug) {
        std::vector<KVyxProperty> out;
        for (int i = 0; i < plug.GetDstPropertyCount(); ++i)
            out.push_back(plug.GetDstProperty(i));
        return out;
    }

    /// Makes the connections of objects made with connections follow the file: sources as
    /// listed (in a complete file, unlisted ones are undone), destinations in file order after
    /// those the file does not record.
    void ReconcileWatched() {
        // Say an object came with the sources X and Y, and the file lists Y and Z. In a complete
        // file X is disconnected and the order becomes Y, Z. In an incomplete one X stays, and the
        // order is X, Y, Z.
        for (const KVyxObject* object : watchOrder) {
            Watch& watch = watched.at(object);
            KVyxProperty root = object->RootProperty;
            if (!watch.listed && !complete)
                continue;
            std::vector<KVyxObject*> objects = SourceObjects(root);
            std::vector<KVyxObject*> restObjects = Rest(objects, watch.listedObjects);
            std::vector<KVyxProperty> properties = SourceProperties(root);
            std::vector<KVyxProperty> restProperties = Rest(properties, watch.listedProperties);
            if (complete) {
                // Walks lists taken before the loop, so disconnecting does not disturb the walk.
                for (KVyxObject* source : restObjects)
                    root.DisconnectSrcObject(source);
                for (const KVyxProperty& source : restProperties)
                    root.DisconnectSrcProperty(source);
                // The sources just undone must not appear in the order set below.
                restObjects.clear();
                restProperties.clear();
            }
            restObjects.insert(restObjects.end(), watch.listedObjects.begin(),
                               watch.listedObjects.end());
            restProperties.insert(restProperties.end(), watch.listedProperties.begin(),
                                  watch.listedProperties.end());
            // An order that is right already is not set again.
            if (SourceObjects(root) != restObjects)
                root.SetSrcObjectOrder(restObjects);
            if (SourceProperties(root) != restProperties)
                root.SetSrcPropertyOrder(restProperties);
        }
        // Waits until the first loop has finished with each watched object, because a source
        // disconnected there loses a destination, and that source may be a watched object itself.
        for (const KVyxObject* object : watchOrder) {
            Watch& watch = watched.at(object);
            KVyxProperty root = object->RootProperty;
            // Destinations the file did not connect come first in their present order, then those
            // it did. With D0, D2, D1 on the plug and D1, D2 met in the file, the result is D0,
            // D1, D2.
            std::vector<KVyxObject*> objects = Rest(DestinationObjects(root), watch.metObjects);
            objects.insert(objects.end(), watch.metObjects.begin(), watch.metObjects.end());
            std::vector<KVyxProperty> properties =
                Rest(DestinationProperties(root), watch.metProperties);
            properties.insert(properties.end(), watch.metProperties.begin(),
                              watch.metProperties.end());
            if (DestinationObjects(root) != objects)
                root.SetDstObjectOrder(objects);
            if (DestinationProperties(root) != properties)
                root.SetDstPropertyOrder(properties);
        }
    }

    void ReadDestinationOrder(JsonPath& path, const Json* list, KVyxProperty& plug) {
        if (list == nullptr)
            return;
        PathScope scope(path, "destinationOrder");
        ExpectArray(path, *list, "\"destinationOrder\"");
        std::vector<KVyxObject*> objects;
        std::vector<KVyxProperty> properties;
        for (std::size_t j = 0; j < list->size(); ++j) {
            PathScope itemScope(path, j);
            const Target target = Resolve(path, (*list)[j]);
            // Objects and properties are ordered apart, so how the list mixes the two has no
            // effect; only the order within each kind counts.
            if (target.property.IsValid()) {
                properties.push_back(target.property);
            } else {
                objects.push_back(target.object);
            }
        }
        // Both orders are set even when one list is empty, so the setters also see that a whole
        // kind was left out.
        if (!plug.SetDstObjectOrder(objects) || !plug.SetDstPropertyOrder(properties)) {
            Fail(path, "destinationOrder must list every destination exactly once (there are " +
                           std::to_string(plug.GetDstObjectCount()) + " objects and " +
                           std::to_string(plug.GetDstPropertyCount()) + " properties)");
        }
    }

    void ReadAllDestinationOrders(JsonPath& path) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            PathScope scope(path, i);
            Entry& entry = entries[i];
            KVyxProperty root = entry.object->RootProperty;
            ReadDestinationOrder(path, entry.keys[kDestinationOrder], root);
            if (entry.plugs.empty())
                continue;
            PathScope key(path, "properties");
            for (Plug& plug : entry.plugs) {
                if (plug.order == nullptr)
                    continue;
                PathScope itemScope(path, plug.index);
                ReadDestinationOrder(path, plug.order, plug.property);
            }
        }
    }

    // ---- phase 6: references ----------------------------------------------------------------

    void ReadReferences(JsonPath& path) {
        // Works in three passes: find the target of each reference, set those that a
        // "referencedBy" list puts in order, then set the rest in file order. Setting while
        // resolving would fix the order before the lists are read.
        std::vector<KVyxObject*> targets(entries.size(), nullptr);
        std::unordered_map<const KVyxObject*, std::size_t> referrerCount;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Json* reference = entries[i].keys[kReference];
            if (reference == nullptr)
                continue;
            PathScope scope(path, i);
            PathScope key(path, "reference");
            const Target target = Resolve(path, *reference);
            if (target.property.IsValid())
                Fail(path, "a reference names an object, not a property");
            if (target.object == entries[i].object)
                Fail(path, "an object cannot refer to itself");
            targets[i] = target.object;
            // Counts how many entries of the file refer to each target, to check the length of its
            // "referencedBy" list.
            ++referrerCount[target.object];
        }
        std::vector<bool> done(entries.size(), false);
        auto apply = [&](JsonPath& at, std::size_t i) {
            if (!entries[i].object->SetReferenceTo(targets[i]))
                Fail(at, "this reference is refused");
            // Marks the reference as set, so the last pass does not set it again.
            done[i] = true;
        };
        for (std::size_t t = 0; t < entries.size(); ++t) {
            const Json* list = entries[t].keys[kReferencedBy];
            if (list == nullptr)
                continue;
            PathScope scope(path, t);
            PathScope key(path, "referencedBy");
            ExpectArray(path, *list, "\"referencedBy\"");
            const KVyxObject* target = entries[t].object;
            std::unordered_set<long long> seen;
            for (std::size_t j = 0; j < list->size(); ++j) {
                PathScope itemScope(path, j);
                const long long id = ExpectInteger(
                    path, (*list)[j], 0, std::numeric_limits<long long>::max(), "an object id");
                const std::size_t* found = byId.Find(static_cast<std::uint64_t>(id));
                if (found == nullptr)
                    Fail(path, "no object has id " + std::to_string(id));
                // An entry without a reference has a null target, so it is refused here as well.
                if (targets[*found] != target) {
                    Fail(path, "object " + std::to_string(id) + " does not refer to this object");
                }
                if (!seen.insert(id).second)
                    Fail(path, "object " + std::to_string(id) + " is listed twice");
            }
            // Each listed id is known to refer to this object and to appear once, so equal counts
            // prove the list complete. With three referrers and two listed it fails. An object
            // nobody refers to counts 0 and may have an empty list.
            if (list->size() != referrerCount[target]) {
                Fail(path,
                     "referencedBy must list every object of the file that refers to this one (" +
                         std::to_string(referrerCount[target]) + " do)");
            }
            // A loop of its own after the checks, so a list with a mistake fails before any of its
            // references is set.
            for (std::size_t j = 0; j < list->size(); ++j) {
                apply(path, *byId.Find((*list)[j].get<std::uint64_t>()));
            }
        }
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (targets[i] == nullptr || done[i])
                continue;
            PathScope scope(path, i);
            PathScope key(path, "reference");
            apply(path, i);
        }
    }

    // ---- phase 7: layers and binding tables -------------------------------------------------

    void ReadLayers(JsonPath& path, Entry& entry) {
        const Json* elements = entry.keys[kElements];
        const Json* layers = entry.keys[kLayers];
        if (elements == nullptr && layers == nullptr)
            return;
        // Asked of the object itself, so an entry of another class that has these keys fails with
        // a message and not at the cast.
        auto* container = dynamic_cast<KVyxLayerContainer*>(entry.object);
        if (container == nullptr) {
            PathScope key(path, elements ? "elements" : "layers");
            Fail(path, "only layer containers have layer elements and layers");
        }
        // Elements come before layers, because a layer names its materials by element number.
        if (elements != nullptr) {
            PathScope key(path, "elements");
            ExpectArray(path, *elements, "\"elements\"");
            for (std::size_t e = 0; e < elements->size(); ++e) {
                PathScope scope(path, e);
                const Json& item = (*elements)[e];
                ExpectObject(path, item, "a layer element");
                CheckKeys(path, item, {"kind", "name", "mapping", "reference", "index", "direct"});
                const Json* kind = Member(item, "kind");
                if (kind == nullptr)
                    Fail(path, "the layer element needs a \"kind\"");
                {
                    PathScope kindScope(path, "kind");
                    if (ExpectString(path, *kind, "the kind") != "Material") {
                        Fail(path,
                             "unknown layer element kind " + kind->dump() + " (\"Material\")");
                    }
                }
                std::string name;
                if (const Json* n = Member(item, "name")) {
                    PathScope nameScope(path, "name");
                    name = ExpectName(path, *n, "the name");
                }
                KVyxLayerElementMaterial* element =
                    KVyxLayerElementMaterial::Create(container, name.c_str());
                if (const Json* mapping = Member(item, "mapping")) {
                    PathScope scopeMapping(path, "mapping");
                    element->SetMappingMode(static_cast<KVyxLayerElement::EMappingMode>(
                        ReadMode(path, *mapping, kMappingNames, "mapping mode")));
                }
                if (const Json* reference = Member(item, "reference")) {
                    PathScope scopeReference(path, "reference");
                    element->SetReferenceMode(static_cast<KVyxLayerElement::EReferenceMode>(
                        ReadMode(path, *reference, kReferenceNames, "reference mode")));
                }
                if (const Json* index = Member(item, "index")) {
                    PathScope scopeIndex(path, "index");
                    ExpectArray(path, *index, "\"index\"");
                    auto& array = element->GetIndexArray();
                    // Sized first and then filled by position, as SetAt writes to slots that must
                    // exist.
                    array.SetCount(static_cast<int>(index->size()));
                    for (std::size_t i = 0; i < index->size(); ++i) {
                        PathScope itemScope(path, i);
                        array.SetAt(static_cast<int>(i),
                                    static_cast<int>(ExpectInteger(
                                        path, (*index)[i], std::numeric_limits<int>::min(),
                                        std::numeric_limits<int>::max(), "an index")));
                    }
                }
                if (const Json* direct = Member(item, "direct")) {
                    PathScope scopeDirect(path, "direct");
                    ExpectArray(path, *direct, "\"direct\"");
                    auto& array = element->GetDirectArray();
                    array.SetCount(static_cast<int>(direct->size()));
                    for (std::size_t i = 0; i < direct->size(); ++i) {
                        PathScope itemScope(path, i);
                        // The slot stays as SetCount left it, and the items after it keep their
                        // numbers.
                        if ((*direct)[i].is_null())
                            continue;
                        const Target target = Resolve(path, (*direct)[i]);
                        auto* material = dynamic_cast<KVyxSurfaceMaterial*>(target.object);
                        // A property of a material is refused too, although its owner passes the
                        // cast.
                        if (material == nullptr || target.property.IsValid()) {
                            Fail(path, "direct array items must be materials or null");
                        }
                        array.SetAt(static_cast<int>(i), material);
                    }
                }
            }
        }
        if (layers != nullptr) {
            PathScope key(path, "layers");
            ExpectArray(path, *layers, "\"layers\"");
            for (std::size_t l = 0; l < layers->size(); ++l) {
                PathScope scope(path, l);
                const Json& item = (*layers)[l];
                ExpectObject(path, item, "a layer");
                CheckKeys(path, item, {"materials"});
                // An empty layer entry still makes a layer, so the layers keep the numbers they
                // have in the file.
                KVyxLayer* layer = container->GetLayer(container->CreateLayer());
                const Json* materials = Member(item, "materials");
                if (materials == nullptr || materials->is_null())
                    continue;
                PathScope materialsScope(path, "materials");
                // With no elements the range below would run from 0 to -1, so this case gets a
                // message of its own.
                if (container->GetElementCount() == 0)
                    Fail(path, "the object has no layer elements");
                const long long e = ExpectInteger(
                    path, *materials, 0, container->GetElementCount() - 1LL, "the element number");
                layer->SetMaterials(static_cast<KVyxLayerElementMaterial*>(
                    container->GetElement(static_cast<int>(e))));
            }
        }
    }

    void ReadBindingEntries(JsonPath& path, Entry& entry) {
        const Json* list = entry.keys[kEntries];
        if (list == nullptr)
            return;
        PathScope key(path, "entries");
        auto* table = dynamic_cast<KVyxBindingTable*>(entry.object);
        if (table == nullptr)
            Fail(path, "only binding tables have entries");
        ExpectArray(path, *list, "\"entries\"");
        for (std::size_t i = 0; i < list->size(); ++i) {
            PathScope scope(path, i);
            const Json& item = (*list)[i];
            ExpectObject(path, item, "a binding table entry");
            CheckKeys(path, item, {"source", "sourceType", "destination", "destinationType"});
            // A missing key gives an empty text, so the entry is made even when the file names
            // only some of the four.
            auto text = [&](const char* name) {
                const Json* value = Member(item, name);
                if (value == nullptr)
                    return std::string();
                PathScope textScope(path, name);
                return ExpectName(path, *value, "the text");
            };
            KVyxBindingTableEntry& binding = table->AddNewEntry();
            binding.SetSource(text("source").c_str());
            // The flag tells the two ends apart: true sets the type of the source, false that of
            // the destination.
            binding.SetEntryType(text("sourceType").c_str(), true);
            binding.SetDestination(text("destination").c_str());
            binding.SetEntryType(text("destinationType").c_str(), false);
        }
    }

    void ReadExtras(JsonPath& path) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            PathScope scope(path, i);
            ReadLayers(path, entries[i]);
            ReadBindingEntries(path, entries[i]);
        }
    }
};

GraphReader::GraphReader(KVyxSdkManager& manager, ReaderHooks& hooks, bool complete)
    : mState(new State(manager, hooks, complete)) {}

// Placed after the definition of State, as deleting a State needs the complete type.
GraphReader::~GraphReader() = default;

// Runs the phases in their fixed order. Objects and properties come first because a connection may
// name something listed further down, and connections come before the orders that arrange them. A
// failure leaves Read at once without undoing anything; what was made up to then is found through
// Created.
void GraphReader::Read(JsonPath& path, const Json& objects, const DeferredProperties& deferred) {
    State& s = *mState;
    s.deferred = deferred;
    s.base = path.Render();
    s.Index(path, objects);
    s.Create(path);
    // Every deferred list has been read.
    s.deferred.values = nullptr;
    // An optional call that tells the giver of the deferred lists that no more of them will be
    // read.
    if (s.deferred.read)
        s.deferred.read();
    s.ReadAllConnections(path);
    s.hooks.AfterConnections();
    // Must come before the explicit orders: it puts destinations in file order and would undo a
    // "destinationOrder" set earlier.
    s.ReconcileWatched();
    s.ReadAllDestinationOrders(path);
    s.ReadReferences(path);
    s.ReadExtras(path);
}

const std::vector<KVyxObject*>& GraphReader::Created() const { return mState->created; }

const std::vector<KVyxObject*>& GraphReader::EntryObjects() const { return mState->entryObjects; }

// In file order, so each id stands at the same index as its object in EntryObjects.
std::vector<long long> GraphReader::EntryIds() const {
    std::vector<long long> ids;
    ids.reserve(mState->entries.size());
    for (const State::Entry& entry : mState->entries)
        ids.push_back(entry.id);
    return ids;
}

KVyxObject* GraphReader::ObjectWithId(long long id) const {
    // No entry has a negative id, and the cast below would turn -1 into a very large key.
    if (id < 0)
        return nullptr;
    const std::size_t* found = mState->byId.Find(static_cast<std::uint64_t>(id));
    return found == nullptr ? nullptr : mState->entries[*found].object;
}

// Applies a property list to a single object outside the phases. The handles and keys are dropped
// on return, so "sources", "externalDestinations" and "destinationOrder" in the entries are
// accepted but have no effect.
void GraphReader::ReadProperties(JsonPath& path, KVyxObject& object, const Json& properties) {
    std::vector<KVyxProperty> handles;
    std::vector<PropertyKeys> keys;
    mState->ReadPropertyList(path, object, properties, handles, keys);
}

void DestroyCreated(const std::vector<KVyxObject*>& objects) {
    std::vector<KVyxObject*> documents;
    // Goes backwards and holds the documents back: for a document D made before A and B, the order
    // is B, A and then D. The documents are emptied before the first of them is destroyed.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        if (dynamic_cast<KVyxDocument*>(*it) != nullptr) {
            documents.push_back(*it);
        } else {
            (*it)->Destroy(false, false);
        }
    }
    // The documents hold no member made by the read any more; empty them of what they still
    // hold (other documents of the read, objects of other files) so that none is freed with them.
    for (KVyxObject* document : documents)
        document->DisconnectAllSrcObject();
    for (KVyxObject* document : documents)
        document->Destroy(false, false);
}

}  // namespace quenasset::io::detail
