// SPDX-License-Identifier: Apache-2.0
#pragma once

// Private to the file readers and writers: the object graph (objects, properties, values,
// connections in both orders, references, layers, binding tables, scene root nodes) as the
// "objects" array of a file, in both directions. Scene files and asset-library files differ only
// in how an object is made and what lies outside the file; the hooks below say that.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "io/detail/Json.h"
#include "io/detail/JsonTape.h"
#include "vyx/KVyxProperty.h"

class KVyxObject;
class KVyxSdkManager;

namespace quenasset::io::detail {

// ---- writing ------------------------------------------------------------------------------------

/// Where an object met along a connection or a reference goes.
struct Placement {
    enum Kind {
        kInFile,    ///< written as an entry of the file
        kExternal,  ///< named by `reference` (an object of another file)
        kSkipped,   ///< the connection belongs to another file and is left out of this one
        kRefused,   ///< cannot be written: `reason` says why
        kImplied    ///< connected by the reader as objects are made (a library's document, to
                    ///< its members): named by `reference` only where an order is written

    };
    Kind kind = kInFile;
    Json reference;
    std::string reason;
};

/// What the writer asks of a file format.
class WriterHooks {
public:
    virtual ~WriterHooks() = default;
    /// Where `object` goes (asked once per object met that is not a root).
    virtual Placement Place(const KVyxObject& object) = 0;
    /// Writes the keys after "id" that say how the object is made ("class" and "name", ...).
    /// Throws `ContentError` to refuse the object.
    virtual void WriteIdentity(const KVyxObject& object, Json& entry) = 0;
    /// Writes the keys of a property entry after "name" and before "type"; returns false when the
    /// property's data type follows from them and "type" is left out.
    virtual bool WritePropertyIdentity(const KVyxObject& object, const KVyxProperty& property,
                                       Json& entry) {
        (void)object;
        (void)property;
        (void)entry;
        return true;
    }
    /// As `WriteIdentity`, recorded on `tape` (an open object): the members "id" (`id`) and those
    /// after it. The default records what `WriteIdentity` writes.
    virtual void WriteIdentityText(const KVyxObject& object, long long id, JsonTape& tape);
    /// As `WritePropertyIdentity`, recorded on `tape` (an open object). The default records what
    /// `WritePropertyIdentity` writes.
    virtual bool WritePropertyIdentityText(const KVyxObject& object, const KVyxProperty& property,
                                           JsonTape& tape);
    /// True when `WritePropertyIdentityText` records nothing and returns true for every property:
    /// "type" always follows "name".
    virtual bool PropertyIdentityIsDataType() const { return false; }
};

/// The indent at which the entries `GraphWriter::EmitText` passes on are printed (the items of a
/// file's "objects").
constexpr int kEntryIndent = 4;

/// Writes the objects that a list of roots reaches.
class GraphWriter {
public:
    explicit GraphWriter(WriterHooks& hooks);
    ~GraphWriter();
    GraphWriter(const GraphWriter&) = delete;
    GraphWriter& operator=(const GraphWriter&) = delete;

    /// Collects `roots` (in order) and every object reachable from them through connections in
    /// either direction, references in either direction and scene root nodes, stopping at
    /// objects the hooks place outside the file. Ids are 1, 2, ... in that order. Throws
    /// `ContentError` (empty pointer) when an object met is refused.
    void Collect(const std::vector<const KVyxObject*>& roots);
    /// Takes `roots` (in order) as the first objects of the file and leaves the others to be
    /// collected as `EmitText` writes the entries (the same objects, the same ids).
    void AddRoots(const std::vector<const KVyxObject*>& roots);
    /// The objects collected, in file order.
    const std::vector<const KVyxObject*>& Objects() const;
    /// The id of a collected object, or -1.
    long long IdOf(const KVyxObject* object) const;
    /// Builds the entry of each collected object in order and passes it to `emit`. Throws
    /// `ContentError` when something cannot be written.
    void Emit(const std::function<void(const Json& entry)>& emit);
    /// As `Emit`, with each entry recorded on a tape (cleared for the next entry) rather than
    /// built as a tree: the same entries, printed to the same text.
    void EmitText(const std::function<void(const JsonTape& entry)>& emit);
    /// Writes the "properties" of `object` (collected or not) into `entry`; for a library's own
    /// document.
    void WriteProperties(const KVyxObject& object, Json& entry);

private:
    struct State;
    std::unique_ptr<State> mState;
};

// ---- reading ------------------------------------------------------------------------------------

/// What the reader asks of a file format.
class ReaderHooks {
public:
    virtual ~ReaderHooks() = default;
    /// True for the keys of an object entry that `CreateObject` reads.
    virtual bool IsIdentityKey(std::string_view key) const = 0;
    /// True when the class named by the entry is a scene (so that it may have "rootNode").
    virtual bool IsSceneEntry(const Json& entry) const = 0;
    /// True when the entry may become a scene's root node (an object of class "KVyxNode").
    virtual bool IsNodeEntry(const Json& entry) const = 0;
    /// Makes the object of `entry` (with its name). Throws `ContentError` at `path`.
    virtual KVyxObject* CreateObject(JsonPath& path, const Json& entry) = 0;
    /// Gives an object the SDK made along (a scene's root node) what `entry` says of its
    /// identity (its name).
    virtual void NameExisting(JsonPath& path, const Json& entry, KVyxObject& object) = 0;
    /// True for the keys of a property entry that `CreateProperty` reads.
    virtual bool IsPropertyKey(std::string_view key) const {
        (void)key;
        return false;
    }
    /// True when the entry's property is made by the hooks (it has hook keys).
    virtual bool MakesProperty(const Json& entry) const {
        (void)entry;
        return false;
    }
    /// The data type of a property the hooks make.
    virtual KVyxDataType PropertyDataType(JsonPath& path, const Json& entry) {
        (void)entry;
        Fail(path, "no data type");
    }
    /// Makes a top-level property for `entry` on `object` (only called when `MakesProperty`).
    virtual KVyxProperty CreateProperty(JsonPath& path, KVyxObject& object, const std::string& name,
                                        const Json& entry) {
        (void)object;
        (void)name;
        (void)entry;
        Fail(path, "cannot make this property");
    }
    /// Called for every property entry once its property is made (`kept` false) or found
    /// among those the object had (`kept` true), before its value and flags are read.
    virtual void AfterProperty(JsonPath& path, KVyxObject& object, KVyxProperty& property,
                               const Json& entry, bool kept) {
        (void)path;
        (void)object;
        (void)property;
        (void)entry;
        (void)kept;
    }
    /// True when an existing property may be destroyed to be made again in file order.
    virtual bool MayDestroy(KVyxObject& object, const KVyxProperty& property) {
        (void)object;
        (void)property;
        return true;
    }
    /// Connects `source` as a source object of `destination` (a property of `owner`); the
    /// default connects on the scene side. Returns false when the connection is refused.
    virtual bool ConnectSourceObject(KVyxObject& owner, KVyxProperty& destination,
                                     KVyxObject& source) {
        (void)owner;
        return destination.ConnectSrcObject(&source);
    }
    /// True when the hooks make no property, do nothing after one is made or found
    /// (`AfterProperty`) and let every property be destroyed (`MayDestroy`): the reader may then
    /// read plain property lists straight from the parser's events, without a tree.
    virtual bool ReadsPlainLists() const { return false; }
    /// Resolves a reference in a library form (`{ "library": ... }`) to an object. Throws
    /// `ContentError` at `path` when it names nothing.
    virtual KVyxObject* ResolveExternal(JsonPath& path, const Json& reference) = 0;
    /// Called once the connections the file lists are made.
    virtual void AfterConnections() {}
};

/// Where the "properties" of entries that the tree left out are (see `ParseJsonDeferring`).
struct DeferredProperties {
    /// The lists by entry index (each is emptied once read); null when nothing was left out.
    DeferredValues* values = nullptr;
    /// Called once the objects are made and every deferred list is read (so that the caller may
    /// free what it holds for the read); may be empty.
    std::function<void()> read;
};

/// Reads an "objects" array into a manager.
class GraphReader {
public:
    GraphReader(KVyxSdkManager& manager, ReaderHooks& hooks, bool complete);
    ~GraphReader();
    GraphReader(const GraphReader&) = delete;
    GraphReader& operator=(const GraphReader&) = delete;

    /// Reads `objects` (the value at `path`, which names it in messages). An entry whose
    /// "properties" `deferred` holds has them parsed from there as it is made (what its
    /// "properties" holds in the tree is then not read). Throws `ContentError`; the objects made
    /// so far are then listed by `Created` for the caller to undo.
    void Read(JsonPath& path, const Json& objects, const DeferredProperties& deferred = {});
    /// Every object made (the hooks' objects and objects the SDK made along, such as a scene's
    /// root node), in creation order.
    const std::vector<KVyxObject*>& Created() const;
    /// The object of each entry, in file order.
    const std::vector<KVyxObject*>& EntryObjects() const;
    /// The object with file id `id`, or null.
    KVyxObject* ObjectWithId(long long id) const;
    /// The file id of each entry, in file order (as `EntryObjects`).
    std::vector<long long> EntryIds() const;
    /// Reads a "properties" array onto `object` (for an object that is not an entry, such as a
    /// library's own document).
    void ReadProperties(JsonPath& path, KVyxObject& object, const Json& properties);

private:
    struct State;
    std::unique_ptr<State> mState;
};

/// Destroys `objects` (made by a failed read) so that the manager is left as it was: plain
/// objects first, then the documents, emptied first so that none frees a member twice.
void DestroyCreated(const std::vector<KVyxObject*>& objects);

}  // namespace quenasset::io::detail
