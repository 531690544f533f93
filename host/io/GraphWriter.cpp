// SPDX-License-Identifier: Apache-2.0
// Writing the object graph: which objects a file holds, their ids, and the entry of each.

#include <cstring>
#include <iterator>
#include <typeinfo>
#include <unordered_set>

#include "io/detail/FlatMap.h"

#include "io/detail/Graph.h"
#include "io/detail/ValueCodec.h"
#include "io/detail/ValueText.h"
#include "platform/PrefetchMemory.h"
#include "vyx/KString.h"
#include "vyx/KVyxBindingTable.h"
#include "vyx/KVyxLayerContainer.h"
#include "vyx/KVyxLayerElement.h"
#include "vyx/KVyxNode.h"
#include "vyx/KVyxObject.h"
#include "vyx/KVyxScene.h"
#include "vyx/KVyxSurfaceMaterial.h"

namespace quenasset::io::detail {

namespace {

/// A plug: an object's root (index -1) or its property number `index` in creation order.
struct PlugKey {
    // Borrowed, and compared by address: two plugs are equal when they belong to the same object
    // and carry the same number.
    const KVyxObject* object;
    // Besides -1 for the root, `KeyOf` gives -2 for a property it cannot find among those of its
    // owner, so a failed search is never mistaken for the root or for property 0.
    int index;
    bool operator==(const PlugKey& other) const {
        return object == other.object && index == other.index;
    }
};

struct PlugKeyHash {
    std::size_t operator()(const PlugKey& key) const {
        // The number is shifted by one so that the root adds 0 and leaves the pointer's hash as it
        // is, while property 0 mixes in the multiplier once, property 1 twice, and so on. Without
        // the multiplier the small numbers would change only the lowest bits of the hash.
        return std::hash<const void*>()(key.object) ^
               (static_cast<std::size_t>(key.index + 1) * 0x9E3779B97F4A7C15ULL);
    }
};

/// The properties of one object in creation order, and for an object of many properties their
/// numbers by hierarchical name.
struct ObjectIndex {
    // Filled by `IndexOf` on first use. The position of a handle here is the property's number,
    // the same number `ForEachPlug` and the entry writers count.
    std::vector<KVyxProperty> properties;
    // Keyed by `PathKey`; stays empty until `KeyOf` needs it for an object above the scanning
    // limit.
    std::unordered_map<std::string, int> byPath;
    // Set once `byPath` has been built, so the paths of a large object are spelled out a single
    // time.
    bool mapped = false;
};

/// Objects with more properties than this find a property's number through a map.
constexpr std::size_t kMostScannedProperties = 64;

// Joins the parts of a hierarchical name into one map key, closing each part with a zero byte. The
// separator keeps different splits apart: the parts "a", "bc" and the parts "ab", "c" would both
// read "abc" without it.
std::string PathKey(const std::vector<std::string>& parts) {
    std::string key;
    for (const std::string& part : parts) {
        key += part;
        key += '\0';
    }
    return key;
}

// Puts a name into a message as JSON text, so that quotes and control characters in it appear
// escaped.
std::string Quoted(const std::string& text) { return TextToJson(text).dump(); }

// Indexed directly by the element's mapping mode, so the order of the names has to follow the
// numeric values of the modes. The names are written to files; changing one changes the format.
const char* kMappingNames[] = {"None",      "ByControlPoint", "ByPolygonVertex",
                               "ByPolygon", "ByEdge",         "AllSame"};
// Indexed by the reference mode in the same way as the mapping names.
const char* kReferenceNames[] = {"Direct", "Index", "IndexToDirect"};

// Spells a mode by its name, with the length of the table taken from the array type. A mode
// outside the table is kept as its number instead of being lost: with the six mapping names, 2
// gives "ByPolygonVertex", while 6 or -1 is written as the number itself.
template <std::size_t N>
Json ModeJson(int mode, const char* const (&names)[N]) {
    if (mode >= 0 && static_cast<std::size_t>(mode) < N)
        return Json(names[mode]);
    return Json(mode);
}

}  // namespace

// The working state behind `GraphWriter`. Collection gives ids to the objects reachable from the
// roots, and the writing methods then turn each object into an entry, naming other objects by id
// or by the reference its hook supplied. Entries can be made in two forms, as a `Json` value
// (`Entry`) or recorded on a tape (`TapeEntry`); both use the same ids, placements and order
// checks, so a change to the content of one form has to be made in the other too.
struct GraphWriter::State {
    // Keeps a reference to the hooks, which therefore have to outlive the writer.
    explicit State(WriterHooks& h) : hooks(h) {}

    WriterHooks& hooks;
    // The objects of the file, in file order. An object's id is its position plus one, so nothing
    // may be removed or moved here once ids are given out. The list can grow while it is walked,
    // which is why the collecting loops go by index.
    std::vector<const KVyxObject*> order;
    /// Per object met: its id (> 0) in the file, or -1 - the number of its placement.
    FlatMap<long long> info;
    // `PlacementOf` hands out references into this vector, and placing another new object may move
    // its contents. Such a reference must not be held across a call that can place an object not
    // met before.
    std::vector<Placement> placements;
    // Numbers of properties looked up by `KeyOf`, kept for the life of the writer. Properties must
    // not be added to or removed from an object in the meantime, or its cached numbers go stale.
    std::unordered_map<const KVyxObject*, ObjectIndex> indexes;
    // Filled by `FindUnnaturalDestinationOrders` for the `Json` form. The tape form does not use
    // it and asks `InNaturalOrder` as it writes each plug.
    std::unordered_set<PlugKey, PlugKeyHash> needsDestinationOrder;
    // Ids by material address. The key is a plain address so that a pointer can be looked up
    // without reading what it points at.
    std::unordered_map<const void*, long long> materialIds;
    bool materialIdsBuilt = false;
    // Shared answer of `PlacementOf` for objects that already have an id, which need no placement
    // of their own.
    const Placement inFile{};

    // ---- identities -------------------------------------------------------------------------

    /// The id of an object of the file, or -1.
    long long IdOf(const KVyxObject* object) const {
        // The sign of the stored number tells the two cases apart. An object not met yet and one
        // placed outside the file both give -1, so a caller that has to know the difference asks
        // `PlacementOf`.
        const long long* value = info.Find(FlatMap<long long>::KeyOf(object));
        return value != nullptr && *value > 0 ? *value : -1;
    }

    // Answers from memory when the object has been met and otherwise asks the hook once and
    // records the answer. An object first met here gets no id, and `Consider` passes it over from
    // then on, so an object's neighbours have to be visited before its entry is written.
    const Placement& PlacementOf(const KVyxObject* object) {
        const std::uint64_t key = FlatMap<long long>::KeyOf(object);
        if (const long long* value = info.Find(key)) {
            // Undoes the encoding used when storing: the first placement is stored as -1 and read
            // back at index 0, the third as -3 and read back at index 2.
            return *value > 0 ? inFile : placements[static_cast<std::size_t>(-1 - *value)];
        }
        placements.push_back(hooks.Place(*object));
        // The size is taken after the push, so the stored number is at most -1 and cannot be
        // confused with an id.
        info.Insert(key, -static_cast<long long>(placements.size()));
        return placements.back();
    }

    // The returned reference stays good when other objects are indexed later, since an unordered
    // map does not move its elements as it grows.
    ObjectIndex& IndexOf(const KVyxObject* object) {
        ObjectIndex& index = indexes[object];
        // An empty list means not filled yet, or an object without properties; the count tells
        // them apart, so the walk is not started for nothing.
        if (index.properties.empty() && object->GetPropertyCount() > 0) {
            index.properties.reserve(static_cast<std::size_t>(object->GetPropertyCount()));
            for (KVyxProperty p = object->GetFirstProperty(); p.IsValid();
                 p = object->GetNextProperty(p)) {
                index.properties.push_back(p);
            }
        }
        return index;
    }

    // Gives the number of a property handle that was reached from the other end of a connection,
    // where no walk over the owner is at hand to count it.
    PlugKey KeyOf(const KVyxProperty& property) {
        const KVyxObject* owner = property.GetVyxObject();
        if (property.IsRoot())
            return PlugKey{owner, -1};
        // A property's hierarchical name is its own among those of its object, so its number
        // is the place of the same handle in creation order.
        ObjectIndex& index = IndexOf(owner);
        // For few properties comparing handles one by one avoids building any path strings.
        if (index.properties.size() <= kMostScannedProperties) {
            for (std::size_t i = 0; i < index.properties.size(); ++i) {
                if (index.properties[i] == property)
                    return PlugKey{owner, static_cast<int>(i)};
            }
            // Lower than the root's -1, so in comparisons of places such a property sorts before
            // the other plugs of its object.
            return PlugKey{owner, -2};
        }
        // The map is built on the first lookup in a large object and reused for the following
        // ones.
        if (!index.mapped) {
            for (std::size_t i = 0; i < index.properties.size(); ++i) {
                // `emplace` leaves an existing key alone, so if two paths were equal the lower
                // number would stay.
                index.byPath.emplace(PathKey(PropertyPath(index.properties[i])),
                                     static_cast<int>(i));
            }
            index.mapped = true;
        }
        const auto found = index.byPath.find(PathKey(PropertyPath(property)));
        return PlugKey{owner, found == index.byPath.end() ? -2 : found->second};
    }

    /// Calls `visit` with every plug of `object`: its root, then its properties in order.
    template <typename Visit>
    void ForEachPlug(const KVyxObject* object, Visit&& visit) {
        // The root is not among the properties the object iterates over, so it is passed
        // separately with its own number.
        visit(object->RootProperty, -1);
        int index = 0;
        for (KVyxProperty p = object->GetFirstProperty(); p.IsValid();
             p = object->GetNextProperty(p)) {
            visit(p, index++);
        }
    }

    // Names an object in messages. The id is included only when the object has one, so an object
    // outside the file is told by its name and type.
    std::string Describe(const KVyxObject* object) {
        const long long id = IdOf(object);
        std::string text = id > 0 ? "object " + std::to_string(id) + " " : std::string("object ");
        return text + Quoted(object->GetName()) + " (" + object->GetTypeName() + ")";
    }

    std::string DescribePlug(const KVyxObject* object, const KVyxProperty& plug) {
        if (plug.IsRoot())
            return Describe(object);
        return "property " + Quoted(JoinPath(PropertyPath(plug))) + " of " + Describe(object);
    }

    // Ends the write by throwing. Being marked as not returning lets `ObjectReference` leave its
    // refusing cases without a return value.
    [[noreturn]] void Refuse(const std::string& problem) { throw ContentError("", problem); }

    /// Where a reference is written, for messages (built only when one is needed).
    struct Context {
        // Both pointers are borrowed from the caller, so a context is good only while the plug and
        // object it was made from are alive.
        const KVyxObject* object;
        const KVyxProperty* plug;  // null: the object itself
    };

    std::string Describe(const Context& context) {
        return context.plug ? DescribePlug(context.object, *context.plug)
                            : Describe(context.object);
    }

    /// The reference to an object from a plug or an object of the file.
    Json ObjectReference(const KVyxObject* object, const Context& context, const char* relation) {
        // Turns a placement into what is written: an object with an id by its number, an external
        // or implied one by the reference the hook gave with the placement. The other kinds throw,
        // so a caller that wants to leave skipped objects out has to test for them before calling.
        const Placement& placement = PlacementOf(object);
        switch (placement.kind) {
            case Placement::kInFile:
                return Json(IdOf(object));
            case Placement::kExternal:
            case Placement::kImplied:
                return placement.reference;
            case Placement::kSkipped:
                Refuse(Describe(context) + ": " + relation + " " + Quoted(object->GetName()) +
                       " lies outside this file");
            case Placement::kRefused:
            default:
                // The hook's `reason` completes the sentence, so it has to read well after "is".
                Refuse(Describe(context) + ": " + relation + " " + Quoted(object->GetName()) +
                       " is " + placement.reason);
        }
    }

    // Names a property by its owner and its path within the owner. For an owner of the file the
    // pair is the id under "object" and the path under "property".
    Json PropertyReference(const KVyxProperty& property, const Context& context,
                           const char* relation) {
        const KVyxObject* owner = property.GetVyxObject();
        Json reference;
        const Placement& placement = PlacementOf(owner);
        if (placement.kind == Placement::kInFile) {
            reference = Json::object();
            reference["object"] = IdOf(owner);
        } else if (placement.kind == Placement::kExternal) {
            // A copy is taken, because the path is added to it below and the stored placement is
            // shared by all references to that owner.
            reference = placement.reference;
        } else {
            ObjectReference(owner, context, relation);  // refuses
        }
        reference["property"] = EncodePath(PropertyPath(property));
        return reference;
    }

    // ---- destination order ------------------------------------------------------------------

    /// Marks the plugs whose destinations a reader would not list in their order. A reader makes
    /// connections in file order: objects in order, for each its own sources and then those of
    /// its properties in order, each plug's external destinations after its sources. So a
    /// source lists a destination of the file at that destination's place (its object's id,
    /// then its plug's number, the root first), and an external destination at the source's
    /// own place; the destinations are in natural order when those places never decrease.
    void FindUnnaturalDestinationOrders() {
        for (const KVyxObject* object : order) {
            ForEachPlug(object, [&](const KVyxProperty& plug, int index) {
                // The check compares ids, so collection has to be finished before this pass;
                // otherwise a destination that is yet to get its id would be judged as lying
                // outside the file.
                if (!InNaturalOrder(object, plug, index))
                    needsDestinationOrder.insert(PlugKey{object, index});
            });
        }
    }

    /// False when a reader would not list the destinations of `plug` (number `index` of
    /// `object`) in their order.
    bool InNaturalOrder(const KVyxObject* object, const KVyxProperty& plug, int index) {
        const int objects = plug.GetDstObjectCount();
        const int properties = plug.GetDstPropertyCount();
        // A list of none or one has no order to lose, which settles such plugs without any lookup.
        if (objects + properties < 2)
            return true;
        // Where this plug itself stands in the file, which is also where its external destinations
        // are connected.
        const std::pair<long long, int> own{IdOf(object), index};
        bool natural = true;
        // Below any place that can follow, the smallest of which is {0, -1}, so the first
        // destination compared passes.
        std::pair<long long, int> last{0, -2};
        for (int i = 0; i < objects && natural; ++i) {
            const KVyxObject* destination = plug.GetDstObject(i);
            const long long id = IdOf(destination);
            // An object as destination is connected at its root, and the root comes before the
            // properties, hence -1.
            std::pair<long long, int> place{id, -1};
            if (id < 0) {
                const Placement::Kind kind = PlacementOf(destination).kind;
                if (kind == Placement::kImplied) {
                    place = {0, -1};  // connected as the object is made: first
                } else if (kind == Placement::kExternal) {
                    place = own;
                } else {
                    // Such a destination does not take part in the order, and `last` is left as it
                    // was so that its neighbours are compared with each other.
                    continue;
                }
            }
            // Pairs compare by id first and then by plug number. For plug {5, 2} with destinations
            // object 3, an external object and object 4, the places are {3, -1}, {5, 2} and {4,
            // -1}; the last is lower than the one before it, so the order has to be written. Equal
            // places count as natural.
            natural = !(place < last);
            last = place;
        }
        // Object and property destinations are two separate lists of the plug, so the comparison
        // starts afresh for the second one.
        last = {0, -2};
        for (int i = 0; i < properties && natural; ++i) {
            const KVyxProperty destination = plug.GetDstProperty(i);
            const long long id = IdOf(destination.GetVyxObject());
            std::pair<long long, int> place{id, 0};
            if (id > 0) {
                // The number is looked up only for owners in the file, since an external
                // destination takes the place of the source instead.
                place.second = KeyOf(destination).index;
            } else {
                // Only external properties share the place of the source; the other kinds do not
                // enter the comparison.
                if (PlacementOf(destination.GetVyxObject()).kind != Placement::kExternal)
                    continue;
                place = own;
            }
            natural = !(place < last);
            last = place;
        }
        return natural;
    }

    // ---- entries ----------------------------------------------------------------------------

    void WritePlug(const KVyxObject* object, const KVyxProperty& plug, int index, Json& target) {
        // A null plug makes messages about the root speak of the object itself.
        const Context context{object, plug.IsRoot() ? nullptr : &plug};
        // Object sources are listed before property sources, each group in the order of the plug,
        // matching the order in which a reader makes the connections again.
        Json sources = Json::array();
        const int sourceObjects = plug.GetSrcObjectCount();
        for (int i = 0; i < sourceObjects; ++i) {
            const KVyxObject* source = plug.GetSrcObject(i);
            const long long id = IdOf(source);
            if (id > 0) {
                sources.push_back(id);
                continue;
            }
            const Placement::Kind kind = PlacementOf(source).kind;
            // An implied object can be a destination but not a source, so the write stops here;
            // leaving it out would drop the connection silently.
            if (kind == Placement::kImplied) {
                Refuse(Describe(context) + ": takes from " + Quoted(source->GetName()) +
                       ", which a file does not record as a source");
            }
            // A skipped source is left out without a message. A refused one goes on to
            // `ObjectReference`, which throws.
            if (kind != Placement::kSkipped)
                sources.push_back(ObjectReference(source, context, "source"));
        }
        const int sourceProperties = plug.GetSrcPropertyCount();
        for (int i = 0; i < sourceProperties; ++i) {
            const KVyxProperty source = plug.GetSrcProperty(i);
            if (PlacementOf(source.GetVyxObject()).kind == Placement::kSkipped)
                continue;
            sources.push_back(PropertyReference(source, context, "source"));
        }
        // The key is left out when nothing remains, which also covers a plug whose sources were
        // all skipped.
        if (!sources.empty())
            target["sources"] = std::move(sources);

        // A connection inside the file is recorded by its destination, as one of that plug's
        // sources. Only destinations outside the file have no entry to do so and are listed at the
        // source.
        Json externals = Json::array();
        Json all = Json::array();
        // The number must be counted as `ForEachPlug` counts it, because the plug was marked under
        // that number.
        const bool ordered = needsDestinationOrder.count(PlugKey{object, index}) != 0;
        const int destinationObjects = plug.GetDstObjectCount();
        for (int i = 0; i < destinationObjects; ++i) {
            const KVyxObject* destination = plug.GetDstObject(i);
            const long long id = IdOf(destination);
            if (id > 0) {
                // Nothing needs recording for a destination of the file unless the order is
                // wanted.
                if (ordered)
                    all.push_back(id);
                continue;
            }
            const Placement::Kind kind = PlacementOf(destination).kind;
            if (kind == Placement::kSkipped)
                continue;
            Json reference = ObjectReference(destination, context, "destination");
            // An implied destination is connected when the object is made, so it is kept out of
            // the external list, but it still holds its place in the full order.
            if (kind != Placement::kImplied)
                externals.push_back(reference);
            if (ordered)
                all.push_back(std::move(reference));
        }
        const int destinationProperties = plug.GetDstPropertyCount();
        for (int i = 0; i < destinationProperties; ++i) {
            const KVyxProperty destination = plug.GetDstProperty(i);
            const Placement::Kind kind = PlacementOf(destination.GetVyxObject()).kind;
            if (kind == Placement::kSkipped)
                continue;
            // Built even when it will not be kept, because building it is what refuses a
            // destination whose placement is `kRefused`.
            Json reference = PropertyReference(destination, context, "destination");
            if (kind == Placement::kExternal)
                externals.push_back(reference);
            if (ordered)
                all.push_back(std::move(reference));
        }
        if (!externals.empty())
            target["externalDestinations"] = std::move(externals);
        // The full list of destinations written, in their order, so an external destination
        // appears here as well as in "externalDestinations".
        if (ordered)
            target["destinationOrder"] = std::move(all);
    }

    // Builds the "properties" array in creation order. The counter has to advance for each
    // property, whatever is written for it, since it is the property's number for `WritePlug`.
    void WritePropertyEntries(const KVyxObject* object, Json& entry) {
        if (object->GetPropertyCount() == 0)
            return;
        Json properties = Json::array();
        int i = 0;
        for (KVyxProperty property = object->GetFirstProperty(); property.IsValid();
             property = object->GetNextProperty(property), ++i) {
            Json item = Json::object();
            item["name"] = EncodePath(PropertyPath(property));
            const KVyxDataType type = property.GetPropertyDataType();
            // The hook writes what identifies the property and answers whether the data type
            // should follow it.
            if (hooks.WritePropertyIdentity(*object, property, item))
                WriteDataType(type, item);
            // For a type that holds no value the key is left out, not written as null.
            if (HoldsValue(type))
                item["value"] = EncodeValue(property, type);
            const KString label = property.GetLabel();
            if (!label.IsEmpty())
                item["label"] = TextToJson(label.String());
            if (property.GetFlags() != 0)
                item["flags"] = EncodeFlags(property.GetFlags());
            if (property.GetCorvelPropFlags() != 0)
                item["assetFlags"] = property.GetCorvelPropFlags();
            const int size = property.GetArraySize();
            // A variable array is recorded even when it is empty; otherwise the fact that it is
            // variable would be lost. A fixed array of size 0 is the same as no array and leaves
            // no key.
            if (size > 0 || property.IsVariableArray()) {
                Json items = Json::array();
                for (int k = 0; k < size; ++k) {
                    // Items of a type without a value become null, so the length of the list still
                    // gives the size of the array.
                    items.push_back(HoldsValue(type) ? EncodeValue(property.GetArrayItem(k), type)
                                                     : Json());
                }
                Json array = Json::object();
                array["variable"] = property.IsVariableArray();
                array["items"] = std::move(items);
                item["array"] = std::move(array);
            }
            WritePlug(object, property, i, item);
            properties.push_back(std::move(item));
        }
        entry["properties"] = std::move(properties);
    }

    // Maps the address of each material in the file to its id. It runs at most once, on the first
    // direct array that has items, so files without such arrays do not pay for it.
    void BuildMaterialIds() {
        materialIdsBuilt = true;
        // A material that no visited object has led to yet would have no id, and a direct array
        // naming it would be refused wrongly.
        CollectRest();  // every material of the file
        for (const KVyxObject* object : order) {
            if (const auto* material = dynamic_cast<const KVyxSurfaceMaterial*>(object)) {
                // The address is taken after the cast to the material type, because in C++ a base
                // pointer to the same object may hold a different address.
                materialIds.emplace(static_cast<const void*>(material), IdOf(object));
            }
        }
    }

    // Writes the elements first and then the layers, which name their elements by index in that
    // list. Objects that are not layer containers are left alone.
    void WriteLayers(const KVyxObject* object, Json& entry) {
        const auto* container = dynamic_cast<const KVyxLayerContainer*>(object);
        if (container == nullptr)
            return;
        Json elements = Json::array();
        for (int e = 0; e < container->GetElementCount(); ++e) {
            // Material elements are the one kind supported. A null or different element stops the
            // write, as leaving it out would shift the indices the layers use.
            const auto* element =
                dynamic_cast<const KVyxLayerElementMaterial*>(container->GetElement(e));
            const std::string where = Describe(object) + ": layer element " + std::to_string(e);
            if (element == nullptr)
                Refuse(where + " is of a kind files do not know");
            Json item = Json::object();
            item["kind"] = "Material";
            if (element->GetName()[0] != '\0')
                item["name"] = TextToJson(element->GetName());
            // The mode `eNone`, like `eDirect` below, is expressed by leaving its key out.
            if (element->GetMappingMode() != KVyxLayerElement::eNone) {
                item["mapping"] = ModeJson(element->GetMappingMode(), kMappingNames);
            }
            if (element->GetReferenceMode() != KVyxLayerElement::eDirect) {
                item["reference"] = ModeJson(element->GetReferenceMode(), kReferenceNames);
            }
            const auto& indexArray = element->GetIndexArray();
            if (indexArray.GetCount() > 0) {
                Json values = Json::array();
                for (int i = 0; i < indexArray.GetCount(); ++i)
                    values.push_back(indexArray.GetAt(i));
                item["index"] = std::move(values);
            }
            const auto& direct = element->GetDirectArray();
            if (direct.GetCount() > 0) {
                // Done only when there are items to resolve. Any object this adds to the file goes
                // behind those already numbered, so ids written so far stay right.
                if (!materialIdsBuilt)
                    BuildMaterialIds();
                Json values = Json::array();
                for (int i = 0; i < direct.GetCount(); ++i) {
                    // Compared by address only: the item may point at a destroyed material.
                    const void* address = static_cast<const void*>(direct.GetAt(i));
                    if (address == nullptr) {
                        // A null item is kept as null so that the positions the index array refers
                        // to do not shift.
                        values.push_back(nullptr);
                        continue;
                    }
                    const auto found = materialIds.find(address);
                    if (found == materialIds.end()) {
                        // The message gives the position alone: reading a name through this
                        // pointer would not be allowed if the material is gone.
                        Refuse(where + ": direct array item " + std::to_string(i) +
                               " is not a material of this file");
                    }
                    values.push_back(found->second);
                }
                item["direct"] = std::move(values);
            }
            elements.push_back(std::move(item));
        }
        if (!elements.empty())
            entry["elements"] = std::move(elements);
        Json layers = Json::array();
        for (int l = 0; l < container->GetLayerCount(); ++l) {
            Json layer = Json::object();
            if (const KVyxLayerElementMaterial* materials =
                    container->GetLayer(l)->GetMaterials()) {
                for (int e = 0; e < container->GetElementCount(); ++e) {
                    // Layers refer to an element by its index. The loop does not stop at a match,
                    // so if the container held the same element twice the higher index would be
                    // written.
                    if (container->GetElement(e) == materials)
                        layer["materials"] = e;
                }
            }
            // A layer without materials is still written, as an empty object, so the number and
            // order of the layers are kept.
            layers.push_back(std::move(layer));
        }
        if (!layers.empty())
            entry["layers"] = std::move(layers);
    }

    // Writes the rows of a binding table in order. A row with no text at all still gives an empty
    // object, so the row count holds.
    void WriteEntries(const KVyxObject* object, Json& entry) {
        const auto* table = dynamic_cast<const KVyxBindingTable*>(object);
        if (table == nullptr || table->GetEntryCount() == 0)
            return;
        Json entries = Json::array();
        for (int i = 0; i < table->GetEntryCount(); ++i) {
            const KVyxBindingTableEntry* binding = table->GetEntry(i);
            Json item = Json::object();
            // Null and empty text are treated alike: the key is left out.
            auto put = [&](const char* key, const char* text) {
                if (text != nullptr && text[0] != '\0')
                    item[key] = TextToJson(text);
            };
            put("source", binding->GetSource());
            put("sourceType", binding->GetEntryType(true));
            // The flag selects the side of the binding: true asks for the type of the source,
            // false for that of the destination.
            put("destination", binding->GetDestination());
            put("destinationType", binding->GetEntryType(false));
            entries.push_back(std::move(item));
        }
        entry["entries"] = std::move(entries);
    }

    /// True when the objects referring to `object` are all in the file and come in the file's
    /// order (so the file need not list them); refuses referrers the file cannot hold.
    bool ReferrersInFileOrder(const KVyxObject* object) {
        // The loop keeps going after the order is found broken, because each referrer still has to
        // be checked for being recordable.
        const int count = object->GetReferencedByCount();
        bool inFileOrder = true;
        long long last = -1;
        for (int i = 0; i < count; ++i) {
            const KVyxObject* referrer = object->GetReferencedBy(i);
            const Placement& placement = PlacementOf(referrer);
            // A skipped referrer is not written anywhere, so it has no say in the order.
            if (placement.kind == Placement::kSkipped)
                continue;
            // A reference is recorded by the object that makes it, and a referrer outside the file
            // has no entry here to do that.
            if (placement.kind != Placement::kInFile) {
                Refuse(Describe(object) + " is referred to by " + Quoted(referrer->GetName()) +
                       ", which this file cannot record");
            }
            const long long id = IdOf(referrer);
            // Ids 3, 7, 5 are out of order because 5 follows 7; ids 3, 7, 7 are fine.
            if (id < last)
                inFileOrder = false;
            last = id;
        }
        return inFileOrder;
    }

    void WriteReferrers(const KVyxObject* object, Json& entry) {
        const int count = object->GetReferencedByCount();
        // The check comes first even though the list may then be left out, since it also refuses
        // referrers that cannot be recorded.
        if (count == 0 || ReferrersInFileOrder(object))
            return;
        Json referrers = Json::array();
        for (int i = 0; i < count; ++i) {
            const KVyxObject* referrer = object->GetReferencedBy(i);
            // After the check above, the referrers that are not skipped all have ids.
            if (PlacementOf(referrer).kind != Placement::kSkipped)
                referrers.push_back(IdOf(referrer));
        }
        entry["referencedBy"] = std::move(referrers);
    }

    // Builds the entry of one object as a `Json` value. Each object named by it must have been
    // collected or be placed outside the file by the hook, or the reference throws or has no id to
    // give.
    Json Entry(const KVyxObject* object) {
        Json entry = Json::object();
        entry["id"] = IdOf(object);
        hooks.WriteIdentity(*object, entry);
        if (const KVyxObject* target = object->GetReferenceTo()) {
            entry["reference"] = ObjectReference(target, Context{object, nullptr}, "reference");
        }
        if (const auto* scene = dynamic_cast<const KVyxScene*>(object)) {
            const KVyxNode* root = scene->GetRootNode();
            // The root node is written as a bare id, so a node without one cannot be expressed. A
            // scene with no root node is fine and gets null.
            if (root != nullptr && IdOf(root) < 0)
                Refuse(Describe(object) + ": its root node lies outside this file");
            entry["rootNode"] = root == nullptr ? Json() : Json(IdOf(root));
        }
        WritePropertyEntries(object, entry);
        // The connections of the root plug go straight into the entry, whereas those of a property
        // go into that property's own item.
        WritePlug(object, object->RootProperty, -1, entry);
        WriteReferrers(object, entry);
        WriteLayers(object, entry);
        WriteEntries(object, entry);
        return entry;
    }

    // ---- entries recorded on a tape ---------------------------------------------------------
    //
    // The same entries as above, key for key, recorded straight on a tape.

    JsonTape* tape = nullptr;
    // Shared by all entries so that the text for a data type can be reused from property to
    // property.
    DataTypeSpellings dataTypes;

    /// The top-level property names met at each place of the objects of one class, spelled
    /// for the file: objects of a class mostly have the same properties in the same order, so
    /// a name is checked against the one met at its place (without a copy) before it is read.
    struct SpelledName {
        // The raw name, for comparing with the next object's property at the same place.
        std::string name;
        std::string text;  ///< the JSON text; empty when the name is written otherwise
        KVyxDataType type;  ///< the data type `head` was made for
        bool holdsValue = false;  ///< whether `type` holds a value
        /// "name" and "type" of an entry (and the key "value" when the type holds one), as one
        /// text; empty when not made.
        std::string head;
    };
    // Holds a spelling that has no place in the class's list. The next such name overwrites it, so
    // a pointer to it is good only until another name is spelled.
    SpelledName unkeptName;
    struct ClassNames {
        // Serves as an identity and is compared by address, not by text.
        const char* typeName;
        std::vector<SpelledName> names;
    };
    std::vector<ClassNames> classNames;
    // Points into `classNames`, which may move when a class is added; `BeginNames` therefore sets
    // it again after each addition.
    ClassNames* currentNames = nullptr;

    /// What an object of a dynamic type is, found once per type.
    struct Kinds {
        const std::type_info* type;
        bool scene;
        bool layers;
        bool table;
    };
    std::vector<Kinds> kinds;

    // Replaces three dynamic casts per object by one search over the types met so far. The result
    // is a copy, since adding a type may move the list. The object must not be null, because its
    // dynamic type is read.
    Kinds KindsOf(const KVyxObject* object) {
        const std::type_info& type = typeid(*object);
        for (const Kinds& known : kinds) {
            if (*known.type == type)
                return known;
        }
        const Kinds found{&type, dynamic_cast<const KVyxScene*>(object) != nullptr,
                          dynamic_cast<const KVyxLayerContainer*>(object) != nullptr,
                          dynamic_cast<const KVyxBindingTable*>(object) != nullptr};
        kinds.push_back(found);
        return found;
    }

    // Selects the name list for the object's class. It has to run before any `NameAt` for that
    // object, or names would be compared with, and stored in, the list of another class.
    void BeginNames(const KVyxObject* object) {
        const char* typeName = object->GetTypeName();
        for (ClassNames& names : classNames) {
            // Equal text at another address merely starts a second list. A wrong match would do no
            // harm either, since each kept name is compared with the property's own before it is
            // used.
            if (names.typeName == typeName) {
                currentNames = &names;
                return;
            }
        }
        classNames.push_back(ClassNames{typeName, {}});
        currentNames = &classNames.back();
    }

    /// The spelling of the name of the top-level property at place `place` of the object, kept
    /// for the objects of its class that follow; null when the name is written as a list.
    SpelledName* NameAt(const KVyxProperty& property, int place) {
        const std::size_t at = static_cast<std::size_t>(place);
        std::vector<SpelledName>& names = currentNames->names;
        // A kept name with no text is one that has to be written as a list, so it is never
        // returned from here and goes through `SpellName` again, which gives null for it.
        if (at < names.size() && !names[at].text.empty() &&
            property.HasName(names[at].name.data(), names[at].name.size())) {
            return &names[at];
        }
        return SpellName(property.GetNameView(), at);
    }

    /// As `NameAt`, for the property whose own name is `name`.
    SpelledName* NameAt(std::string_view name, int place) {
        const std::size_t at = static_cast<std::size_t>(place);
        std::vector<SpelledName>& names = currentNames->names;
        if (at < names.size() && !names[at].text.empty() && names[at].name == name)
            return &names[at];
        return SpellName(name, at);
    }

    /// Spells `name`, the name of the property at place `at`, and keeps it there.
    SpelledName* SpellName(std::string_view name, std::size_t at) {
        std::vector<SpelledName>& names = currentNames->names;
        // A fresh value also clears `head` and `type`, so a head made for the former name at this
        // place cannot be used with the new one.
        SpelledName spelled;
        spelled.name = std::string(name);
        // A name holding '|' or invalid UTF-8 gets no text, which makes the result null and sends
        // the caller to `WritePropertyName`.
        if (name.find('|') == std::string_view::npos && IsValidUtf8(name))
            AppendJsonString(spelled.text, name);
        // Bounds the memory kept per class; names at later places are spelled anew for each
        // object.
        constexpr std::size_t kMostPlaces = 4096;
        SpelledName* kept = &unkeptName;
        // A known place is overwritten, the next one is appended, and a place further on uses
        // `unkeptName`. A gap arises when a property before it never came here: with three names
        // kept and property 3 a child, property 4 asks for place 4 while the list still ends at 3.
        if (at < names.size())
            kept = &names[at];
        else if (at == names.size() && at < kMostPlaces)
            kept = &names.emplace_back();
        *kept = std::move(spelled);
        return kept->text.empty() ? nullptr : kept;
    }

    /// The "name" of the property at place `place` of the object.
    void TapePropertyName(const KVyxProperty& property, int place) {
        // A child's name is a path, not a single text, so it bypasses the kept names.
        const SpelledName* spelled =
            property.HasParentProperty() ? nullptr : NameAt(property, place);
        if (spelled != nullptr)
            tape->Spelled(spelled->text);
        else
            WritePropertyName(property, *tape);  // a child, or a name written as a list
    }

    /// The value of a property of data type `type` kept at `value` (see `KVyxPropertyFacts`), on
    /// `line` as `WriteValue` puts it there; false, nothing written, for a type read otherwise.
    static bool WriteValueInPlace(const void* value, EVyxType type, JsonTape::Line& line) {
        // Without a place in memory the caller reads the value through the property instead.
        if (value == nullptr)
            return false;
        const auto reals = [&](int count) {
            // Room for the largest case below, four doubles; the count must not exceed that. The
            // bytes are copied instead of being read through a cast pointer, so nothing is assumed
            // about the alignment of the value.
            double items[4];
            std::memcpy(items, value, sizeof(double) * static_cast<std::size_t>(count));
            line.BeginArray();
            for (int i = 0; i < count; ++i)
                line.Real(items[i]);
            line.End();
        };
        switch (type) {
            case eVyxInt:
            // An enum is kept as an int, so both types share this path.
            case eVyxEnum: {
                int number = 0;
                std::memcpy(&number, value, sizeof number);
                line.Int(number);
                return true;
            }
            case eVyxBool:
                // A boolean is kept as a byte, 0 or not.
                line.Bool(*static_cast<const unsigned char*>(value) != 0);
                return true;
            case eVyxFloat: {
                float number = 0;
                std::memcpy(&number, value, sizeof number);
                line.Float(number);
                return true;
            }
            case eVyxDouble: {
                double number = 0;
                std::memcpy(&number, value, sizeof number);
                line.Real(number);
                return true;
            }
            case eVyxDouble2:
                reals(2);
                return true;
            case eVyxDouble3:
                reals(3);
                return true;
            case eVyxDouble4:
                reals(4);
                return true;
            case eVyxString:
                line.Text(static_cast<const KString*>(value)->String());
                return true;
            // Decided before anything is put on the line, so `WriteValue` can still write the
            // value at the same spot.
            default:
                return false;
        }
    }

    /// Records the entry of property `property` (at place `place` of an object whose properties
    /// have no connection; `facts` are its facts) on one line, when it is a top-level property of
    /// a value of bounded size, not an array, and its entry is short enough to be printed on one
    /// line. False, the tape unchanged, otherwise.
    bool TapeShortPropertyEntry(const KVyxProperty& property, const KVyxPropertyFacts& facts,
                                int place) {
        // This path writes the data type without asking the hook, so it may be taken only when the
        // hook has said that the identity of a property is its data type.
        const KVyxDataType& type = facts.dataType;
        switch (type.GetType()) {
            case eVyxDouble4x4:
            case eVyxBlob:
            case eVyxStringList:
            case eVyxColor4List:
            case eVyxScalarList:
            case eVyxIntegerList:
                return false;  // long values, written on the tape
            default:
                break;
        }
        // The parent is asked for only when the facts do not already say that the property is at
        // the top level.
        if (facts.arraySize > 0 || facts.variableArray ||
            (!facts.topLevel && property.HasParentProperty())) {
            return false;
        }
        SpelledName* found = NameAt(facts.name, place);
        if (found == nullptr)
            return false;
        SpelledName& spelled = *found;
        // The head depends on both name and type. A new name clears it, and a type different from
        // the one it was made for is caught here, as when two objects of a class give a property
        // of the same name different types.
        if (spelled.head.empty() || spelled.type != type) {
            // "name" and "type" (with "typeCode"), as the tape has them.
            const DataTypeSpellings::Spelling* spelling = dataTypes.Of(type);
            // No line has been started yet, so the caller can record the entry in full.
            if (spelling == nullptr)
                return false;
            spelled.type = type;
            spelled.holdsValue = HoldsValue(type);
            // The head runs from the name up to the value: the name's JSON text, the type's text,
            // the code if the spelling asks for it, and at last the key "value" with its colon.
            // For later objects of the class it is copied as one piece.
            spelled.head = "\"name\": " + spelled.text + ", \"type\": " + spelling->text;
            if (spelling->withCode)
                spelled.head += ", \"typeCode\": " + std::to_string(static_cast<int>(type.GetType()));
            // Left open after the colon, so the value has to be the very next thing on the line;
            // the flag passed to `BeginObjectWith` says so.
            if (spelled.holdsValue)
                spelled.head += ", \"value\": ";
        }
        // Collects the entry apart from the tape, which stays untouched until the commit.
        JsonTape::Line line(*tape);
        line.BeginObjectWith(spelled.head, spelled.holdsValue);
        // Simple types are copied from where the property keeps them; `WriteValue` handles the
        // rest at the same position.
        if (spelled.holdsValue && !WriteValueInPlace(facts.value, type.GetType(), line))
            WriteValue(property, type, line);
        if (const std::string* label = property.GetLabelText(); label != nullptr && !label->empty()) {
            line.Key("label");
            line.Text(*label);
        }
        if (const unsigned int flags = facts.flags) {
            line.Key("flags");
            WriteFlags(flags, line);
        }
        if (const unsigned int flags = facts.assetFlags) {
            line.Key("assetFlags");
            line.UInt(flags);
        }
        // If the finished line turns out too long the commit fails, and `TapePropertyEntries` then
        // records the same property member by member.
        line.End();
        // Property entries are printed at the indent of the entry's members, and two more.
        return line.Commit(kEntryIndent + 4);
    }

    /// The reference to an object (as `ObjectReference`).
    void TapeObjectReference(const KVyxObject* object, const Context& context,
                             const char* relation) {
        // Same choice as the `Json` form, but an id goes to the tape without a `Json` value being
        // made for it.
        const Placement& placement = PlacementOf(object);
        if (placement.kind == Placement::kInFile) {
            tape->Int(IdOf(object));
            return;
        }
        if (placement.kind == Placement::kExternal || placement.kind == Placement::kImplied) {
            tape->Value(placement.reference);
            return;
        }
        ObjectReference(object, context, relation);  // refuses
    }

    /// The reference to a property (as `PropertyReference`).
    void TapePropertyReference(const KVyxProperty& property, const Context& context,
                               const char* relation) {
        const KVyxObject* owner = property.GetVyxObject();
        const Placement& placement = PlacementOf(owner);
        if (placement.kind == Placement::kInFile) {
            tape->BeginObject();
            tape->Key("object");
            tape->Int(IdOf(owner));
            tape->Key("property");
            WritePropertyName(property, *tape);
            tape->End();
            return;
        }
        // References into other files are rarer and go through the `Json` form, which also does
        // the refusing.
        tape->Value(PropertyReference(property, context, relation));
    }

    /// Checks that a reference to `property` can be written (throws as `PropertyReference`).
    void CheckPropertyReference(const KVyxProperty& property, Placement::Kind kind,
                                const Context& context, const char* relation) {
        if (kind != Placement::kInFile && kind != Placement::kExternal)
            ObjectReference(property.GetVyxObject(), context, relation);
    }

    /// The plug's "externalDestinations" (left out when there is none); checks every reference
    /// to a destination outside the file.
    void TapeExternalDestinations(const KVyxProperty& plug, const Context& context,
                                  int destinationObjects, int destinationProperties) {
        // Taken before the key, so that dropping back to it removes the key along with the empty
        // array.
        const JsonTape::Mark mark = tape->GetMark();
        tape->Key("externalDestinations");
        tape->BeginArray();
        for (int i = 0; i < destinationObjects; ++i) {
            const KVyxObject* destination = plug.GetDstObject(i);
            // A destination in the file records the connection itself, as one of its sources.
            if (IdOf(destination) > 0)
                continue;
            const Placement& placement = PlacementOf(destination);
            if (placement.kind == Placement::kSkipped)
                continue;
            if (placement.kind == Placement::kImplied)
                ObjectReference(destination, context, "destination");
            else
                TapeObjectReference(destination, context, "destination");
        }
        for (int i = 0; i < destinationProperties; ++i) {
            const KVyxProperty destination = plug.GetDstProperty(i);
            const Placement::Kind kind = PlacementOf(destination.GetVyxObject()).kind;
            if (kind == Placement::kSkipped)
                continue;
            if (kind == Placement::kExternal)
                TapePropertyReference(destination, context, "destination");
            else
                CheckPropertyReference(destination, kind, context, "destination");
        }
        tape->EndOrDrop(mark);
    }

    // Records the connections of one plug: sources, then external destinations, then the full
    // order if a reader would not arrive at it unaided. The keys go into the object open on the
    // tape, a property's item or the entry itself.
    void TapePlug(const KVyxObject* object, const KVyxProperty& plug, int index) {
        const Context context{object, plug.IsRoot() ? nullptr : &plug};
        const int sourceObjects = plug.GetSrcObjectCount();
        const int sourceProperties = plug.GetSrcPropertyCount();
        if (sourceObjects + sourceProperties > 0) {
            // There are sources, but all of them may be skipped; the mark lets the key and the
            // array be taken back in that case.
            const JsonTape::Mark mark = tape->GetMark();
            tape->Key("sources");
            tape->BeginArray();
            for (int i = 0; i < sourceObjects; ++i) {
                const KVyxObject* source = plug.GetSrcObject(i);
                const long long id = IdOf(source);
                if (id > 0) {
                    tape->Int(id);
                    continue;
                }
                const Placement::Kind kind = PlacementOf(source).kind;
                if (kind == Placement::kImplied) {
                    Refuse(Describe(context) + ": takes from " + Quoted(source->GetName()) +
                           ", which a file does not record as a source");
                }
                if (kind != Placement::kSkipped)
                    TapeObjectReference(source, context, "source");
            }
            for (int i = 0; i < sourceProperties; ++i) {
                const KVyxProperty source = plug.GetSrcProperty(i);
                if (PlacementOf(source.GetVyxObject()).kind == Placement::kSkipped)
                    continue;
                TapePropertyReference(source, context, "source");
            }
            tape->EndOrDrop(mark);
        }

        const int destinationObjects = plug.GetDstObjectCount();
        const int destinationProperties = plug.GetDstPropertyCount();
        if (destinationObjects + destinationProperties == 0)
            return;
        // Relies on the ids of the destinations, which they have because an object's neighbours
        // are visited before its entry is recorded.
        const bool ordered = !InNaturalOrder(object, plug, index);
        // The external destinations (every reference checked here, in order), when there may be
        // one: mostly every destination is an object of the file.
        bool mayBeExternal = destinationProperties > 0;
        // One object without an id is enough to need the closer look. Property destinations need
        // it without being tested first, since their owners' placements are checked there.
        for (int i = 0; i < destinationObjects && !mayBeExternal; ++i)
            mayBeExternal = IdOf(plug.GetDstObject(i)) <= 0;
        // Runs whether or not the order is written, as this is where destinations that cannot be
        // recorded are refused.
        if (mayBeExternal)
            TapeExternalDestinations(plug, context, destinationObjects, destinationProperties);
        if (!ordered)
            return;
        // No mark is needed: an order can only be found unnatural by comparing two destinations
        // that are both written, so the array is never empty.
        tape->Key("destinationOrder");
        tape->BeginArray();
        for (int i = 0; i < destinationObjects; ++i) {
            const KVyxObject* destination = plug.GetDstObject(i);
            const long long id = IdOf(destination);
            if (id > 0) {
                tape->Int(id);
                continue;
            }
            if (PlacementOf(destination).kind == Placement::kSkipped)
                continue;
            TapeObjectReference(destination, context, "destination");
        }
        for (int i = 0; i < destinationProperties; ++i) {
            const KVyxProperty destination = plug.GetDstProperty(i);
            if (PlacementOf(destination.GetVyxObject()).kind == Placement::kSkipped)
                continue;
            TapePropertyReference(destination, context, "destination");
        }
        tape->End();
    }

    // `position` is the object's place in file order, which is how the connection flags gathered
    // during the visit are found.
    void TapePropertyEntries(const KVyxObject* object, std::size_t position) {
        if (object->GetPropertyCount() == 0)
            return;
        tape->Key("properties");
        tape->BeginArray();
        BeginNames(object);
        // Asked once per object; it decides whether the one-line path may bypass the identity
        // hook.
        const bool shortEntries = hooks.PropertyIdentityIsDataType();
        KVyxPropertyFacts facts;
        int i = 0;
        for (KVyxProperty property = object->GetFirstProperty(); property.IsValid();
             property = object->GetNextProperty(property), ++i) {
            // Plug 0 is the root, so property `i` is plug `i` + 1.
            const bool linked = MayBeLinked(position, static_cast<std::size_t>(i) + 1);
            // A property that may have connections needs its sources and destinations in the same
            // item, which the one-line form has no room for. When any test fails nothing has been
            // recorded, and the full form below starts clean.
            if (shortEntries && !linked && property.GetFacts(facts) &&
                TapeShortPropertyEntry(property, facts, i)) {
                continue;
            }
            tape->BeginObject();
            tape->Key("name");
            TapePropertyName(property, i);
            const KVyxDataType type = property.GetPropertyDataType();
            if (hooks.WritePropertyIdentityText(*object, property, *tape))
                WriteDataTypeMembers(type, *tape, dataTypes);
            // Kept because the array items below are of the same type and need the same answer.
            const bool holdsValue = HoldsValue(type);
            if (holdsValue) {
                tape->Key("value");
                WriteValue(property, type, *tape);
            }
            const KString label = property.GetLabel();
            if (!label.IsEmpty()) {
                tape->Key("label");
                tape->Text(label.String());
            }
            if (const unsigned int flags = property.GetFlags()) {
                tape->Key("flags");
                WriteFlags(flags, *tape);
            }
            if (const unsigned int flags = property.GetCorvelPropFlags()) {
                tape->Key("assetFlags");
                tape->UInt(flags);
            }
            const int size = property.GetArraySize();
            if (size > 0 || property.IsVariableArray()) {
                tape->Key("array");
                tape->BeginObject();
                tape->Key("variable");
                tape->Bool(property.IsVariableArray());
                tape->Key("items");
                tape->BeginArray();
                for (int k = 0; k < size; ++k) {
                    if (holdsValue)
                        WriteValue(property.GetArrayItem(k), type, *tape);
                    else
                        tape->Null();
                }
                // Closes the list of items; the next call closes the "array" object around it.
                tape->End();
                tape->End();
            }
            if (linked)
                TapePlug(object, property, i);
            tape->End();
        }
        tape->End();
    }

    // The tape counterpart of `ModeJson`, with the table's length passed in: a name for a mode
    // inside the table, the plain number otherwise.
    void TapeMode(int mode, const char* const* names, std::size_t count) {
        if (mode >= 0 && static_cast<std::size_t>(mode) < count)
            tape->String(names[mode]);
        else
            tape->Int(mode);
    }

    void TapeLayers(const KVyxObject* object) {
        const auto* container = dynamic_cast<const KVyxLayerContainer*>(object);
        if (container == nullptr)
            return;
        // A function, so that the text is put together only when a message is needed.
        auto where = [&](int e) {
            return Describe(object) + ": layer element " + std::to_string(e);
        };
        // An empty list leaves no key, and the count tells that before anything is recorded.
        if (container->GetElementCount() > 0) {
            tape->Key("elements");
            tape->BeginArray();
            for (int e = 0; e < container->GetElementCount(); ++e) {
                const auto* element =
                    dynamic_cast<const KVyxLayerElementMaterial*>(container->GetElement(e));
                if (element == nullptr)
                    Refuse(where(e) + " is of a kind files do not know");
                tape->BeginObject();
                tape->Key("kind");
                tape->String("Material");
                if (element->GetName()[0] != '\0') {
                    tape->Key("name");
                    tape->Text(element->GetName());
                }
                if (element->GetMappingMode() != KVyxLayerElement::eNone) {
                    tape->Key("mapping");
                    TapeMode(element->GetMappingMode(), kMappingNames, std::size(kMappingNames));
                }
                if (element->GetReferenceMode() != KVyxLayerElement::eDirect) {
                    tape->Key("reference");
                    TapeMode(element->GetReferenceMode(), kReferenceNames,
                             std::size(kReferenceNames));
                }
                const auto& indexArray = element->GetIndexArray();
                if (indexArray.GetCount() > 0) {
                    tape->Key("index");
                    tape->BeginArray();
                    for (int i = 0; i < indexArray.GetCount(); ++i)
                        tape->Int(indexArray.GetAt(i));
                    tape->End();
                }
                const auto& direct = element->GetDirectArray();
                if (direct.GetCount() > 0) {
                    // This may add objects to `order` in the middle of an entry. The loop in
                    // `EmitText` copes with that, as it goes by index and reads the size again
                    // each time.
                    if (!materialIdsBuilt)
                        BuildMaterialIds();
                    tape->Key("direct");
                    tape->BeginArray();
                    for (int i = 0; i < direct.GetCount(); ++i) {
                        // Compared by address only: the item may point at a destroyed material.
                        const void* address = static_cast<const void*>(direct.GetAt(i));
                        if (address == nullptr) {
                            tape->Null();
                            continue;
                        }
                        const auto found = materialIds.find(address);
                        if (found == materialIds.end()) {
                            Refuse(where(e) + ": direct array item " + std::to_string(i) +
                                   " is not a material of this file");
                        }
                        tape->Int(found->second);
                    }
                    tape->End();
                }
                tape->End();
            }
            tape->End();
        }
        if (container->GetLayerCount() > 0) {
            tape->Key("layers");
            tape->BeginArray();
            for (int l = 0; l < container->GetLayerCount(); ++l) {
                tape->BeginObject();
                if (const KVyxLayerElementMaterial* materials =
                        container->GetLayer(l)->GetMaterials()) {
                    // The last element that is the layer's materials.
                    int found = -1;
                    // Runs to the end so that the last match wins, the same result as overwriting
                    // the member in the `Json` form.
                    for (int e = 0; e < container->GetElementCount(); ++e) {
                        if (container->GetElement(e) == materials)
                            found = e;
                    }
                    if (found >= 0) {
                        tape->Key("materials");
                        tape->Int(found);
                    }
                }
                tape->End();
            }
            tape->End();
        }
    }

    // Records a binding table's rows with the same keys and the same omissions as `WriteEntries`.
    void TapeBindingEntries(const KVyxObject* object) {
        const auto* table = dynamic_cast<const KVyxBindingTable*>(object);
        if (table == nullptr || table->GetEntryCount() == 0)
            return;
        tape->Key("entries");
        tape->BeginArray();
        for (int i = 0; i < table->GetEntryCount(); ++i) {
            const KVyxBindingTableEntry* binding = table->GetEntry(i);
            tape->BeginObject();
            auto put = [&](const char* key, const char* text) {
                if (text != nullptr && text[0] != '\0') {
                    tape->Key(key);
                    tape->Text(text);
                }
            };
            put("source", binding->GetSource());
            put("sourceType", binding->GetEntryType(true));
            put("destination", binding->GetDestination());
            put("destinationType", binding->GetEntryType(false));
            tape->End();
        }
        tape->End();
    }

    void TapeReferrers(const KVyxObject* object) {
        const int count = object->GetReferencedByCount();
        // Decided before the key is recorded, so nothing has to be taken back.
        if (count == 0 || ReferrersInFileOrder(object))
            return;
        tape->Key("referencedBy");
        tape->BeginArray();
        for (int i = 0; i < count; ++i) {
            const KVyxObject* referrer = object->GetReferencedBy(i);
            if (PlacementOf(referrer).kind != Placement::kSkipped)
                tape->Int(IdOf(referrer));
        }
        tape->End();
    }

    // Records the whole entry of one object. `order` must hold the object at `position`, and it
    // must have been visited.
    void TapeEntry(const KVyxObject* object, std::size_t position) {
        const Kinds kind = KindsOf(object);
        tape->BeginObject();
        // The id is passed along because this hook records it too, together with the rest of the
        // identity.
        hooks.WriteIdentityText(*object, IdOf(object), *tape);
        if (const KVyxObject* target = object->GetReferenceTo()) {
            tape->Key("reference");
            TapeObjectReference(target, Context{object, nullptr}, "reference");
        }
        if (const auto* scene = kind.scene ? dynamic_cast<const KVyxScene*>(object) : nullptr) {
            const KVyxNode* root = scene->GetRootNode();
            if (root != nullptr && IdOf(root) < 0)
                Refuse(Describe(object) + ": its root node lies outside this file");
            tape->Key("rootNode");
            if (root == nullptr)
                tape->Null();
            else
                tape->Int(IdOf(root));
        }
        TapePropertyEntries(object, position);
        // Skips the root when the visit found it without connections, which saves asking for its
        // four counts again.
        if (MayBeLinked(position, 0))
            TapePlug(object, object->RootProperty, -1);
        TapeReferrers(object);
        // The kinds found above spare most objects the failing casts inside these two methods.
        if (kind.layers)
            TapeLayers(object);
        if (kind.table)
            TapeBindingEntries(object);
        tape->End();
    }

    // ---- collection -------------------------------------------------------------------------

    void Add(const KVyxObject* object) {
        // Pushed before the size is read, so the first object gets id 1 and 0 is never used. The
        // caller makes sure the object has no id yet; adding one twice would write two entries for
        // it.
        order.push_back(object);
        info.Insert(FlatMap<long long>::KeyOf(object), static_cast<long long>(order.size()));
    }

    // Settles an object the first time it is met: the hook either puts it in the file, where it
    // gets the next id, or its placement is kept. Null and objects already met are passed over,
    // which is what ends the collection in a graph with cycles.
    void Consider(const KVyxObject* object) {
        if (object == nullptr || info.Find(FlatMap<long long>::KeyOf(object)) != nullptr)
            return;
        const Placement placement = hooks.Place(*object);
        if (placement.kind == Placement::kInFile) {
            Add(object);
        } else {
            placements.push_back(placement);
            info.Insert(FlatMap<long long>::KeyOf(object),
                        -static_cast<long long>(placements.size()));
        }
    }

    /// Per collected object (in order), where its plugs start in `plugLinked`, and whether its
    /// properties are known to have no connection (then only its root is listed); per plug listed
    /// (the root, then the properties in order), whether it has a connection at all.
    std::vector<std::size_t> plugStart;
    // One flag per visited object, at the same position as in `plugStart`.
    std::vector<unsigned char> propertiesUnlinked;
    // The flags of all visited objects one after another, each object's run beginning at its
    // `plugStart`.
    std::vector<unsigned char> plugLinked;

    /// True unless plug `plug` (0: the root) of the object at `position` in file order is known
    /// to have no connection.
    bool MayBeLinked(std::size_t position, std::size_t plug) const {
        // The object has not been visited, so nothing is known and the caller has to look at the
        // plug itself.
        if (position >= plugStart.size())
            return true;
        // Must be tested before the index is computed, since no flags are listed for the
        // properties of such an object.
        if (plug > 0 && propertiesUnlinked[position] != 0)
            return false;
        // With starts 0 and 3 and four flags in all, the first object owns flags 0 to 2: its plug
        // 2 reads flag 2, while a plug 3 would run into the next object's flag and is answered
        // with true instead. The last object's run ends with the list.
        const std::size_t end =
            position + 1 < plugStart.size() ? plugStart[position + 1] : plugLinked.size();
        const std::size_t at = plugStart[position] + plug;
        return at >= end || plugLinked[at] != 0;
    }

    /// Considers every object at the other end of a connection of `plug`; false when it has none.
    bool VisitPlug(const KVyxProperty& plug) {
        // Most of the cost of a visit is avoided here for plugs without connections.
        if (!plug.HasConnections())
            return false;
        // Sources are considered before destinations and objects before properties. New objects
        // get their ids in this sequence, so changing it renumbers the file.
        const int sourceObjects = plug.GetSrcObjectCount();
        for (int i = 0; i < sourceObjects; ++i)
            Consider(plug.GetSrcObject(i));
        const int sourceProperties = plug.GetSrcPropertyCount();
        for (int i = 0; i < sourceProperties; ++i)
            Consider(plug.GetSrcProperty(i).GetVyxObject());
        const int destinationObjects = plug.GetDstObjectCount();
        for (int i = 0; i < destinationObjects; ++i)
            Consider(plug.GetDstObject(i));
        const int destinationProperties = plug.GetDstPropertyCount();
        for (int i = 0; i < destinationProperties; ++i)
            Consider(plug.GetDstProperty(i).GetVyxObject());
        return true;
    }

    // Visits one object: notes which of its plugs are connected and considers each object it
    // touches. Objects have to be visited in file order and once each, because the flags are
    // stored by position.
    void VisitNeighbours(const KVyxObject* object) {
        // The size of `plugStart` doubles as the number of objects visited so far, which
        // `CollectRest` and `EmitText` rely on to know where to go on.
        plugStart.push_back(plugLinked.size());
        Consider(object->GetReferenceTo());
        const int referrers = object->GetReferencedByCount();
        for (int i = 0; i < referrers; ++i)
            Consider(object->GetReferencedBy(i));
        // The kind has already established that the object is a scene, so the cast cannot give
        // null.
        if (KindsOf(object).scene)
            Consider(dynamic_cast<const KVyxScene*>(object)->GetRootNode());
        // The root's flag is stored for each object, even when the properties are left out below.
        plugLinked.push_back(VisitPlug(object->RootProperty) ? 1 : 0);
        // Most objects have no connected property: their property table is not walked here.
        const bool unlinked = !object->MayHaveConnectedProperties();
        propertiesUnlinked.push_back(unlinked ? 1 : 0);
        if (unlinked)
            return;
        for (KVyxProperty p = object->GetFirstProperty(); p.IsValid();
             p = object->GetNextProperty(p)) {
            plugLinked.push_back(VisitPlug(p) ? 1 : 0);
        }
    }

    /// Visits the objects collected and not yet visited, and those they lead to, to the end.
    void CollectRest() {
        // The size is read again on each round because visiting appends to `order`. Ids thus
        // spread level by level: if the only root leads to two objects they get 2 and 3, and what
        // those lead to comes after. It ends since no object is added twice by `Consider`.
        for (std::size_t i = plugStart.size(); i < order.size(); ++i)
            VisitNeighbours(order[i]);
    }
};

GraphWriter::GraphWriter(WriterHooks& hooks) : mState(new State(hooks)) {}
// Defaulted here because `State` is a complete type only in this place.
GraphWriter::~GraphWriter() = default;

// Roots get the first ids, in the order given, and are in the file without the hook being asked
// about them. Null and repeated roots are passed over.
void GraphWriter::AddRoots(const std::vector<const KVyxObject*>& roots) {
    for (const KVyxObject* root : roots) {
        if (root != nullptr && mState->IdOf(root) < 0)
            mState->Add(root);
    }
}

// Gives ids to the roots and to all they lead to, before any entry is written.
void GraphWriter::Collect(const std::vector<const KVyxObject*>& roots) {
    AddRoots(roots);
    mState->CollectRest();
}

// Refers to the live list, which can still grow while `EmitText` runs if the objects were not
// collected beforehand.
const std::vector<const KVyxObject*>& GraphWriter::Objects() const { return mState->order; }

long long GraphWriter::IdOf(const KVyxObject* object) const { return mState->IdOf(object); }

// Needs a finished `Collect`. The first pass over all objects marks the plugs whose order must be
// written, and the second builds the entries and hands them out one at a time, so the whole file
// is never held as one value.
void GraphWriter::Emit(const std::function<void(const Json& entry)>& emit) {
    mState->FindUnnaturalDestinationOrders();
    for (const KVyxObject* object : mState->order) {
        const Json entry = mState->Entry(object);
        emit(entry);
    }
}

void GraphWriter::EmitText(const std::function<void(const JsonTape& entry)>& emit) {
    // Which plugs need their destination order written is found as each plug is written.
    // Objects not collected yet are collected as the entries are written: an entry names only
    // the objects next to its own, which have their ids once its object is visited, so each
    // object is visited right before its entry is written, while it is in the caches.
    JsonTape tape;
    // The recording methods reach the tape through the state; it is a local of this call and is
    // detached again at the end.
    mState->tape = &tape;
    // A reference, not a copy, so that objects collected along the way are written too.
    const std::vector<const KVyxObject*>& order = mState->order;
    // The objects ahead are asked into the caches while one is written: an object itself well
    // ahead, its property table (found through the object) nearer.
    constexpr std::size_t kObjectAhead = 24;
    constexpr std::size_t kTableAhead = 8;
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Normally one step, since each round visits one object. It does nothing when a direct
        // array has already caused the rest to be collected, and a visit must not be repeated.
        while (mState->plugStart.size() <= i)
            mState->VisitNeighbours(order[mState->plugStart.size()]);
        if (i + kObjectAhead < order.size())
            morvane::platform::PrefetchMemory(order[i + kObjectAhead], sizeof(KVyxObject));
        // The size is checked again because near the end, or early in the collection, there may be
        // nothing that far ahead.
        if (i + kTableAhead < order.size())
            KVyxProperty::PrefetchTable(order[i + kTableAhead]);
        // The same tape serves all entries, so what `emit` receives lasts only until the next
        // round; it has to use or copy it before returning.
        tape.Clear();
        mState->TapeEntry(order[i], i);
        emit(tape);
    }
    mState->tape = nullptr;
}

// Derives the tape form from the `Json` form: `WriteIdentity` fills a temporary object, and its
// members are then recorded into the object already open on the tape, without another pair of
// braces.
void WriterHooks::WriteIdentityText(const KVyxObject& object, long long id, JsonTape& tape) {
    Json entry = Json::object();
    // Set before the hook runs, in the same order as in the `Json` form of an entry.
    entry["id"] = id;
    WriteIdentity(object, entry);
    for (const auto& member : entry.items()) {
        tape.KeyText(member.key());
        tape.Value(member.value());
    }
}

// The same bridge for a property. The answer of `WritePropertyIdentity` is passed on, so the
// caller records the data type right after these members when it is wanted.
bool WriterHooks::WritePropertyIdentityText(const KVyxObject& object, const KVyxProperty& property,
                                            JsonTape& tape) {
    Json entry = Json::object();
    const bool typed = WritePropertyIdentity(object, property, entry);
    for (const auto& member : entry.items()) {
        tape.KeyText(member.key());
        tape.Value(member.value());
    }
    return typed;
}

// Writes only the properties of an object, connections included, into an entry of the caller. It
// uses the ids and placements of this writer, and "destinationOrder" appears just for plugs that
// an `Emit` has marked.
void GraphWriter::WriteProperties(const KVyxObject& object, Json& entry) {
    mState->WritePropertyEntries(&object, entry);
}

}  // namespace quenasset::io::detail
