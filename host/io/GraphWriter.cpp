// Writing the object graph: which objects a file holds, their ids, and the entry of each.

#include <unordered_set>

#include "io/detail/Graph.h"
#include "io/detail/ValueCodec.h"
#include "vyx/KVyxBindingTable.h"
#include "vyx/KVyxLayerContainer.h"
#include "vyx/KVyxLayerElement.h"
#include "vyx/KVyxObject.h"
#include "vyx/KVyxScene.h"
#include "vyx/KVyxNode.h"
#include "vyx/KVyxSurfaceMaterial.h"

namespace quenasset::io::detail {

namespace {

/// A plug: an object's root (index -1) or its property number `index` in creation order.
struct PlugKey {
    const KVyxObject* object;
    int index;
    bool operator==(const PlugKey& other) const {
        return object == other.object && index == other.index;
    }
};

struct PlugKeyHash {
    std::size_t operator()(const PlugKey& key) const {
        return std::hash<const void*>()(key.object) ^
               (static_cast<std::size_t>(key.index + 1) * 0x9E3779B97F4A7C15ULL);
    }
};

/// The properties of one object in creation order, and their numbers by hierarchical name.
struct ObjectIndex {
    std::vector<KVyxProperty> properties;
    std::unordered_map<std::string, int> byPath;
    bool mapped = false;
};

std::string PathKey(const std::vector<std::string>& parts) {
    std::string key;
    for (const std::string& part : parts) {
        key += part;
        key += '\0';
    }
    return key;
}

std::string Quoted(const std::string& text) { return TextToJson(text).dump(); }

const char* kMappingNames[] = {"None", "ByControlPoint", "ByPolygonVertex",
                               "ByPolygon", "ByEdge", "AllSame"};
const char* kReferenceNames[] = {"Direct", "Index", "IndexToDirect"};

template <std::size_t N>
Json ModeJson(int mode, const char* const (&names)[N]) {
    if (mode >= 0 && static_cast<std::size_t>(mode) < N) return Json(names[mode]);
    return Json(mode);
}

}  // namespace

struct GraphWriter::State {
    explicit State(WriterHooks& h) : hooks(h) {}

    WriterHooks& hooks;
    std::vector<const KVyxObject*> order;
    std::unordered_map<const KVyxObject*, long long> ids;
    std::unordered_map<const KVyxObject*, Placement> placements;
    std::unordered_map<const KVyxObject*, ObjectIndex> indexes;
    std::unordered_set<PlugKey, PlugKeyHash> needsDestinationOrder;
    std::unordered_map<const void*, long long> materialIds;
    bool materialIdsBuilt = false;
    const Placement inFile{};

    // ---- identities -------------------------------------------------------------------------

    const Placement& PlacementOf(const KVyxObject* object) {
        if (ids.count(object) != 0) return inFile;
        auto found = placements.find(object);
        if (found == placements.end()) {
            found = placements.emplace(object, hooks.Place(*object)).first;
        }
        return found->second;
    }

    ObjectIndex& IndexOf(const KVyxObject* object) {
        ObjectIndex& index = indexes[object];
        if (index.properties.empty() && object->GetPropertyCount() > 0) {
            index.properties.reserve(static_cast<std::size_t>(object->GetPropertyCount()));
            for (KVyxProperty p = object->GetFirstProperty(); p.IsValid();
                 p = object->GetNextProperty(p)) {
                index.properties.push_back(p);
            }
        }
        return index;
    }

    PlugKey KeyOf(const KVyxProperty& property) {
        const KVyxObject* owner = property.GetVyxObject();
        if (property.IsRoot()) return PlugKey{owner, -1};
        ObjectIndex& index = IndexOf(owner);
        if (!index.mapped) {
            for (std::size_t i = 0; i < index.properties.size(); ++i) {
                index.byPath.emplace(PathKey(PropertyPath(index.properties[i])), static_cast<int>(i));
            }
            index.mapped = true;
        }
        const auto found = index.byPath.find(PathKey(PropertyPath(property)));
        return PlugKey{owner, found == index.byPath.end() ? -2 : found->second};
    }

    /// Calls `visit` with every plug of `object`: its root, then its properties in order.
    template <typename Visit>
    void ForEachPlug(const KVyxObject* object, Visit&& visit) {
        visit(object->RootProperty, -1);
        int index = 0;
        for (KVyxProperty p = object->GetFirstProperty(); p.IsValid();
             p = object->GetNextProperty(p)) {
            visit(p, index++);
        }
    }

    static int DestinationCount(const KVyxProperty& plug) {
        return plug.GetDstObjectCount() + plug.GetDstPropertyCount();
    }

    std::string Describe(const KVyxObject* object) {
        const auto found = ids.find(object);
        std::string text = found != ids.end() ? "object " + std::to_string(found->second) + " "
                                              : std::string("object ");
        return text + Quoted(object->GetName()) + " (" + object->GetTypeName() + ")";
    }

    std::string DescribePlug(const KVyxObject* object, const KVyxProperty& plug) {
        if (plug.IsRoot()) return Describe(object);
        return "property " + Quoted(JoinPath(PropertyPath(plug))) + " of " + Describe(object);
    }

    [[noreturn]] void Refuse(const std::string& problem) { throw ContentError("", problem); }

    /// The reference to an object from a plug or an object of the file.
    Json ObjectReference(const KVyxObject* object, const std::string& context,
                         const char* relation) {
        const Placement& placement = PlacementOf(object);
        switch (placement.kind) {
            case Placement::kInFile: return Json(ids.at(object));
            case Placement::kExternal: return placement.reference;
            case Placement::kSkipped:
                Refuse(context + ": " + relation + " " + Quoted(object->GetName()) +
                       " lies outside this file");
            case Placement::kRefused:
            default:
                Refuse(context + ": " + relation + " " + Quoted(object->GetName()) + " is " +
                       placement.reason);
        }
    }

    Json PropertyReference(const KVyxProperty& property, const std::string& context,
                           const char* relation) {
        const KVyxObject* owner = property.GetVyxObject();
        Json reference;
        const Placement& placement = PlacementOf(owner);
        if (placement.kind == Placement::kInFile) {
            reference = Json::object();
            reference["object"] = ids.at(owner);
        } else if (placement.kind == Placement::kExternal) {
            reference = placement.reference;
        } else {
            ObjectReference(owner, context, relation);  // refuses
        }
        reference["property"] = EncodePath(PropertyPath(property));
        return reference;
    }

    bool Recorded(const KVyxObject* object) {
        const Placement::Kind kind = PlacementOf(object).kind;
        return kind == Placement::kInFile || kind == Placement::kExternal;
    }

    // ---- destination order ------------------------------------------------------------------

    /// Marks the plugs whose destinations a reader would not list in their order: it makes
    /// connections in file order, so each source lists its destinations as the file meets them.
    void FindUnnaturalDestinationOrders() {
        std::unordered_map<PlugKey, std::vector<PlugKey>, PlugKeyHash> natural;
        auto note = [&](const KVyxProperty& source, const PlugKey& sourceKey,
                        const PlugKey& destination) {
            if (DestinationCount(source) >= 2) natural[sourceKey].push_back(destination);
        };
        for (const KVyxObject* object : order) {
            ForEachPlug(object, [&](const KVyxProperty& plug, int index) {
                const PlugKey self{object, index};
                for (int i = 0; i < plug.GetSrcObjectCount(); ++i) {
                    const KVyxObject* source = plug.GetSrcObject(i);
                    if (ids.count(source) != 0) note(source->RootProperty, PlugKey{source, -1}, self);
                }
                for (int i = 0; i < plug.GetSrcPropertyCount(); ++i) {
                    const KVyxProperty source = plug.GetSrcProperty(i);
                    if (ids.count(source.GetVyxObject()) != 0) note(source, KeyOf(source), self);
                }
                if (DestinationCount(plug) < 2) return;
                for (int i = 0; i < plug.GetDstObjectCount(); ++i) {
                    const KVyxObject* destination = plug.GetDstObject(i);
                    if (PlacementOf(destination).kind == Placement::kExternal) {
                        natural[self].push_back(PlugKey{destination, -1});
                    }
                }
                for (int i = 0; i < plug.GetDstPropertyCount(); ++i) {
                    const KVyxProperty destination = plug.GetDstProperty(i);
                    if (PlacementOf(destination.GetVyxObject()).kind == Placement::kExternal) {
                        natural[self].push_back(KeyOf(destination));
                    }
                }
            });
        }
        for (const KVyxObject* object : order) {
            ForEachPlug(object, [&](const KVyxProperty& plug, int index) {
                if (DestinationCount(plug) < 2) return;
                const PlugKey self{object, index};
                const std::vector<PlugKey>& seen = natural[self];
                std::vector<PlugKey> seenObjects;
                std::vector<PlugKey> seenProperties;
                for (const PlugKey& key : seen) (key.index < 0 ? seenObjects : seenProperties).push_back(key);
                std::vector<PlugKey> objects;
                for (int i = 0; i < plug.GetDstObjectCount(); ++i) {
                    const KVyxObject* destination = plug.GetDstObject(i);
                    if (Recorded(destination)) objects.push_back(PlugKey{destination, -1});
                }
                std::vector<PlugKey> properties;
                for (int i = 0; i < plug.GetDstPropertyCount(); ++i) {
                    const KVyxProperty destination = plug.GetDstProperty(i);
                    if (Recorded(destination.GetVyxObject())) properties.push_back(KeyOf(destination));
                }
                if (objects != seenObjects || properties != seenProperties) {
                    needsDestinationOrder.insert(self);
                }
            });
        }
    }

    // ---- entries ----------------------------------------------------------------------------

    void WritePlug(const KVyxObject* object, const KVyxProperty& plug, int index, Json& target) {
        const std::string context = DescribePlug(object, plug);
        Json sources = Json::array();
        for (int i = 0; i < plug.GetSrcObjectCount(); ++i) {
            const KVyxObject* source = plug.GetSrcObject(i);
            if (PlacementOf(source).kind == Placement::kSkipped) continue;
            sources.push_back(ObjectReference(source, context, "source"));
        }
        for (int i = 0; i < plug.GetSrcPropertyCount(); ++i) {
            const KVyxProperty source = plug.GetSrcProperty(i);
            if (PlacementOf(source.GetVyxObject()).kind == Placement::kSkipped) continue;
            sources.push_back(PropertyReference(source, context, "source"));
        }
        if (!sources.empty()) target["sources"] = std::move(sources);

        Json externals = Json::array();
        Json all = Json::array();
        for (int i = 0; i < plug.GetDstObjectCount(); ++i) {
            const KVyxObject* destination = plug.GetDstObject(i);
            const Placement::Kind kind = PlacementOf(destination).kind;
            if (kind == Placement::kSkipped) continue;
            Json reference = ObjectReference(destination, context, "destination");
            if (kind == Placement::kExternal) externals.push_back(reference);
            all.push_back(std::move(reference));
        }
        for (int i = 0; i < plug.GetDstPropertyCount(); ++i) {
            const KVyxProperty destination = plug.GetDstProperty(i);
            const Placement::Kind kind = PlacementOf(destination.GetVyxObject()).kind;
            if (kind == Placement::kSkipped) continue;
            Json reference = PropertyReference(destination, context, "destination");
            if (kind == Placement::kExternal) externals.push_back(reference);
            all.push_back(std::move(reference));
        }
        if (!externals.empty()) target["externalDestinations"] = std::move(externals);
        if (needsDestinationOrder.count(PlugKey{object, index}) != 0) {
            target["destinationOrder"] = std::move(all);
        }
    }

    void WritePropertyEntries(const KVyxObject* object, Json& entry) {
        if (object->GetPropertyCount() == 0) return;
        Json properties = Json::array();
        int i = 0;
        for (KVyxProperty property = object->GetFirstProperty(); property.IsValid();
             property = object->GetNextProperty(property), ++i) {
            Json item = Json::object();
            item["name"] = EncodePath(PropertyPath(property));
            const KVyxDataType type = property.GetPropertyDataType();
            if (hooks.WritePropertyIdentity(*object, property, item)) WriteDataType(type, item);
            if (HoldsValue(type)) item["value"] = EncodeValue(property, type);
            const KString label = property.GetLabel();
            if (!label.IsEmpty()) item["label"] = TextToJson(label.String());
            if (property.GetFlags() != 0) item["flags"] = EncodeFlags(property.GetFlags());
            if (property.GetCorvelPropFlags() != 0) item["assetFlags"] = property.GetCorvelPropFlags();
            const int size = property.GetArraySize();
            if (size > 0 || property.IsVariableArray()) {
                Json items = Json::array();
                for (int k = 0; k < size; ++k) {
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

    void BuildMaterialIds() {
        materialIdsBuilt = true;
        for (const KVyxObject* object : order) {
            if (const auto* material = dynamic_cast<const KVyxSurfaceMaterial*>(object)) {
                materialIds.emplace(static_cast<const void*>(material), ids.at(object));
            }
        }
    }

    void WriteLayers(const KVyxObject* object, Json& entry) {
        const auto* container = dynamic_cast<const KVyxLayerContainer*>(object);
        if (container == nullptr) return;
        Json elements = Json::array();
        for (int e = 0; e < container->GetElementCount(); ++e) {
            const auto* element =
                dynamic_cast<const KVyxLayerElementMaterial*>(container->GetElement(e));
            const std::string where =
                Describe(object) + ": layer element " + std::to_string(e);
            if (element == nullptr) Refuse(where + " is of a kind files do not know");
            Json item = Json::object();
            item["kind"] = "Material";
            if (element->GetName()[0] != '\0') item["name"] = TextToJson(element->GetName());
            if (element->GetMappingMode() != KVyxLayerElement::eNone) {
                item["mapping"] = ModeJson(element->GetMappingMode(), kMappingNames);
            }
            if (element->GetReferenceMode() != KVyxLayerElement::eDirect) {
                item["reference"] = ModeJson(element->GetReferenceMode(), kReferenceNames);
            }
            const auto& indexArray = element->GetIndexArray();
            if (indexArray.GetCount() > 0) {
                Json values = Json::array();
                for (int i = 0; i < indexArray.GetCount(); ++i) values.push_back(indexArray.GetAt(i));
                item["index"] = std::move(values);
            }
            const auto& direct = element->GetDirectArray();
            if (direct.GetCount() > 0) {
                if (!materialIdsBuilt) BuildMaterialIds();
                Json values = Json::array();
                for (int i = 0; i < direct.GetCount(); ++i) {
                    // Compared by address only: the item may point at a destroyed material.
                    const void* address = static_cast<const void*>(direct.GetAt(i));
                    if (address == nullptr) {
                        values.push_back(nullptr);
                        continue;
                    }
                    const auto found = materialIds.find(address);
                    if (found == materialIds.end()) {
                        Refuse(where + ": direct array item " + std::to_string(i) +
                               " is not a material of this file");
                    }
                    values.push_back(found->second);
                }
                item["direct"] = std::move(values);
            }
            elements.push_back(std::move(item));
        }
        if (!elements.empty()) entry["elements"] = std::move(elements);
        Json layers = Json::array();
        for (int l = 0; l < container->GetLayerCount(); ++l) {
            Json layer = Json::object();
            if (const KVyxLayerElementMaterial* materials = container->GetLayer(l)->GetMaterials()) {
                for (int e = 0; e < container->GetElementCount(); ++e) {
                    if (container->GetElement(e) == materials) layer["materials"] = e;
                }
            }
            layers.push_back(std::move(layer));
        }
        if (!layers.empty()) entry["layers"] = std::move(layers);
    }

    void WriteEntries(const KVyxObject* object, Json& entry) {
        const auto* table = dynamic_cast<const KVyxBindingTable*>(object);
        if (table == nullptr || table->GetEntryCount() == 0) return;
        Json entries = Json::array();
        for (int i = 0; i < table->GetEntryCount(); ++i) {
            const KVyxBindingTableEntry* binding = table->GetEntry(i);
            Json item = Json::object();
            auto put = [&](const char* key, const char* text) {
                if (text != nullptr && text[0] != '\0') item[key] = TextToJson(text);
            };
            put("source", binding->GetSource());
            put("sourceType", binding->GetEntryType(true));
            put("destination", binding->GetDestination());
            put("destinationType", binding->GetEntryType(false));
            entries.push_back(std::move(item));
        }
        entry["entries"] = std::move(entries);
    }

    void WriteReferrers(const KVyxObject* object, Json& entry) {
        const int count = object->GetReferencedByCount();
        if (count == 0) return;
        Json referrers = Json::array();
        bool inFileOrder = true;
        long long last = -1;
        for (int i = 0; i < count; ++i) {
            const KVyxObject* referrer = object->GetReferencedBy(i);
            const Placement& placement = PlacementOf(referrer);
            if (placement.kind == Placement::kSkipped) continue;
            if (placement.kind != Placement::kInFile) {
                Refuse(Describe(object) + " is referred to by " + Quoted(referrer->GetName()) +
                       ", which this file cannot record");
            }
            const long long id = ids.at(referrer);
            if (id < last) inFileOrder = false;
            last = id;
            referrers.push_back(id);
        }
        if (!inFileOrder) entry["referencedBy"] = std::move(referrers);
    }

    Json Entry(const KVyxObject* object) {
        Json entry = Json::object();
        entry["id"] = ids.at(object);
        hooks.WriteIdentity(*object, entry);
        if (const KVyxObject* target = object->GetReferenceTo()) {
            entry["reference"] = ObjectReference(target, Describe(object), "reference");
        }
        if (const auto* scene = dynamic_cast<const KVyxScene*>(object)) {
            const KVyxNode* root = scene->GetRootNode();
            entry["rootNode"] = root == nullptr ? Json() : Json(ids.at(root));
        }
        WritePropertyEntries(object, entry);
        WritePlug(object, object->RootProperty, -1, entry);
        WriteReferrers(object, entry);
        WriteLayers(object, entry);
        WriteEntries(object, entry);
        return entry;
    }

    // ---- collection -------------------------------------------------------------------------

    void Add(const KVyxObject* object) {
        ids.emplace(object, static_cast<long long>(order.size()) + 1);
        order.push_back(object);
    }

    void Consider(const KVyxObject* object) {
        if (object == nullptr || ids.count(object) != 0) return;
        if (PlacementOf(object).kind == Placement::kInFile) Add(object);
    }

    void VisitNeighbours(const KVyxObject* object) {
        Consider(object->GetReferenceTo());
        for (int i = 0; i < object->GetReferencedByCount(); ++i) Consider(object->GetReferencedBy(i));
        if (const auto* scene = dynamic_cast<const KVyxScene*>(object)) Consider(scene->GetRootNode());
        ForEachPlug(object, [&](const KVyxProperty& plug, int) {
            for (int i = 0; i < plug.GetSrcObjectCount(); ++i) Consider(plug.GetSrcObject(i));
            for (int i = 0; i < plug.GetSrcPropertyCount(); ++i) {
                Consider(plug.GetSrcProperty(i).GetVyxObject());
            }
            for (int i = 0; i < plug.GetDstObjectCount(); ++i) Consider(plug.GetDstObject(i));
            for (int i = 0; i < plug.GetDstPropertyCount(); ++i) {
                Consider(plug.GetDstProperty(i).GetVyxObject());
            }
        });
    }
};

GraphWriter::GraphWriter(WriterHooks& hooks) : mState(new State(hooks)) {}
GraphWriter::~GraphWriter() = default;

void GraphWriter::Collect(const std::vector<const KVyxObject*>& roots) {
    for (const KVyxObject* root : roots) {
        if (root != nullptr && mState->ids.count(root) == 0) mState->Add(root);
    }
    for (std::size_t i = 0; i < mState->order.size(); ++i) mState->VisitNeighbours(mState->order[i]);
}

const std::vector<const KVyxObject*>& GraphWriter::Objects() const { return mState->order; }

long long GraphWriter::IdOf(const KVyxObject* object) const {
    const auto found = mState->ids.find(object);
    return found == mState->ids.end() ? -1 : found->second;
}

void GraphWriter::Emit(const std::function<void(const Json& entry)>& emit) {
    mState->FindUnnaturalDestinationOrders();
    for (const KVyxObject* object : mState->order) {
        const Json entry = mState->Entry(object);
        emit(entry);
    }
}

void GraphWriter::WriteProperties(const KVyxObject& object, Json& entry) {
    mState->WritePropertyEntries(&object, entry);
}

}  // namespace quenasset::io::detail
