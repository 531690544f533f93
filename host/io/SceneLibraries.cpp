// SPDX-License-Identifier: Apache-2.0
#include "io/detail/SceneLibraries.h"

#include <limits>

#include "assets/IAssetDefinition.h"
#include "assets/IAssetDefinitionList.h"
#include "assets/IAssetInstance.h"
#include "assets/IAssetLibrary.h"
#include "platform/UTF8String.h"
#include "vyx/KVyxBindingTable.h"
#include "vyx/KVyxDocument.h"
#include "vyx/KVyxImplementation.h"
#include "vyx/KVyxObject.h"
#include "vyx/KVyxSdkManager.h"

namespace quenasset::io::detail {

namespace assets = morvane::platform::assets;

namespace {

// Translates between SDK objects and the JSON references a scene file uses for objects that belong
// to loaded asset libraries. Going out, `Place` asks `Classify` whether an object can be named by
// reference, must be refused with a reason, or is the scene's own, and it keeps the answers.
// `Classify` works upwards: a table is placed through its implementation, that through its
// definition, and that through its library, and each level adds one key to the reference. Coming
// in, `Resolve` reads the same keys in the opposite order and fails at the JSON path of the key
// that does not match. Both directions count same-named definitions in the library's own order, so
// an index written by one is understood by the other.
Placement Refused(std::string reason) {
    Placement placement;
    placement.kind = Placement::kRefused;
    placement.reason = std::move(reason);
    return placement;
}

Placement External(Json reference) {
    Placement placement;
    placement.kind = Placement::kExternal;
    placement.reference = std::move(reference);
    return placement;
}

// Dumping the name as JSON adds the quotes and escapes any quotes or line breaks inside it, so the
// name stays readable within a message.
std::string Quoted(const std::string& text) { return TextToJson(text).dump(); }

std::string DefinitionName(const assets::IAssetDefinition& definition) {
    assets::UTF8String name;
    definition.getName(name);
    return name.string();
}

/// Calls `visit` with every definition named `name` of `library`, in the library's order, and
/// gives every reference back.
template <typename Visit>
void ForEachDefinitionNamed(const assets::IAssetLibrary& library, const std::string& name,
                            Visit&& visit) {
    // A null list means no match and `visit` is not called. The releases below are plain calls, so
    // `visit` must not throw; both callers just record what they find and raise their errors after
    // the walk.
    assets::IAssetDefinitionList* list = library.findDefinitions(assets::UTF8String(name));
    if (list == nullptr)
        return;
    int index = 0;
    while (assets::IAssetDefinition* definition = list->next()) {
        visit(*definition, index++);
        definition->release();
    }
    library.releaseDefinitions(list);
}

}  // namespace

// Looks through the documents once, stopping at the first library. `Place` and `Classify` rely on
// this answer to skip their work, so the libraries must be loaded before this object is made.
SceneLibraries::SceneLibraries(const KVyxSdkManager& manager) : mManager(manager) {
    for (int i = 0; i < manager.GetDocumentCount() && !mHasLibraries; ++i) {
        mHasLibraries = IsLibrary(*manager.GetDocument(i));
    }
}

bool SceneLibraries::IsLibrary(const KVyxObject& object) {
    return dynamic_cast<const assets::IAssetLibrary*>(&object) != nullptr;
}

// Returns the first library of that name in the manager's order. `Classify` builds on this: a
// library that is not the one found here cannot be reached by name.
KVyxDocument* SceneLibraries::FindLibrary(const std::string& name) const {
    for (int i = 0; i < mManager.GetDocumentCount(); ++i) {
        KVyxDocument* document = mManager.GetDocument(i);
        if (IsLibrary(*document) && name == document->GetName())
            return document;
    }
    return nullptr;
}

Placement SceneLibraries::Place(const KVyxObject& object) {
    if (!mHasLibraries)
        return Classify(object);  // found at once: nothing to keep
    // The key is the object's address, so a kept answer holds as long as that object lives and
    // keeps its place among the others.
    const auto found = mPlacements.find(&object);
    if (found != mPlacements.end())
        return found->second;
    // `Classify` may call `Place` for an owner and so add entries of its own. That is why `found`
    // is not used again and the new entry goes in by a fresh `emplace`.
    Placement placement = Classify(object);
    mPlacements.emplace(&object, placement);
    return placement;
}

Placement SceneLibraries::Classify(const KVyxObject& object) {
    // Tested before the shortcut below, so a foreign object is refused even when no library is
    // loaded.
    if (object.GetVyxSdkManager() != &mManager)
        return Refused("an object of another SDK manager");
    if (!mHasLibraries)
        return Placement{};  // no asset library: every object is a scene's
    const char* libraryWords =
        ", which a scene file cannot name (it names asset libraries, their "
        "definitions, and the definitions' implementations and binding "
        "tables)";
    if (IsLibrary(object)) {
        // With two libraries named "Parts", the first is found and gets a reference, while the
        // second is refused, since its reference would lead back to the first.
        if (FindLibrary(object.GetName()) != &object) {
            return Refused("one of several asset libraries named " + Quoted(object.GetName()) +
                           ", which a scene file cannot tell apart");
        }
        Json reference = Json::object();
        reference["library"] = TextToJson(object.GetName());
        return External(std::move(reference));
    }
    if (const auto* definition = dynamic_cast<const assets::IAssetDefinition*>(&object)) {
        const KVyxDocument* document = object.GetDocument();
        if (document == nullptr || !IsLibrary(*document)) {
            return Refused("an asset definition outside any asset library");
        }
        // Goes through `Place` so that the library's answer is kept for its other definitions. A
        // refused library makes its definitions refused too, with the same reason.
        Placement library = Place(*document);
        if (library.kind != Placement::kExternal)
            return library;
        const std::string name = DefinitionName(*definition);
        int position = -1;
        ForEachDefinitionNamed(
            *dynamic_cast<const assets::IAssetLibrary*>(document), name,
            [&](const assets::IAssetDefinition& candidate, int index) {
                // The two pointers have different static types, so the candidate is cast to
                // `KVyxObject` before the addresses are compared. The position counts among
                // definitions of the same name, not among all of the library.
                if (position < 0 && dynamic_cast<const KVyxObject*>(&candidate) == &object) {
                    position = index;
                }
            });
        if (position < 0)
            return Refused("an asset definition its library does not list");
        Json reference = library.reference;
        reference["definition"] = TextToJson(name);
        // Zero is left out because `Resolve` takes a missing "index" as 0. The second of two
        // definitions named "Bolt" gets "index": 1, the first gets none.
        if (position > 0)
            reference["index"] = position;
        return External(std::move(reference));
    }
    if (dynamic_cast<const assets::IAssetInstance*>(&object) != nullptr) {
        const KVyxDocument* document = object.GetDocument();
        return Refused("an asset instance" +
                       (document ? " of library " + Quoted(document->GetName()) : std::string()) +
                       libraryWords);
    }
    // An implementation is looked for among the definitions it is connected to. If none of them
    // lists it, control falls through to the container test at the end.
    if (object.Is(KVyxImplementation::ClassId)) {
        for (int i = 0; i < object.GetDstObjectCount(); ++i) {
            const KVyxObject* owner = object.GetDstObject(i);
            if (dynamic_cast<const assets::IAssetDefinition*>(owner) == nullptr)
                continue;
            Placement definition = Place(*owner);
            if (definition.kind != Placement::kExternal)
                return definition;
            for (int k = 0; k < owner->GetImplementationCount(); ++k) {
                if (owner->GetImplementation(k) == &object) {
                    Json reference = definition.reference;
                    reference["implementation"] = k;
                    return External(std::move(reference));
                }
            }
        }
    }
    // Same climb, one level further. An implementation that belongs to the scene does not settle
    // the matter, so the search goes on with the next owner.
    if (object.Is(KVyxBindingTable::ClassId)) {
        for (int i = 0; i < object.GetDstObjectCount(); ++i) {
            const KVyxObject* owner = object.GetDstObject(i);
            if (!owner->Is(KVyxImplementation::ClassId))
                continue;
            Placement implementation = Place(*owner);
            if (implementation.kind == Placement::kRefused)
                return implementation;
            if (implementation.kind != Placement::kExternal)
                continue;
            const auto* typed = static_cast<const KVyxImplementation*>(owner);
            for (int t = 0; t < typed->GetTableCount(); ++t) {
                if (typed->GetTable(t) == &object) {
                    Json reference = implementation.reference;
                    reference["table"] = t;
                    return External(std::move(reference));
                }
            }
        }
    }
    // Catches what has no reference form but is connected directly to a library, which would
    // otherwise pass for an object of the scene.
    for (int i = 0; i < object.GetDstObjectCount(); ++i) {
        const KVyxObject* container = object.GetDstObject(i);
        if (IsLibrary(*container)) {
            return Refused("an object of asset library " + Quoted(container->GetName()) +
                           libraryWords);
        }
    }
    return Placement{};
}

// The caller must pass an object that has "library", as it is read without a test. The `PathScope`
// blocks are kept narrow so that a failure names the key at fault and no stale step stays on the
// path.
KVyxObject* SceneLibraries::Resolve(JsonPath& path, const Json& reference) {
    std::string libraryName;
    {
        PathScope scope(path, "library");
        libraryName = ExpectName(path, reference.at("library"), "the library name");
    }
    KVyxDocument* library = FindLibrary(libraryName);
    if (library == nullptr) {
        PathScope scope(path, "library");
        Fail(path, "no asset library named " + Quoted(libraryName) + " is loaded");
    }
    const Json* definitionName = Member(reference, "definition");
    if (definitionName == nullptr) {
        // Without a definition these keys would be ignored and the whole library returned, so they
        // are reported instead.
        for (const char* key : {"index", "implementation", "table"}) {
            if (Member(reference, key) != nullptr) {
                PathScope scope(path, key);
                Fail(path, std::string("\"") + key + "\" needs \"definition\"");
            }
        }
        return library;
    }
    std::string name;
    {
        PathScope scope(path, "definition");
        name = ExpectName(path, *definitionName, "the definition name");
    }
    int index = 0;
    if (const Json* position = Member(reference, "index")) {
        PathScope scope(path, "index");
        index = static_cast<int>(
            ExpectInteger(path, *position, 0, std::numeric_limits<int>::max(), "the index"));
    }
    // The zero characters keep the parts apart: library "A" with "BC" and library "AB" with "C"
    // would otherwise share one key.
    const std::string key = libraryName + '\0' + name + '\0' + std::to_string(index);
    KVyxObject* definition = nullptr;
    const auto cached = mDefinitions.find(key);
    if (cached != mDefinitions.end()) {
        definition = cached->second;
    } else {
        int count = 0;
        ForEachDefinitionNamed(*dynamic_cast<const assets::IAssetLibrary*>(library), name,
                               [&](const assets::IAssetDefinition& candidate, int position) {
                                   // Counts past the match, so that the message can tell an
                                   // unknown name from an index that is too high. Index 3 with two
                                   // definitions fails at "index" with "has only 2".
                                   ++count;
                                   if (position == index) {
                                       definition = const_cast<KVyxObject*>(
                                           dynamic_cast<const KVyxObject*>(&candidate));
                                   }
                               });
        if (definition == nullptr) {
            PathScope scope(path, count == 0 ? "definition" : "index");
            Fail(path, count == 0
                           ? "asset library " + Quoted(libraryName) + " has no definition named " +
                                 Quoted(name)
                           : "asset library " + Quoted(libraryName) + " has only " +
                                 std::to_string(count) + " definitions named " + Quoted(name));
        }
        // Reached only after a successful search, so a failed lookup leaves no entry behind.
        mDefinitions.emplace(key, definition);
    }
    const Json* implementationIndex = Member(reference, "implementation");
    if (implementationIndex == nullptr) {
        if (Member(reference, "table") != nullptr) {
            PathScope scope(path, "table");
            Fail(path, "\"table\" needs \"implementation\"");
        }
        return definition;
    }
    KVyxImplementation* implementation = nullptr;
    {
        PathScope scope(path, "implementation");
        const long long k = ExpectInteger(path, *implementationIndex, 0,
                                          std::numeric_limits<int>::max(), "the implementation");
        // The number is the one `Classify` wrote from its own `GetImplementation` loop. Null is
        // taken to mean that there is none at this number.
        implementation = definition->GetImplementation(static_cast<int>(k));
        if (implementation == nullptr) {
            Fail(path, "definition " + Quoted(name) + " of asset library " + Quoted(libraryName) +
                           " has no implementation " + std::to_string(k));
        }
    }
    const Json* tableIndex = Member(reference, "table");
    if (tableIndex == nullptr)
        return implementation;
    PathScope scope(path, "table");
    const long long t =
        ExpectInteger(path, *tableIndex, 0, std::numeric_limits<int>::max(), "the table");
    KVyxBindingTable* table = implementation->GetTable(static_cast<int>(t));
    if (table == nullptr) {
        Fail(path, "implementation " + reference.at("implementation").dump() + " of definition " +
                       Quoted(name) + " has no binding table " + std::to_string(t));
    }
    return table;
}

}  // namespace quenasset::io::detail
