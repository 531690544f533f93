// SPDX-License-Identifier: Apache-2.0
#include "vyx/KVyxProperty.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/PrefetchMemory.h"
#include "vyx/KVyxObject.h"
#include "vyx/internal/VyxInternal.h"
#include "vyx/vyxTypeTraits.h"

using namespace vyx_detail;

namespace {

/// What a valid handle designates.
struct Target {
    // The object the handle belongs to; it stays null until `Resolve` has found a live slot.
    KVyxObject* object = nullptr;
    // The tables behind the object. `record` and `cell` point into them, so a call that adds a
    // property or resizes an array can leave both dangling.
    ObjectData* data = nullptr;
    // Index into `data->records`. Slot 0 is the object's root; named properties have slots above
    // it.
    std::int32_t slot = -1;
    // Index into the property's array, or negative when the handle means the property itself.
    std::int32_t item = -1;
    // For an array item this is still the record of the property that holds the array.
    PropRecord* record = nullptr;
    // Where the value lies: inside the record for a property, among the array's `items` for an
    // item. Code that reads or writes through it need not tell the two apart.
    ValueCell* cell = nullptr;
    // Value type of the record, shared by the items of its array. The calls that read, write or
    // free a cell have to be told this type.
    EVyxType type = eVyxUndefined;
};

// Declared ahead because `ResolveRecord` falls back on it for array items, while the definition
// follows further down.
bool Resolve(const KVyxProperty& property, Target& target);

/// What a valid handle designates, for the operations on its record alone: a property's own
/// record at once, an array item's record once the item is found.
struct RecordTarget {
    // Set together with `record`; both stay null when `ResolveRecord` fails.
    ObjectData* data = nullptr;
    PropRecord* record = nullptr;
};

// Spares the usual handle the work of filling a whole `Target`. The result does not tell whether
// the handle was an item, so a label, flag or data type asked of an item is that of its property.
bool ResolveRecord(const KVyxProperty& property, RecordTarget& target) {
    if (Access::Item(property) >= 0) {
        Target full;
        if (!Resolve(property, full)) return false;
        target.data = full.data;
        target.record = full.record;
        return true;
    }
    KVyxObject* object = Access::Owner(property);
    if (object == nullptr) return false;
    ObjectData& data = Access::Data(*object);
    const std::int32_t slot = Access::Slot(property);
    // A handle can outlive its property, so the slot is tested before it is used as an index into
    // the records.
    if (!IsLiveSlot(data, slot)) return false;
    target.data = &data;
    target.record = &data.records[static_cast<std::size_t>(slot)];
    return true;
}

/// The record of `property`, a handle on a property or a root (not an array item), when it is
/// live; null otherwise.
inline PropRecord* OwnRecord(const KVyxProperty& property) {
    // Takes the steps `ResolveRecord` takes for a property. Given an item handle it would return
    // the array's property without checking that the item exists, which is why `RecordOf` tests
    // the item first.
    KVyxObject* object = Access::Owner(property);
    if (object == nullptr) return nullptr;
    ObjectData& data = Access::Data(*object);
    const std::int32_t slot = Access::Slot(property);
    if (!IsLiveSlot(data, slot)) return nullptr;
    return &data.records[static_cast<std::size_t>(slot)];
}

/// The record of an array item's property when the item exists; null otherwise.
[[gnu::noinline]] PropRecord* ItemRecord(const KVyxProperty& property) {
    RecordTarget target;
    return ResolveRecord(property, target) ? target.record : nullptr;
}

/// The record `ResolveRecord` finds for `property`, or null: its own at once for a property
/// (the usual handle), the item's property's once the item is found.
inline PropRecord* RecordOf(const KVyxProperty& property) {
    return Access::Item(property) < 0 ? OwnRecord(property) : ItemRecord(property);
}

// The full lookup: owner, live slot, record, then the value cell. The item's array is looked up
// last, so `target` may be partly filled when the result is false, and callers must not read it
// then.
bool Resolve(const KVyxProperty& property, Target& target) {
    KVyxObject* object = Access::Owner(property);
    if (object == nullptr) return false;
    ObjectData& data = Access::Data(*object);
    const std::int32_t slot = Access::Slot(property);
    if (!IsLiveSlot(data, slot)) return false;
    PropRecord& record = data.records[static_cast<std::size_t>(slot)];
    const std::int32_t item = Access::Item(property);
    target.object = object;
    target.data = &data;
    target.slot = slot;
    target.item = item;
    target.record = &record;
    target.type = RecordType(record);
    if (item < 0) {
        target.cell = &record.value;
        return true;
    }
    // The bit in the record spares a map lookup for a property without an array.
    if (!(record.bits & kHasArray) || !data.arrays) return false;
    auto it = data.arrays->find(slot);
    // An item handle names a position, and the array may have shrunk since. A handle on item 4
    // fails here once the array has 3 items, and works again if the array later grows to 5.
    if (it == data.arrays->end() || static_cast<std::size_t>(item) >= it->second.items.size()) {
        return false;
    }
    target.cell = &it->second.items[static_cast<std::size_t>(item)];
    return true;
}

/// A property (not an array item) that can carry connections.
bool ResolvePlug(const KVyxProperty& property, KVyxObject*& object, std::int32_t& slot) {
    // A root property needs no look at the property table.
    // Nor does any other property: its object and a live slot are all it takes.
    if (Access::Item(property) >= 0) return false;
    // Both outputs are written even when the slot turns out dead, so they mean something only
    // after a true result.
    object = Access::Owner(property);
    slot = Access::Slot(property);
    return object != nullptr && IsLiveSlot(Access::Data(*object), slot);
}

/// Number of live links of one list of the plug (object, slot), resolved by `ResolvePlug`.
int PlugLinkCount(const KVyxObject* object, std::int32_t slot, Direction direction, PeerKind kind) {
    ObjectData& data = Access::Data(*object);
    // The root's connections lie in the object's data itself. Other properties reach theirs
    // through a pointer, which is null while there are none, hence the test that follows.
    const PlugConnections* connections =
        slot == 0 ? &data.rootConnections : data.records[static_cast<std::size_t>(slot)].connections;
    if (connections == nullptr) return 0;
    // Links are kept in separate lists by direction and by whether the other end is an object or a
    // property, so the count is read off and not worked out.
    const ConnectionList* list = connections->lists[direction][kind];
    // `live` leaves out removed links that still take up a place in `links`.
    return list != nullptr ? list->live : 0;
}

/// A property other than a root or an array item (holds a name of its own).
bool ResolveNamed(const KVyxProperty& property, Target& target) {
    // Shutting out slot 0 and array items here is what keeps `Destroy`, `SetLabel` and
    // `SetArraySize` away from the root and from single items.
    return Resolve(property, target) && target.item < 0 && target.slot != 0;
}

// The text lies in a map keyed by slot, and `kHasLabel` in the record tells whether to look there.
// The two must change together: an entry without the bit would be invisible to `GetLabel`.
void SetLabelOf(ObjectData& data, std::int32_t slot, const char* label) {
    PropRecord& record = data.records[static_cast<std::size_t>(slot)];
    if (label == nullptr || *label == '\0') {
        if (data.labels) data.labels->erase(slot);
        record.bits = static_cast<std::uint16_t>(record.bits & ~kHasLabel);
        return;
    }
    // The map is made for the first label, so an object without labels carries no more than a null
    // pointer.
    if (!data.labels) data.labels.reset(new std::unordered_map<std::int32_t, std::string>());
    (*data.labels)[slot] = label;
    record.bits |= kHasLabel;
}

// Removes the array entry of a slot, if there is one. The record's `kHasArray` bit is left to the
// caller: `SetArraySize` clears it, while `Destroy` goes on to kill the record.
void FreeArray(ObjectData& data, std::int32_t slot) {
    if (!data.arrays) return;
    auto it = data.arrays->find(slot);
    if (it == data.arrays->end()) return;
    // The type comes from the record, so this has to run before the record is killed.
    const EVyxType type = RecordType(data.records[static_cast<std::size_t>(slot)]);
    // Erasing the entry does not release what a cell may own, so the cells are freed one by one
    // first.
    for (ValueCell& cell : it->second.items) FreeCell(cell, type);
    data.arrays->erase(it);
}

/// Own name of a live record, as a view into its object's name arena (valid until that object
/// gets a new property).
struct NameView {
    // Callers go by `length` and do not count on a zero byte after the name.
    const char* text;
    std::size_t length;
    // Kept with the record, so a name copied to another object is looked up and added there
    // without being hashed again.
    std::uint32_t hash;
};

// Does not test the slot; callers pass one they have already found live.
NameView NameOf(const ObjectData& data, std::int32_t slot) {
    const PropRecord& record = data.records[static_cast<std::size_t>(slot)];
    return NameView{data.NameBytes() + record.nameOffset, record.nameLength, record.nameHash};
}

/// Creates `name` under `parent` of `target` as a copy of property `fromSlot` of `from`, or
/// returns the existing property of that name (when `acceptExisting` and the data types agree).
std::int32_t CreateCopy(ObjectData& target, std::int32_t parent, const ObjectData& from,
                        std::int32_t fromSlot, bool acceptExisting, bool* wasFound) {
    const NameView name = NameOf(from, fromSlot);
    // Copied out by value, because adding a record can move the table of `from` when both are the
    // same object.
    const std::uint16_t dataType = from.records[static_cast<std::size_t>(fromSlot)].dataType;
    const std::int32_t existing =
        FindChildHashed(target, parent, name.text, name.length, name.hash);
    // A second property of the same name under one parent is not made. The existing one is
    // returned with its own value, flags and label untouched, or the copy is refused with -1.
    if (existing >= 0) {
        if (!acceptExisting ||
            DataTypeAt(target.records[static_cast<std::size_t>(existing)].dataType) !=
                DataTypeAt(dataType)) {
            return -1;
        }
        if (wasFound) *wasFound = true;
        return existing;
    }
    // A copy of one of another object's properties is mostly one of a run of copies of all
    // that follow it in its object (a definition's, copied onto an object): the target's
    // tables grow once for them.
    if (&target != &from && target.records.size() == target.records.capacity())
        ReserveProperties(target, from.records.size() - static_cast<std::size_t>(fromSlot));
    // AddRecordHashed copies a name (and a value) that lie in the target's own tables before
    // they grow.
    const std::int32_t slot =
        AddRecordHashed(target, parent, name.text, name.length, dataType, name.hash,
                        &from.records[static_cast<std::size_t>(fromSlot)].value);
    // The value was handed over with the new record; what else the property carries is copied
    // afterwards because it needs the new slot.
    CopyRecordExtras(target, slot, from, fromSlot);
    return slot;
}

}  // namespace

// ---- handle -----------------------------------------------------------------------------------

KVyxProperty::KVyxProperty(ObjectAnchor* anchor, int slot, int item)
    : mAnchor(anchor), mSlot(slot), mItem(item) {
    // A handle holds one count on the object's anchor, taken here and given back by the
    // destructor. Without an anchor the handle is simply invalid.
    if (mAnchor) mAnchor->Ref();
}

KVyxProperty::KVyxProperty(const KVyxProperty& other)
    : mAnchor(other.mAnchor), mSlot(other.mSlot), mItem(other.mItem) {
    // The copy takes a count of its own, since both handles will give one back.
    if (mAnchor) mAnchor->Ref();
}

KVyxProperty& KVyxProperty::operator=(const KVyxProperty& other) {
    // The new anchor is counted before the old one is released. With self-assignment, or two
    // handles on one object, the reverse order could bring the count to zero in between.
    if (other.mAnchor) other.mAnchor->Ref();
    if (mAnchor) mAnchor->Unref();
    mAnchor = other.mAnchor;
    mSlot = other.mSlot;
    mItem = other.mItem;
    return *this;
}

KVyxProperty& KVyxProperty::operator=(KVyxProperty&& other) noexcept {
    // A move onto itself must be skipped, or the handle would release its count and then be
    // emptied.
    if (this != &other) {
        if (mAnchor) mAnchor->Unref();
        mAnchor = other.mAnchor;
        mSlot = other.mSlot;
        mItem = other.mItem;
        // The count moved here along with the pointer, so the source must forget its anchor or its
        // destructor would give the same count back twice.
        other.mAnchor = nullptr;
        other.mSlot = -1;
        other.mItem = -1;
    }
    return *this;
}

KVyxProperty::~KVyxProperty() {
    // Only a handle that still has an anchor owes a count; a moved-from one does not.
    if (mAnchor) mAnchor->Unref();
}

bool KVyxProperty::operator==(const KVyxProperty& other) const {
    // Handles on the same place are equal (and valid or not alike); others only when both are
    // invalid.
    if (mAnchor == other.mAnchor && mSlot == other.mSlot && mItem == other.mItem) return true;
    // Handles that lead nowhere are equal whatever they once meant: a default-made handle equals
    // one whose property has been destroyed.
    return !IsValid() && !other.IsValid();
}

// ---- creation ---------------------------------------------------------------------------------

KVyxProperty KVyxProperty::Create(KVyxObject* object, const KVyxDataType& dataType,
                                  const char* name, const char* label, bool checkForDup,
                                  bool* wasFound) {
    // Written before the early returns, so the caller can read it whatever the outcome.
    if (wasFound) *wasFound = false;
    if (object == nullptr) return KVyxProperty();
    // Below the object's root, which lives as long as the object.
    return CreateChild(object, 0, dataType, name, label, checkForDup, wasFound);
}

KVyxProperty KVyxProperty::Create(const KVyxProperty& parent, const KVyxDataType& dataType,
                                  const char* name, const char* label, bool checkForDup,
                                  bool* wasFound) {
    if (wasFound) *wasFound = false;
    RecordTarget target;
    // The parent may be a root, but an array item cannot have children. Resolving it also makes
    // sure that its slot is live, which `CreateChild` does not test.
    if (Access::Item(parent) >= 0 || !ResolveRecord(parent, target)) return KVyxProperty();
    return CreateChild(Access::Owner(parent), Access::Slot(parent), dataType, name, label,
                       checkForDup, wasFound);
}

// Does the work of both `Create` forms that take a data type. The slot `parent` must be live, and
// both callers see to that: one passes the root, the other has just resolved the handle. An empty
// name, an invalid data type, an object being destroyed or a refused duplicate gives an invalid
// handle.
KVyxProperty KVyxProperty::CreateChild(KVyxObject* object, int parent,
                                       const KVyxDataType& dataType, const char* name,
                                       const char* label, bool checkForDup, bool* wasFound) {
    if (name == nullptr || *name == '\0' || !dataType.IsValid()) return KVyxProperty();
    // Once destruction has begun, a new property would go into tables that are being taken down.
    if (Access::BeingDestroyed(*object)) return KVyxProperty();
    ObjectData& data = Access::Data(*object);
    const std::size_t length = std::strlen(name);
    // A property the object made before of its class also has next is free; otherwise the name
    // is hashed once, for the lookup and for the new record.
    FollowedName facts;
    const bool followed = FollowedHash(data, parent, name, length, &facts);
    // Holds the hash from `FollowedHash` at first. When that found nothing, the lookup below
    // assigns the computed hash inside its own argument list, so the lookup and the new record
    // share it.
    std::uint32_t hash = facts.hash;
    const std::int32_t existing =
        followed ? -1 : FindChildHashed(data, parent, name, length, hash = NameHash(name, length));
    if (existing >= 0) {
        const KVyxDataType existingType =
            DataTypeAt(data.records[static_cast<std::size_t>(existing)].dataType);
        // With `checkForDup` an existing property is accepted if its data type agrees; without it
        // a duplicate is refused. Asking for an integer "Size" where a double "Size" exists fails
        // either way.
        if (!checkForDup || existingType != dataType) return KVyxProperty();
        if (wasFound) *wasFound = true;
        // The found property keeps the label it has; `label` is applied to a new property alone.
        return KVyxProperty(Access::Anchor(*object), existing, -1);
    }
    const std::int32_t slot = AddRecordHashed(data, parent, name, length, DataTypeIndex(dataType),
                                              hash, nullptr, followed ? &facts : nullptr, true);
    if (label != nullptr && *label != '\0') SetLabelOf(data, slot, label);
    return KVyxProperty(Access::Anchor(*object), slot, -1);
}

// Rebuilds the path of `from` in `object`. For `A|B|C` it finds or copies `A`, then `B` below it,
// and last copies `C` below that.
KVyxProperty KVyxProperty::Create(KVyxObject* object, const KVyxProperty& from, bool checkForDup) {
    Target source;
    // `ResolveNamed` lets through slots above 0 alone, so the chain below has at least one level.
    if (object == nullptr || !ResolveNamed(from, source)) return KVyxProperty();
    if (Access::BeingDestroyed(*object)) return KVyxProperty();
    // The chain of `from` and its ancestors, top-level first (kept on the stack for the usual
    // shallow hierarchies).
    constexpr std::size_t kShallow = 16;
    std::int32_t shallow[kShallow];
    std::vector<std::int32_t> deep;
    std::size_t depth = 0;
    // A first walk up counts the levels. It stops before slot 0, because the root is not copied:
    // the target object has its own.
    for (std::int32_t slot = source.slot; slot > 0;
         slot = source.data->records[static_cast<std::size_t>(slot)].parent) {
        ++depth;
    }
    std::int32_t* chain = shallow;
    // A path of 16 levels still fits the array on the stack; one of 17 moves to the vector.
    if (depth > kShallow) {
        deep.resize(depth);
        chain = deep.data();
    }
    std::size_t position = depth;
    for (std::int32_t slot = source.slot; slot > 0;
         slot = source.data->records[static_cast<std::size_t>(slot)].parent) {
        // Filled from the back, since the walk runs from the property upward. At depth 3 the slots
        // land at 2, 1 and 0, which leaves the top-level ancestor in front.
        chain[--position] = slot;
    }
    // These are the source's own tables when `object` owns `from`. The path then leads back to
    // `from` itself, which is returned or refused as `checkForDup` says.
    ObjectData& target = Access::Data(*object);
    std::int32_t parent = 0;
    for (std::size_t level = 0; level < depth; ++level) {
        const bool last = level + 1 == depth;
        if (!last) {
            const NameView name = NameOf(*source.data, chain[level]);
            // An ancestor is matched by name alone: one of another data type serves as the parent
            // as it stands. A missing one is copied.
            const std::int32_t existing =
                FindChildHashed(target, parent, name.text, name.length, name.hash);
            parent = existing >= 0 ? existing
                                   : CreateCopy(target, parent, *source.data, chain[level], true, nullptr);
            if (parent < 0) return KVyxProperty();
            continue;
        }
        // `checkForDup` governs this last level and not the ancestors. A name clash here needs a
        // parent that was there before, so the refusal leaves no newly copied ancestors behind.
        const std::int32_t slot =
            CreateCopy(target, parent, *source.data, chain[level], checkForDup, nullptr);
        return slot < 0 ? KVyxProperty() : Access::Handle(object, slot);
    }
    return KVyxProperty();
}

KVyxProperty KVyxProperty::Create(const KVyxProperty& parent, const KVyxProperty& from,
                                  bool checkForDup) {
    Target target;
    Target source;
    // A root will do as the parent, but `from` itself must be a named property.
    if (!Resolve(parent, target) || target.item >= 0 || !ResolveNamed(from, source)) {
        return KVyxProperty();
    }
    if (Access::BeingDestroyed(*target.object)) return KVyxProperty();
    // The ancestors of `from` play no part in this form: `A|B` copied under `X` becomes `X|B`.
    const std::int32_t slot =
        CreateCopy(*target.data, target.slot, *source.data, source.slot, checkForDup, nullptr);
    return slot < 0 ? KVyxProperty() : Access::Handle(target.object, slot);
}

// Hints to the processor that the object's tables will be read soon, so that later lookups wait
// less for memory. It changes no data, and the other methods do not depend on it having run.
void KVyxProperty::PrefetchTable(const KVyxObject* object) {
    if (object == nullptr) return;
    const ObjectData& data = Access::Data(*object);
    using morvane::platform::PrefetchMemory;
    PrefetchMemory(Access::Anchor(*object), sizeof(ObjectAnchor));
    PrefetchMemory(data.records.data(), data.records.size() * sizeof(PropRecord));
    PrefetchMemory(data.NameBytes(), data.nameBytes);
    PrefetchMemory(data.exact.data(), data.exact.size() * sizeof(std::int32_t));
}

// Removes the property and everything below it. A single forward pass relies on a parent standing
// before its children in the table, so that its mark is set by the time they are reached. The
// root, an array item or an invalid handle gives false and changes nothing.
bool KVyxProperty::Destroy() {
    Target target;
    if (!ResolveNamed(*this, target)) return false;
    ObjectData& data = *target.data;
    // One mark for each slot. If slots 1 to 4 have the parents 0, 1, 1 and 3, destroying slot 3
    // marks 3 and then 4, while 1 and 2 stay.
    std::vector<bool> doomed(data.records.size(), false);
    doomed[static_cast<std::size_t>(target.slot)] = true;
    for (std::size_t slot = static_cast<std::size_t>(target.slot); slot < data.records.size(); ++slot) {
        PropRecord& record = data.records[slot];
        // Slots killed earlier keep their place in the table and are passed over.
        if (record.dataType == kDeadType) continue;
        // The target goes ahead without the parent test, because its own parent survives. For the
        // others a negative parent is ruled out before it can index the marks.
        if (slot != static_cast<std::size_t>(target.slot) &&
            (record.parent < 0 || !doomed[static_cast<std::size_t>(record.parent)])) {
            continue;
        }
        doomed[slot] = true;
        const std::int32_t s = static_cast<std::int32_t>(slot);
        // Links are cut first, while the slot still stands for a live property. The array and the
        // value need the record's type to be freed, and `KillRecord` marks that record dead, so it
        // has to come last.
        DisconnectPlug(target.object, s);
        FreeArray(data, s);
        SetLabelOf(data, s, nullptr);
        // Wide flags are kept by slot apart from the record's own fields, so they are reset while
        // the slot still belongs to this property.
        if (data.records[slot].bits & kWideFlags) SetWideFlags(data, s, WideFlags());
        // The record is indexed anew for these steps instead of going through the reference taken
        // at the top of the loop.
        FreeRecordValue(data, data.records[slot]);
        FreeConnections(data, data.records[slot]);
        KillRecord(data, s);
    }
    return true;
}

// ---- identity ---------------------------------------------------------------------------------

namespace {

/// `IsValid` of an array item, which looks up its array (kept out of the usual path).
[[gnu::noinline]] bool IsValidItem(const KVyxProperty& item) {
    Target target;
    // Needs the whole lookup, because an item is valid only while its property is live and its
    // array is still long enough.
    return Resolve(item, target);
}

}  // namespace

bool KVyxProperty::IsValid() const {
    // A property (not an array item) needs no more than its object and its slot.
    if (mItem >= 0) return IsValidItem(*this);
    const KVyxObject* object = Access::Owner(*this);
    return object != nullptr && IsLiveSlot(Access::Data(*object), mSlot);
}

bool KVyxProperty::IsRoot() const {
    Target target;
    // An invalid handle is not a root either, even if its slot is 0 and its object is gone.
    return Resolve(*this, target) && target.slot == 0 && target.item < 0;
}

KVyxObject* KVyxProperty::GetVyxObject() const {
    // An item is checked against its array as well, so an object comes back in just those cases
    // where `IsValid` is true.
    if (mItem >= 0) return IsValidItem(*this) ? Access::Owner(*this) : nullptr;
    KVyxObject* object = Access::Owner(*this);
    return object != nullptr && IsLiveSlot(Access::Data(*object), mSlot) ? object : nullptr;
}

// The root and invalid handles give an empty name. An item gets the name of its property with its
// index: item 3 of `Weights` is `Weights[3]`.
KString KVyxProperty::GetName() const {
    Target target;
    if (!Resolve(*this, target) || target.slot == 0) return KString();
    const NameView own = NameOf(*target.data, target.slot);
    if (target.item < 0) return KString(own.text, own.length);
    std::string name(own.text, own.length);
    name += "[" + std::to_string(target.item) + "]";
    return KString(std::move(name));
}

// Gives nothing for an array item, whose bracketed name is not stored anywhere a view could point
// to. The view lies in the object's name bytes, so it must not be kept while properties are added
// to that object.
std::string_view KVyxProperty::GetNameView() const {
    if (mItem >= 0 || mSlot <= 0) return std::string_view();
    const KVyxObject* object = Access::Owner(*this);
    if (object == nullptr) return std::string_view();
    const ObjectData& data = Access::Data(*object);
    if (!IsLiveSlot(data, mSlot)) return std::string_view();
    const NameView own = NameOf(data, mSlot);
    return std::string_view(own.text, own.length);
}

bool KVyxProperty::HasName(const char* name) const {
    // The null test has to come first, since `std::strlen` cannot take a null pointer.
    return name != nullptr && HasName(name, std::strlen(name));
}

// Compares in place without building a string, with upper and lower case told apart. The root,
// array items and invalid handles match no name, not even an empty one.
bool KVyxProperty::HasName(const char* name, std::size_t length) const {
    if (name == nullptr || mItem >= 0 || mSlot <= 0) return false;
    const KVyxObject* object = Access::Owner(*this);
    if (object == nullptr) return false;
    const ObjectData& data = Access::Data(*object);
    if (!IsLiveSlot(data, mSlot)) return false;
    const PropRecord& record = data.records[static_cast<std::size_t>(mSlot)];
    // Stored names hold no zero byte, so equal lengths and equal bytes are equal names.
    return record.nameLength == length &&
           (length == 0 || std::memcmp(data.NameBytes() + record.nameOffset, name, length) == 0);
}

// Gives the same path as the form that returns a string, but writes a top-level name straight from
// the record. For a dead handle the string is cleared, so no text from an earlier call is left in
// it.
void KVyxProperty::GetHierarchicalName(KString& name) const {
    // A top-level property's path is its own name, read from its record alone.
    if (mItem < 0 && mSlot > 0) {
        const KVyxObject* object = Access::Owner(*this);
        if (object == nullptr) {
            name.Clear();
            return;
        }
        const ObjectData& data = Access::Data(*object);
        if (!IsLiveSlot(data, mSlot)) {
            name.Clear();
            return;
        }
        const PropRecord& record = data.records[static_cast<std::size_t>(mSlot)];
        // A parent of 0 is the root, which adds nothing to a path.
        if (record.parent <= 0) {
            name.Assign(data.NameBytes() + record.nameOffset, record.nameLength);
            return;
        }
    }
    // Nested properties, array items and the root are left to the general form.
    name = GetHierarchicalName();
}

KString KVyxProperty::GetHierarchicalName() const {
    // A top-level property's path is its own name, read from its record alone.
    if (mItem < 0 && mSlot > 0) {
        const KVyxObject* object = Access::Owner(*this);
        if (object == nullptr) return KString();
        const ObjectData& data = Access::Data(*object);
        if (!IsLiveSlot(data, mSlot)) return KString();
        const PropRecord& record = data.records[static_cast<std::size_t>(mSlot)];
        if (record.parent <= 0) {
            return KString(data.NameBytes() + record.nameOffset, record.nameLength);
        }
    }
    // Reached by nested properties, array items and the root, and by handles without a usable
    // slot, which give an empty path here.
    Target target;
    if (!Resolve(*this, target) || target.slot == 0) return KString();
    const ObjectData& data = *target.data;
    // A top-level property's path is its own name.
    if (target.record->parent <= 0 && target.item < 0) {
        const NameView own = NameOf(data, target.slot);
        return KString(own.text, own.length);
    }
    // The whole path's length first, then each name in its place, from the last one back.
    std::size_t length = NameOf(data, target.slot).length;
    for (std::int32_t parent = target.record->parent; parent > 0;
         parent = data.records[static_cast<std::size_t>(parent)].parent) {
        // The extra 1 is for the separator between this name and the one below it.
        length += NameOf(data, parent).length + 1;
    }
    // The string starts out as separators, so just the names have to be written. For `Bc` under
    // `A` the length is 2 + 1 + 1 = 4: `Bc` goes in at 2, `end` steps over the bar to 1, and `A`
    // goes in at 0, which gives `A|Bc`.
    std::string name(length, '|');
    std::size_t end = length;
    for (std::int32_t slot = target.slot; slot > 0;
         slot = data.records[static_cast<std::size_t>(slot)].parent) {
        const NameView own = NameOf(data, slot);
        end -= own.length;
        if (own.length != 0) std::memcpy(&name[end], own.text, own.length);
        if (end > 0) --end;  // the "|" before it
    }
    // The index was not part of the measured length, so it is appended once the path is complete.
    if (target.item >= 0) name += "[" + std::to_string(target.item) + "]";
    return KString(std::move(name));
}

// Points at the stored text instead of copying it, so the pointer must not be used after the label
// is removed or its property destroyed. An array item answers with the label of its property.
const std::string* KVyxProperty::GetLabelText() const {
    // Most properties have no label: told from the record alone.
    if (mItem < 0) {
        const PropRecord* record = OwnRecord(*this);
        if (record == nullptr || !(record->bits & kHasLabel)) return nullptr;
    }
    RecordTarget target;
    if (!ResolveRecord(*this, target) || !(target.record->bits & kHasLabel) || !target.data->labels) {
        return nullptr;
    }
    // `RecordTarget` carries no slot, so it is recovered from the record's place in the table: a
    // record 7 places from the start has slot 7.
    const auto slot = static_cast<std::int32_t>(target.record - target.data->records.data());
    auto it = target.data->labels->find(slot);
    return it == target.data->labels->end() ? nullptr : &it->second;
}

// Makes the lookup of `GetLabelText`, but the caller gets a string of its own that stays good when
// the label changes. A missing label and an invalid handle both give an empty string.
KString KVyxProperty::GetLabel() const {
    Target target;
    if (!Resolve(*this, target) || !(target.record->bits & kHasLabel) || !target.data->labels) {
        return KString();
    }
    auto it = target.data->labels->find(target.slot);
    return it == target.data->labels->end() ? KString() : KString(it->second);
}

// A null or empty text removes the label and still counts as success. False means that the handle
// was invalid, a root or an array item.
bool KVyxProperty::SetLabel(const char* label) {
    Target target;
    if (!ResolveNamed(*this, target)) return false;
    SetLabelOf(*target.data, target.slot, label);
    return true;
}

KVyxDataType KVyxProperty::GetPropertyDataType() const {
    RecordTarget target;
    if (!ResolveRecord(*this, target)) return KVyxDataType();
    // The root's record holds a marker in place of a data type index, so it has to be caught
    // before `DataTypeAt` is asked.
    if (target.record->dataType == kRootType) return DTCompound;
    return DataTypeAt(target.record->dataType);
}

KVyxProperty KVyxProperty::GetParent() const {
    Target target;
    if (!Resolve(*this, target) || target.slot == 0) return KVyxProperty();
    // The parent of an item is the property that holds the array, not that property's own parent.
    if (target.item >= 0) return Access::Handle(target.object, target.slot);
    const std::int32_t parent = target.record->parent;
    // A top-level property gives an invalid handle and not the root, so a walk upward by
    // `GetParent` ends there.
    return parent > 0 ? Access::Handle(target.object, parent) : KVyxProperty();
}

bool KVyxProperty::HasParentProperty() const {
    Target target;
    if (!Resolve(*this, target) || target.slot == 0) return false;
    if (target.item >= 0) return true;
    const std::int32_t parent = target.record->parent;
    // Agrees with `GetParent`: the root does not count as a parent property.
    return parent > 0 && IsLiveSlot(*target.data, parent);
}

// Looks among the children of this property; `FindHierarchical` is the one that follows a path.
// Array items have no children and find nothing.
KVyxProperty KVyxProperty::Find(const char* name, bool caseSensitive) const {
    KVyxObject* object = nullptr;
    std::int32_t slot = -1;
    if (name == nullptr || !ResolvePlug(*this, object, slot)) return KVyxProperty();
    const ObjectData& data = Access::Data(*object);
    // Most properties never had a child: no need to measure the name.
    if (!MayHaveChildren(data, slot)) return KVyxProperty();
    const std::int32_t child = FindChild(data, slot, name, std::strlen(name), caseSensitive);
    return child < 0 ? KVyxProperty() : Access::Handle(object, child);
}

KVyxProperty KVyxProperty::Find(const KVyxPropertyName& name, bool caseSensitive) const {
    KVyxObject* object = nullptr;
    std::int32_t slot = -1;
    // An unset name is refused before the handle is looked up, as a null string is in the form
    // above.
    if (name.mName == nullptr || !ResolvePlug(*this, object, slot)) return KVyxProperty();
    const std::int32_t child =
        Access::FindPrepared(Access::Data(*object), slot, name, caseSensitive);
    return child < 0 ? KVyxProperty() : KVyxProperty(Access::Anchor(*object), child, -1);
}

KVyxProperty KVyxProperty::FindHierarchical(const char* path, bool caseSensitive) const {
    Target target;
    if (path == nullptr || !Resolve(*this, target) || target.item >= 0) return KVyxProperty();
    // The path starts below this property. With the root as the handle it is the full path that
    // `GetHierarchicalName` gives.
    const std::int32_t slot = FindPath(*target.data, target.slot, path, std::strlen(path), caseSensitive);
    return slot < 0 ? KVyxProperty() : Access::Handle(target.object, slot);
}

// ---- values -----------------------------------------------------------------------------------

namespace {

/// The value cell of a property (not an array item) whose value type is `type`, one of the
/// plain scalar types read and written in place (double, float, integer, boolean), or null.
/// With `enumAsInteger`, an enumeration's cell is taken for an integer as well (the two are
/// 32-bit integers that convert into each other unchanged).
ValueCell* PlainScalarCell(const KVyxProperty& property, EVyxType type, ObjectData*& data,
                           bool enumAsInteger) {
    // Null is not an error here: it sends `Get` and `Set` on to the general route, which handles
    // the other types, conversions and array items.
    if (type != eVyxDouble && type != eVyxFloat && type != eVyxInt && type != eVyxBool) return nullptr;
    if (Access::Item(property) >= 0) return nullptr;
    KVyxObject* object = Access::Owner(property);
    if (object == nullptr) return nullptr;
    ObjectData& owner = Access::Data(*object);
    const std::int32_t slot = Access::Slot(property);
    // One test turns away both the root and a handle without a slot.
    if (slot <= 0 || !IsLiveSlot(owner, slot)) return nullptr;
    PropRecord& record = owner.records[static_cast<std::size_t>(slot)];
    const EVyxType held = RecordType(record);
    // `Get` asks with `enumAsInteger` and `Set` without it, so an enumeration can be read in place
    // as an integer but is written through `WriteCell`.
    if (held != type && !(enumAsInteger && type == eVyxInt && held == eVyxEnum)) return nullptr;
    data = &owner;
    return &record.value;
}

}  // namespace

// Takes one of two routes. When the types match, a plain scalar is copied straight from the
// record; otherwise `Resolve` finds the cell and `ReadCell` is given both the stored type and the
// wanted one. `value` must have room for a value of `type`.
bool KVyxProperty::Get(void* value, EVyxType type) const {
    ObjectData* data = nullptr;
    if (value != nullptr) {
        // A plain scalar of the property's own type (or an enumeration read as an integer) is
        // copied out at once.
        if (const ValueCell* cell = PlainScalarCell(*this, type, data, true)) {
            switch (type) {
                case eVyxDouble: std::memcpy(value, cell, sizeof(double)); break;
                case eVyxBool: *static_cast<bool*>(value) = cell->bytes[0] != 0; break;
                default: std::memcpy(value, cell, 4); break;  // float, integer
            }
            return true;
        }
    }
    Target target;
    // A null `value` skipped the block above and is refused here.
    if (value == nullptr || !Resolve(*this, target)) return false;
    return ReadCell(*target.cell, target.type, value, type);
}

// Does not convert: a property of another type gives null. The result points into the property's
// own cell, so it must not be kept past a change to the property.
const vyxURI* KVyxProperty::GetURIValue() const {
    Target target;
    if (!Resolve(*this, target) || target.type != eVyxURI || target.cell == nullptr) return nullptr;
    return static_cast<const vyxURI*>(CellAddress(*target.cell, eVyxURI));
}

// Returns true when the property holds the value afterwards, whether or not it had to be stored.
// With `checkForValueEquality`, an equal plain scalar returns before `updateId` is raised, so
// setting it again does not show up as a change.
bool KVyxProperty::Set(const void* value, EVyxType type, bool checkForValueEquality) {
    ObjectData* data = nullptr;
    if (value != nullptr) {
        // A plain scalar of the property's own type is compared and stored in place.
        if (ValueCell* cell = PlainScalarCell(*this, type, data, false)) {
            switch (type) {
                case eVyxDouble: {
                    double incoming;
                    // Copying the bytes in, instead of reading through a cast pointer, puts no
                    // demand on how `value` is aligned.
                    std::memcpy(&incoming, value, sizeof incoming);
                    // A NaN compares unequal even to itself, so setting one again stores it and
                    // counts as a change.
                    if (checkForValueEquality && incoming == cell->d) return true;
                    cell->d = incoming;
                    break;
                }
                case eVyxFloat: {
                    float incoming;
                    float stored;
                    std::memcpy(&incoming, value, sizeof incoming);
                    // Reads the leading four bytes of the cell, the same ones `Get` copies out.
                    std::memcpy(&stored, cell, sizeof stored);
                    if (checkForValueEquality && incoming == stored) return true;
                    std::memcpy(cell, &incoming, sizeof incoming);
                    break;
                }
                case eVyxInt: {
                    std::int32_t incoming;
                    std::int32_t stored;
                    std::memcpy(&incoming, value, sizeof incoming);
                    std::memcpy(&stored, cell, sizeof stored);
                    if (checkForValueEquality && incoming == stored) return true;
                    std::memcpy(cell, &incoming, sizeof incoming);
                    break;
                }
                default: {  // boolean, stored as 0 or 1
                    // Read as a byte and not as a `bool`, so a nonzero value such as 2 is taken as
                    // true and stored as 1.
                    const unsigned char incoming = *static_cast<const unsigned char*>(value) != 0 ? 1 : 0;
                    if (checkForValueEquality && incoming == (cell->bytes[0] != 0 ? 1 : 0)) return true;
                    cell->bytes[0] = incoming;
                    break;
                }
            }
            // The counter belongs to the object, not to the property: it tells that some value
            // changed, not which one.
            ++data->updateId;
            return true;
        }
    }
    Target target;
    if (value == nullptr || !Resolve(*this, target)) return false;
    bool changed = false;
    // Success and change are reported apart, because a write can succeed with nothing to store
    // when the values are already equal.
    const bool ok = WriteCell(*target.cell, target.type, value, type, checkForValueEquality, &changed);
    if (changed) ++target.data->updateId;
    return ok;
}

bool KVyxProperty::CompareValue(const KVyxProperty& other) const {
    Target a;
    Target b;
    if (!Resolve(*this, a) || !Resolve(other, b)) return false;
    // Two handles on one property or one item are equal without a look at the value, even if it is
    // a NaN.
    if (a.cell == b.cell) return true;
    const bool aHasValue = vyxIsValueType(a.type);
    const bool bHasValue = vyxIsValueType(b.type);
    // Types without a value have nothing to compare, so two of them match when their data types
    // do. One with a value never matches one without.
    if (!aHasValue || !bHasValue) {
        return !aHasValue && !bHasValue && GetPropertyDataType() == other.GetPropertyDataType();
    }
    // Values of one type are compared where they lie: converting one to the other's type would
    // copy it unchanged.
    if (a.type == b.type)
        return ValuesEqual(a.type, CellAddress(*b.cell, b.type), CellAddress(*a.cell, a.type));
    // A scratch cell, made first as a copy of this property's value so that it is a proper cell of
    // that type to convert into. It is freed below whatever the comparison gives.
    ValueCell converted;
    CopyCell(converted, *a.cell, a.type);
    // The other value is brought to this property's type and compared there. A conversion that
    // fails counts as unequal.
    const bool equal =
        vyxConvertValue(b.type, CellAddress(*b.cell, b.type), a.type, CellAddress(converted, a.type)) &&
        ValuesEqual(a.type, CellAddress(converted, a.type), CellAddress(*a.cell, a.type));
    FreeCell(converted, a.type);
    return equal;
}

// Writes the other property's value into this one's cell, passing on both types so that they may
// differ. The label and flags of this property are not touched.
bool KVyxProperty::CopyValue(const KVyxProperty& other) {
    Target a;
    Target b;
    if (!Resolve(*this, a) || !Resolve(other, b)) return false;
    if (a.cell == b.cell) return true;
    const bool aHasValue = vyxIsValueType(a.type);
    const bool bHasValue = vyxIsValueType(b.type);
    if (!aHasValue || !bHasValue) {
        // Without values there is nothing to copy; true then means that the data types agree.
        return !aHasValue && !bHasValue && GetPropertyDataType() == other.GetPropertyDataType();
    }
    bool changed = false;
    // The equality check is on, so that copying a value the property already has need not raise
    // `updateId`.
    const bool ok = WriteCell(*a.cell, a.type, CellAddress(*b.cell, b.type), b.type, true, &changed);
    if (changed) ++a.data->updateId;
    return ok;
}

// ---- flags ------------------------------------------------------------------------------------

namespace {

/// The whole flags of `record`, the record `RecordOf` found for `property`, which has wide ones.
[[gnu::noinline]] WideFlags WideFlagsOf(const KVyxProperty& property, const PropRecord* record) {
    // The owner cannot be null here, because `RecordOf` reached the record through it.
    const ObjectData& data = Access::Data(*Access::Owner(property));
    return WideFlagsAt(data, static_cast<std::int32_t>(record - data.records.data()));
}

/// The whole flags of `record`, the record `RecordOf` found for `property`.
inline WideFlags FlagsOf(const KVyxProperty& property, const PropRecord* record) {
    // Both sets of flags normally sit in 16-bit fields of the record. With `kWideFlags` set those
    // fields no longer count, and the whole pair is fetched by slot.
    if (!(record->bits & kWideFlags)) return WideFlags{record->flags, record->corvelFlags};
    return WideFlagsOf(property, record);
}

/// Gives `record`, the record `RecordOf` found for `property`, these flags, wider than its
/// fields hold or in place of wide ones.
[[gnu::noinline]] bool SetWideFlagsOf(const KVyxProperty& property, PropRecord* record,
                                      WideFlags flags) {
    ObjectData& data = Access::Data(*Access::Owner(property));
    // The pair is replaced as a whole, so a caller that changes one set must pass the other along
    // as it was.
    SetWideFlags(data, static_cast<std::int32_t>(record - data.records.data()), flags);
    return true;
}

inline bool FitsRecord(const PropRecord* record, unsigned int flags) {
    // Both reasons are joined into one test: the record already has wide flags, or the new value
    // needs more than 16 bits. 0xFFFF fits, while 0x10000 leaves 1 after the shift and does not.
    return ((record->bits & kWideFlags) | (flags >> 16)) == 0;
}

/// `ModifyFlag` of a record with wide flags, or that gets them.
[[gnu::noinline]] bool ModifyWideFlag(const KVyxProperty& property, PropRecord* record,
                                      unsigned int flag, bool value) {
    // Starts from the whole flags, which may hold bits that the record's own field cannot show.
    WideFlags flags = FlagsOf(property, record);
    flags.flags = value ? flags.flags | flag : flags.flags & ~flag;
    return SetWideFlagsOf(property, record, flags);
}

}  // namespace

bool KVyxProperty::ModifyFlag(unsigned int flag, bool value) {
    PropRecord* record = RecordOf(*this);
    if (record == nullptr) return false;
    // Worked out from the record's own field. If the record has wide flags this number is dropped,
    // and `ModifyWideFlag` begins again from the whole value.
    const unsigned int flags = value ? record->flags | flag : record->flags & ~flag;
    if (!FitsRecord(record, flags)) return ModifyWideFlag(*this, record, flag, value);
    record->flags = static_cast<std::uint16_t>(flags);
    return true;
}

bool KVyxProperty::GetFlag(unsigned int flag) const {
    const PropRecord* record = RecordOf(*this);
    // Each bit of `flag` must be set: asking for 6 when the flags are 2 gives false. A `flag` of 0
    // asks for nothing and gives false as well.
    return record != nullptr && flag != 0 && (FlagsOf(*this, record).flags & flag) == flag;
}

// Zero stands both for a property without flags and for an invalid handle.
unsigned int KVyxProperty::GetFlags() const {
    const PropRecord* record = RecordOf(*this);
    return record != nullptr ? FlagsOf(*this, record).flags : 0U;
}

bool KVyxProperty::SetCorvelPropFlags(unsigned int corvelFlags) {
    PropRecord* record = RecordOf(*this);
    if (record == nullptr) return false;
    if (!FitsRecord(record, corvelFlags)) {
        // The present pair is read first, so that the ordinary flags survive when both sets are
        // written back.
        WideFlags flags = FlagsOf(*this, record);
        flags.corvelFlags = corvelFlags;
        return SetWideFlagsOf(*this, record, flags);
    }
    record->corvelFlags = static_cast<std::uint16_t>(corvelFlags);
    return true;
}

unsigned int KVyxProperty::GetCorvelPropFlags() const {
    const PropRecord* record = RecordOf(*this);
    return record != nullptr ? FlagsOf(*this, record).corvelFlags : 0U;
}

// ---- arrays -----------------------------------------------------------------------------------

bool KVyxProperty::SetArraySize(int size, bool variableArray) {
    Target target;
    // Just a named property of a type that has values can hold an array. The refusals come before
    // any change, so false leaves the property as it was.
    if (size < 0 || !ResolveNamed(*this, target) || !vyxIsValueType(target.type)) return false;
    ObjectData& data = *target.data;
    if (size == 0) {
        // Size 0 means no array at all: the entry goes together with its `variable` mark, and
        // handles on its items become invalid.
        FreeArray(data, target.slot);
        target.record->bits = static_cast<std::uint16_t>(target.record->bits & ~kHasArray);
        return true;
    }
    if (!data.arrays) data.arrays.reset(new std::unordered_map<std::int32_t, ArrayData>());
    // Makes an empty entry the first time. An array that is already there is resized in place and
    // keeps the items that lie below both sizes.
    ArrayData& array = (*data.arrays)[target.slot];
    array.variable = variableArray;
    const std::size_t newSize = static_cast<std::size_t>(size);
    // Items about to be cut off are freed first, because `resize` would drop them without
    // releasing what they own. Going from 5 items to 3, this frees items 3 and 4.
    for (std::size_t i = newSize; i < array.items.size(); ++i) FreeCell(array.items[i], target.type);
    const std::size_t oldSize = array.items.size();
    array.items.resize(newSize);
    // Items that are new must be set up for the property's type before they can be read. Going
    // from 3 items to 5, these are items 3 and 4.
    for (std::size_t i = oldSize; i < newSize; ++i) InitCell(array.items[i], target.type);
    data.records[static_cast<std::size_t>(target.slot)].bits |= kHasArray;
    ++data.updateId;
    return true;
}

int KVyxProperty::GetArraySize() const {
    Target target;
    // `ResolveNamed` turns items away, so an item reports 0 and not the size of the array it lies
    // in.
    if (!ResolveNamed(*this, target) || !(target.record->bits & kHasArray) || !target.data->arrays) {
        return 0;
    }
    auto it = target.data->arrays->find(target.slot);
    return it == target.data->arrays->end() ? 0 : static_cast<int>(it->second.items.size());
}

bool KVyxProperty::IsVariableArray() const {
    Target target;
    if (!ResolveNamed(*this, target) || !target.data->arrays) return false;
    auto it = target.data->arrays->find(target.slot);
    // A property that has no array entry, or whose array was set to size 0, is not variable.
    return it != target.data->arrays->end() && it->second.variable;
}

namespace {

/// Whether the record at `slot` of `data` has no flags, no label and no array; `named` says
/// whether it is a named property (array items and the root hold no array).
bool HasPlainRecord(const ObjectData& data, std::int32_t slot, const PropRecord& record,
                    bool named) {
    // Having wide flags at all counts as not plain, without fetching their values.
    if (record.flags != 0 || record.corvelFlags != 0 || (record.bits & kWideFlags)) return false;
    if ((record.bits & kHasLabel) && data.labels) {
        const auto label = data.labels->find(slot);
        // An entry whose text is empty counts as no label.
        if (label != data.labels->end() && !label->second.empty()) return false;
    }
    // Without an array to look for, the flag and label tests above have settled the matter.
    if (!named || slot == 0 || !data.arrays) return true;
    const auto array = data.arrays->find(slot);
    if (array == data.arrays->end()) return true;
    // An array marked variable is worth reporting even while it has no items.
    return !array->second.variable && (!(record.bits & kHasArray) || array->second.items.empty());
}

/// The data of a live named property (`slot` above the root, no array item), or null.
const ObjectData* LiveNamedData(const KVyxProperty& property, std::int32_t slot, int item) {
    // Turns away items and the root before the object is touched, so callers can use `slot` as a
    // record index as soon as the result is not null.
    if (item >= 0 || slot <= 0) return nullptr;
    const KVyxObject* object = Access::Owner(property);
    if (object == nullptr) return nullptr;
    const ObjectData& data = Access::Data(*object);
    return IsLiveSlot(data, slot) ? &data : nullptr;
}

}  // namespace

bool KVyxProperty::HasNoLabelFlagsOrArray() const {
    RecordTarget target;
    // An invalid handle has nothing set, hence true and not false. A caller that needs to know the
    // difference has to ask `IsValid`.
    if (!ResolveRecord(*this, target)) return true;
    const ObjectData& data = *target.data;
    const auto slot = static_cast<std::int32_t>(target.record - data.records.data());
    // For an item the flags and label tested are those of its property, and the array test is left
    // out, as that property holds an array by necessity.
    return HasPlainRecord(data, slot, *target.record, Access::Item(*this) < 0);
}

// Gathers in one lookup what the separate methods for name, parent, data type and plain record
// would each look up again. On false the outputs are left as they were. `name` is a view into the
// object's name bytes and has the same short life as that of `GetNameView`.
bool KVyxProperty::GetListedFacts(std::string_view& name, bool& topLevel, KVyxDataType& dataType,
                                  bool& noLabelFlagsOrArray) const {
    const ObjectData* found = LiveNamedData(*this, mSlot, mItem);
    if (found == nullptr) return false;
    const ObjectData& data = *found;
    const PropRecord& record = data.records[static_cast<std::size_t>(mSlot)];
    const NameView own = NameOf(data, mSlot);
    name = std::string_view(own.text, own.length);
    // Gives the opposite of `HasParentProperty`, reading the record already at hand.
    topLevel = !(record.parent > 0 && IsLiveSlot(data, record.parent));
    dataType = record.dataType == kRootType ? DTCompound : DataTypeAt(record.dataType);
    noLabelFlagsOrArray = HasPlainRecord(data, mSlot, record, true);
    return true;
}

KVyxProperty KVyxProperty::GetArrayItem(int index) const {
    // `GetArraySize` gives 0 for an invalid handle, an item or a property without an array, so
    // this one test refuses an index on those too.
    if (index < 0 || index >= GetArraySize()) return KVyxProperty();
    // The item handle shares the property's slot and takes its own count on the anchor. It
    // remembers a position and not a cell, so resizing the array cannot leave it with a dangling
    // pointer.
    return KVyxProperty(mAnchor, mSlot, index);
}

// ---- batches ----------------------------------------------------------------------------------

void KVyxProperty::BeginCreateOrFindProperty() {
    Target target;
    // The depth is kept for the object, so calls through different properties of one object nest
    // in the same count. `EndCreateOrFindProperty` may be called on another handle, as long as it
    // belongs to the same object.
    if (Resolve(*this, target)) ++target.data->batchDepth;
}

void KVyxProperty::EndCreateOrFindProperty() {
    Target target;
    // A surplus call is ignored, so the depth cannot fall below zero and upset a later batch.
    if (Resolve(*this, target) && target.data->batchDepth > 0) --target.data->batchDepth;
}

// ---- facts, in one call -----------------------------------------------------------------------

bool KVyxProperty::GetFacts(KVyxPropertyFacts& facts) const {
    // Reset first, so that a failed call does not leave the facts of an earlier property in place.
    facts = KVyxPropertyFacts();
    const ObjectData* found = LiveNamedData(*this, mSlot, mItem);
    if (found == nullptr) return false;
    const ObjectData& data = *found;
    const PropRecord& record = data.records[static_cast<std::size_t>(mSlot)];
    const NameView own = NameOf(data, mSlot);
    facts.name = std::string_view(own.text, own.length);
    facts.topLevel = record.parent <= 0;
    facts.dataType = DataTypeAt(record.dataType);
    // Fetches both sets of flags at once, so that wide ones are reported in full.
    const WideFlags flags = RecordFlags(data, mSlot);
    facts.flags = flags.flags;
    facts.assetFlags = flags.corvelFlags;
    if (data.arrays) {
        const auto it = data.arrays->find(mSlot);
        if (it != data.arrays->end()) {
            facts.variableArray = it->second.variable;
            // The size is reported on the same terms as in `GetArraySize`: the record's bit must
            // be set as well.
            if (record.bits & kHasArray) facts.arraySize = static_cast<int>(it->second.items.size());
        }
    }
    // The bit tells that the property has had children, not that one is still there, so true is
    // merely a reason to look.
    facts.mayHaveChildren = (record.bits & kHadChildren) != 0;
    if (const PlugConnections* connections = record.connections) {
        // Runs over both directions and both kinds of link. A list may exist with no live link
        // left in it, so its count decides.
        for (const auto& byKind : connections->lists)
            for (const ConnectionList* list : byKind)
                facts.hasConnections = facts.hasConnections || (list != nullptr && list->live > 0);
    }
    const EVyxType type = RecordType(record);
    // Points at the cell inside the record instead of copying the value, so it must be read before
    // the object gets another property or this one is destroyed. A type without a value leaves the
    // field as the reset made it.
    if (vyxIsValueType(type)) facts.value = CellAddress(record.value, type);
    return true;
}

// ---- connections ------------------------------------------------------------------------------

#define KVYX_PLUG_OR(fallback)                 \
    KVyxObject* plugObject = nullptr;          \
    std::int32_t plugSlot = -1;                \
    if (!ResolvePlug(*this, plugObject, plugSlot)) return fallback

// Counts links in either direction, to objects and to properties, and stops at the first list with
// a live one. An array item has none.
bool KVyxProperty::HasConnections() const {
    KVYX_PLUG_OR(false);
    ObjectData& data = Access::Data(*plugObject);
    const PlugConnections* connections = plugSlot == 0
                                             ? &data.rootConnections
                                             : data.records[static_cast<std::size_t>(plugSlot)].connections;
    if (connections == nullptr) return false;
    for (const auto& byKind : connections->lists)
        for (const ConnectionList* list : byKind)
            if (list != nullptr && list->live > 0) return true;
    return false;
}

int KVyxProperty::GetSrcObjectCount() const {
    // An object's root: its list at once.
    if (mSlot == 0 && mItem < 0 && mAnchor != nullptr && mAnchor->object != nullptr) {
        const ConnectionList* list =
            Access::Data(*mAnchor->object).rootConnections.lists[kSources][kObjects];
        return list != nullptr ? list->live : 0;
    }
    // Other handles are checked by `ResolvePlug`; invalid ones and array items count 0.
    KVYX_PLUG_OR(0);
    return PlugLinkCount(plugObject, plugSlot, kSources, kObjects);
}

int KVyxProperty::GetSrcObjectCount(const KVyxCriteria& criteria) const {
    KVYX_PLUG_OR(0);
    // One of the last two arguments carries the filter and the other is null. The overload with a
    // class id fills them the other way round.
    return FilteredCount(plugObject, plugSlot, kSources, &criteria, nullptr);
}

int KVyxProperty::GetSrcObjectCount(const kVyxClassId& classId) const {
    KVYX_PLUG_OR(0);
    return FilteredCount(plugObject, plugSlot, kSources, nullptr, &classId);
}

KVyxObject* KVyxProperty::GetSrcObject(int index) const {
    // An object's root (the walks over a scene's objects ask it most) whose list holds no
    // removed link: the link at `index` at once.
    if (mSlot == 0 && mItem < 0 && mAnchor != nullptr && mAnchor->object != nullptr) {
        const ConnectionList* list =
            Access::Data(*mAnchor->object).rootConnections.lists[kSources][kObjects];
        if (list == nullptr) return nullptr;
        // Removed links leave holes in `links`, after which a position there and an index among
        // the live links no longer agree. Without holes the two are the same; otherwise `LinkAt`
        // below finds the link.
        if (list->tombstones == 0) {
            return index >= 0 && index < list->live
                       ? list->links[static_cast<std::size_t>(index)].object
                       : nullptr;
        }
    }
    KVYX_PLUG_OR(nullptr);
    const Link* link = LinkAt(plugObject, plugSlot, kSources, kObjects, index);
    // An index without a link gives null, so a caller can walk until the first null.
    return link ? link->object : nullptr;
}

KVyxObject* KVyxProperty::GetSrcObject(const KVyxCriteria& criteria, int index) const {
    KVYX_PLUG_OR(nullptr);
    return FilteredAt(plugObject, plugSlot, kSources, &criteria, nullptr, index);
}

KVyxObject* KVyxProperty::GetSrcObject(const kVyxClassId& classId, int index) const {
    KVYX_PLUG_OR(nullptr);
    return FilteredAt(plugObject, plugSlot, kSources, nullptr, &classId, index);
}

KVyxObject* KVyxProperty::FindSrcObject(const char* name, int startIndex) const {
    KVYX_PLUG_OR(nullptr);
    // The null stands for the criteria that the overload below passes: here the name alone
    // decides.
    return FindByName(plugObject, plugSlot, kSources, nullptr, name, startIndex);
}

KVyxObject* KVyxProperty::FindSrcObject(const KVyxCriteria& criteria, const char* name,
                                        int startIndex) const {
    KVYX_PLUG_OR(nullptr);
    return FindByName(plugObject, plugSlot, kSources, &criteria, name, startIndex);
}

bool KVyxProperty::ConnectSrcObject(KVyxObject* object, kVyxConnectionType) {
    KVYX_PLUG_OR(false);
    // `Connect` takes the destination end first and the source end second, and slot 0 stands for
    // the object as a whole. Swapping the ends would turn the link round.
    return Connect(plugObject, plugSlot, object, 0);
}

bool KVyxProperty::IsConnectedSrcObject(const KVyxObject* object) const {
    KVYX_PLUG_OR(false);
    // The ends are given in the same order as when connecting; a link in the other direction is a
    // different one.
    return IsConnected(plugObject, plugSlot, object, 0);
}

bool KVyxProperty::DisconnectSrcObject(KVyxObject* object) {
    KVYX_PLUG_OR(false);
    return Disconnect(plugObject, plugSlot, object, 0);
}

bool KVyxProperty::DisconnectAllSrcObject() {
    KVYX_PLUG_OR(false);
    // Neither filter is given, so the sources are not narrowed down by criteria or class.
    return DisconnectObjects(plugObject, plugSlot, kSources, nullptr, nullptr);
}

bool KVyxProperty::DisconnectAllSrcObject(const KVyxCriteria& criteria) {
    KVYX_PLUG_OR(false);
    return DisconnectObjects(plugObject, plugSlot, kSources, &criteria, nullptr);
}

int KVyxProperty::GetDstObjectCount() const {
    KVYX_PLUG_OR(0);
    // Read from the list of the opposite direction, in the same way as the source count.
    return PlugLinkCount(plugObject, plugSlot, kDestinations, kObjects);
}

int KVyxProperty::GetDstObjectCount(const KVyxCriteria& criteria) const {
    KVYX_PLUG_OR(0);
    return FilteredCount(plugObject, plugSlot, kDestinations, &criteria, nullptr);
}

int KVyxProperty::GetDstObjectCount(const kVyxClassId& classId) const {
    KVYX_PLUG_OR(0);
    return FilteredCount(plugObject, plugSlot, kDestinations, nullptr, &classId);
}

KVyxObject* KVyxProperty::GetDstObject(int index) const {
    KVYX_PLUG_OR(nullptr);
    // Goes through `LinkAt` for the root as well; the shortcut in `GetSrcObject` has no
    // counterpart here.
    const Link* link = LinkAt(plugObject, plugSlot, kDestinations, kObjects, index);
    return link ? link->object : nullptr;
}

KVyxObject* KVyxProperty::GetDstObject(const KVyxCriteria& criteria, int index) const {
    KVYX_PLUG_OR(nullptr);
    return FilteredAt(plugObject, plugSlot, kDestinations, &criteria, nullptr, index);
}

KVyxObject* KVyxProperty::GetDstObject(const kVyxClassId& classId, int index) const {
    KVYX_PLUG_OR(nullptr);
    return FilteredAt(plugObject, plugSlot, kDestinations, nullptr, &classId, index);
}

KVyxObject* KVyxProperty::FindDstObject(const char* name, int startIndex) const {
    KVYX_PLUG_OR(nullptr);
    return FindByName(plugObject, plugSlot, kDestinations, nullptr, name, startIndex);
}

KVyxObject* KVyxProperty::FindDstObject(const KVyxCriteria& criteria, const char* name,
                                        int startIndex) const {
    KVYX_PLUG_OR(nullptr);
    return FindByName(plugObject, plugSlot, kDestinations, &criteria, name, startIndex);
}

bool KVyxProperty::ConnectDstObject(KVyxObject* object, kVyxConnectionType) {
    KVYX_PLUG_OR(false);
    // Here the given object is the destination, so its end comes first and this plug follows as
    // the source. The result is the link that `ConnectSrcObject` would make from the other side.
    return Connect(object, 0, plugObject, plugSlot);
}

bool KVyxProperty::IsConnectedDstObject(const KVyxObject* object) const {
    KVYX_PLUG_OR(false);
    return IsConnected(object, 0, plugObject, plugSlot);
}

bool KVyxProperty::DisconnectDstObject(KVyxObject* object) {
    KVYX_PLUG_OR(false);
    // The ends are swapped as in `ConnectDstObject`, so that the same link is named.
    return Disconnect(object, 0, plugObject, plugSlot);
}

bool KVyxProperty::DisconnectAllDstObject() {
    KVYX_PLUG_OR(false);
    return DisconnectObjects(plugObject, plugSlot, kDestinations, nullptr, nullptr);
}

bool KVyxProperty::DisconnectAllDstObject(const KVyxCriteria& criteria) {
    KVYX_PLUG_OR(false);
    return DisconnectObjects(plugObject, plugSlot, kDestinations, &criteria, nullptr);
}

int KVyxProperty::GetSrcPropertyCount() const {
    KVYX_PLUG_OR(0);
    return PlugLinkCount(plugObject, plugSlot, kSources, kProperties);
}

KVyxProperty KVyxProperty::GetSrcProperty(int index) const {
    KVYX_PLUG_OR(KVyxProperty());
    const Link* link = LinkAt(plugObject, plugSlot, kSources, kProperties, index);
    // A link records its other end as an object and a slot, and from these a new handle is made.
    // An index without a link gives an invalid handle.
    return link ? Access::Handle(link->object, link->slot) : KVyxProperty();
}

bool KVyxProperty::ConnectSrcProperty(const KVyxProperty& property) {
    KVYX_PLUG_OR(false);
    KVyxObject* otherObject = nullptr;
    std::int32_t otherSlot = -1;
    // The other end must be a property with a name. A link to a whole object is made by
    // `ConnectSrcObject` and read from the object list, so a root is refused here, as is an array
    // item.
    if (!ResolvePlug(property, otherObject, otherSlot) || otherSlot == 0) return false;
    return Connect(plugObject, plugSlot, otherObject, otherSlot);
}

bool KVyxProperty::IsConnectedSrcProperty(const KVyxProperty& property) const {
    KVYX_PLUG_OR(false);
    KVyxObject* otherObject = nullptr;
    std::int32_t otherSlot = -1;
    if (!ResolvePlug(property, otherObject, otherSlot) || otherSlot == 0) return false;
    // Names the link by all four values, so another property of the same object does not pass for
    // this one.
    return IsConnected(plugObject, plugSlot, otherObject, otherSlot);
}

bool KVyxProperty::DisconnectSrcProperty(const KVyxProperty& property) {
    KVYX_PLUG_OR(false);
    KVyxObject* otherObject = nullptr;
    std::int32_t otherSlot = -1;
    if (!ResolvePlug(property, otherObject, otherSlot) || otherSlot == 0) return false;
    // This plug is the destination end, as in `ConnectSrcProperty`.
    return Disconnect(plugObject, plugSlot, otherObject, otherSlot);
}

int KVyxProperty::GetDstPropertyCount() const {
    KVYX_PLUG_OR(0);
    return PlugLinkCount(plugObject, plugSlot, kDestinations, kProperties);
}

KVyxProperty KVyxProperty::GetDstProperty(int index) const {
    KVYX_PLUG_OR(KVyxProperty());
    const Link* link = LinkAt(plugObject, plugSlot, kDestinations, kProperties, index);
    // The mirror of `GetSrcProperty`, reading the properties that this plug feeds.
    return link ? Access::Handle(link->object, link->slot) : KVyxProperty();
}

bool KVyxProperty::ConnectDstProperty(const KVyxProperty& property) {
    KVYX_PLUG_OR(false);
    KVyxObject* otherObject = nullptr;
    std::int32_t otherSlot = -1;
    if (!ResolvePlug(property, otherObject, otherSlot) || otherSlot == 0) return false;
    // The other property is the destination here, so it comes first.
    return Connect(otherObject, otherSlot, plugObject, plugSlot);
}

bool KVyxProperty::IsConnectedDstProperty(const KVyxProperty& property) const {
    KVYX_PLUG_OR(false);
    KVyxObject* otherObject = nullptr;
    std::int32_t otherSlot = -1;
    if (!ResolvePlug(property, otherObject, otherSlot) || otherSlot == 0) return false;
    return IsConnected(otherObject, otherSlot, plugObject, plugSlot);
}

bool KVyxProperty::DisconnectDstProperty(const KVyxProperty& property) {
    KVYX_PLUG_OR(false);
    KVyxObject* otherObject = nullptr;
    std::int32_t otherSlot = -1;
    if (!ResolvePlug(property, otherObject, otherSlot) || otherSlot == 0) return false;
    // The ends stand in the order `ConnectDstProperty` used, so this undoes what that method made.
    return Disconnect(otherObject, otherSlot, plugObject, plugSlot);
}

// ---- connection order ---------------------------------------------------------------------------

namespace {

// Turns the wanted order into keys for `ReorderLinks`. A null entry ends it with false, and the
// callers then skip the reordering altogether, so a bad list changes nothing.
bool ObjectKeys(const std::vector<KVyxObject*>& order, std::vector<LinkKey>& keys) {
    keys.reserve(order.size());
    for (KVyxObject* object : order) {
        if (object == nullptr) return false;
        // Slot 0 marks the object as a whole, matching the slot that `ConnectSrcObject` gives for
        // its other end.
        keys.push_back(LinkKey{object, 0});
    }
    return true;
}

// The counterpart of `ObjectKeys` for property links, where the slot is part of the key: two
// properties of one object are two different entries.
bool PropertyKeys(const std::vector<KVyxProperty>& order, std::vector<LinkKey>& keys) {
    keys.reserve(order.size());
    for (const KVyxProperty& property : order) {
        KVyxObject* object = nullptr;
        std::int32_t slot = -1;
        // A root, an array item or an invalid handle cannot be the other end of a property link,
        // so one such entry refuses the whole order.
        if (!ResolvePlug(property, object, slot) || slot == 0) return false;
        keys.push_back(LinkKey{object, slot});
    }
    return true;
}

}  // namespace

bool KVyxProperty::SetSrcObjectOrder(const std::vector<KVyxObject*>& order) {
    KVYX_PLUG_OR(false);
    std::vector<LinkKey> keys;
    // The keys are complete before any link is moved, since `&&` calls `ReorderLinks` only after
    // `ObjectKeys` has accepted the whole list.
    return ObjectKeys(order, keys) && ReorderLinks(plugObject, plugSlot, kSources, kObjects, keys);
}

bool KVyxProperty::SetSrcPropertyOrder(const std::vector<KVyxProperty>& order) {
    KVYX_PLUG_OR(false);
    std::vector<LinkKey> keys;
    return PropertyKeys(order, keys) &&
           ReorderLinks(plugObject, plugSlot, kSources, kProperties, keys);
}

bool KVyxProperty::SetDstObjectOrder(const std::vector<KVyxObject*>& order) {
    KVYX_PLUG_OR(false);
    std::vector<LinkKey> keys;
    // Reorders the list read by `GetDstObject`, so the indexes that callers hold for it may mean
    // other objects afterwards.
    return ObjectKeys(order, keys) &&
           ReorderLinks(plugObject, plugSlot, kDestinations, kObjects, keys);
}

bool KVyxProperty::SetDstPropertyOrder(const std::vector<KVyxProperty>& order) {
    KVYX_PLUG_OR(false);
    std::vector<LinkKey> keys;
    // Applies to property links alone; the order of destination objects is set through
    // `SetDstObjectOrder`.
    return PropertyKeys(order, keys) &&
           ReorderLinks(plugObject, plugSlot, kDestinations, kProperties, keys);
}
