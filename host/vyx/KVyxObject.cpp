// SPDX-License-Identifier: Apache-2.0
#include "vyx/KVyxObject.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vyx/KVyxDocument.h"
#include "vyx/KVyxImplementation.h"
#include "vyx/KVyxScene.h"
#include "vyx/KVyxSdkManager.h"
#include "vyx/internal/ObjectArena.h"
#include "vyx/internal/VyxInternal.h"

using namespace vyx_detail;

namespace vyx_detail {

// Gives SDK objects their life cycle, property lookup, references, cloning and connections. Each
// object keeps a table of property records whose slot 0 is the root; a lookup turns a name into a
// slot and returns a handle made of the object's anchor and that slot. The anchor is counted
// separately and its object pointer is cleared on destruction, which is how weak holders learn
// that the object is gone. Connections made on the object itself are those of its root slot. An
// object is unlinked from its peers before its values and its registration go.
WeakObject::WeakObject(KVyxObject* object) : mAnchor(object ? Access::Anchor(*object) : nullptr) {
    if (mAnchor) mAnchor->Ref();
}

// Each copy holds its own count on the shared anchor.
WeakObject::WeakObject(const WeakObject& other) : mAnchor(other.mAnchor) {
    if (mAnchor) mAnchor->Ref();
}

WeakObject& WeakObject::operator=(const WeakObject& other) {
    // Counts the new anchor before releasing the old one. In a self-assignment with a count of 1
    // this goes 1, 2, 1 and never touches 0.
    if (other.mAnchor) other.mAnchor->Ref();
    if (mAnchor) mAnchor->Unref();
    mAnchor = other.mAnchor;
    return *this;
}

WeakObject::~WeakObject() {
    // Gives up the anchor only; the object's own lifetime is not affected.
    if (mAnchor) mAnchor->Unref();
}

namespace {

// Must run before the table is used: it puts the root in slot 0, the parent of top-level
// properties, with -1 as its own parent.
void InitRoot(ObjectData& data, KVyxObject& owner) {
    data.owner = &owner;
    PropRecord root{};
    root.parent = -1;
    root.dataType = kRootType;
    // The root's connections live in the object's data rather than in the table, so they stay in
    // place when the table is reallocated.
    root.connections = &data.rootConnections;
    data.records.push_back(root);
}

// Takes the object out of its target's referrer list without searching, by means of the position
// it remembers. The order of the list is not kept.
void ClearReference(KVyxObject& object) {
    ObjectData& data = Access::Data(object);
    KVyxObject* target = data.referenceTo;
    if (target == nullptr) return;
    ObjectData& targetData = Access::Data(*target);
    const std::int32_t pos = data.referencePos;
    if (pos >= 0 && static_cast<std::size_t>(pos) < targetData.referrers.size()) {
        // The last entry fills the gap and learns its new position. With A, B, C and A leaving
        // from 0, C moves to 0 and the list becomes C, B.
        KVyxObject* last = targetData.referrers.back();
        targetData.referrers[static_cast<std::size_t>(pos)] = last;
        Access::Data(*last).referencePos = pos;
        targetData.referrers.pop_back();
    }
    // Reset last: when the object is itself the last entry, the step above has just written a
    // position into it.
    data.referenceTo = nullptr;
    data.referencePos = -1;
}

/// Removes every connection of every plug of `object` and every reference from or to it.
void UnlinkEverything(KVyxObject& object) {
    ObjectData& data = Access::Data(object);
    while (!data.referrers.empty()) ClearReference(*data.referrers.back());
    // The loop above emptied the incoming references, each call removing one; this drops the
    // outgoing one.
    ClearReference(object);
    // Goes by index over the root and the properties alike.
    for (std::size_t slot = 0; slot < data.records.size(); ++slot) {
        if (data.records[slot].connections) DisconnectPlug(&object, static_cast<std::int32_t>(slot));
    }
    // Tells the destructor that this work is done, as when Destruct ran first.
    data.unlinked = true;
}

KVyxProperty PropertyOf(const KVyxObject* object, std::int32_t slot) {
    return Access::Handle(object, slot);
}

}  // namespace

KVyxProperty Access::Handle(const KVyxObject* object, std::int32_t slot, std::int32_t item) {
    // A failed lookup can pass its negative slot straight on and gets an invalid handle.
    if (object == nullptr || slot < 0) return KVyxProperty();
    return KVyxProperty(object->mAnchor, slot, item);
}

}  // namespace vyx_detail

// ---- life cycle -------------------------------------------------------------------------------

void* KVyxObject::operator new(std::size_t size) { return ObjectArena::Instance().Allocate(size); }

// The arena needs the block's size back. The virtual destructor makes the language pass the size
// of the object's real class.
void KVyxObject::operator delete(void* block, std::size_t size) noexcept {
    ObjectArena::Instance().Free(block, size);
}

// Builds the data inside the object's own storage, then the root, then the root handle, and
// registers last, so that the manager is given an object whose root exists.
KVyxObject::KVyxObject(KVyxSdkManager& manager, const char* name)
    : mManager(&manager),
      mAnchor(ObjectAnchor::Make(this)),
      mData(new (mDataStorage) ObjectData),
      mName(name) {
    // The room is reserved by size only, so growing ObjectData beyond it must fail at compile
    // time.
    static_assert(sizeof(ObjectData) <= kDataBytes && alignof(ObjectData) <= 8,
                  "an object's data fits the room kept for it");
    InitRoot(*mData, *this);
    RootProperty = Access::Handle(this, 0);
    RegisterObject(manager, *this);
}

// The copy gets an anchor, data and root of its own; it shares only the manager, which may be
// null. Properties are copied here, but connections and the reference are not set up by this
// constructor itself.
KVyxObject::KVyxObject(const KVyxObject& other)
    : KVyxPlug(),
      mManager(other.mManager),
      mAnchor(ObjectAnchor::Make(this)),
      mData(new (mDataStorage) ObjectData),
      mName(other.mName) {
    InitRoot(*mData, *this);
    RootProperty = Access::Handle(this, 0);
    if (mManager) RegisterObject(*mManager, *this);
    CopyAllProperties(*this, other);
}

KVyxObject::~KVyxObject() {
    // An object destroyed directly, without Destruct, still has links that peers would follow.
    if (!mData->unlinked) UnlinkEverything(*this);
    FreeAllValues(*mData);
    if (mManager) UnregisterObject(*mManager, *this);
    // From here on, weak holders see null. The anchor itself lasts until its final count is
    // released.
    mAnchor->object = nullptr;
    mAnchor->Unref();
    mAnchor = nullptr;
    // The data was placed in storage within the object, so its destructor is called by hand and
    // nothing is freed.
    mData->~ObjectData();
    mData = nullptr;
}

void KVyxObject::Construct(const KVyxObject* from) {
    // Subclasses create their own properties in this call. The flag is true only when there is no
    // source object to copy values from.
    ConstructProperties(from == nullptr);
    if (from != nullptr && from != this) CopyAllProperties(*this, *from);
}

// The base class has no properties of its own; subclasses override this.
void KVyxObject::ConstructProperties(bool) {}

// Unlinks the object, then destroys the objects that refer to it (dependents) and the sources left
// without any destination (recursive). The storage is released separately, by ReleaseStorage.
void KVyxObject::Destruct(bool recursive, bool dependents) {
    // Gathered before unlinking, which empties the lists. The entries are weak because destroying
    // one object may take others of the list with it.
    std::vector<WeakObject> referrers;
    if (dependents) {
        for (KVyxObject* referrer : mData->referrers) referrers.emplace_back(referrer);
    }
    std::vector<WeakObject> sources;
    if (recursive) {
        for (std::size_t slot = 0; slot < mData->records.size(); ++slot) {
            const int count = LinkCount(this, static_cast<std::int32_t>(slot), kSources, kObjects);
            for (int i = 0; i < count; ++i) {
                const Link* link = LinkAt(this, static_cast<std::int32_t>(slot), kSources, kObjects, i);
                if (link) sources.emplace_back(link->object);
            }
            // For a source property, the object that holds it is the one gathered.
            const int propertyCount =
                LinkCount(this, static_cast<std::int32_t>(slot), kSources, kProperties);
            for (int i = 0; i < propertyCount; ++i) {
                const Link* link =
                    LinkAt(this, static_cast<std::int32_t>(slot), kSources, kProperties, i);
                if (link) sources.emplace_back(link->object);
            }
        }
    }
    // Needed before the orphan test below, or this object would still count as a destination of
    // its sources.
    UnlinkEverything(*this);
    for (const WeakObject& referrer : referrers) {
        if (KVyxObject* object = referrer.Get()) object->Destroy(recursive, dependents);
    }
    for (const WeakObject& source : sources) {
        KVyxObject* object = source.Get();
        if (object == nullptr || object == this) continue;
        // A source survives while any of its slots still feeds something. A material used by nodes
        // A and B stays when A goes, because its link to B remains.
        bool orphan = true;
        const ObjectData& data = Access::Data(*object);
        for (std::size_t slot = 0; slot < data.records.size() && orphan; ++slot) {
            orphan = LinkCount(object, static_cast<std::int32_t>(slot), kDestinations, kObjects) == 0 &&
                     LinkCount(object, static_cast<std::int32_t>(slot), kDestinations, kProperties) == 0;
        }
        // Passes both flags on, so the rule applies to the whole graph below.
        if (orphan) object->Destroy(recursive, dependents);
    }
}

void KVyxObject::ReleaseStorage() {
    // Objects not owned by the manager are left to their holder. After this call the object may be
    // gone and must not be touched.
    if (mManager != nullptr && mOwnedByManager) delete this;
}

// ---- identity ---------------------------------------------------------------------------------

KVyxSdkManager* KVyxObject::GetVyxSdkManager() const { return mManager; }

const char* KVyxObject::GetTypeName() const {
    // The class given at run time wins over the compiled one.
    const kVyxClassId runtime = GetRuntimeClassId();
    return runtime.IsValid() ? runtime.GetName() : GetClassId().GetName();
}

const char* KVyxObject::GetName() const { return mName.Text(); }

void KVyxObject::SetName(const char* name) { mName.Assign(name); }

KVyxDocument* KVyxObject::GetDocument() const {
    // The first document among the destinations of the root slot.
    return static_cast<KVyxDocument*>(FilteredAt(this, 0, kDestinations, nullptr,
                                                 &KVyxDocument::ClassId, 0));
}

KVyxScene* KVyxObject::GetScene() const {
    // Documents can be nested, so the search climbs from document to document until one is a
    // scene. The set ends the climb if the documents form a loop.
    std::unordered_set<const KVyxObject*> seen;
    // Starts above the object: a scene asked for its scene does not return itself.
    for (KVyxDocument* document = GetDocument(); document != nullptr;
         document = document->GetDocument()) {
        if (!seen.insert(document).second) break;
        if (document->Is(KVyxScene::ClassId)) return static_cast<KVyxScene*>(document);
    }
    return nullptr;
}

KVyxObject* KVyxObject::GetReferenceTo() const { return mData->referenceTo; }

bool KVyxObject::SetReferenceTo(KVyxObject* target) {
    // All checks come before the old reference is dropped, so a refused call leaves it as it was.
    if (target == this) return false;
    // Both ends must belong to the same manager, and the target must not be on its way out.
    if (target != nullptr && (target->mManager != mManager || target->IsBeingDestroyed())) {
        return false;
    }
    // A dying object may still clear its reference, but not take a new one.
    if (IsBeingDestroyed() && target != nullptr) return false;
    ClearReference(*this);
    if (target == nullptr) return true;
    ObjectData& targetData = Access::Data(*target);
    mData->referenceTo = target;
    // The position is the list's size before the append: with 3 referrers the new one is at 3.
    // ClearReference depends on it.
    mData->referencePos = static_cast<std::int32_t>(targetData.referrers.size());
    targetData.referrers.push_back(this);
    return true;
}

int KVyxObject::GetReferencedByCount() const { return static_cast<int>(mData->referrers.size()); }

// Removing a referrer moves the last one into its place, so an index is good only until the
// references change.
KVyxObject* KVyxObject::GetReferencedBy(int index) const {
    if (index < 0 || index >= GetReferencedByCount()) return nullptr;
    return mData->referrers[static_cast<std::size_t>(index)];
}

// ---- properties -------------------------------------------------------------------------------

KVyxProperty KVyxObject::FindProperty(const char* name, bool caseSensitive) const {
    if (name == nullptr) return KVyxProperty();
    // Searches the direct children of the root, slot 0.
    const std::int32_t slot = FindChild(*mData, 0, name, std::strlen(name), caseSensitive);
    return slot < 0 ? KVyxProperty() : PropertyOf(this, slot);
}

KVyxProperty KVyxObject::FindPropertyHierarchical(const char* name, bool caseSensitive) const {
    if (name == nullptr) return KVyxProperty();
    // Resolves the whole path from the root, where FindProperty looks at top-level names only.
    const std::int32_t slot = FindPath(*mData, 0, name, std::strlen(name), caseSensitive);
    return slot < 0 ? KVyxProperty() : PropertyOf(this, slot);
}

// Prepares a name for repeated lookups by hashing it, and each part between bars, once. It keeps
// the caller's pointer, so the text must outlive it.
KVyxPropertyName::KVyxPropertyName(const char* name) noexcept : mName(name) {
    if (name == nullptr) return;
    mLength = std::strlen(name);
    mHash = NameHash(name, mLength);
    mHasBar = std::memchr(name, '|', mLength) != nullptr;
    if (!mHasBar) return;
    // For "Foo|Bar", part 0 ends at 3, the next starts at 4 and part 1 ends at 7, which gives 2
    // parts.
    std::size_t start = 0;
    for (int part = 0; part < kMostParts; ++part) {
        const void* bar = std::memchr(name + start, '|', mLength - start);
        const std::size_t end = bar != nullptr
                                    ? static_cast<std::size_t>(static_cast<const char*>(bar) - name)
                                    : mLength;
        mPartEnd[part] = end;
        mPartHash[part] = NameHash(name + start, end - start);
        if (bar == nullptr) {
            // Set only when the last part is reached. A path with more than kMostParts parts
            // leaves the loop without it, and the hierarchical lookup resolves such a path from
            // its text.
            mParts = part + 1;
            return;
        }
        start = end + 1;
    }
}

// Written out because atomics cannot be copied. The remembered part places are only hints, checked
// before use, so relaxed order is enough.
KVyxPropertyName::KVyxPropertyName(const KVyxPropertyName& other) noexcept
    : mName(other.mName), mLength(other.mLength), mHash(other.mHash), mHasBar(other.mHasBar),
      mParts(other.mParts),
      mPastParent(other.mPastParent.load(std::memory_order_relaxed)),
      mBeforeEnd(other.mBeforeEnd.load(std::memory_order_relaxed)) {
    for (int part = 0; part < kMostParts; ++part) {
        mPartEnd[part] = other.mPartEnd[part];
        mPartHash[part] = other.mPartHash[part];
        mPartPastParent[part].store(other.mPartPastParent[part].load(std::memory_order_relaxed),
                                    std::memory_order_relaxed);
    }
}


KVyxProperty KVyxObject::FindProperty(const KVyxPropertyName& name, bool caseSensitive) const {
    if (name.mName == nullptr) return KVyxProperty();
    // Unlike the plain text lookup, this one can use the hash worked out in advance.
    const std::int32_t slot = Access::FindPrepared(*mData, 0, name, caseSensitive);
    return slot < 0 ? KVyxProperty() : PropertyOf(this, slot);
}

KVyxProperty KVyxObject::FindPropertyHierarchical(const KVyxPropertyName& name,
                                                  bool caseSensitive) const {
    // An empty name finds nothing here, not the root.
    if (name.mName == nullptr || name.mLength == 0) return KVyxProperty();
    // A name without "|" is a top-level name, whatever the object's names hold.
    if (!name.mHasBar) {
        const std::int32_t slot = Access::FindPrepared(*mData, 0, name, caseSensitive);
        return slot < 0 ? KVyxProperty() : PropertyOf(this, slot);
    }
    // A path on an object none of whose names holds "|": part by part, each part's hash known.
    if (name.mParts == 0 || mData->barNames != 0)
        return FindPropertyHierarchical(name.mName, caseSensitive);
    // Starts at the root; after each part, slot is the property found so far and the parent of the
    // next part.
    std::int32_t slot = 0;
    std::size_t start = 0;
    for (int part = 0; part < name.mParts && slot >= 0; ++part) {
        const char* text = name.mName + start;
        const std::size_t length = name.mPartEnd[part] - start;
        const std::uint32_t hash = name.mPartHash[part];
        // Skips the bar, as the constructor did when it hashed the parts.
        start = name.mPartEnd[part] + 1;
        // Case-sensitive: the one property of the part's name, at its remembered place when it
        // is there.
        const int past =
            caseSensitive ? name.mPartPastParent[part].load(std::memory_order_relaxed) : 0;
        // The hint is a distance from the parent, not a slot. A child found at 12 under parent 9
        // gives 3; on another object with the parent at 20, slot 23 is tried first.
        const std::size_t remembered =
            static_cast<std::size_t>(slot) + static_cast<std::size_t>(past);
        // The hint may come from an object with another layout, so it counts only if the record
        // there has this parent and this name.
        if (past > 0 && MayHaveChildren(*mData, slot) &&
            RecordNamed(*mData, remembered, slot, text, length, hash)) {
            slot = static_cast<std::int32_t>(remembered);
            continue;
        }
        const std::int32_t found = FindChildHashed(*mData, slot, text, length, hash, caseSensitive);
        // Only a child placed after its parent is remembered, so 0 can stand for no hint. Threads
        // may overwrite each other's value, which costs no more than a search.
        if (caseSensitive && found > slot)
            name.mPartPastParent[part].store(found - slot, std::memory_order_relaxed);
        // A part that was not found makes the slot negative and ends the loop.
        slot = found;
    }
    return slot < 0 ? KVyxProperty() : PropertyOf(this, slot);
}

// While this is true, a bar may be part of a name, so paths are not split in advance.
bool KVyxObject::HasPropertyNamesWithBar() const { return mData->barNames != 0; }

KVyxProperty KVyxObject::GetFirstProperty() const {
    // Starts at 1 to leave out the root. Dead records keep their slots and are passed over.
    for (std::size_t slot = 1; slot < mData->records.size(); ++slot) {
        if (mData->records[slot].dataType != kDeadType) {
            return PropertyOf(this, static_cast<std::int32_t>(slot));
        }
    }
    return KVyxProperty();
}

KVyxProperty KVyxObject::GetNextProperty(const KVyxProperty& property) const {
    // An array item is no place in the table to go on from, and neither is another object's
    // property.
    if (Access::Owner(property) != this || Access::Item(property) >= 0) return KVyxProperty();
    const std::int32_t current = Access::Slot(property);
    if (current < 0) return KVyxProperty();
    // Goes by slot order, not by hierarchy. From the root handle, slot 0, it starts at 1 like
    // GetFirstProperty.
    for (std::size_t slot = static_cast<std::size_t>(current) + 1; slot < mData->records.size();
         ++slot) {
        if (mData->records[slot].dataType != kDeadType) {
            return PropertyOf(this, static_cast<std::int32_t>(slot));
        }
    }
    return KVyxProperty();
}

int KVyxObject::GetPropertyCount() const { return mData->liveProperties; }

void KVyxObject::AppendProperties(std::vector<KVyxProperty>& properties) const {
    // The live count leaves out dead records, so it fits what the loop appends.
    properties.reserve(properties.size() + static_cast<std::size_t>(std::max(0, mData->liveProperties)));
    for (std::size_t slot = 1; slot < mData->records.size(); ++slot) {
        if (mData->records[slot].dataType != kDeadType)
            properties.push_back(PropertyOf(this, static_cast<std::int32_t>(slot)));
    }
}

// Empties the table but keeps the object usable: the root stays with its connections and flags.
// Links are cut first, while both ends still have their records, and the records go last.
void KVyxObject::DestroyProperties() {
    ObjectData& data = *mData;
    // Most properties have no connections, and often none of an object's have.
    const bool connected = data.connectedRecords != 0;
    for (std::size_t slot = 1; connected && slot < data.records.size(); ++slot) {
        if (data.records[slot].connections) DisconnectPlug(this, static_cast<std::int32_t>(slot));
    }
    // Values first (array items need their record's type), then the records die.
    if (data.arrays) {
        for (auto& entry : *data.arrays) {
            // The item cells do not carry their type; it is read from the record that owns the
            // array.
            const EVyxType type = RecordType(data.records[static_cast<std::size_t>(entry.first)]);
            for (ValueCell& cell : entry.second.items) FreeCell(cell, type);
        }
        data.arrays.reset();
    }
    data.labels.reset();
    // The root keeps its flags.
    if (data.wideFlags) {
        for (auto it = data.wideFlags->begin(); it != data.wideFlags->end();)
            it = it->first != 0 ? data.wideFlags->erase(it) : std::next(it);
    }
    for (std::size_t slot = 1; slot < data.records.size(); ++slot) {
        PropRecord& record = data.records[slot];
        // A value held in the record goes with the table.
        if (record.dataType != kDeadType && !HoldsInlineValue(record)) FreeRecordValue(data, record);
        // The links were cut in the first loop; this releases the list that held them.
        if (connected && record.connections) FreeConnections(data, record);
    }
    // Only the root stays; the slots used so far are never handed out again.
    data.slotFloor = std::max(data.slotFloor, static_cast<std::int32_t>(data.records.size()));
    // Follows the value loop, which may still need the pool.
    FreePool(data.pool);
    data.records.resize(1);
    // Moves the root record to a new block, so references to records must not be kept across this
    // call.
    data.records.shrink_to_fit();
    data.names.Reset(nullptr);
    data.nameBytes = 0;
    // The name index is replaced because its entries refer to slots that are gone.
    data.exact = SlotIndex();
    if (!data.follow.IsNull()) data.follow = WeakObject();
    data.liveProperties = 0;
    data.barNames = 0;
    // Lets a holder of an earlier GetUpdateId value see that the properties changed.
    ++data.updateId;
}

unsigned long long KVyxObject::GetUpdateId() const { return mData->updateId; }

// ---- implementations --------------------------------------------------------------------------

bool KVyxObject::AddImplementation(KVyxImplementation* implementation) {
    // Attaching the same implementation twice is refused, where a node's AddMaterial would return
    // the existing index.
    if (implementation == nullptr || IsConnectedSrcObject(implementation)) return false;
    return ConnectSrcObject(implementation);
}

bool KVyxObject::RemoveImplementation(KVyxImplementation* implementation) {
    return implementation != nullptr && DisconnectSrcObject(implementation);
}

int KVyxObject::GetImplementationCount(const KVyxImplementationFilter* filter) const {
    // Implementations are ordinary sources picked out by class, so other sources do not count.
    const int count = GetSrcObjectCount(KVyxImplementation::ClassId);
    if (filter == nullptr) return count;
    int matching = 0;
    for (int i = 0; i < count; ++i) {
        if (filter->Match(static_cast<KVyxImplementation*>(GetSrcObject(KVyxImplementation::ClassId, i)))) {
            ++matching;
        }
    }
    return matching;
}

KVyxImplementation* KVyxObject::GetImplementation(int index,
                                                  const KVyxImplementationFilter* filter) const {
    if (filter == nullptr) {
        return static_cast<KVyxImplementation*>(GetSrcObject(KVyxImplementation::ClassId, index));
    }
    if (index < 0) return nullptr;
    const int count = GetSrcObjectCount(KVyxImplementation::ClassId);
    for (int i = 0; i < count; ++i) {
        auto* implementation =
            static_cast<KVyxImplementation*>(GetSrcObject(KVyxImplementation::ClassId, i));
        // The index counts matches only and drops by one at each. With matches at sources 1 and 4,
        // index 1 becomes 0 at source 1, and source 4 is returned.
        if (filter->Match(implementation) && index-- == 0) return implementation;
    }
    return nullptr;
}

// ---- cloning ----------------------------------------------------------------------------------

namespace {

using CloneMap = std::unordered_map<const KVyxObject*, KVyxObject*>;

// Declared ahead because it and CopySourceConnections call each other.
KVyxObject* CloneObject(const KVyxObject& original, KVyxObject* container,
                        KVyxObject::ECloneType type, CloneMap& clones);

/// The plug of `object` standing for `slot` of `original`: the root, or the property of the
/// same hierarchical name.
std::int32_t MatchingSlot(const KVyxObject& object, const KVyxObject& original, std::int32_t slot) {
    if (slot == 0) return 0;
    // Slot numbers may differ between the two objects, so the property is found by its full name,
    // case included.
    const KString name = Access::Handle(&original, slot).GetHierarchicalName();
    const ObjectData& data = Access::Data(object);
    return FindPath(data, 0, name.Buffer(), name.Size(), true);
}

// Gives the clone the sources of the original: the same ones for a reference clone, clones of them
// for a deep clone. Destinations are not copied.
void CopySourceConnections(const KVyxObject& original, KVyxObject& clone,
                           KVyxObject* container, KVyxObject::ECloneType type, CloneMap& clones) {
    const ObjectData& data = Access::Data(original);
    for (std::size_t s = 0; s < data.records.size(); ++s) {
        const std::int32_t slot = static_cast<std::int32_t>(s);
        if (data.records[s].connections == nullptr || !IsLiveSlot(data, slot)) continue;
        const std::int32_t cloneSlot = MatchingSlot(clone, original, slot);
        // A property that the clone lacks loses its connections; the rest are still copied.
        if (cloneSlot < 0) continue;
        for (int k = 0; k < 2; ++k) {
            const PeerKind kind = static_cast<PeerKind>(k);
            // Copied out before connecting. If the container is the original itself, attaching
            // clones adds to the very list being read.
            std::vector<Link> links;
            const int count = LinkCount(&original, slot, kSources, kind);
            for (int i = 0; i < count; ++i) {
                if (const Link* link = LinkAt(&original, slot, kSources, kind, i)) links.push_back(*link);
            }
            for (const Link& link : links) {
                KVyxObject* source = link.object;
                std::int32_t sourceSlot = link.slot;
                if (type == KVyxObject::eDeepClone) {
                    // A source met before reuses its clone, so a material shared by two nodes is
                    // cloned once and stays shared between their clones.
                    auto it = clones.find(source);
                    KVyxObject* sourceClone = it != clones.end()
                                                  ? it->second
                                                  : CloneObject(*source, container, type, clones);
                    // A source that cannot be cloned is left out rather than connected as the
                    // original.
                    if (sourceClone == nullptr) continue;
                    sourceSlot = MatchingSlot(*sourceClone, *source, link.slot);
                    source = sourceClone;
                    if (sourceSlot < 0) continue;
                }
                Connect(&clone, cloneSlot, source, sourceSlot);
            }
        }
    }
}

// Creates the copy, enters it in the map, and only then copies its sources. With that order, a
// loop of connections finds the entry instead of cloning forever.
KVyxObject* CloneObject(const KVyxObject& original, KVyxObject* container,
                        KVyxObject::ECloneType type, CloneMap& clones) {
    KVyxSdkManager* manager = original.GetVyxSdkManager();
    if (manager == nullptr) return nullptr;
    // The run-time class is preferred, so the clone is of the same registered class as the
    // original.
    const kVyxClassId runtime = original.GetRuntimeClassId();
    const kVyxClassId classId = runtime.IsValid() ? runtime : original.GetClassId();
    KVyxObject* clone = manager->CreateClassFrom(classId, original.GetName(), &original);
    if (clone == nullptr) return nullptr;
    // Only a deep clone looks its sources' clones up.
    if (type == KVyxObject::eDeepClone) clones[&original] = clone;
    if (type == KVyxObject::eReferenceClone) {
        // The cast is needed because the reference is also recorded on the original, in its
        // referrer list.
        clone->SetReferenceTo(const_cast<KVyxObject*>(&original));
    }
    CopySourceConnections(original, *clone, container, type, clones);
    // Runs for every object cloned on the way, so in a deep clone the container receives the
    // cloned sources too, each before the object that uses it.
    if (container != nullptr) container->ConnectSrcObject(clone);
    return clone;
}

}  // namespace

// Rejects other clone types, an object without a manager and one being destroyed, all with null.
KVyxObject* KVyxObject::Clone(KVyxObject* container, ECloneType cloneType) const {
    if (cloneType != eDeepClone && cloneType != eReferenceClone) return nullptr;
    if (mManager == nullptr || IsBeingDestroyed()) return nullptr;
    // The map lasts for one call: cloning two objects separately gives each its own copy of a
    // shared source.
    CloneMap clones;
    return CloneObject(*this, container, cloneType, clones);
}

// ---- object-level connections -----------------------------------------------------------------

int KVyxObject::GetSrcObjectCount() const { return RootProperty.GetSrcObjectCount(); }
// The object-level calls from here on all go to the root handle, so they see links of the object
// as a whole and not those of its properties.
int KVyxObject::GetSrcObjectCount(const KVyxCriteria& c) const { return RootProperty.GetSrcObjectCount(c); }
int KVyxObject::GetSrcObjectCount(const kVyxClassId& id) const { return RootProperty.GetSrcObjectCount(id); }
KVyxObject* KVyxObject::GetSrcObject(int index) const { return RootProperty.GetSrcObject(index); }
KVyxObject* KVyxObject::GetSrcObject(const KVyxCriteria& c, int index) const {
    return RootProperty.GetSrcObject(c, index);
}
KVyxObject* KVyxObject::GetSrcObject(const kVyxClassId& id, int index) const {
    return RootProperty.GetSrcObject(id, index);
}
KVyxObject* KVyxObject::FindSrcObject(const char* name, int start) const {
    return RootProperty.FindSrcObject(name, start);
}
KVyxObject* KVyxObject::FindSrcObject(const KVyxCriteria& c, const char* name, int start) const {
    return RootProperty.FindSrcObject(c, name, start);
}
// Makes the given object a source of this one, as a node does with a child.
bool KVyxObject::ConnectSrcObject(KVyxObject* object, kVyxConnectionType type) {
    return RootProperty.ConnectSrcObject(object, type);
}
bool KVyxObject::IsConnectedSrcObject(const KVyxObject* object) const {
    return RootProperty.IsConnectedSrcObject(object);
}
// Cuts the link only; the source object is not destroyed here.
bool KVyxObject::DisconnectSrcObject(KVyxObject* object) { return RootProperty.DisconnectSrcObject(object); }
bool KVyxObject::DisconnectAllSrcObject() { return RootProperty.DisconnectAllSrcObject(); }
bool KVyxObject::DisconnectAllSrcObject(const KVyxCriteria& c) { return RootProperty.DisconnectAllSrcObject(c); }

// The same links seen from the other end: for a child node, its parent is a destination.
int KVyxObject::GetDstObjectCount() const { return RootProperty.GetDstObjectCount(); }
int KVyxObject::GetDstObjectCount(const KVyxCriteria& c) const { return RootProperty.GetDstObjectCount(c); }
int KVyxObject::GetDstObjectCount(const kVyxClassId& id) const { return RootProperty.GetDstObjectCount(id); }
KVyxObject* KVyxObject::GetDstObject(int index) const { return RootProperty.GetDstObject(index); }
KVyxObject* KVyxObject::GetDstObject(const KVyxCriteria& c, int index) const {
    return RootProperty.GetDstObject(c, index);
}
KVyxObject* KVyxObject::GetDstObject(const kVyxClassId& id, int index) const {
    return RootProperty.GetDstObject(id, index);
}
KVyxObject* KVyxObject::FindDstObject(const char* name, int start) const {
    return RootProperty.FindDstObject(name, start);
}
KVyxObject* KVyxObject::FindDstObject(const KVyxCriteria& c, const char* name, int start) const {
    return RootProperty.FindDstObject(c, name, start);
}
// The mirror of ConnectSrcObject: here this object becomes the source of the given one.
bool KVyxObject::ConnectDstObject(KVyxObject* object, kVyxConnectionType type) {
    return RootProperty.ConnectDstObject(object, type);
}
bool KVyxObject::IsConnectedDstObject(const KVyxObject* object) const {
    return RootProperty.IsConnectedDstObject(object);
}
bool KVyxObject::DisconnectDstObject(KVyxObject* object) { return RootProperty.DisconnectDstObject(object); }
bool KVyxObject::DisconnectAllDstObject() { return RootProperty.DisconnectAllDstObject(); }
bool KVyxObject::DisconnectAllDstObject(const KVyxCriteria& c) { return RootProperty.DisconnectAllDstObject(c); }

// Counts properties connected to the root as sources; they are counted apart from source objects.
int KVyxObject::GetSrcPropertyCount() const { return RootProperty.GetSrcPropertyCount(); }
KVyxProperty KVyxObject::GetSrcProperty(int index) const { return RootProperty.GetSrcProperty(index); }
bool KVyxObject::ConnectSrcProperty(const KVyxProperty& p) { return RootProperty.ConnectSrcProperty(p); }
bool KVyxObject::IsConnectedSrcProperty(const KVyxProperty& p) const {
    return RootProperty.IsConnectedSrcProperty(p);
}
bool KVyxObject::DisconnectSrcProperty(const KVyxProperty& p) { return RootProperty.DisconnectSrcProperty(p); }
int KVyxObject::GetDstPropertyCount() const { return RootProperty.GetDstPropertyCount(); }
KVyxProperty KVyxObject::GetDstProperty(int index) const { return RootProperty.GetDstProperty(index); }
// Feeds the object as a whole into a single property, as opposed to connecting two properties.
bool KVyxObject::ConnectDstProperty(const KVyxProperty& p) { return RootProperty.ConnectDstProperty(p); }
bool KVyxObject::IsConnectedDstProperty(const KVyxProperty& p) const {
    return RootProperty.IsConnectedDstProperty(p);
}
bool KVyxObject::DisconnectDstProperty(const KVyxProperty& p) { return RootProperty.DisconnectDstProperty(p); }
