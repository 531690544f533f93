// SPDX-License-Identifier: Apache-2.0
#pragma once

// Private to the scene SDK's sources: object storage, property records, connection lists.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "vyx/EVyxType.h"
#include "vyx/KVyxDataType.h"
#include "vyx/KVyxObject.h"
#include "vyx/KVyxProperty.h"
#include "vyx/KVyxSdkManager.h"
#include "vyx/kVyxClassId.h"

namespace vyx_detail {

/// Shared, counted marker of an object's life: handles hold it; `object` turns null when the
/// object goes away.
struct ObjectAnchor {
    KVyxObject* object;
    unsigned int refs;

    /// A new anchor of `owner` with one reference. Anchors come from a store of their own
    /// (ObjectArena.cpp): every object has one, and most processes make and drop many.
    static ObjectAnchor* Make(KVyxObject* owner);
    void Ref() { ++refs; }
    void Unref() {
        if (--refs == 0) Release(this);
    }
    /// Gives the room of `anchor`, whose last reference went, back to the store.
    static void Release(ObjectAnchor* anchor) noexcept;
};

/// A weak pointer to an object, built on its anchor.
class WeakObject {
public:
    WeakObject() = default;
    explicit WeakObject(KVyxObject* object);
    WeakObject(const WeakObject& other);
    WeakObject& operator=(const WeakObject& other);
    ~WeakObject();
    KVyxObject* Get() const { return mAnchor ? mAnchor->object : nullptr; }
    /// True when made without an object or reset since (`Get` is null then, and may be for a
    /// destroyed object too).
    bool IsNull() const { return mAnchor == nullptr; }

private:
    ObjectAnchor* mAnchor = nullptr;
};

// ---- values -----------------------------------------------------------------------------------

/// Storage of one value: small numeric values inline, the others on the heap.
union ValueCell {
    std::int64_t i64;
    double d;
    void* heap;
    unsigned char bytes[8];
};

bool IsInlineType(EVyxType type);
/// Initialises `cell` with the default value of `type`.
void InitCell(ValueCell& cell, EVyxType type);
/// Initialises `cell` with a copy of `from` (of the same type).
void CopyCell(ValueCell& cell, const ValueCell& from, EVyxType type);
/// Frees what `cell` holds.
void FreeCell(ValueCell& cell, EVyxType type);

/// Copies of several heap values in one block of memory: `Reserve` the type of each value, then
/// `Copy` them in the same order. A value in a block is destroyed with `FreeBlockCell` (a
/// record marks it with `kValueInBlock`), and the block is given back with its last value; it
/// is otherwise used like any heap value, but never replaced by another allocation.
class ValueBlockBuilder {
public:
    ValueBlockBuilder() = default;
    ValueBlockBuilder(const ValueBlockBuilder&) = delete;
    ValueBlockBuilder& operator=(const ValueBlockBuilder&) = delete;
    /// Gives the block back when no value was copied into it (the values own it otherwise).
    ~ValueBlockBuilder();
    /// Makes room for a value of the heap type `type`; false (no room made) for an inline type.
    bool Reserve(EVyxType type);
    /// True when room was made for some value.
    bool HasRoom() const { return mBytes != 0; }
    /// Points `cell` at a copy, in the block, of the heap value of `from` (of the heap type
    /// `type`, the next one reserved). The block is allocated on the first copy.
    void Copy(ValueCell& cell, const ValueCell& from, EVyxType type);

private:
    unsigned char* mBlock = nullptr;
    std::size_t mBytes = 0;
    std::size_t mUsed = 0;
    std::size_t mCopied = 0;
};
/// Room for an object's fixed-size vector values, texts, distances and URI lists (`PooledSize`), in chunks
/// that live as long as the object's properties: such a value has no heap block of its own
/// (a text's characters may have one). The room of a value that goes is taken by the next value
/// of its size.
struct ValuePool {
    void* freed = nullptr;           // the room given back: a list through it, each with its size
    unsigned char* chunk = nullptr;  // the newest chunk; each starts with the one before's address
    unsigned char* next = nullptr;   // room not taken yet, in the newest chunk
    std::uint32_t left = 0;          // its bytes
    std::uint32_t total = 0;         // bytes of values placed in every chunk
    std::uint32_t firstChunk = 0;    // bytes of values the first chunk should hold (0: a default)
};
/// Bytes of a value of `type` kept in a value pool, or 0 when values of `type` are not pooled.
std::size_t PooledSize(EVyxType type);
/// Points `cell` at a new value of the pooled type `type` in `pool`: a copy of the value of
/// `from` when it is not null, the default value otherwise.
void InitPooledCell(ValuePool& pool, ValueCell& cell, EVyxType type, const ValueCell* from);
/// Gives the room of the pooled value of `cell` (of type `type`) back to `pool`.
void FreePooledCell(ValuePool& pool, ValueCell& cell, EVyxType type);
/// Gives back every chunk of `pool` (its values must be done with).
void FreePool(ValuePool& pool);

/// Destroys the heap value of `cell`, made by `ValueBlockBuilder::Copy`, giving its block
/// back with the last of its values.
void FreeBlockCell(ValueCell& cell, EVyxType type);
/// Address of the value in the layout of `type`.
inline const void* CellAddress(const ValueCell& cell, EVyxType type) {
    return IsInlineType(type) ? static_cast<const void*>(&cell) : cell.heap;
}
inline void* CellAddress(ValueCell& cell, EVyxType type) {
    return IsInlineType(type) ? static_cast<void*>(&cell) : cell.heap;
}
/// Equality of two values of one type.
bool ValuesEqual(EVyxType type, const void* a, const void* b);
/// Reads `cell` as `type` into `out` (vector components missing in the cell read as 0).
bool ReadCell(const ValueCell& cell, EVyxType cellType, void* out, EVyxType type);
/// Writes `value` (layout `type`) into `cell`; returns whether the cell holds it afterwards and
/// sets `*changed` when the stored value changed.
bool WriteCell(ValueCell& cell, EVyxType cellType, const void* value, EVyxType type,
               bool checkEquality, bool* changed);

/// Index of a data type in the process-wide data type table (registered on first use).
std::uint16_t DataTypeIndex(const KVyxDataType& type);
KVyxDataType DataTypeAt(std::uint16_t index);

// ---- connections ------------------------------------------------------------------------------

struct Link {
    KVyxObject* object;  // null: removed (tombstone)
    std::int32_t slot;
    std::int32_t peerPos;
};

/// The links of one connection list in order, with room for the first one in place: most
/// lists hold one link, and it then costs no allocation of its own. Links are plain values.
class LinkList {
public:
    LinkList() = default;
    LinkList(const LinkList&) = delete;
    LinkList& operator=(const LinkList&) = delete;
    ~LinkList() { Release(); }

    std::size_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    std::size_t capacity() const { return mCapacity; }
    Link& operator[](std::size_t i) { return mData[i]; }
    const Link& operator[](std::size_t i) const { return mData[i]; }
    Link* begin() { return mData; }
    Link* end() { return mData + mSize; }
    const Link* begin() const { return mData; }
    const Link* end() const { return mData + mSize; }
    Link& back() { return mData[mSize - 1]; }

    void push_back(const Link& link) {
        if (mSize == mCapacity) Reallocate(mCapacity * 2);
        mData[mSize++] = link;
    }
    void pop_back() { --mSize; }
    void clear() { mSize = 0; }
    /// Keeps the first `count` links (never more than there are).
    void truncate(std::size_t count) {
        if (count < mSize) mSize = static_cast<std::uint32_t>(count);
    }
    void reserve(std::size_t capacity) {
        if (capacity > mCapacity) Reallocate(capacity);
    }
    void shrink_to_fit() {
        if (mCapacity > mSize && mData != mInline) Reallocate(mSize);
    }
    /// Replaces the links with `count` links from `links`.
    void assign(const Link* links, std::size_t count) {
        clear();
        reserve(count);
        for (std::size_t i = 0; i < count; ++i) mData[i] = links[i];
        mSize = static_cast<std::uint32_t>(count);
    }

private:
    /// Moves the links to room for `capacity` (at least as many as there are): the room in
    /// place when it is enough, else a block of that size.
    void Reallocate(std::size_t capacity);
    void Release() {
        if (mData != mInline) ::operator delete(mData);
    }

    Link mInline[1];
    Link* mData = mInline;
    std::uint32_t mSize = 0;
    std::uint32_t mCapacity = 1;
};
static_assert(std::is_trivially_copyable<Link>::value, "links are copied as bytes");

struct LinkKey {
    const KVyxObject* object;
    std::int32_t slot;
    bool operator==(const LinkKey& o) const { return object == o.object && slot == o.slot; }
};
struct LinkKeyHash {
    std::size_t operator()(const LinkKey& k) const {
        auto v = reinterpret_cast<std::uintptr_t>(k.object);
        return std::hash<std::uintptr_t>()(v ^ (static_cast<std::uintptr_t>(k.slot) * 0x9E3779B97F4A7C15ULL));
    }
};

/// The positions of the links a criteria selects, valid while the list's version is `version`.
struct FilterCache {
    std::uint64_t key = 0;
    std::uint64_t version = ~0ULL;
    std::vector<std::int32_t> positions;
};

/// Positions (ascending) of links of a list: those whose object is of one exact class (a
/// bucket), or of a class or any class derived from it (a view). A disconnect in the middle of
/// the list leaves its position here until the next sweep (the link is a tombstone by then);
/// `stale` counts those.
struct ClassPositions {
    std::int32_t classId = -1;
    /// Buckets: the objects' run-time class (-1 for none). Views: unused.
    std::int32_t runtimeId = -1;
    std::int32_t stale = 0;
    std::uint64_t lastUse = 0;
    std::vector<std::int32_t> positions;

    std::int32_t Live() const { return static_cast<std::int32_t>(positions.size()) - stale; }
};

/// The class index of a long object list: one bucket per exact class of its objects, kept up to
/// date by every connect, disconnect, compaction and reorder, so that a class-id count is a sum
/// over a few buckets and never a scan; and views of the classes asked for whose objects lie in
/// several buckets (made by merging those, then kept up to date as well), a few at most, the
/// least recently asked one giving way to a new class.
struct ClassViews {
    static constexpr std::size_t kMaxViews = 8;
    std::uint64_t clock = 0;
    std::vector<ClassPositions> buckets;
    std::vector<ClassPositions> views;
};

/// One ordered list of connections of a plug (its source objects, source properties,
/// destination objects or destination properties). Removal leaves a tombstone that a
/// compaction clears once they pile up; a Fenwick tree over live marks serves index access
/// while tombstones exist; a position index serves searches in long lists.
struct ConnectionList {
    LinkList links;
    std::int32_t live = 0;
    std::int32_t tombstones = 0;
    std::uint64_t version = 0;
    std::unique_ptr<std::vector<std::int32_t>> fenwick;  // null or empty: not built
    std::unique_ptr<std::unordered_map<LinkKey, std::int32_t, LinkKeyHash>> index;
    std::unique_ptr<FilterCache> filter;
    std::unique_ptr<ClassViews> classViews;
};

enum Direction { kSources = 0, kDestinations = 1 };
enum PeerKind { kObjects = 0, kProperties = 1 };

/// The connection lists of one plug, each made when first used (most plugs use one or two of
/// the four), and owned here.
struct PlugConnections {
    ConnectionList* lists[2][2] = {};  // [direction][peer kind]

    PlugConnections() = default;
    PlugConnections(const PlugConnections&) = delete;
    PlugConnections& operator=(const PlugConnections&) = delete;
    ~PlugConnections();
    /// True when no list was made yet.
    bool Empty() const {
        return lists[0][0] == nullptr && lists[0][1] == nullptr && lists[1][0] == nullptr &&
               lists[1][1] == nullptr;
    }
};
/// A property's connections, with room for the first list made: a property connected one way
/// (most are) costs one allocation for its lists.
struct PropertyConnections final : PlugConnections {
    PropertyConnections() = default;
    ~PropertyConnections();
    ConnectionList first;
};

// ---- properties -------------------------------------------------------------------------------

constexpr std::uint16_t kDeadType = 0xFFFF;
constexpr std::uint16_t kRootType = 0xFFFE;

struct PropRecord {
    std::uint32_t nameOffset;
    std::uint32_t nameLength;
    std::uint32_t nameHash;  // `NameHash` of the name: its case-folded bytes
    std::int32_t parent;  // root: -1
    /// The flags and the asset flags (`RecordFlags`) as far as they fit in 16 bits, as they
    /// mostly do; a record with wider ones (`kWideFlags`) keeps them whole beside the table.
    std::uint16_t flags;
    std::uint16_t corvelFlags;
    std::uint16_t dataType;  // table index, kDeadType, kRootType
    std::uint16_t bits;      // kHasLabel | kHasArray
    ValueCell value;
    PlugConnections* connections;
};
static_assert(sizeof(PropRecord) == 40, "records are kept small: objects hold thousands");
constexpr std::uint16_t kHasLabel = 0x1;
constexpr std::uint16_t kHasArray = 0x2;
/// The record's value lies in a value block (`ValueBlockBuilder`).
constexpr std::uint16_t kValueInBlock = 0x4;
/// The record's value lies in its object's value pool (`ValuePool`).
constexpr std::uint16_t kValueInPool = 0x10;
/// A child was created below the record at some time (it may be gone since): without this
/// bit a lookup of a child finds nothing at once.
constexpr std::uint16_t kHadChildren = 0x8;
/// The record's flags or asset flags do not fit in its 16-bit fields: both lie whole in
/// `ObjectData::wideFlags`.
constexpr std::uint16_t kWideFlags = 0x20;

/// The flags and asset flags of a record, whole.
struct WideFlags {
    std::uint32_t flags = 0;
    std::uint32_t corvelFlags = 0;
};

/// Frees the value of `record` (a live record of `data`), wherever it lies.
void FreeRecordValue(ObjectData& data, PropRecord& record);

struct ArrayData {
    bool variable = false;
    std::vector<ValueCell> items;
};

/// The buckets of a slot index in one block, counted: objects of one manager whose records are
/// the same slot by slot (one made after another of its class, or a table copy) share one, and
/// an index changes its buckets only while no other holds them. The count is plain: objects of
/// one manager are used by one thread at a time.
struct SlotBuckets {
    std::uint32_t refs;
    std::uint32_t size;  // buckets, a power of two
    std::int32_t* Buckets() { return reinterpret_cast<std::int32_t*>(this + 1); }
    const std::int32_t* Buckets() const { return reinterpret_cast<const std::int32_t*>(this + 1); }
};
static_assert(sizeof(SlotBuckets) % alignof(std::int32_t) == 0, "buckets follow the header");

/// Open-addressing index of property slots keyed by (parent, name hash); names that differ in
/// ASCII case only share a key. Copies share the buckets. An index taken over from another
/// object (`borrowed`) may hold slots past its own object's records: lookups pass over those.
class SlotIndex {
public:
    SlotIndex() = default;
    SlotIndex(const SlotIndex& other) : used(other.used), borrowed(other.borrowed), mBlock(other.mBlock) {
        if (mBlock != nullptr) ++mBlock->refs;
    }
    SlotIndex& operator=(const SlotIndex& other) {
        if (other.mBlock != nullptr) ++other.mBlock->refs;
        Release();
        mBlock = other.mBlock;
        used = other.used;
        borrowed = other.borrowed;
        return *this;
    }
    ~SlotIndex() { Release(); }

    std::size_t size() const { return mBlock != nullptr ? mBlock->size : 0; }
    bool empty() const { return mBlock == nullptr; }
    const std::int32_t* data() const { return mBlock != nullptr ? mBlock->Buckets() : nullptr; }
    /// The buckets, to change: only for an index that holds them alone (`Own`).
    std::int32_t* Mutable() { return mBlock->Buckets(); }
    /// True when the buckets are this index's alone to change (none: false).
    bool Own() const { return mBlock != nullptr && mBlock->refs == 1 && !borrowed; }
    const SlotBuckets* Block() const { return mBlock; }
    SlotBuckets* Block() { return mBlock; }
    /// Replaces the buckets with `size` (a power of two) empty ones of this index's own.
    void Reset(std::size_t size);
    /// Replaces the buckets (not empty) with a copy of this index's own.
    void Unshare();

    std::uint32_t used = 0;  // live + removed
    bool borrowed = false;

private:
    void Release() noexcept {
        if (mBlock != nullptr && --mBlock->refs == 0) ::operator delete(mBlock);
        mBlock = nullptr;
    }
    SlotBuckets* mBlock = nullptr;
};

/// The bytes of property names, shared by the objects of one manager that add the same names
/// in the same order (objects of one class mostly do): an object uses a prefix of it, appends
/// to it while it is the only user, and takes a copy of its prefix otherwise.
struct NameArena {
    std::uint32_t refs = 1;
    std::vector<char> bytes;
};
/// A counted hold on a name arena.
class NameArenaRef {
public:
    NameArenaRef() = default;
    NameArenaRef(const NameArenaRef&) = delete;
    NameArenaRef& operator=(const NameArenaRef&) = delete;
    ~NameArenaRef() { Reset(nullptr); }
    NameArena* Get() const { return mArena; }
    /// Holds `arena` (may be null) instead of the arena held so far.
    void Reset(NameArena* arena) {
        if (arena != nullptr) ++arena->refs;
        if (mArena != nullptr && --mArena->refs == 0) delete mArena;
        mArena = arena;
    }

private:
    NameArena* mArena = nullptr;
};

struct ObjectData {
    /// The object whose data this is.
    KVyxObject* owner = nullptr;
    std::vector<PropRecord> records;
    /// The names of the records: bytes [0, nameBytes) of the arena.
    NameArenaRef names;
    std::uint32_t nameBytes = 0;
    /// Bytes an arena of the object's own is made with.
    std::uint32_t nameReserve = 0;
    const char* NameBytes() const { return names.Get() != nullptr ? names.Get()->bytes.data() : nullptr; }
    SlotIndex exact;
    ValuePool pool;
    std::int32_t liveProperties = 0;
    /// Live properties whose own name holds "|"; while there are none a hierarchical lookup
    /// walks the path part by part.
    std::int32_t barNames = 0;
    /// Slots below this number were used once and are given up for good (`DestroyProperties`
    /// truncates the table): a new property gets a slot at or above it, so that no handle made
    /// before ever designates it.
    std::int32_t slotFloor = 0;
    /// Records other than the root's that hold connection storage (`PropRecord::connections`).
    std::int32_t connectedRecords = 0;
    std::unique_ptr<std::unordered_map<std::int32_t, std::string>> labels;
    std::unique_ptr<std::unordered_map<std::int32_t, ArrayData>> arrays;
    /// The flags of the records marked `kWideFlags`, by slot.
    std::unique_ptr<std::unordered_map<std::int32_t, WideFlags>> wideFlags;
    unsigned long long updateId = 0;
    KVyxObject* referenceTo = nullptr;
    std::int32_t referencePos = -1;  // position in referenceTo's referrers
    int batchDepth = 0;
    std::vector<KVyxObject*> referrers;
    bool unlinked = false;
    /// The object of the same class made before this one, while this one's properties are
    /// those of that one so far, slot by slot (parent and name alike): a new property that is
    /// also that one's next is known to be free and takes its name's hash from there. Null once
    /// the two part.
    WeakObject follow;
    /// The root property's connections (object level): every object has them, so they live here
    /// and `records[0].connections` points at them, with room for the first list made (most
    /// objects are connected to their document, one list).
    PropertyConnections rootConnections;
};

/// Entry points of the private side of the SDK classes.
struct Access {
    static ObjectData& Data(const KVyxObject& object) { return *object.mData; }
    static ObjectAnchor* Anchor(const KVyxObject& object) { return object.mAnchor; }
    static KVyxProperty Handle(const KVyxObject* object, std::int32_t slot, std::int32_t item = -1);
    static KVyxObject* Owner(const KVyxProperty& p) {
        return p.mAnchor ? p.mAnchor->object : nullptr;
    }
    static std::int32_t Slot(const KVyxProperty& p) { return p.mSlot; }
    /// Makes `p` designate property `slot` of the object of `anchor` (not null).
    static void Point(KVyxProperty& p, ObjectAnchor* anchor, std::int32_t slot) {
        if (p.mAnchor != anchor) {
            anchor->Ref();
            if (p.mAnchor) p.mAnchor->Unref();
            p.mAnchor = anchor;
        }
        p.mSlot = slot;
        p.mItem = -1;
    }
    static std::int32_t Item(const KVyxProperty& p) { return p.mItem; }
    static KVyxSdkManager* Manager(const KVyxObject& object) { return object.mManager; }
    static void SetManager(KVyxObject& object, KVyxSdkManager* manager) {
        object.mManager = manager;
    }
    static bool& Owned(KVyxObject& object) { return object.mOwnedByManager; }
    static KVyxObject*& Prev(KVyxObject& object) { return object.mPrevObject; }
    static KVyxObject*& Next(KVyxObject& object) { return object.mNextObject; }
    static bool BeingDestroyed(const KVyxObject& object) { return object.IsBeingDestroyed(); }
    static void SetRuntimeClass(KVyxObject& object, const kVyxClassId& id) {
        object.SetRuntimeClassId(id);
    }
    static ManagerData& Data(const KVyxSdkManager& manager) { return *manager.mData; }
    /// The child of `parent` named `name`, or -1: `FindChildHashed` of the name's text, tried
    /// first at the slot where the name was found last.
    static std::int32_t FindPrepared(const ObjectData& data, std::int32_t parent,
                                     const KVyxPropertyName& name, bool caseSensitive);
};

// ---- property table operations (PropertyTable.cpp) ------------------------------------------

/// True when a lookup below `parent` (a slot of `data`) may find a child.
inline bool MayHaveChildren(const ObjectData& data, std::int32_t parent) {
    return parent >= 0 && static_cast<std::size_t>(parent) < data.records.size() &&
           (data.records[static_cast<std::size_t>(parent)].bits & kHadChildren) != 0;
}

/// True when `slot` is a live property (or the root) of `data`. The root lives as long as its
/// object (and its data).
inline bool IsLiveSlot(const ObjectData& data, std::int32_t slot) {
    if (slot == 0) return true;
    return slot > 0 && static_cast<std::size_t>(slot) < data.records.size() &&
           data.records[static_cast<std::size_t>(slot)].dataType != kDeadType;
}
/// Hash of a property name as records keep it (`PropRecord::nameHash`): the same for names that
/// differ in ASCII case only.
std::uint32_t NameHash(const char* name, std::size_t length);
/// Child of `parent` named `name` (`length` bytes), or -1.
std::int32_t FindChild(const ObjectData& data, std::int32_t parent, const char* name,
                       std::size_t length, bool caseSensitive);
/// Case-sensitive `FindChild` with the name's `NameHash` already known.
std::int32_t FindChildHashed(const ObjectData& data, std::int32_t parent, const char* name,
                             std::size_t length, std::uint32_t hash);
/// `FindChild` with the name's `NameHash` already known.
std::int32_t FindChildHashed(const ObjectData& data, std::int32_t parent, const char* name,
                             std::size_t length, std::uint32_t hash, bool caseSensitive);
/// Descendant of `parent` by a "|"-joined path, or -1.
std::int32_t FindPath(const ObjectData& data, std::int32_t parent, const char* path,
                      std::size_t length, bool caseSensitive);
/// Appends a property record (name must be free under `parent`); returns its slot.
std::int32_t AddRecord(ObjectData& data, std::int32_t parent, const char* name,
                       std::size_t length, std::uint16_t dataType);
/// What the object another one follows tells of the other's next property (`FollowedHash`).
struct FollowedName {
    /// `NameHash` of the name.
    std::uint32_t hash = 0;
    /// The name's bytes lie at the follower's next name offset in its name arena already.
    bool inPlace = false;
    /// The name holds no "|".
    bool noBar = false;
};
/// `AddRecord` with the name's `NameHash` already known; the new record holds a copy of
/// `value` (a cell of the same data type) instead of the default value when it is not null.
/// `followed`: not null when the new record is the next one of the object `data` follows, as
/// `FollowedHash` found it; any other record ends the following. `followsOn`: the caller asks
/// `FollowedHash` before each record it adds, so that an object's first record may start a
/// following that lasts (the object then takes over the index of the one it follows).
std::int32_t AddRecordHashed(ObjectData& data, std::int32_t parent, const char* name,
                             std::size_t length, std::uint16_t dataType, std::uint32_t hash,
                             const ValueCell* value = nullptr,
                             const FollowedName* followed = nullptr, bool followsOn = false);
/// True when the object `data` follows (`ObjectData::follow`) has as its next slot a property
/// `name` (`length` bytes) below `parent`: then `data` has no property of that name below
/// `parent`, and `*facts` receives what is known of the name. False, ending the following,
/// otherwise.
bool FollowedHash(ObjectData& data, std::int32_t parent, const char* name, std::size_t length,
                  FollowedName* facts);
/// Makes room in the tables of `data`, which has properties already, for `more` properties
/// besides: a table about to take a run of another object's properties grows once for all of
/// them instead of step by step. Does nothing for a table that never had a property (its first
/// property sizes it from its class).
void ReserveProperties(ObjectData& data, std::size_t more);
/// Appends `length` bytes of names (one or several, back to back) to the names of `data` and
/// returns the offset of the first: as many `AddRecord` calls append them, one after another.
std::uint32_t AppendNames(ObjectData& data, const char* names, std::size_t length);
/// Puts the records of `data` from slot `first` on (appended, live) into its name index, which
/// grows at most once for all of them.
void IndexRecordsFrom(ObjectData& data, std::size_t first);
/// Own name of `slot`.
std::string RecordName(const ObjectData& data, std::int32_t slot);
/// Marks `slot` dead and drops it from the indexes (values and connections are the caller's).
void KillRecord(ObjectData& data, std::int32_t slot);
/// Number of built-in data types: they take the first indexes of the data type table.
constexpr std::uint16_t kBuiltinDataTypeCount = 26;
/// Value type code of each built-in data type, by table index.
extern const EVyxType kBuiltinTypeCodes[kBuiltinDataTypeCount];
/// Whether the value of each built-in data type lies in its cell, by table index.
struct BuiltinInlineTable {
    bool value[kBuiltinDataTypeCount];
};
extern const BuiltinInlineTable kBuiltinInline;
/// Value type code of the data type at `index` (any index; eVyxUndefined when unknown).
EVyxType TypeCodeAt(std::uint16_t index);
/// The data type code of a live record (eVyxUndefined for roots and dead records).
inline EVyxType RecordType(const PropRecord& record) {
    if (record.dataType == kDeadType || record.dataType == kRootType) return eVyxUndefined;
    return record.dataType < kBuiltinDataTypeCount ? kBuiltinTypeCodes[record.dataType]
                                                   : TypeCodeAt(record.dataType);
}
/// True when `record`'s value lies in the record itself (nothing on the heap or in a pool).
inline bool HoldsInlineValue(const PropRecord& record) {
    return record.dataType < kBuiltinDataTypeCount ? kBuiltinInline.value[record.dataType]
                                                   : IsInlineType(RecordType(record));
}
/// The flags of a wide record (`kWideFlags`) of `data` at `slot`.
WideFlags WideFlagsAt(const ObjectData& data, std::int32_t slot);
/// The flags and asset flags of record `slot` of `data`.
inline WideFlags RecordFlags(const ObjectData& data, std::int32_t slot) {
    const PropRecord& record = data.records[static_cast<std::size_t>(slot)];
    if (record.bits & kWideFlags) return WideFlagsAt(data, slot);
    return WideFlags{record.flags, record.corvelFlags};
}
/// Gives record `slot` of `data` these flags and asset flags.
void SetWideFlags(ObjectData& data, std::int32_t slot, WideFlags flags);
inline void SetRecordFlags(ObjectData& data, std::int32_t slot, WideFlags flags) {
    PropRecord& record = data.records[static_cast<std::size_t>(slot)];
    if (!(record.bits & kWideFlags) && flags.flags <= 0xFFFFU && flags.corvelFlags <= 0xFFFFU) {
        record.flags = static_cast<std::uint16_t>(flags.flags);
        record.corvelFlags = static_cast<std::uint16_t>(flags.corvelFlags);
        return;
    }
    SetWideFlags(data, slot, flags);
}
/// Frees every value and array of `data` (object teardown).
void FreeAllValues(ObjectData& data);
/// Copies value, flags, label and array items of `fromSlot` of `from` into `toSlot` of `to`
/// (same data type assumed).
void CopyRecordContents(ObjectData& to, std::int32_t toSlot, const ObjectData& from,
                        std::int32_t fromSlot);
/// As `CopyRecordContents`, all but the value.
void CopyRecordExtras(ObjectData& to, std::int32_t toSlot, const ObjectData& from,
                      std::int32_t fromSlot);
/// Copies every property of `from` into `to` (missing ones created, existing ones of the same
/// data type overwritten).
void CopyAllProperties(KVyxObject& to, const KVyxObject& from);

// ---- connection operations (Connections.cpp) --------------------------------------------------

/// Connects plug (src, srcSlot) as a source of plug (dst, dstSlot). False for a refused pair.
bool Connect(KVyxObject* dst, std::int32_t dstSlot, KVyxObject* src, std::int32_t srcSlot);
/// Removes that connection; false when there was none.
bool Disconnect(KVyxObject* dst, std::int32_t dstSlot, KVyxObject* src, std::int32_t srcSlot);
/// True when connected.
bool IsConnected(const KVyxObject* dst, std::int32_t dstSlot, const KVyxObject* src,
                 std::int32_t srcSlot);
/// Removes every connection of one plug.
void DisconnectPlug(KVyxObject* object, std::int32_t slot);
/// Number of live links of a plug's list.
int LinkCount(const KVyxObject* object, std::int32_t slot, Direction direction, PeerKind kind);
/// Link `index` (among live ones) or null.
const Link* LinkAt(const KVyxObject* object, std::int32_t slot, Direction direction,
                   PeerKind kind, int index);
/// Filtered views of object lists: count and index access by class id or criteria.
int FilteredCount(const KVyxObject* object, std::int32_t slot, Direction direction,
                  const KVyxCriteria* criteria, const kVyxClassId* classId);
KVyxObject* FilteredAt(const KVyxObject* object, std::int32_t slot, Direction direction,
                       const KVyxCriteria* criteria, const kVyxClassId* classId, int index);
KVyxObject* FindByName(const KVyxObject* object, std::int32_t slot, Direction direction,
                       const KVyxCriteria* criteria, const char* name, int startIndex);
/// Removes every object link of a plug in `direction` that the filter selects; true when any.
bool DisconnectObjects(KVyxObject* object, std::int32_t slot, Direction direction,
                       const KVyxCriteria* criteria, const kVyxClassId* classId);
/// Puts the live links of one list of plug (object, slot) in the order of `order` (their peer
/// plugs), which must name every live link of the list once; false, changing nothing, otherwise.
bool ReorderLinks(KVyxObject* object, std::int32_t slot, Direction direction, PeerKind kind,
                  const std::vector<LinkKey>& order);
/// Drops the class views of every list that holds `object` as a source object: its class
/// changed after it was connected.
void ForgetClassViewsOf(KVyxObject* object);
/// Frees the connection storage of a record (after its links are gone).
void FreeConnections(ObjectData& data, PropRecord& record);

// ---- manager internals (KVyxSdkManager.cpp) ---------------------------------------------------

void RegisterObject(KVyxSdkManager& manager, KVyxObject& object);
void UnregisterObject(KVyxSdkManager& manager, KVyxObject& object);
void RegisterDocument(KVyxSdkManager& manager, KVyxDocument& document);

/// How big the property tables of a class's objects grow: the most recent object of the class
/// that got properties, and the sizes of the one before it (when the recent one is gone).
struct TableSizeHint {
    WeakObject recent;
    /// The names of the most recent object, taken up by the next one.
    NameArenaRef names;
    std::uint32_t records = 0;
    std::uint32_t nameBytes = 0;
    std::uint32_t poolBytes = 0;
};
/// The hint of the objects of class `classKey` (a class id's value) of `manager`.
TableSizeHint& TableSizeHintOf(KVyxSdkManager& manager, int classKey);
void UnregisterDocument(KVyxSdkManager& manager, KVyxDocument& document);

/// Makes built-in objects: constructs `T` and runs `Construct(from)`.
struct Factory {
    template <typename T>
    static KVyxPlug* Make(KVyxSdkManager& manager, const char* name, const KVyxObject* from) {
        std::unique_ptr<KVyxObject> object(new T(manager, name));
        object->Construct(from);
        return object.release();
    }
};

// ---- prepared names ---------------------------------------------------------------------------

/// True when `slot` of `data` is a live property below `parent` named `name` (`length` bytes,
/// `NameHash` `hash`).
inline bool RecordNamed(const ObjectData& data, std::size_t slot, std::int32_t parent,
                        const char* name, std::size_t length, std::uint32_t hash) {
    if (slot == 0 || slot >= data.records.size()) return false;
    const PropRecord& record = data.records[slot];
    if (record.nameHash != hash || record.parent != parent || record.nameLength != length ||
        record.dataType == kDeadType) {
        return false;
    }
    // Names are short: compared eight bytes at a time, the last eight (or four) bytes loaded
    // where they end, overlapping the ones before.
    const char* a = data.NameBytes() + record.nameOffset;
    if (length >= 8) {
        std::size_t i = 0;
        for (; i + 8 < length; i += 8) {
            if (std::memcmp(a + i, name + i, 8) != 0) return false;
        }
        return std::memcmp(a + length - 8, name + length - 8, 8) == 0;
    }
    if (length >= 4) {
        return std::memcmp(a, name, 4) == 0 &&
               std::memcmp(a + length - 4, name + length - 4, 4) == 0;
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (a[i] != name[i]) return false;
    }
    return true;
}

inline std::int32_t Access::FindPrepared(const ObjectData& data, std::int32_t parent,
                                         const KVyxPropertyName& name, bool caseSensitive) {
    if (!caseSensitive) {
        // The earliest made of the names equal but for case: the index has to be asked.
        return FindChildHashed(data, parent, name.mName, name.mLength, name.mHash, false);
    }
    // One property of a name below a parent: the one at a remembered place when it is that.
    const std::size_t size = data.records.size();
    const int pastParent = name.mPastParent.load(std::memory_order_relaxed);
    if (pastParent > 0) {
        const int beforeEnd = name.mBeforeEnd.load(std::memory_order_relaxed);
        const std::size_t fromParent =
            static_cast<std::size_t>(parent) + static_cast<std::size_t>(pastParent);
        const std::size_t fromEnd = static_cast<std::size_t>(beforeEnd) <= size
                                        ? size - static_cast<std::size_t>(beforeEnd)
                                        : 0;
        // A top-level name is mostly one of the last made (a definition's, copied on), a child
        // one of its parent's first.
        const std::size_t first = parent == 0 ? fromEnd : fromParent;
        const std::size_t second = parent == 0 ? fromParent : fromEnd;
        if (RecordNamed(data, first, parent, name.mName, name.mLength, name.mHash))
            return static_cast<std::int32_t>(first);
        if (RecordNamed(data, second, parent, name.mName, name.mLength, name.mHash))
            return static_cast<std::int32_t>(second);
    }
    const std::int32_t slot =
        FindChildHashed(data, parent, name.mName, name.mLength, name.mHash, true);
    if (slot > parent && slot > 0) {
        name.mPastParent.store(slot - parent, std::memory_order_relaxed);
        name.mBeforeEnd.store(static_cast<int>(size - static_cast<std::size_t>(slot)),
                              std::memory_order_relaxed);
    }
    return slot;
}

}  // namespace vyx_detail
