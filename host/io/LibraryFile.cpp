// SPDX-License-Identifier: Apache-2.0
#include "io/LibraryFile.h"

#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <unordered_map>
#include <unordered_set>


#include "assets/AssetDefinition.h"
#include "assets/AssetInstance.h"
#include "assets/AssetLibrary.h"
#include "assets/AssetLibraryBuilder.h"
#include "assets/AssetProperty.h"
#include "assets/AssetSchema.h"
#include "io/detail/Files.h"
#include "io/detail/Graph.h"
#include "io/detail/Json.h"
#include "io/detail/SceneLibraries.h"
#include "io/detail/ValueCodec.h"
#include "platform/UTF8String.h"
#include "vyx/KVyxDocument.h"
#include "vyx/KVyxObject.h"
#include "vyx/KVyxScene.h"
#include "vyx/KVyxSdkManager.h"

namespace quenasset::io {

namespace {

namespace assets = morvane::platform::assets;
using assets::AssetDefinition;
using assets::AssetInstance;
using assets::AssetLibrary;
using assets::AssetObject;
using assets::AssetProperty;
using assets::AssetSchema;
using detail::ContentError;
using detail::ExpectInteger;
using detail::ExpectName;
using detail::Fail;
using detail::Json;
using detail::JsonPath;
using detail::Member;
using detail::PathScope;
using detail::Placement;

// The text goes through TextToJson, as the names in the file do, and dump() adds the quotes and
// escapes, so an error message shows a name the way the file spells it.
std::string Quoted(const std::string& text) { return detail::TextToJson(text).dump(); }

// ---- value kinds --------------------------------------------------------------------------------

struct KindName {
    int kind;
    std::string_view name;
};

/// The asset value kinds and their names in files.
constexpr KindName kKindNames[] = {
    {assets::ValueKind::Binary, "binary"},
    {assets::ValueKind::String, "string"},
    {assets::ValueKind::Text, "text"},
    {assets::ValueKind::Uri, "uri"},
    {assets::ValueKind::Boolean, "boolean"},
    {assets::ValueKind::Integer, "integer"},
    {assets::ValueKind::Scalar, "scalar"},
    {assets::ValueKind::Color, "color"},
    {assets::ValueKind::Reference, "reference"},
    {assets::ValueKind::Enumeration, "enumeration"},
    {assets::ValueKind::Identifier, "identifier"},
    {assets::ValueKind::AssetReference, "assetReference"},
};

// A kind with no row in the table is written as its bare number. ReadKind takes a number as well,
// so the two functions stay a pair; a new row has to keep its name unchanged once files use it.
Json KindJson(int kind) {
    for (const KindName& entry : kKindNames) {
        if (entry.kind == kind)
            return Json(std::string(entry.name));
    }
    return Json(kind);
}

// Accepts both forms that KindJson writes. Names are compared exactly, so "Scalar" does not match
// "scalar" and ends in Fail, which throws; that is why no return follows the loop.
int ReadKind(JsonPath& path, const Json& value) {
    if (value.is_number()) {
        return static_cast<int>(ExpectInteger(path, value, 1, 12, "the kind"));
    }
    const std::string& name = detail::ExpectString(path, value, "the kind");
    const std::string_view view(name);
    for (const KindName& entry : kKindNames) {
        if (view == entry.name)
            return entry.kind;
    }
    Fail(path, "unknown kind \"" + name + "\"");
}

/// The element count an asset property of `kind` is made with, from its value in a file.
int CountOf(int kind, std::uint32_t flags, const Json* value) {
    const bool list = (flags & assets::PropertyFlag::List) != 0;
    // References count 0 whatever their flags or value, so this test has to come before the list
    // and array cases, which would otherwise count the value's elements.
    if (assets::ValueKind::IsReference(kind))
        return 0;
    if (kind == assets::ValueKind::Scalar && !list) {
        // A plain scalar, or one with no value in the file, is a single component.
        if (value == nullptr || !value->is_array())
            return 1;
        // An array of arrays is taken as rows of four, judged by its first element alone: four
        // rows give 4 * 4 = 16. A flat array counts its own elements, so [1, 2, 3] gives 3 and []
        // gives 0.
        if (!value->empty() && (*value)[0].is_array())
            return static_cast<int>(value->size()) * 4;
        return static_cast<int>(value->size());
    }
    // Binary and boolean ignore the List flag and fall through to 1 below. A uri is counted by its
    // elements even without the flag, so a uri whose value is a single string, or is missing,
    // gives 0 rather than 1.
    const bool counted =
        (list && kind != assets::ValueKind::Binary && kind != assets::ValueKind::Boolean) ||
        kind == assets::ValueKind::Uri;
    if (counted) {
        return value != nullptr && value->is_array() ? static_cast<int>(value->size()) : 0;
    }
    return 1;
}

/// The asset property standing behind the scene property `property` of `object`, or null.
AssetProperty* AssetPropertyOf(const KVyxObject& object, const KVyxProperty& property) {
    // Gives null for an object that is no AssetObject, and for an invalid or nested scene
    // property. The lookup goes by name alone, so nested properties are ruled out before it.
    const auto* owner = dynamic_cast<const AssetObject*>(&object);
    if (owner == nullptr || !property.IsValid() || property.HasParentProperty())
        return nullptr;
    AssetProperty* asset = owner->findAssetProperty(property.GetName().Buffer());
    // A matching name is not enough: the asset property must stand on this very scene property.
    // Otherwise a scene property that merely shares the name would be treated as an asset
    // property.
    return asset != nullptr && asset->sceneProperty() == property ? asset : nullptr;
}

// ---- writing ------------------------------------------------------------------------------------

class LibraryWriterHooks final : public detail::WriterHooks {
public:
    // These hooks decide which objects belong in the file and how their identity is written, while
    // GraphWriter walks the graph. FindWanted runs here because Classify looks instances up in
    // mWanted from the first Place call on. The library must outlive the hooks and stay unchanged
    // during the save, since placements are remembered.
    explicit LibraryWriterHooks(const AssetLibrary& library) : mLibrary(library) { FindWanted(); }

    // The writer is constructed with the hooks, so the hooks can learn of it only afterwards.
    // WriteIdentity calls IdOf through this pointer without a null test, so it has to be set
    // before an instance is written.
    void SetWriter(const detail::GraphWriter* writer) { mWriter = writer; }

    // Classify runs once for an object and later calls answer from mPlacements. Say A and B are
    // held only by each other: Place(A) notes Skipped, Classify(A) asks for B, B asks for A and
    // gets that Skipped, and both end up outside the file.
    Placement Place(const KVyxObject& object) override {
        const auto found = mPlacements.find(&object);
        if (found != mPlacements.end())
            return found->second;
        mPlacements[&object] = Skipped();  // until known: breaks cycles
        const Placement placement = Classify(object);
        mPlacements[&object] = placement;
        return placement;
    }

    // Writes one of three forms, marked by the key "definition", "instance" or "class", which
    // CreateObject tells apart on load. Definitions and instances are tested first, because a
    // plain class entry would lose their tie to the library.
    void WriteIdentity(const KVyxObject& object, Json& entry) override {
        if (const auto* definition = dynamic_cast<const AssetDefinition*>(&object)) {
            entry["definition"] = detail::TextToJson(definition->name());
            if (definition->schema() != nullptr)
                entry["schema"] = SchemaJson(definition->schema());
            // The scene object may carry another name than the definition. Only then is "name"
            // written; without it the reader leaves the object as AddDefinition made it.
            if (definition->name() != object.GetName()) {
                entry["name"] = detail::TextToJson(object.GetName());
            }
            return;
        }
        if (const auto* instance = dynamic_cast<const AssetInstance*>(&object)) {
            const AssetDefinition* definition = instance->definition();
            const long long id = definition ? mWriter->IdOf(definition) : -1;
            // The file refers to a definition by its object id, and a negative id means the writer
            // does not list that object. The save stops here, since the instance would point at
            // nothing when read back.
            if (definition != nullptr && id < 0) {
                throw ContentError("", "instance " + Quoted(object.GetName()) +
                                           ": its definition is not part of the library file");
            }
            // An instance without a definition gets an explicit null, because the key itself marks
            // the entry as an instance.
            entry["instance"] = definition ? Json(id) : Json();
            const AssetSchema* expected = definition ? definition->schema() : nullptr;
            // The schema is left out when it equals the definition's, which is the fallback
            // CreateObject hands to SchemaOf. A null is written when the instance has no schema
            // but its definition has one, so that the fallback does not apply.
            if (instance->schema() != expected) {
                entry["schema"] = instance->schema() ? SchemaJson(instance->schema()) : Json();
            }
            entry["name"] = detail::TextToJson(object.GetName());
            if (definition != nullptr)
                CheckInstanceProperties(*instance, *definition);
            return;
        }
        const char* type = object.GetTypeName();
        const KVyxSdkManager* manager = object.GetVyxSdkManager();
        // A runtime class is identified by its runtime class id, so that is the id to compare with
        // what the manager finds.
        const kVyxClassId own =
            object.IsRuntimePlug() ? object.GetRuntimeClassId() : object.GetClassId();
        // On load the object is made from its type name alone. The name must therefore lead the
        // manager back to exactly this class id; otherwise the entry would load as a different
        // class or not at all.
        if (manager == nullptr || manager->FindClass(type) != own) {
            throw ContentError("", "object " + Quoted(object.GetName()) + " is of class \"" + type +
                                       "\", which the manager does not make under that name");
        }
        entry["class"] = detail::TextToJson(type);
        entry["name"] = detail::TextToJson(object.GetName());
    }

    // The result is true when the data type cannot be worked out from the rest of the entry: for a
    // property with no asset property behind it, and for an asset property whose derived type
    // differs from its real one.
    bool WritePropertyIdentity(const KVyxObject& object, const KVyxProperty& property,
                               Json& entry) override {
        const AssetProperty* asset = AssetPropertyOf(object, property);
        if (asset == nullptr)
            return true;
        const int kind = asset->getType();
        entry["kind"] = KindJson(kind);
        // Zero is left out because the reader's Unit gives 0 for an entry without the key.
        if (asset->unit() != 0)
            entry["unit"] = asset->unit();
        // The cast holds because AssetPropertyOf gave a property, which it does only for an
        // AssetObject.
        const auto texts = static_cast<const AssetObject&>(object).selectorTexts(*asset);
        if (!texts.empty()) {
            Json map = Json::object();
            for (const auto& text : texts)
                map[text.first] = detail::TextToJson(text.second);
            entry["texts"] = std::move(map);
        }
        // The data type follows from the kind, the flags and the value, unless the flags
        // changed after the property was made.
        const KVyxDataType type = property.GetPropertyDataType();
        const Json value = detail::HoldsValue(type) ? detail::EncodeValue(property, type) : Json();
        const std::uint32_t flags = property.GetCorvelPropFlags();
        // This is the calculation AssetDataType makes on load, with the same CountOf on the value
        // as the file holds it. A type that holds no value passes null, matching an entry without
        // "value". Changing one side without the other would make files load with a different
        // type.
        const KVyxDataType derived = assets::SceneDataTypeOf(
            kind, flags, CountOf(kind, flags, detail::HoldsValue(type) ? &value : nullptr));
        return derived != type;
    }

    /// Refuses an object of the file that takes from a passing instance (an instance only
    /// callers hold): the file could not keep that instance alive.
    void CheckPassingSources(const std::vector<const KVyxObject*>& objects) const {
        // Looks at the sources of one property. Retired instances and those in mWanted pass; an
        // instance of this library that is in neither group stops the save, since its connection
        // would be lost without notice.
        auto check = [&](const KVyxObject& owner, const KVyxProperty& plug) {
            const int count = plug.GetSrcObjectCount();
            for (int i = 0; i < count; ++i) {
                const auto* instance = dynamic_cast<const AssetInstance*>(plug.GetSrcObject(i));
                if (instance == nullptr || instance->isRetired() || mWanted.count(instance) != 0)
                    continue;
                if (instance->library() != &mLibrary)
                    continue;  // refused as another library's
                throw ContentError("", Quoted(owner.GetName()) + " takes from the instance " +
                                           Quoted(instance->GetName()) +
                                           ", which no property of the library holds; a library "
                                           "file cannot keep it");
            }
        };
        for (const KVyxObject* object : objects) {
            // The root property carries the object's own connections, so it is checked besides the
            // properties the walk visits.
            check(*object, object->RootProperty);
            for (KVyxProperty p = object->GetFirstProperty(); p.IsValid();
                 p = object->GetNextProperty(p)) {
                check(*object, p);
            }
        }
    }

    /// The library's schemas as the file lists them.
    Json Schemas() const {
        Json list = Json::array();
        for (int i = 0; i < mLibrary.schemaCount(); ++i) {
            const AssetSchema* schema = mLibrary.schemaAt(i);
            Json entry = Json::object();
            entry["name"] = detail::TextToJson(schema->name());
            const AssetSchema* parent = schema->parent();
            // A schema's asset type is written only when it differs from its parent's. Without a
            // parent the comparison is with the empty string, so a root schema of type "x" gets
            // the key and one with an empty type does not.
            const std::string inherited = parent ? parent->assetType() : std::string();
            if (schema->assetType() != inherited) {
                entry["assetType"] = detail::TextToJson(schema->assetType());
            }
            if (parent != nullptr)
                entry["parent"] = SchemaJson(parent);
            // Entries keep the library's order, which is the order that position numbers from
            // SchemaJson count in.
            list.push_back(std::move(entry));
        }
        return list;
    }

private:
    static Placement Skipped() {
        Placement placement;
        placement.kind = Placement::kSkipped;
        return placement;
    }
    static Placement Refused(std::string reason) {
        Placement placement;
        placement.kind = Placement::kRefused;
        placement.reason = std::move(reason);
        return placement;
    }

    /// A schema by name, or by its position when another schema has the same name.
    Json SchemaJson(const AssetSchema* schema) const {
        int position = -1;
        int sameName = 0;
        for (int i = 0; i < mLibrary.schemaCount(); ++i) {
            if (mLibrary.schemaAt(i) == schema)
                position = i;
            if (mLibrary.schemaAt(i)->name() == schema->name())
                ++sameName;
        }
        // With schemas named A, B, A the third is written as 2 and the second as "B". A name alone
        // would not do for the third, because the reader resolves a repeated name to the first
        // schema that has it.
        if (sameName > 1)
            return Json(position);
        return detail::TextToJson(schema->name());
    }

    /// An instance is read back as a copy of its definition's properties, then the file's: the
    /// asset properties of the definition must lead the instance's, in the same order.
    void CheckInstanceProperties(const AssetInstance& instance,
                                 const AssetDefinition& definition) const {
        // The count is tested before the loop, which indexes the instance's properties up to the
        // definition's count.
        if (instance.propertyCount() < definition.propertyCount()) {
            throw ContentError("", "instance " + Quoted(instance.GetName()) +
                                       " lacks asset properties of its definition " +
                                       Quoted(definition.name()) +
                                       ", which a library file cannot express");
        }
        for (int i = 0; i < definition.propertyCount(); ++i) {
            UTF8Name a(*definition.propertyAt(i));
            UTF8Name b(*instance.propertyAt(i));
            // Both name and kind must agree at the same position. Properties beyond the
            // definition's count are the instance's own and are allowed.
            if (a.text != b.text ||
                definition.propertyAt(i)->getType() != instance.propertyAt(i)->getType()) {
                throw ContentError("", "instance " + Quoted(instance.GetName()) +
                                           ": its asset properties do not begin with those of its "
                                           "definition " +
                                           Quoted(definition.name()) +
                                           ", which a library file cannot express");
            }
        }
        for (int i = 0; i < instance.propertyCount(); ++i) {
            // This covers the instance's whole property list, its own additions included, since a
            // property's entry is written from its scene property.
            if (!instance.propertyAt(i)->sceneProperty().IsValid()) {
                throw ContentError("", "instance " + Quoted(instance.GetName()) +
                                           " has an asset property whose scene property was "
                                           "destroyed, which a library file cannot express");
            }
        }
    }

    struct UTF8Name {
        // Copies the name out of the library's string type into a std::string, so that two names
        // can be compared and the temporary can go.
        explicit UTF8Name(const AssetProperty& property) {
            assets::UTF8String name;
            property.getName(name);
            text = name.string();
        }
        std::string text;
    };

    /// The instances the library holds on to: those connected to an asset property of a
    /// definition, or of such an instance (asset properties keep a reference on what is
    /// connected to them). Other instances are passing: only callers hold them.
    void FindWanted() {
        // A work list seeded with the definitions. If definition D is connected to instance I1 and
        // I1 to I2, D brings in I1, and I1 in its turn brings in I2. An instance reached from
        // neither a definition nor a wanted instance stays out of mWanted.
        std::vector<const AssetObject*> stack;
        for (int i = 0; i < mLibrary.definitionCount(); ++i)
            stack.push_back(mLibrary.definitionAt(i));
        while (!stack.empty()) {
            const AssetObject* object = stack.back();
            stack.pop_back();
            for (int k = 0; k < object->propertyCount(); ++k) {
                const KVyxProperty& scene = object->propertyAt(k)->sceneProperty();
                const int count = scene.GetSrcObjectCount();
                for (int i = 0; i < count; ++i) {
                    const auto* instance =
                        dynamic_cast<const AssetInstance*>(scene.GetSrcObject(i));
                    // Retired instances and those of another library are not followed, so whatever
                    // can be reached through them alone is not wanted either.
                    if (instance == nullptr || instance->isRetired() ||
                        instance->library() != &mLibrary) {
                        continue;
                    }
                    // An instance is pushed only when it is newly inserted, so instances connected
                    // in a ring are visited once and the loop ends.
                    if (mWanted.insert(instance).second)
                        stack.push_back(instance);
                }
            }
        }
    }

    Placement Classify(const KVyxObject& object) {
        // The library comes first: it is neither written as an entry nor skipped, but named by a
        // reference of the form {"library": name}, which ResolveExternal recognises on load.
        if (&object == &mLibrary) {
            // Its members are connected to it as they are made.
            Placement placement;
            placement.kind = Placement::kImplied;
            placement.reference = Json::object();
            placement.reference["library"] = detail::TextToJson(mLibrary.GetName());
            return placement;
        }
        // The manager is compared before the kind of object matters, because the file is loaded
        // into one manager and cannot express a tie to another.
        if (object.GetVyxSdkManager() != mLibrary.GetVyxSdkManager()) {
            return Refused("an object of another SDK manager");
        }
        // Definitions of this library belong in the file without further test, while an instance
        // has to be in mWanted. An asset object of another library is refused rather than skipped.
        if (const auto* asset = dynamic_cast<const AssetObject*>(&object)) {
            if (asset->library() != &mLibrary)
                return Refused("an object of another asset library");
            if (const auto* instance = dynamic_cast<const AssetInstance*>(asset)) {
                // Instances no property of the library holds are passing: what they are
                // connected to belongs to them, and goes with them.
                return mWanted.count(instance) != 0 ? Placement{} : Skipped();
            }
            return Placement{};
        }
        if (detail::SceneLibraries::IsLibrary(object))
            return Refused("another asset library");
        // The loop goes on after finding some document, because a later destination may be this
        // library, and membership here outweighs membership elsewhere. An object that sits only in
        // other documents is left to them.
        bool inDocument = false;
        for (int i = 0; i < object.GetDstObjectCount(); ++i) {
            const KVyxObject* container = object.GetDstObject(i);
            if (container == &mLibrary)
                return Placement{};
            if (dynamic_cast<const KVyxDocument*>(container) != nullptr)
                inDocument = true;
        }
        if (inDocument)
            return Skipped();
        // In no document: part of the library when something of the library holds it.
        for (int i = 0; i < object.GetDstObjectCount(); ++i) {
            // The question is passed on to whatever holds the object. If X is connected to Y and Y
            // to a member, Place(Y) finds the member, so Y is in the file and X with it. Place's
            // provisional Skipped keeps this recursion from running forever on a ring.
            if (Place(*object.GetDstObject(i)).kind == Placement::kInFile)
                return Placement{};
        }
        return Skipped();
    }

    const AssetLibrary& mLibrary;
    const detail::GraphWriter* mWriter = nullptr;
    // Filled by the constructor and not changed afterwards; Classify and CheckPassingSources both
    // rely on it.
    std::unordered_set<const AssetInstance*> mWanted;
    std::unordered_map<const KVyxObject*, Placement> mPlacements;
};

/// The root folder as a file names it: relative to `relativeTo` when it lies inside it.
std::string RootFolderForFile(const std::string& root, const std::string& relativeTo) {
    // Without a folder to compare with, or without a root, the stored text is passed through
    // unchanged.
    if (root.empty() || relativeTo.empty())
        return root;
    std::error_code error;
    // Both paths are made absolute and normalised, because lexically_relative compares path
    // elements as text and does not look at the disk. The error_code overload lets a failure fall
    // back to the root as given instead of throwing.
    const std::filesystem::path absoluteRoot =
        std::filesystem::absolute(root, error).lexically_normal();
    if (error)
        return root;
    const std::filesystem::path folder =
        std::filesystem::absolute(relativeTo, error).lexically_normal();
    if (error)
        return root;
    const std::filesystem::path relative = absoluteRoot.lexically_relative(folder);
    // An empty result means that no relative path exists, as between two drives, and a leading
    // ".." means the root lies outside. With folder /a/b, root /a/b/c becomes "c", while root /a/x
    // would be "../x" and is kept as it was.
    if (relative.empty() || *relative.begin() == "..")
        return root;
    // The generic form has forward slashes on every platform, so a file written on one can be read
    // on another.
    std::string text = relative.generic_string();
    return text.empty() ? "." : text;
}

// Builds the whole text in memory and hands it over at the end. The output string is emptied at
// the start, so a caller sees either a complete file or an empty string with the reason in the
// result. Exceptions from the hooks and the writer that derive from std::exception become that
// reason.
IoResult WriteLibrary(const AssetLibrary* library, const std::string& relativeTo,
                      std::string& text) {
    text.clear();
    if (library == nullptr)
        return IoResult::Failure("no asset library given");
    try {
        LibraryWriterHooks hooks(*library);
        detail::GraphWriter writer(hooks);
        hooks.SetWriter(&writer);
        std::vector<const KVyxObject*> roots;
        // The walk starts from the members that have a place in the file, in member order. Members
        // that are skipped, such as passing instances, are not starting points.
        for (int i = 0; i < library->GetMemberCount(); ++i) {
            const KVyxObject* member = library->GetMember(i);
            if (hooks.Place(*member).kind == Placement::kInFile)
                roots.push_back(member);
        }
        writer.Collect(roots);
        // This needs the full list of collected objects, so it has to follow Collect; it comes
        // before any text is produced.
        hooks.CheckPassingSources(writer.Objects());

        Json head = Json::object();
        head["format"] = kLibraryFormatName;
        head["version"] = kLibraryFormatVersion;
        // Tells the reader that the file states the whole library, so what it leaves out is reset
        // or removed rather than kept.
        head["complete"] = true;
        head["name"] = detail::TextToJson(library->GetName());
        const std::string root = RootFolderForFile(library->rootFolder(), relativeTo);
        if (!root.empty())
            head["rootFolder"] = detail::TextToJson(root);
        // The library's own properties are added to the head, beside its name. The reader refuses
        // these three connection keys on them, so the save fails here rather than produce a file
        // that cannot be loaded.
        writer.WriteProperties(*library, head);
        if (const Json* own = Member(head, "properties")) {
            for (const Json& property : *own) {
                if (Member(property, "sources") || Member(property, "externalDestinations") ||
                    Member(property, "destinationOrder")) {
                    throw ContentError("", "a property of the library document is connected, "
                                           "which a library file cannot express");
                }
            }
        }
        const Json schemas = hooks.Schemas();
        if (!schemas.empty())
            head["schemas"] = schemas;

        // The outer object is put together by hand so that the entries of "objects" can be
        // appended one at a time, without a second tree of the whole file in memory.
        std::string out = "{\n";
        for (const auto& member : head.items()) {
            const std::string key = Json(member.key()).dump();
            out += "  " + key + ": ";
            // The last argument is the column at which the value starts: two spaces of indent, the
            // quoted key, then a colon and a space. For "name" the quoted key has 6 characters, so
            // the column is 10.
            detail::AppendPrettyJson(out, member.value(), 2, 4 + static_cast<int>(key.size()));
            out += ",\n";
        }
        out += "  \"objects\": [";
        bool first = true;
        // The flag `first` chooses the separator and, after the loop, the closing bracket, so a
        // library without objects gives "objects": [] on one line.
        writer.Emit([&](const Json& entry) {
            out += first ? "\n    " : ",\n    ";
            first = false;
            detail::AppendPrettyJson(out, entry, 4, 4);
        });
        out += first ? "]" : "\n  ]";

        // The library's members, when they are not every object of the file in file order.
        Json members = Json::array();
        for (int i = 0; i < library->GetMemberCount(); ++i) {
            // Members that are not in the file have a negative id and are left out of the list.
            const long long id = writer.IdOf(library->GetMember(i));
            if (id >= 0)
                members.push_back(id);
        }
        // The reader takes all listed objects, in file order, when "members" is absent. With three
        // objects, members 1, 2, 3 need no list, while 2, 1, 3 or just 1, 3 do. Ids count from 1,
        // hence the + 1.
        bool natural = members.size() == writer.Objects().size();
        for (std::size_t i = 0; natural && i < members.size(); ++i) {
            natural = members[i] == static_cast<long long>(i) + 1;
        }
        if (!natural) {
            out += ",\n  \"members\": ";
            // Column 13 is the two spaces of indent, the 9 characters of the quoted key, and the
            // colon with its space.
            detail::AppendPrettyJson(out, members, 2, 13);
        }
        out += "\n}\n";
        // The caller's string changes only here, after the last step that can throw.
        text.swap(out);
        return IoResult::Success();
    } catch (const ContentError& error) {
        return IoResult::Failure("cannot save the asset library: " + error.Problem());
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so it has to be caught before the general handler
        // to get its own message.
        return IoResult::Failure("cannot save the asset library: out of memory");
    } catch (const std::exception& error) {
        return IoResult::Failure(std::string("cannot save the asset library: ") + error.what());
    }
}

// ---- reading ------------------------------------------------------------------------------------

class LibraryReaderHooks final : public detail::ReaderHooks {
public:
    // These hooks make the library's objects while GraphReader walks the entries. LoadFromText
    // calls them in a fixed order: SetReader, ReadSchemas, ReadMembers, the reader's pass over the
    // objects, ApplyMembers, ReleaseInstances. With `complete` set, the file states the whole
    // library; otherwise it lists changes, and what it does not mention stays as it was made.
    LibraryReaderHooks(KVyxSdkManager& manager, AssetLibrary& library, bool complete)
        : mManager(manager), mLibrary(library), mBuilder(library), mComplete(complete) {}

    // The reader is constructed with the hooks, so it is handed over afterwards. CreateObject and
    // ApplyMembers use it without a null test.
    void SetReader(detail::GraphReader* reader) { mReader = reader; }

    // Works in four passes: names, parents, loops, and then the schemas themselves. The first
    // three only check, so a bad name or parent is reported before a schema has been made.
    void ReadSchemas(JsonPath& path, const Json& list) {
        detail::ExpectArray(path, list, "\"schemas\"");
        std::vector<std::string> names(list.size());
        std::unordered_map<std::string, std::size_t> firstNamed;
        for (std::size_t i = 0; i < list.size(); ++i) {
            PathScope scope(path, i);
            const Json& item = list[i];
            detail::ExpectObject(path, item, "a schema");
            detail::CheckKeys(path, item, {"name", "assetType", "parent"});
            const Json* name = Member(item, "name");
            if (name == nullptr)
                Fail(path, "the schema needs a \"name\"");
            PathScope key(path, "name");
            names[i] = ExpectName(path, *name, "the schema name");
            if (names[i].empty())
                Fail(path, "the schema name may not be empty");
            // emplace keeps the first position of a repeated name, so a later schema with that
            // name can be reached only by number. WriteLibrary writes a number in that case.
            firstNamed.emplace(names[i], i);
        }
        // Parents by name or position; a chain that comes back on itself is refused.
        std::vector<long> parents(list.size(), -1);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Json* parent = Member(list[i], "parent");
            if (parent == nullptr || parent->is_null())
                continue;
            PathScope scope(path, i);
            PathScope key(path, "parent");
            if (parent->is_number()) {
                parents[i] = static_cast<long>(
                    ExpectInteger(path, *parent, 0, static_cast<long long>(list.size()) - 1,
                                  "the parent schema number"));
            } else {
                // The name may belong to a schema further down the list at this point. Being
                // listed too late is a separate error, reported in the last pass.
                const std::string name = ExpectName(path, *parent, "the parent schema");
                const auto found = firstNamed.find(name);
                if (found == firstNamed.end())
                    Fail(path, "no schema is named " + Quoted(name));
                parents[i] = static_cast<long>(found->second);
            }
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            // Walks up from each schema with a fresh set of marks. If A has parent B and B has
            // parent A, the walk from A passes A and B, meets A again and fails with the chain "A"
            // -> "B" -> "A".
            std::vector<bool> onChain(list.size(), false);
            std::string chain = Quoted(names[i]);
            for (long at = static_cast<long>(i); at >= 0;
                 at = parents[static_cast<std::size_t>(at)]) {
                if (onChain[static_cast<std::size_t>(at)]) {
                    PathScope scope(path, i);
                    PathScope key(path, "parent");
                    Fail(path,
                         "the parent chain of schema " + Quoted(names[i]) + " loops: " + chain);
                }
                onChain[static_cast<std::size_t>(at)] = true;
                if (at != static_cast<long>(i))
                    chain += " -> " + Quoted(names[static_cast<std::size_t>(at)]);
                const long next = parents[static_cast<std::size_t>(at)];
                // The step that closes the loop is added to the text one turn before the failure,
                // because the check at the top of the loop throws without adding to it. A schema
                // that names itself gives "A" -> "A".
                if (next >= 0 && onChain[static_cast<std::size_t>(next)]) {
                    chain += " -> " + Quoted(names[static_cast<std::size_t>(next)]);
                }
            }
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            PathScope scope(path, i);
            const Json& item = list[i];
            std::string type;
            // Without the key the type passed on is empty; the writer leaves the key out when the
            // type equals the parent's.
            if (const Json* assetType = Member(item, "assetType")) {
                PathScope key(path, "assetType");
                type = ExpectName(path, *assetType, "the asset type");
            }
            const AssetSchema* parent = nullptr;
            if (parents[i] >= 0) {
                // The parent pointer is taken from mSchemas, which at this point holds just the
                // schemas before position i. A parent listed later would be an index past its end.
                if (static_cast<std::size_t>(parents[i]) >= i) {
                    PathScope key(path, "parent");
                    Fail(path,
                         "the parent schema must be listed before schema " + Quoted(names[i]));
                }
                parent = mSchemas[static_cast<std::size_t>(parents[i])];
            }
            const AssetSchema* schema = mBuilder.AddSchema(names[i].c_str(), type.c_str(), parent);
            if (schema == nullptr)
                Fail(path, "schema " + Quoted(names[i]) + " cannot be made");
            // A schema that cannot be made throws, so mSchemas has no gaps and its index equals
            // the position in the file. Number references from definitions and instances depend on
            // that.
            mSchemas.push_back(schema);
            mSchemaNamed.emplace(names[i], schema);
        }
    }

    void ReadMembers(JsonPath& path, const Json* members) {
        // Presence is noted apart from the content: "members": [] means that no listed object is a
        // member, while a missing key means that all of them are.
        mMembersGiven = members != nullptr;
        if (members == nullptr)
            return;
        PathScope scope(path, "members");
        detail::ExpectArray(path, *members, "\"members\"");
        for (std::size_t i = 0; i < members->size(); ++i) {
            PathScope item(path, i);
            const long long id = ExpectInteger(
                path, (*members)[i], 0, std::numeric_limits<long long>::max(), "an object id");
            // Ids are checked here for range and repeats only. Whether an object has the id is
            // known once the objects are made, so ApplyMembers checks that. This method must run
            // before them, as CreateObject asks mMemberIds where to make an object.
            if (!mMemberIds.insert(id).second)
                Fail(path, "object " + std::to_string(id) + " is listed twice");
            mMemberOrder.push_back(id);
        }
    }

    /// Makes the library document's members those the file lists, in its order.
    void ApplyMembers(JsonPath& path, const Json* objects) {
        std::vector<KVyxObject*> wanted;
        if (mMembersGiven) {
            PathScope scope(path, "members");
            for (std::size_t i = 0; i < mMemberOrder.size(); ++i) {
                PathScope item(path, i);
                KVyxObject* object = mReader->ObjectWithId(mMemberOrder[i]);
                if (object == nullptr)
                    Fail(path, "no object has id " + std::to_string(mMemberOrder[i]));
                wanted.push_back(object);
            }
        } else if (objects != nullptr) {
            wanted = mReader->EntryObjects();
        }
        // Objects the reader made outside the library, or that other calls made, become members
        // here at the latest.
        for (KVyxObject* object : wanted)
            mLibrary.AddMember(object);
        std::unordered_set<KVyxObject*> keep(wanted.begin(), wanted.end());
        // The members are copied first, because RemoveMember in the loop below changes the list
        // that GetMember indexes.
        std::vector<KVyxObject*> current;
        for (int i = 0; i < mLibrary.GetMemberCount(); ++i)
            current.push_back(mLibrary.GetMember(i));
        std::vector<KVyxObject*> order;
        for (KVyxObject* object : current) {
            if (keep.count(object) != 0)
                continue;
            // For a complete file a member that is not listed is taken out. Otherwise it stays and
            // goes in front of the listed ones: members X, Y and listed objects P, Q end up in the
            // order X, Y, P, Q.
            if (mComplete) {
                mLibrary.RemoveMember(object);
            } else {
                order.push_back(object);
            }
        }
        order.insert(order.end(), wanted.begin(), wanted.end());
        // The member order is the order of the source objects on the library's root property.
        mLibrary.RootProperty.SetSrcObjectOrder(order);
    }

    /// Gives back the references the reader held on the instances it made.
    void ReleaseInstances() {
        // The list is cleared afterwards, so a second call does nothing. LoadFromText calls this
        // on success, and its undo may call it again. It belongs after the connections are made,
        // since until then this reference may be what keeps an instance alive.
        for (AssetInstance* instance : mHeld)
            instance->release();
        mHeld.clear();
    }

    // ---- hooks ----------------------------------------------------------------------------

    bool IsIdentityKey(std::string_view key) const override {
        // These are the keys that say what an object is and what it is called; CreateObject reads
        // them itself.
        return key == "class" || key == "name" || key == "definition" || key == "instance" ||
               key == "schema";
    }

    bool IsSceneEntry(const Json& entry) const override {
        const Json* name = Member(entry, "class");
        // An entry without "class" is a definition or an instance and no scene. A class that is
        // not a string, or that the manager does not know, answers true instead; CreateObject is
        // where such a class is reported.
        if (name == nullptr || !name->is_string())
            return Member(entry, "class") != nullptr;
        const kVyxClassId id = mManager.FindClass(name->get_ref<const std::string&>().c_str());
        return !id.IsValid() || id.Is(KVyxScene::ClassId);
    }

    bool IsNodeEntry(const Json& entry) const override {
        const Json* name = Member(entry, "class");
        // The class name is compared as text, so a class derived from this one does not count.
        return name != nullptr && name->is_string() && *name == "KVyxNode";
    }

    KVyxObject* CreateObject(JsonPath& path, const Json& entry) override {
        // Counts which of the three marking keys are present. A null value still counts as
        // present, so "instance": null is a valid entry for an instance without a definition.
        const int kinds = (Member(entry, "class") ? 1 : 0) + (Member(entry, "definition") ? 1 : 0) +
                          (Member(entry, "instance") ? 1 : 0);
        if (kinds != 1) {
            Fail(path,
                 "an object entry has exactly one of \"class\", \"definition\" and \"instance\"");
        }
        if (Member(entry, "schema") != nullptr && Member(entry, "class") != nullptr) {
            PathScope key(path, "schema");
            Fail(path, "only definitions and instances have a schema");
        }
        // `at` throws when the key is missing, so this relies on the caller having an entry with
        // an integer id.
        const long long id = entry.at("id").get<long long>();
        if (const Json* definitionName = Member(entry, "definition")) {
            std::string name;
            {
                PathScope key(path, "definition");
                name = ExpectName(path, *definitionName, "the definition name");
            }
            const AssetSchema* schema = SchemaOf(path, entry, nullptr);
            AssetDefinition* definition = mBuilder.AddDefinition(name.c_str(), schema);
            if (definition == nullptr) {
                PathScope key(path, "definition");
                Fail(path, "definition " + Quoted(name) + " cannot be made");
            }
            // The test matters because NameExisting empties the name when the key is absent, which
            // would wipe the name the definition was just given.
            if (Member(entry, "name") != nullptr)
                NameExisting(path, entry, *definition);
            return definition;
        }
        if (const Json* definitionId = Member(entry, "instance")) {
            const AssetDefinition* definition = nullptr;
            if (!definitionId->is_null()) {
                PathScope key(path, "instance");
                const long long of =
                    ExpectInteger(path, *definitionId, 0, std::numeric_limits<long long>::max(),
                                  "the definition id");
                // Only objects made so far have an id here, so the definition has to stand earlier
                // in the file. dynamic_cast passes null through, so an unknown id and an object of
                // another kind end in the same message.
                KVyxObject* object = mReader->ObjectWithId(of);
                definition = dynamic_cast<const AssetDefinition*>(object);
                if (definition == nullptr) {
                    Fail(path, "the instance's definition " + std::to_string(of) +
                                   " must be a definition listed before it");
                }
            }
            // Without a "schema" key the instance takes its definition's schema, the counterpart
            // of the key WriteIdentity leaves out.
            const AssetSchema* schema =
                SchemaOf(path, entry, definition ? definition->schema() : nullptr);
            AssetInstance* instance = mLibrary.makeInstance(definition, schema);
            if (instance == nullptr)
                Fail(path, "the instance cannot be made");
            // Noted as soon as the instance exists, so that undo can give the reference back if a
            // later step fails.
            mHeld.push_back(instance);
            // An empty set is stored even if the entry lists no sources at all. AfterConnections
            // goes through this map, and an instance missing from it would not take over its
            // definition's connections.
            if (!mComplete)
                mListedSources.emplace(instance, std::unordered_set<std::string>());
            if (Member(entry, "name") != nullptr)
                NameExisting(path, entry, *instance);
            return instance;
        }
        const Json& className = entry.at("class");
        std::string type;
        {
            PathScope key(path, "class");
            type = ExpectName(path, className, "the class");
            // Separates a class the manager does not know from one it knows but cannot make, which
            // fails further down with its own message.
            if (!mManager.FindClass(type.c_str()).IsValid())
                Fail(path, "unknown class " + className.dump());
        }
        std::string name;
        if (const Json* n = Member(entry, "name")) {
            PathScope key(path, "name");
            name = ExpectName(path, *n, "the name");
        }
        // An object outside the member list is made without a container, so it does not become a
        // member first and have to be taken out again. With no list given, each object is made
        // inside the library.
        const bool member = !mMembersGiven || mMemberIds.count(id) != 0;
        KVyxObject* object =
            member ? mManager.CreateClass(&mLibrary, mManager.FindClass(type.c_str()), name.c_str())
                   : mManager.CreateClass(mManager.FindClass(type.c_str()), name.c_str());
        if (object == nullptr) {
            PathScope key(path, "class");
            Fail(path, "the manager makes no object of class " + className.dump());
        }
        return object;
    }

    void NameExisting(JsonPath& path, const Json& entry, KVyxObject& object) override {
        const Json* name = Member(entry, "name");
        if (name == nullptr) {
            // A missing name means an empty one here, so callers that want to keep the present
            // name test for the key first.
            object.SetName("");
            return;
        }
        PathScope key(path, "name");
        object.SetName(ExpectName(path, *name, "the name").c_str());
    }

    bool IsPropertyKey(std::string_view key) const override {
        return key == "kind" || key == "unit" || key == "texts";
    }

    bool MakesProperty(const Json& entry) const override {
        return Member(entry, "kind") != nullptr;
    }

    KVyxDataType PropertyDataType(JsonPath& path, const Json& entry) override {
        std::uint32_t creation = 0;
        int kind = 0;
        // Reading the kind, flags and type can fail, so it happens before a property exists.
        const KVyxDataType type = AssetDataType(path, entry, creation, kind);
        // The property is made or found next: what was read of its entry is kept for that.
        mTyped = Typed{&entry, kind, creation, nullptr};
        return type;
    }

    KVyxProperty CreateProperty(JsonPath& path, KVyxObject& object, const std::string& name,
                                const Json& entry) override {
        auto* owner = dynamic_cast<AssetObject*>(&object);
        if (owner == nullptr) {
            PathScope key(path, "kind");
            Fail(path, "only definitions and instances have asset properties");
        }
        std::uint32_t creation = 0;
        int kind = 0;
        // Entries are matched by address. AfterProperty clears mTyped, so an address that comes up
        // again for a later entry is not taken for the old one. When nothing fitting was kept, the
        // entry is read again.
        if (mTyped.entry == &entry) {
            creation = mTyped.creation;
            kind = mTyped.kind;
        } else {
            AssetDataType(path, entry, creation, kind);
        }
        const std::int32_t unit = Unit(path, entry, kind);
        // The count uses the creation flags, which may differ from the file's flags in the List
        // bit, so that the property comes out with the type the file asks for.
        AssetProperty* property = owner->addProperty(
            name.c_str(), kind, creation, CountOf(kind, creation, Member(entry, "value")), unit);
        if (property == nullptr)
            Fail(path, "asset property " + Quoted(name) + " cannot be made");
        // Remembers the new property so that AfterProperty can skip the lookup by name.
        mTyped = Typed{&entry, kind, creation, property};
        return property->sceneProperty();
    }

    void AfterProperty(JsonPath& path, KVyxObject& object, KVyxProperty& property,
                       const Json& entry, bool kept) override {
        // The map gets entries only for files that list changes, so a complete file skips this
        // step.
        if (!mListedSources.empty())
            NoteListedSources(object, entry);
        // The kept data is taken over and cleared at once, so each way out of this method leaves
        // nothing behind for the next entry.
        const Typed typed = mTyped;
        mTyped = Typed{};
        const bool sameEntry = typed.entry == &entry;
        // The asset property just made for this entry stands behind the handle made with it.
        AssetProperty* asset = sameEntry && typed.made != nullptr &&
                                       typed.made->sceneProperty() == property
                                   ? typed.made
                                   : AssetPropertyOf(object, property);
        const Json* kind = Member(entry, "kind");
        // A plain property needs no "kind". If an asset property stands behind the name, the entry
        // is refused, since it does not say that it means one.
        if (kind == nullptr) {
            if (asset != nullptr) {
                Fail(path, "property " + Quoted(property.GetName().String()) +
                               " is an asset property here: give its \"kind\"");
            }
            return;
        }
        if (asset == nullptr)
            return;  // refused when made
        int wanted = 0;
        {
            PathScope key(path, "kind");
            wanted = sameEntry ? typed.kind : ReadKind(path, *kind);
            // A property that was there before may have another kind, and its kind is not changed
            // here. One made for this entry has the wanted kind already.
            if (kept && wanted != asset->getType()) {
                Fail(path, "asset property " + Quoted(property.GetName().String()) + " has kind " +
                               KindJson(asset->getType()).dump() + " here");
            }
        }
        // In a complete file a missing "unit" sets the unit to 0; in a file of changes it leaves
        // the unit alone. A new property got its unit in CreateProperty.
        if (kept && (Member(entry, "unit") != nullptr || mComplete)) {
            asset->setUnit(Unit(path, entry, wanted));
        }
        auto& owner = static_cast<AssetObject&>(object);
        // In a complete file the listed texts are the whole set, so those the property already had
        // are emptied before the file's are put in.
        if (kept && mComplete) {
            for (const auto& text : owner.selectorTexts(*asset))
                owner.setSelectorText(*asset, text.first, "");
        }
        if (const Json* texts = Member(entry, "texts")) {
            PathScope key(path, "texts");
            detail::ExpectObject(path, *texts, "\"texts\"");
            for (const auto& text : texts->items()) {
                PathScope item(path, text.key().c_str());
                if (text.key().empty())
                    Fail(path, "a selector may not be empty (the default text is the label)");
                asset->setText(text.key(), detail::ExpectText(path, text.value(), "a text"));
            }
        }
    }

    bool MayDestroy(KVyxObject& object, const KVyxProperty& property) override {
        // An asset property's scene side must not be removed from under it: the writer, for one,
        // refuses an instance whose property has lost it.
        return AssetPropertyOf(object, property) == nullptr;
    }

    bool ConnectSourceObject(KVyxObject& owner, KVyxProperty& destination,
                             KVyxObject& source) override {
        AssetProperty* asset = AssetPropertyOf(owner, destination);
        auto* instance = dynamic_cast<AssetInstance*>(&source);
        // An instance going into an asset property is connected through the asset property, which
        // keeps a reference on it. A bare scene connection would not keep the instance alive once
        // ReleaseInstances has run. Other pairs are connected as plain scene objects.
        if (asset != nullptr && instance != nullptr)
            return asset->addConnection(instance);
        return destination.ConnectSrcObject(&source);
    }

    /// `{ "library": "<its own name>" }` names the library document itself; a library file
    /// names no object of another file.
    KVyxObject* ResolveExternal(JsonPath& path, const Json& reference) override {
        const Json* name = Member(reference, "library");
        // The size test refuses extra keys: {"library": name} has size 1, and 2 is accepted only
        // when the second key is "property". The name must be this library's own, as Classify
        // writes it.
        if (name != nullptr && name->is_string() && *name == mLibrary.GetName() &&
            reference.size() == (Member(reference, "property") ? 2u : 1u)) {
            return &mLibrary;
        }
        Fail(path, "a library file names no object of another file");
    }

    /// An instance is made before its definition's connections are: in a file that lists only
    /// what it changes, it then takes the definition's connected instances for the asset
    /// properties whose sources it does not list. (A complete file lists them all.)
    void AfterConnections() override {
        if (mComplete)
            return;
        for (const auto& made : mListedSources) {
            AssetInstance* instance = made.first;
            const AssetDefinition* definition = instance->definition();
            if (definition == nullptr)
                continue;
            const std::unordered_set<std::string>& listed = made.second;
            for (int i = 0; i < definition->propertyCount(); ++i) {
                const AssetProperty* from = definition->propertyAt(i);
                assets::UTF8String name;
                from->getName(name);
                // An entry with "sources": [] counts as listed, so a file can say that the
                // instance has none where its definition has some.
                if (listed.count(name.string()) != 0)
                    continue;
                AssetProperty* to = instance->findAssetProperty(name.value());
                // The instance may lack a property of that name; there is then nothing to connect
                // to.
                if (to == nullptr)
                    continue;
                const KVyxProperty& scene = from->sceneProperty();
                for (int k = 0; k < scene.GetSrcObjectCount(); ++k) {
                    // Sources that are no instances are passed over; only connected instances are
                    // taken from the definition.
                    if (auto* connected = dynamic_cast<AssetInstance*>(scene.GetSrcObject(k))) {
                        to->addConnection(connected);
                    }
                }
            }
        }
    }

private:
    /// Notes the name of a property entry of an instance that lists its sources.
    void NoteListedSources(KVyxObject& object, const Json& entry) {
        auto* instance = dynamic_cast<AssetInstance*>(&object);
        if (instance == nullptr)
            return;
        // Only instances made by this load are in the map; others are left alone.
        const auto found = mListedSources.find(instance);
        if (found == mListedSources.end())
            return;
        const Json* name = Member(entry, "name");
        // The presence of "sources" decides, not its content, which keeps an empty list apart from
        // a missing one.
        if (name != nullptr && name->is_string() && Member(entry, "sources") != nullptr)
            found->second.insert(name->get<std::string>());
    }

    // Tells three cases apart: no key gives the fallback, null gives no schema, and a number or a
    // name gives a schema read earlier. ReadSchemas therefore has to run before the objects.
    const AssetSchema* SchemaOf(JsonPath& path, const Json& entry, const AssetSchema* fallback) {
        const Json* schema = Member(entry, "schema");
        if (schema == nullptr)
            return fallback;
        if (schema->is_null())
            return nullptr;
        PathScope key(path, "schema");
        if (schema->is_number()) {
            // With no schemas read the upper bound is -1, so no number fits the range and the
            // index below is not reached.
            const long long i = ExpectInteger(
                path, *schema, 0, static_cast<long long>(mSchemas.size()) - 1, "the schema number");
            return mSchemas[static_cast<std::size_t>(i)];
        }
        const std::string name = ExpectName(path, *schema, "the schema");
        const auto found = mSchemaNamed.find(name);
        if (found == mSchemaNamed.end())
            Fail(path, "no schema is named " + Quoted(name));
        return found->second;
    }

    std::int32_t Unit(JsonPath& path, const Json& entry, int kind) {
        const Json* unit = Member(entry, "unit");
        if (unit == nullptr)
            return 0;
        PathScope key(path, "unit");
        // The kind matters only when the key is there: a text property without a unit gives 0,
        // while one with "unit": 0 is refused.
        if (kind != assets::ValueKind::Scalar)
            Fail(path, "only scalar properties have a unit");
        return static_cast<std::int32_t>(
            ExpectInteger(path, *unit, std::numeric_limits<std::int32_t>::min(),
                          std::numeric_limits<std::int32_t>::max(), "the unit code"));
    }

    /// The scene data type of an asset property entry, and the flag word to make it with.
    KVyxDataType AssetDataType(JsonPath& path, const Json& entry, std::uint32_t& creation,
                               int& kind) {
        {
            PathScope key(path, "kind");
            kind = ReadKind(path, entry.at("kind"));
        }
        std::uint32_t flags = 0;
        if (const Json* word = Member(entry, "assetFlags")) {
            PathScope key(path, "assetFlags");
            // The flags use all 32 bits, so the word is read as a wider integer and then narrowed;
            // the upper bound keeps the narrowing exact.
            flags = static_cast<std::uint32_t>(
                ExpectInteger(path, *word, 0, 0xFFFFFFFFLL, "the asset flag word"));
        }
        const Json* value = Member(entry, "value");
        const KVyxDataType derived =
            assets::SceneDataTypeOf(kind, flags, CountOf(kind, flags, value));
        creation = flags;
        const Json* type = Member(entry, "type");
        if (type == nullptr) {
            // Without "type" the derived type is the answer, so it has to be a valid one. With
            // "type" an invalid derived type can still be made good below.
            if (!derived.IsValid()) {
                Fail(path, "an asset property of kind " + KindJson(kind).dump() +
                               " cannot hold this value");
            }
            return derived;
        }
        std::vector<std::string> none;
        const KVyxDataType wanted =
            detail::ReadDataType(path, *type, Member(entry, "typeCode"), none);
        if (wanted == derived)
            return wanted;
        // The List flag may have changed after the property was made, so the file's type and flags
        // can disagree. The type is tried again with that bit flipped. The count changes with it:
        // a scalar value of four rows counts 4 as a list but 16 without the flag.
        const std::uint32_t flipped = flags ^ assets::PropertyFlag::List;
        if (assets::SceneDataTypeOf(kind, flipped, CountOf(kind, flipped, value)) == wanted) {
            // The flipped word is what the property is made with, as the type is fixed when it is
            // made.
            creation = flipped;
            return wanted;
        }
        PathScope key(path, "type");
        Fail(path, std::string("data type \"") + wanted.GetName() +
                       "\" does not fit an asset property of kind " + KindJson(kind).dump());
    }

    /// What was read of the property entry last typed (`PropertyDataType`), and the asset
    /// property made from it (`CreateProperty`), for the calls on the same entry that follow.
    struct Typed {
        // Compared as an address only; it is not followed.
        const Json* entry = nullptr;
        int kind = 0;
        std::uint32_t creation = 0;
        AssetProperty* made = nullptr;
    };

    KVyxSdkManager& mManager;
    AssetLibrary& mLibrary;
    Typed mTyped;
    assets::AssetLibraryBuilder mBuilder;
    bool mComplete;
    detail::GraphReader* mReader = nullptr;
    std::vector<const AssetSchema*> mSchemas;
    // Holds the first schema of a name; later ones with the same name are found through mSchemas
    // by number.
    std::unordered_map<std::string, const AssetSchema*> mSchemaNamed;
    bool mMembersGiven = false;
    // The set answers whether an id is a member, and the list next to it keeps the file's order
    // for ApplyMembers.
    std::unordered_set<long long> mMemberIds;
    std::vector<long long> mMemberOrder;
    std::vector<AssetInstance*> mHeld;
    /// In a file that lists only what it changes: the instances made, each with the names of
    /// the property entries that list their sources.
    std::unordered_map<AssetInstance*, std::unordered_set<std::string>> mListedSources;
};

// The default problem kind is used where the call itself is at fault, as with a missing manager,
// and not the file.
LibraryLoadResult Failed(std::string message, IoProblem problem = IoProblem::None) {
    LibraryLoadResult result;
    result.ok = false;
    result.message = std::move(message);
    result.problem = problem;
    return result;
}

/// Loads the library in `text`; when `owned` holds the text (read with
/// `detail::kJsonTextPadding` zero bytes past its end), it is freed as soon as it is parsed (or,
/// for a text the one-pass parser left to the documented one, once the objects are made). With
/// `readAgain`, which puts the same text in `owned` again, the text is parsed in place.
LibraryLoadResult LoadFromText(KVyxSdkManager* manager, std::string_view text,
                               const std::string& sourceName, const std::string& baseFolder,
                               std::string* owned, const detail::TextSource* readAgain) {
    if (manager == nullptr)
        return Failed(sourceName + ": no SDK manager given");
    if (text.size() > detail::kMaxFileSize)
        return Failed(sourceName + ": " + detail::kFileTooLarge, IoProblem::Unreadable);
    AssetLibrary* library = nullptr;
    std::unique_ptr<LibraryReaderHooks> hooks;
    std::unique_ptr<detail::GraphReader> reader;
    // Takes back a load that failed part way. It lives outside the try block, together with the
    // pointers it uses, so the handlers can reach them; each may still be null, depending on how
    // far the load came.
    auto undo = [&]() {
        // The instance references go first, while the instances they point to still exist.
        if (hooks)
            hooks->ReleaseInstances();
        if (reader) {
            // Objects outside the library document first; the document takes its members along.
            std::vector<KVyxObject*> outside;
            // The objects to destroy are gathered before one is destroyed, because IsMember has to
            // be asked while the library and its objects are intact. A reader exists only after
            // the library was made, so the pointer is good here.
            for (KVyxObject* object : reader->Created()) {
                if (!library->IsMember(object))
                    outside.push_back(object);
            }
            detail::DestroyCreated(outside);
        }
        if (library != nullptr)
            library->Destroy(false, false);
    };
    try {
        // The file is read in one pass; the objects' property lists, most of a library file,
        // are kept in a compact form and built one object at a time as the objects are made.
        Json document;
        detail::DeferredValues properties;
        std::string message;
        bool unreadable = false;
        // Nothing has been made in the manager yet, so this failure returns without undo.
        if (!detail::ParseObjectFile(text, owned, readAgain, sourceName, document, properties,
                                     message, unreadable))
            return Failed(message, unreadable ? IoProblem::Unreadable : IoProblem::Syntax);
        // Deferred lists show that the one-pass parser did the work and kept what it needs.
        // Swapping with an empty string frees the memory, which clear() need not do. `text` is a
        // view of the same bytes and must not be read after this.
        if (owned != nullptr && !properties.lists.empty()) {
            // Nothing reads the text any more.
            std::string().swap(*owned);
        }
        detail::DeferredProperties deferred{&properties, nullptr};
        // Called by the reader when it has no more use for the deferred lists; it frees them and,
        // if the text is still held, the text too.
        deferred.read = [&]() {
            properties.Clear();
            if (owned != nullptr)
                std::string().swap(*owned);
        };
        JsonPath path;
        if (!document.is_object()) {
            Fail(path,
                 std::string("not an asset-library file: the top level must be an object, not ") +
                     detail::KindName(document));
        }
        // Format and version are checked before the other keys, so a file of another kind is
        // reported as such and not for an unknown key.
        const Json* format = Member(document, "format");
        if (format == nullptr)
            Fail(path, "not an asset-library file: \"format\" is missing");
        {
            PathScope scope(path, "format");
            if (!format->is_string() || *format != kLibraryFormatName) {
                Fail(path, "not an asset-library file: format is " + detail::Describe(*format) +
                               ", expected \"" + kLibraryFormatName + "\"");
            }
        }
        const Json* version = Member(document, "version");
        if (version == nullptr)
            Fail(path, "\"version\" is missing");
        {
            PathScope scope(path, "version");
            // The version must be an integer in the file; a number written with a fraction is
            // refused even if its value is equal.
            if (!version->is_number_integer() || *version != kLibraryFormatVersion) {
                Fail(path, "version " + detail::Describe(*version) +
                               " is not supported (this program reads version " +
                               std::to_string(kLibraryFormatVersion) + ")");
            }
        }
        detail::CheckKeys(path, document,
                          {"format", "version", "complete", "name", "rootFolder", "properties",
                           "schemas", "objects", "members"});
        // Without the key the file is taken as a list of changes, the reading that removes
        // nothing.
        bool complete = false;
        if (const Json* flag = Member(document, "complete")) {
            PathScope scope(path, "complete");
            complete = detail::ExpectBool(path, *flag, "\"complete\"");
        }
        std::string name;
        if (const Json* n = Member(document, "name")) {
            PathScope scope(path, "name");
            name = ExpectName(path, *n, "the library name");
        }
        std::string root;
        if (const Json* r = Member(document, "rootFolder")) {
            PathScope scope(path, "rootFolder");
            root = ExpectName(path, *r, "the root folder");
            // Undoes RootFolderForFile: with base folder /a/b the root "c" becomes /a/b/c. An
            // absolute root, an empty one, or a load without a base folder keeps the text of the
            // file.
            if (!root.empty() && !baseFolder.empty() && std::filesystem::path(root).is_relative()) {
                root = (std::filesystem::path(baseFolder) / root).lexically_normal().string();
            }
        }
        // From here on there is something to take back, so later failures have to leave by way of
        // the handlers below.
        library = assets::AssetLibraryBuilder::CreateLibrary(manager, name.c_str(), root.c_str());
        if (library == nullptr)
            Fail(path, "the asset library cannot be made");
        hooks.reset(new LibraryReaderHooks(*manager, *library, complete));
        reader.reset(new detail::GraphReader(*manager, *hooks, complete));
        // Must come before the objects are read, since an instance entry looks up its definition
        // through the reader.
        hooks->SetReader(reader.get());
        if (const Json* schemas = Member(document, "schemas")) {
            PathScope scope(path, "schemas");
            hooks->ReadSchemas(path, *schemas);
        }
        const Json* objects = Member(document, "objects");
        if (const Json* properties = Member(document, "properties")) {
            // The library document's own properties: values only, no connections.
            PathScope scope(path, "properties");
            detail::ExpectArray(path, *properties, "\"properties\"");
            for (std::size_t i = 0; i < properties->size(); ++i) {
                // The keys are looked for before the properties are read, so the message points at
                // the item and key at fault.
                for (const char* key : {"sources", "externalDestinations", "destinationOrder"}) {
                    if (Member((*properties)[i], key) == nullptr) continue;
                    PathScope item(path, i);
                    PathScope name(path, key);
                    Fail(path, "the library document's properties carry no connections");
                }
            }
            reader->ReadProperties(path, *library, *properties);
        }
        // The object entries depend on the member ids, and ApplyMembers depends on the objects, so
        // these three steps cannot change places.
        hooks->ReadMembers(path, Member(document, "members"));
        if (objects != nullptr) {
            PathScope scope(path, "objects");
            reader->Read(path, *objects, deferred);
        }
        hooks->ApplyMembers(path, objects);
        // By now the connections are made, and the property an instance is connected to holds it
        // from here on.
        hooks->ReleaseInstances();
        LibraryLoadResult result;
        result.library = library;
        return result;
    } catch (const ContentError& error) {
        // Undo runs before the message is made; the exception carries its own pointer and problem
        // text, so it does not need the objects.
        undo();
        return Failed(detail::ContentMessage(sourceName, error.Pointer(), error.Problem()),
                      IoProblem::Content);
    } catch (const std::bad_alloc&) {
        undo();
        return Failed(sourceName + ": out of memory", IoProblem::Other);
    } catch (const std::exception& error) {
        undo();
        return Failed(sourceName + ": " + error.what(), IoProblem::Other);
    } catch (...) {
        // Catches what does not derive from std::exception as well, so that objects made so far
        // are taken back whatever was thrown.
        undo();
        return Failed(sourceName + ": unexpected failure", IoProblem::Other);
    }
}

}  // namespace

LibraryLoadResult LoadLibraryFromText(KVyxSdkManager* manager, std::string_view text,
                                      const std::string& sourceName,
                                      const std::string& baseFolder) {
    // The caller keeps the text, so there is nothing to free early and no source to read it again
    // from.
    return LoadFromText(manager, text, sourceName, baseFolder, nullptr, nullptr);
}

LibraryLoadResult LoadLibraryFromOwnedText(
    KVyxSdkManager* manager, std::string& text, const std::string& sourceName,
    const std::string& baseFolder,
    const std::function<bool(std::string& text, std::string& message)>& readAgain) {
    // The parser reads a few zero bytes past the end of the text.
    const std::size_t size = text.size();
    // The zeros are added and the size is set back, so the text keeps its length while the buffer
    // has the padding behind it.
    text.append(detail::kJsonTextPadding, '\0');
    text.resize(size);
    // An empty function means that the text cannot be had a second time, so null is passed and the
    // text is not parsed in place.
    if (!readAgain)
        return LoadFromText(manager, text, sourceName, baseFolder, &text, nullptr);
    // Text that is read again replaces the buffer's content, so it needs the same padding. The
    // lambda holds readAgain by reference, which is enough because it is used only during the call
    // below.
    const detail::TextSource again = [&readAgain](std::string& bytes, std::string& message) {
        if (!readAgain(bytes, message))
            return false;
        const std::size_t length = bytes.size();
        bytes.append(detail::kJsonTextPadding, '\0');
        bytes.resize(length);
        return true;
    };
    return LoadFromText(manager, text, sourceName, baseFolder, &text, &again);
}

LibraryLoadResult LoadLibrary(KVyxSdkManager* manager, const std::string& path) {
    // LoadFromText tests this too; here it saves reading the file for nothing.
    if (manager == nullptr)
        return Failed(path + ": no SDK manager given");
    std::string bytes;
    const IoResult read = detail::ReadWholeFile(path, bytes, detail::kJsonTextPadding);
    if (!read)
        return Failed(read.message, IoProblem::Unreadable);
    // The file's own folder is the base for a relative root folder. A bare file name has an empty
    // parent path, and "." stands in for it so that the root is still resolved.
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty())
        folder = ".";
    // A plain file is parsed in place, and read again in the rare case the documented parser
    // must read it.
    const detail::TextSource readAgain = detail::ReadAgainIfPlainFile(path);
    // An empty source is passed as a null pointer, which is how LoadFromText is told that the
    // bytes cannot be read again.
    return LoadFromText(manager, bytes, path, folder, &bytes, readAgain ? &readAgain : nullptr);
}

IoResult SaveLibraryToText(const AssetLibrary* library, std::string& text) {
    // Without a folder the root folder is written just as the library holds it, as there is no
    // place to make it relative to.
    return WriteLibrary(library, std::string(), text);
}

IoResult SaveLibraryToText(const AssetLibrary* library, std::string& text,
                           const std::string& folder) {
    return WriteLibrary(library, folder, text);
}

IoResult SaveLibrary(const AssetLibrary* library, const std::string& path) {
    // The same folder rule as in LoadLibrary, so a root folder written relative to the file is
    // resolved from the same place when the file is loaded.
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty())
        folder = ".";
    std::string text;
    const IoResult written = WriteLibrary(library, folder, text);
    // The text is complete before the file is touched, so a library that cannot be saved leaves an
    // existing file at this path as it was.
    if (!written)
        return IoResult::Failure(path + ": " + written.message);
    return detail::WriteFileAtomically(path, text);
}

}  // namespace quenasset::io
