// SPDX-License-Identifier: Apache-2.0
// Connections between plugs (an object's root or one of its properties). Each connection is held
// twice, once in each plug's list, and each side records the other's position, so removing it is
// O(1). Lists keep connection order; removal leaves a tombstone that a later compaction clears.

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include "vyx/internal/VyxInternal.h"

namespace vyx_detail {

// Moves the links to room for `capacity` of them, or for the current size if that is larger, so no
// link is lost. One link or none lives in the inline room; more go to the heap. The allocation
// comes before any member changes, so a failed one leaves the list as it was.
void LinkList::Reallocate(std::size_t capacity) {
    if (capacity < mSize) capacity = mSize;
    // mCapacity has 32 bits, so a larger count could not be recorded.
    if (capacity > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("too many links");
    Link* room = mInline;
    if (capacity > 1) room = static_cast<Link*>(::operator new(capacity * sizeof(Link)));
    else capacity = 1;
    // Only the inline room can be equal here, as a new heap block differs from the one in use. The
    // links are then already in place.
    if (room == mData) return;
    // The old storage must be copied before Release() gives it up, and mData may only point to the
    // new room after that.
    if (mSize != 0) std::memcpy(static_cast<void*>(room), mData, mSize * sizeof(Link));
    Release();
    mData = room;
    mCapacity = static_cast<std::uint32_t>(capacity);
}
namespace {

// A list of at most this many positions is compacted at each removal that leaves a gap, so short
// lists hold no tombstones between calls.
constexpr std::size_t kSmallList = 16;
// Above this many positions, tombstones included, searches go through a hash index and class
// queries through a class index. At or below it, a plain walk is used unless an index already
// exists.
constexpr std::size_t kIndexThreshold = 32;

// Slot 0 is the object's root. A plug keeps separate lists for peers that are objects and peers
// that are properties, and this picks the list from the peer's slot.
PeerKind KindOf(std::int32_t slot) { return slot == 0 ? kObjects : kProperties; }
Direction Opposite(Direction d) { return d == kSources ? kDestinations : kSources; }

// Null for a null object or for a slot that is not live, so callers can test the slot and fetch
// its record in one step.
PropRecord* Record(const KVyxObject* object, std::int32_t slot) {
    if (object == nullptr) return nullptr;
    ObjectData& data = Access::Data(*object);
    if (!IsLiveSlot(data, slot)) return nullptr;
    return &data.records[static_cast<std::size_t>(slot)];
}

// The way to a plug's list for one direction and one kind of peer. `kind` describes the other end,
// not this plug. Without `create`, a missing list gives null, which callers treat as no
// connections.
ConnectionList* ListOf(const KVyxObject* object, std::int32_t slot, Direction direction,
                       PeerKind kind, bool create) {
    if (object == nullptr) return nullptr;
    PlugConnections* connections = nullptr;
    if (slot == 0) {
        // Object level: kept with the object's data, no trip to the property table.
        connections = &Access::Data(*object).rootConnections;
    } else {
        PropRecord* record = Record(object, slot);
        if (record == nullptr) return nullptr;
        if (record->connections == nullptr) {
            if (!create) return nullptr;
            // connectedRecords counts the properties that own a connections block; FreeConnections
            // takes this one off again.
            record->connections = new PropertyConnections();
            ++Access::Data(*object).connectedRecords;
        }
        connections = record->connections;
    }
    // A reference to the pointer, so that a list created below is stored in the plug and found by
    // the next call.
    ConnectionList*& list = connections->lists[direction][kind];
    // The cast to PropertyConnections needs the block really to be one. The built-in room serves
    // one list only; the plug's other lists are allocated singly, and the destructors rely on that
    // split.
    if (list == nullptr && create) {
        // A plug's first list takes the room that came with its connections.
        list = connections->Empty()
                   ? &static_cast<PropertyConnections*>(connections)->first
                   : new ConnectionList();
    }
    return list;
}

// ---- the Fenwick tree's storage ---------------------------------------------------------------

std::size_t FenwickSize(const ConnectionList& list) { return list.fenwick ? list.fenwick->size() : 0; }

// Without a tree FenwickSize is 0, which differs from the size of any non-empty list, so
// PositionOfRank builds a new one when it next needs it.
void FenwickClear(ConnectionList& list) { list.fenwick.reset(); }

// Creates the vector on first use, so lists that never have tombstones do not pay for it.
std::vector<std::int32_t>& FenwickData(ConnectionList& list) {
    if (!list.fenwick) list.fenwick.reset(new std::vector<std::int32_t>());
    return *list.fenwick;
}

// ---- Fenwick tree over live marks -------------------------------------------------------------

std::int32_t LowBit(std::int32_t k) { return k & -k; }

// Node k (1-based) holds the number of live links in the LowBit(k) positions ending at k. Each
// node passes its finished sum to its parent, which makes the build linear. Live marks 1, 0, 1, 1
// give the nodes 1, 1, 1, 3.
void FenwickBuild(ConnectionList& list) {
    const std::int32_t n = static_cast<std::int32_t>(list.links.size());
    std::vector<std::int32_t>& tree = FenwickData(list);
    tree.assign(static_cast<std::size_t>(n), 0);
    for (std::int32_t k = 1; k <= n; ++k) {
        tree[static_cast<std::size_t>(k - 1)] +=
            list.links[static_cast<std::size_t>(k - 1)].object ? 1 : 0;
        const std::int32_t parent = k + LowBit(k);
        if (parent <= n) {
            tree[static_cast<std::size_t>(parent - 1)] += tree[static_cast<std::size_t>(k - 1)];
        }
    }
}

// Number of live links among the first k positions, found by stripping the lowest set bit at each
// step. With nodes 1, 1, 1, 3 and k = 3 it adds node 3 and node 2, 1 + 1 = 2.
std::int32_t FenwickPrefix(const ConnectionList& list, std::int32_t k) {
    std::int32_t sum = 0;
    for (; k > 0; k -= LowBit(k)) sum += (*list.fenwick)[static_cast<std::size_t>(k - 1)];
    return sum;
}

// `position` is 0-based while the nodes are 1-based, hence the + 1. Every node that covers the
// position changes: with four nodes, position 2 updates nodes 3 and 4.
void FenwickAdd(ConnectionList& list, std::int32_t position, std::int32_t delta) {
    std::vector<std::int32_t>& tree = *list.fenwick;
    const std::int32_t n = static_cast<std::int32_t>(tree.size());
    for (std::int32_t k = position + 1; k <= n; k += LowBit(k)) {
        tree[static_cast<std::size_t>(k - 1)] += delta;
    }
}

// Call it after the link was pushed and while the tree is exactly one node short; the new link
// must be live.
void FenwickAppend(ConnectionList& list) {
    // The new last position k covers (k - lowbit(k), k].
    const std::int32_t k = static_cast<std::int32_t>(list.links.size());
    // Counts the live links the new node covers before its own position, then adds 1 for the new
    // link. After nodes 1, 1, 1, 3, a fifth link gets 3 - 3 + 1 = 1 and a sixth gets 4 - 3 + 1 =
    // 2.
    const std::int32_t value = FenwickPrefix(list, k - 1) - FenwickPrefix(list, k - LowBit(k)) + 1;
    list.fenwick->push_back(value);
}

// Finds the live link with 0-based `rank`, which must be below the live count, in O(log n). It
// advances over the longest run of positions that holds at most `rank` live links; the next
// position is the answer.
std::int32_t FenwickSelect(const ConnectionList& list, std::int32_t rank) {
    const std::vector<std::int32_t>& tree = *list.fenwick;
    const std::int32_t n = static_cast<std::int32_t>(tree.size());
    // Grows to the largest power of two that fits in the tree, the widest block the descent can
    // skip.
    std::int32_t step = 1;
    while (step * 2 <= n) step *= 2;
    std::int32_t position = 0;
    std::int32_t remaining = rank + 1;
    for (; step > 0; step /= 2) {
        const std::int32_t next = position + step;
        // With nodes 1, 1, 1, 3 and rank 1, remaining starts at 2. Step 4 sees 3 and stays, step 2
        // sees 1 and moves to position 2 with 1 remaining, and step 1 sees 1 and stays. Position 2
        // is the second live link.
        if (next <= n && tree[static_cast<std::size_t>(next - 1)] < remaining) {
            position = next;
            remaining -= tree[static_cast<std::size_t>(next - 1)];
        }
    }
    return position;  // 0-based position of the wanted link
}

// ---- list operations --------------------------------------------------------------------------

std::int32_t PositionOfRank(ConnectionList& list, int rank) {
    // Callers rely on -1 for every rank outside the live links, so they need no range test of
    // their own.
    if (rank < 0 || rank >= list.live) return -1;
    // Without gaps the rank is the position, and no tree is needed.
    if (list.tombstones == 0) return rank;
    // A tree whose size differs from the list's is missing or outdated. One of equal size has been
    // kept current by Append and RemoveAt.
    if (FenwickSize(list) != list.links.size()) FenwickBuild(list);
    return FenwickSelect(list, rank);
}

// Maps each live peer to its position, replacing any earlier map. Tombstones are left out, so a
// lookup cannot return one.
void BuildIndex(ConnectionList& list) {
    list.index.reset(new std::unordered_map<LinkKey, std::int32_t, LinkKeyHash>());
    list.index->reserve(list.links.size());
    for (std::size_t i = 0; i < list.links.size(); ++i) {
        const Link& l = list.links[i];
        if (l.object) (*list.index)[LinkKey{l.object, l.slot}] = static_cast<std::int32_t>(i);
    }
}

// Position of the peer (object, slot), or -1. `object` must not be null, since tombstones have a
// null object. An index built here is kept even if the list shrinks below the threshold again.
std::int32_t FindPosition(ConnectionList& list, const KVyxObject* object, std::int32_t slot) {
    if (!list.index && list.links.size() > kIndexThreshold) BuildIndex(list);
    if (list.index) {
        auto it = list.index->find(LinkKey{object, slot});
        return it == list.index->end() ? -1 : it->second;
    }
    for (std::size_t i = 0; i < list.links.size(); ++i) {
        const Link& l = list.links[i];
        if (l.object == object && l.slot == slot) return static_cast<std::int32_t>(i);
    }
    return -1;
}

/// The key of a criteria view: the criteria's serial; 0 for none.
std::uint64_t FilterKey(const KVyxCriteria* criteria) { return criteria ? criteria->GetSerial() : 0ULL; }

// `classId` takes precedence over `criteria`. An invalid class selects nothing, while giving
// neither selects everything.
bool Selected(const KVyxObject* object, const KVyxCriteria* criteria, const kVyxClassId* classId) {
    if (classId) return classId->IsValid() && object->Is(*classId);
    return criteria == nullptr || criteria->IsValid(object);
}

// ---- class index ------------------------------------------------------------------------------

/// The bucket key of `object`: its class and its run-time class.
void ExactClass(const KVyxObject& object, std::int32_t& classId, std::int32_t& runtimeId) {
    classId = object.GetClassId().GetValue();
    const kVyxClassId runtime = object.GetRuntimeClassId();
    // All invalid runtime ids become -1, so objects without a runtime class share one bucket per
    // class.
    runtimeId = runtime.IsValid() ? runtime.GetValue() : -1;
}

/// True when the objects of `bucket` are of class `classId` (as `KVyxPlug::Is` tells).
bool BucketIs(const ClassPositions& bucket, const kVyxClassId& classId) {
    return kVyxClassId(bucket.classId).Is(classId) ||
           (bucket.runtimeId >= 0 && kVyxClassId(bucket.runtimeId).Is(classId));
}

// Searches the buckets one by one, which suits a list whose objects have few distinct classes, and
// adds an empty bucket for a new pair of classes.
ClassPositions& BucketFor(ClassViews& index, const KVyxObject& object) {
    std::int32_t classId;
    std::int32_t runtimeId;
    ExactClass(object, classId, runtimeId);
    for (ClassPositions& bucket : index.buckets) {
        if (bucket.classId == classId && bucket.runtimeId == runtimeId) return bucket;
    }
    index.buckets.emplace_back();
    index.buckets.back().classId = classId;
    index.buckets.back().runtimeId = runtimeId;
    return index.buckets.back();
}

/// The class index of an object list, built by one walk of the list when it has none.
ClassViews& ClassIndexOf(ConnectionList& list) {
    if (!list.classViews) {
        list.classViews.reset(new ClassViews());
        // Walking in list order leaves each bucket's positions ascending. The binary searches,
        // merges and cuts made on them later depend on that.
        for (std::size_t i = 0; i < list.links.size(); ++i) {
            if (const KVyxObject* object = list.links[i].object)
                BucketFor(*list.classViews, *object).positions.push_back(static_cast<std::int32_t>(i));
        }
    }
    return *list.classViews;
}

/// Drops the positions of removed links from `entry`.
void Sweep(const ConnectionList& list, ClassPositions& entry) {
    // A tombstone adds nothing to the entry but a stale count; the removal work is put off until
    // someone needs exact positions.
    if (entry.stale == 0) return;
    entry.positions.erase(std::remove_if(entry.positions.begin(), entry.positions.end(),
                                         [&](std::int32_t position) {
                                             return list.links[static_cast<std::size_t>(position)]
                                                        .object == nullptr;
                                         }),
                          entry.positions.end());
    entry.stale = 0;
}

/// The positions of the objects of class `classId` (valid) in a list with a class index: its
/// one bucket, or a view merged from several; null when no object is of that class.
ClassPositions* PositionsOf(ConnectionList& list, const kVyxClassId& classId) {
    ClassViews& index = ClassIndexOf(list);
    ClassPositions* single = nullptr;
    int matches = 0;
    for (ClassPositions& bucket : index.buckets) {
        // A bucket whose links are all gone is skipped, so it cannot force a merged view where one
        // bucket would do.
        if (bucket.Live() > 0 && BucketIs(bucket, classId)) {
            single = &bucket;
            ++matches;
        }
    }
    // With one matching bucket its positions are already the answer. It may still hold stale
    // positions, so the caller sweeps it.
    if (matches <= 1) return single;
    ClassPositions* view = nullptr;
    for (ClassPositions& candidate : index.views) {
        if (candidate.classId == classId.GetValue()) view = &candidate;
    }
    if (view == nullptr) {
        // The number of views is capped because each append and removal has to update them all.
        // When full, the least recently used view is overwritten.
        if (index.views.size() < ClassViews::kMaxViews) {
            index.views.emplace_back();
            view = &index.views.back();
        } else {
            view = &*std::min_element(index.views.begin(), index.views.end(),
                                      [](const ClassPositions& a, const ClassPositions& b) {
                                          return a.lastUse < b.lastUse;
                                      });
        }
        view->classId = classId.GetValue();
        view->stale = 0;
        view->positions.clear();
        for (ClassPositions& bucket : index.buckets) {
            if (bucket.Live() == 0 || !BucketIs(bucket, classId)) continue;
            // Sweeping first lets the view start with no stale positions, as its count of 0
            // claims.
            Sweep(list, bucket);
            const std::size_t middle = view->positions.size();
            view->positions.insert(view->positions.end(), bucket.positions.begin(),
                                   bucket.positions.end());
            // Both halves are ascending, so a merge restores list order: 0, 3 followed by 1, 4
            // becomes 0, 1, 3, 4.
            std::inplace_merge(view->positions.begin(),
                               view->positions.begin() + static_cast<std::ptrdiff_t>(middle),
                               view->positions.end());
        }
    }
    // Stamped on reuse as well as on creation, which is what makes the choice of the view to
    // overwrite follow recent use.
    view->lastUse = ++index.clock;
    return view;
}

/// Applies `change` to every bucket and view of `list`.
template <typename Change>
void ForEachClassEntry(ConnectionList& list, Change&& change) {
    // Without a class index there is nothing to keep up to date, so callers need not test for one.
    if (!list.classViews) return;
    for (ClassPositions& bucket : list.classViews->buckets) change(bucket);
    for (ClassPositions& view : list.classViews->views) change(view);
}

/// The link just appended at `position` joins its object's bucket and the views of its classes.
void ClassIndexAppend(ConnectionList& list, std::int32_t position) {
    const KVyxObject* object = list.links[static_cast<std::size_t>(position)].object;
    if (!list.classViews) {
        // Object lists that grow long get their index as they pass the threshold.
        if (list.links[static_cast<std::size_t>(position)].slot != 0 ||
            list.links.size() != kIndexThreshold + 1) {
            return;
        }
        // This walk already includes the new link, so returning here avoids entering it twice.
        ClassIndexOf(list);
        return;
    }
    // The new position is larger than any earlier one, so pushing it at the back keeps the entries
    // ascending.
    BucketFor(*list.classViews, *object).positions.push_back(position);
    for (ClassPositions& view : list.classViews->views) {
        if (object->Is(kVyxClassId(view.classId))) view.positions.push_back(position);
    }
}

/// The link at `position` is being removed and becomes a tombstone: it stays in the entries
/// that hold it until their next sweep.
void ClassIndexTombstone(ConnectionList& list, std::int32_t position) {
    ForEachClassEntry(list, [&](ClassPositions& entry) {
        // The positions are ascending, so each entry is tested in O(log n). An entry without the
        // position belongs to other classes and stays as it is.
        if (std::binary_search(entry.positions.begin(), entry.positions.end(), position))
            ++entry.stale;
    });
}

/// The list was cut after removing its last link (`removed`) and the tombstones before it: the
/// entries give up the positions beyond, before a later link takes one of them again.
void ClassIndexTruncate(ConnectionList& list, std::int32_t removed) {
    const std::int32_t size = static_cast<std::int32_t>(list.links.size());
    ForEachClassEntry(list, [&](ClassPositions& entry) {
        // Suppose position 3 is a tombstone and the last link, at 4, is removed: the list shrinks
        // to 3 positions. An entry holding both pops 4 without touching its stale count, as 4 was
        // live until now, and pops 3 with one stale fewer.
        while (!entry.positions.empty() && entry.positions.back() >= size) {
            if (entry.positions.back() != removed) --entry.stale;
            entry.positions.pop_back();
        }
    });
}

/// The links moved: the one at old position `p` is now at `newPositions[p]` (-1: gone). The
/// entries follow, in the links' new order.
void ClassIndexRemap(ConnectionList& list, const std::vector<std::int32_t>& newPositions,
                     bool reordered) {
    ForEachClassEntry(list, [&](ClassPositions& entry) {
        std::size_t kept = 0;
        for (const std::int32_t position : entry.positions) {
            const std::int32_t moved = newPositions[static_cast<std::size_t>(position)];
            // The write index cannot pass the read index, so the positions are rewritten in place.
            if (moved >= 0) entry.positions[kept++] = moved;
        }
        entry.positions.resize(kept);
        entry.stale = 0;
        // Compaction keeps the links' relative order, so only a true reordering needs the sort.
        if (reordered) std::sort(entry.positions.begin(), entry.positions.end());
    });
}

// Adds a live link at the end and brings every helper structure along. The caller must have ruled
// out a duplicate, because the index keeps one position per peer.
std::int32_t Append(ConnectionList& list, const Link& link) {
    list.links.push_back(link);
    const std::int32_t position = static_cast<std::int32_t>(list.links.size()) - 1;
    ++list.live;
    // The version marks cached filter results as out of date.
    ++list.version;
    ClassIndexAppend(list, position);
    // A tree exactly one node short is extended; any other tree is dropped and rebuilt on demand.
    // A list with neither a tree nor tombstones needs no work here.
    if (FenwickSize(list) != 0 || list.tombstones > 0) {
        if (FenwickSize(list) + 1 == list.links.size()) {
            FenwickAppend(list);
        } else {
            FenwickClear(list);
        }
    }
    if (list.index) (*list.index)[LinkKey{link.object, link.slot}] = position;
    return position;
}

/// Moves the live links of `list` (owned by plug (owner, slot), direction `direction`) to the
/// front and tells every peer the new positions.
void Compact(ConnectionList& list, std::int32_t ownerSlot, Direction direction) {
    // Old-to-new positions are needed only by the class index, so a list without one skips the
    // table. Later an empty table stands for that case.
    std::vector<std::int32_t> newPositions;
    if (list.classViews) newPositions.assign(list.links.size(), -1);
    std::size_t j = 0;
    for (std::size_t i = 0; i < list.links.size(); ++i) {
        const Link link = list.links[i];
        if (link.object == nullptr) continue;
        if (!newPositions.empty()) newPositions[i] = static_cast<std::int32_t>(j);
        // Links before the first gap keep their place, so their peers and index entries are
        // already right.
        if (i != j) {
            list.links[j] = link;
            // The peer's record of this link's position must follow the move, or a later removal
            // from that side would hit the wrong link. The peer is a list of the opposite
            // direction, so it is not the one being moved.
            ConnectionList* peer =
                ListOf(link.object, link.slot, Opposite(direction), KindOf(ownerSlot), false);
            if (peer) peer->links[static_cast<std::size_t>(link.peerPos)].peerPos =
                static_cast<std::int32_t>(j);
            if (list.index) (*list.index)[LinkKey{link.object, link.slot}] = static_cast<std::int32_t>(j);
        }
        ++j;
    }
    ClassIndexRemap(list, newPositions, false);
    list.links.truncate(j);
    list.tombstones = 0;
    FenwickClear(list);
    ++list.version;
    // Gives memory back only when it is large and mostly unused. With capacity 128, 31 links
    // shrink it (128 > 124) and 32 do not.
    if (list.links.capacity() > 64 && list.links.capacity() > 4 * list.links.size()) {
        list.links.shrink_to_fit();
    }
}

// Removes one side of a connection only; the caller must remove the other. Order is kept, since
// the link is either cut from the end or left as a tombstone.
void RemoveAt(ConnectionList& list, std::int32_t position, std::int32_t ownerSlot,
              Direction direction) {
    Link& link = list.links[static_cast<std::size_t>(position)];
    if (link.object == nullptr) return;
    // The key comes from the link itself, so this must run before the link is popped or its object
    // is cleared.
    if (list.index) list.index->erase(LinkKey{link.object, link.slot});
    --list.live;
    ++list.version;
    if (static_cast<std::size_t>(position) + 1 == list.links.size()) {
        list.links.pop_back();
        // Tombstones left at the end go too, so a non-empty list ends with a live link.
        while (!list.links.empty() && list.links.back().object == nullptr) {
            list.links.pop_back();
            --list.tombstones;
        }
        ClassIndexTruncate(list, position);
        // A node covers only positions up to its own, so cutting the tail leaves the remaining
        // nodes correct.
        if (FenwickSize(list) > list.links.size()) list.fenwick->resize(list.links.size());
        return;
    }
    ClassIndexTombstone(list, position);
    link.object = nullptr;
    ++list.tombstones;
    // Only a full tree is adjusted; a missing one is built from the links, where this position now
    // counts as 0.
    if (FenwickSize(list) == list.links.size()) FenwickAdd(list, position, -1);
    // Longer lists wait until more than half of their positions are tombstones, so the cost is
    // spread over many removals. With 40 positions, 20 tombstones stay and the 21st triggers the
    // move.
    if (list.links.size() <= kSmallList ||
        static_cast<std::size_t>(list.tombstones) * 2 > list.links.size()) {
        Compact(list, ownerSlot, direction);
    }
}

// Empties the list and frees what it holds, but tells no peer; their links must already be gone.
// The ConnectionList itself stays with its plug for reuse.
void ResetList(ConnectionList& list) {
    list.links.clear();
    list.links.shrink_to_fit();
    list.live = 0;
    list.tombstones = 0;
    FenwickClear(list);
    list.index.reset();
    list.filter.reset();
    list.classViews.reset();
    ++list.version;
}

/// True when the criteria's answer for an object follows from its classes alone and `list` has
/// a class index to read it from: one test per bucket then answers for all its objects.
bool ByClass(const ConnectionList& list, const KVyxCriteria* criteria) {
    return list.classViews && criteria != nullptr && criteria->GetQuery() != nullptr &&
           criteria->GetQuery()->IsClassTest();
}

/// Whether the objects of `bucket` (live ones left) pass `criteria`, told by its first one.
bool BucketSelected(const ConnectionList& list, ClassPositions& bucket,
                    const KVyxCriteria& criteria) {
    // After the sweep the first position belongs to a live link. The bucket must have one, or
    // front() would read an empty vector.
    Sweep(list, bucket);
    return criteria.IsValid(
        list.links[static_cast<std::size_t>(bucket.positions.front())].object);
}

// Returns the positions of the links that pass, in list order. Each list caches one result, valid
// for one criteria key and one list version, so alternating two criteria recomputes each time.
// `accept` is used only when classes alone cannot decide.
template <typename Predicate>
const std::vector<std::int32_t>& FilterPositions(ConnectionList& list, std::uint64_t key,
                                                 const KVyxCriteria* criteria,
                                                 Predicate&& accept) {
    if (!list.filter) list.filter.reset(new FilterCache());
    FilterCache& cache = *list.filter;
    if (cache.key != key || cache.version != list.version) {
        cache.positions.clear();
        if (ByClass(list, criteria)) {
            // The selected buckets' positions, in the list's order.
            for (ClassPositions& bucket : list.classViews->buckets) {
                // One test settles a whole bucket: 1000 objects in three buckets take three
                // criteria calls.
                if (bucket.Live() == 0 || !BucketSelected(list, bucket, *criteria)) continue;
                const std::size_t middle = cache.positions.size();
                cache.positions.insert(cache.positions.end(), bucket.positions.begin(),
                                       bucket.positions.end());
                std::inplace_merge(cache.positions.begin(),
                                   cache.positions.begin() + static_cast<std::ptrdiff_t>(middle),
                                   cache.positions.end());
            }
        } else {
            for (std::size_t i = 0; i < list.links.size(); ++i) {
                const Link& l = list.links[i];
                if (l.object && accept(l.object))
                    cache.positions.push_back(static_cast<std::int32_t>(i));
            }
        }
        cache.key = key;
        cache.version = list.version;
    }
    return cache.positions;
}

}  // namespace

// Makes `src` a source of `dst`. False means the connection is not allowed: a missing object, a
// plug with itself, an object being destroyed, different managers or a slot that is not live.
bool Connect(KVyxObject* dst, std::int32_t dstSlot, KVyxObject* src, std::int32_t srcSlot) {
    if (dst == nullptr || src == nullptr || (dst == src && dstSlot == srcSlot)) return false;
    if (Access::BeingDestroyed(*dst) || Access::BeingDestroyed(*src)) return false;
    if (Access::Manager(*dst) != Access::Manager(*src)) return false;
    // Checked before any list is created, so a refused call leaves no empty list behind and both
    // lists below exist.
    if (Record(dst, dstSlot) == nullptr || Record(src, srcSlot) == nullptr) return false;
    ConnectionList* sources = ListOf(dst, dstSlot, kSources, KindOf(srcSlot), true);
    ConnectionList* destinations = ListOf(src, srcSlot, kDestinations, KindOf(dstSlot), true);
    // Both sides hold every connection, so searching the shorter list is enough.
    ConnectionList& smaller = sources->live <= destinations->live ? *sources : *destinations;
    const bool found = &smaller == sources ? FindPosition(*sources, src, srcSlot) >= 0
                                           : FindPosition(*destinations, dst, dstSlot) >= 0;
    // Connecting twice succeeds without adding a second link.
    if (found) return true;
    // Both positions are read before either append, since each link stores the place of the other.
    // With 2 positions in `sources` and 5 in `destinations`, the source link records 5 and the
    // destination link records 2.
    const std::int32_t sourcePos = static_cast<std::int32_t>(sources->links.size());
    const std::int32_t destinationPos = static_cast<std::int32_t>(destinations->links.size());
    Append(*sources, Link{src, srcSlot, destinationPos});
    Append(*destinations, Link{dst, dstSlot, sourcePos});
    return true;
}

// Searches the shorter list and reads the other side's position from the link found there, so the
// longer list is not searched. False means there was no such connection.
bool Disconnect(KVyxObject* dst, std::int32_t dstSlot, KVyxObject* src, std::int32_t srcSlot) {
    ConnectionList* sources = ListOf(dst, dstSlot, kSources, KindOf(srcSlot), false);
    ConnectionList* destinations = ListOf(src, srcSlot, kDestinations, KindOf(dstSlot), false);
    if (sources == nullptr || destinations == nullptr) return false;
    std::int32_t sourcePos;
    std::int32_t destinationPos;
    if (sources->live <= destinations->live) {
        sourcePos = FindPosition(*sources, src, srcSlot);
        if (sourcePos < 0) return false;
        destinationPos = sources->links[static_cast<std::size_t>(sourcePos)].peerPos;
    } else {
        destinationPos = FindPosition(*destinations, dst, dstSlot);
        if (destinationPos < 0) return false;
        sourcePos = destinations->links[static_cast<std::size_t>(destinationPos)].peerPos;
    }
    // Removing from `sources` may move its other links, but that rewrites only the positions
    // recorded by their peers. Nothing moves within `destinations`, so destinationPos is still
    // right for the second call.
    RemoveAt(*sources, sourcePos, dstSlot, kSources);
    RemoveAt(*destinations, destinationPos, srcSlot, kDestinations);
    return true;
}

// Searches the shorter side like Disconnect. The search may build that list's index, so this is
// not a purely reading call.
bool IsConnected(const KVyxObject* dst, std::int32_t dstSlot, const KVyxObject* src,
                 std::int32_t srcSlot) {
    ConnectionList* sources = ListOf(dst, dstSlot, kSources, KindOf(srcSlot), false);
    ConnectionList* destinations = ListOf(src, srcSlot, kDestinations, KindOf(dstSlot), false);
    if (sources == nullptr || destinations == nullptr) return false;
    if (sources->live <= destinations->live) return FindPosition(*sources, src, srcSlot) >= 0;
    return FindPosition(*destinations, dst, dstSlot) >= 0;
}

// Removes all links of a plug in both directions and for both kinds of peer. Each peer's side is
// removed singly, and this plug's lists are then emptied at once.
void DisconnectPlug(KVyxObject* object, std::int32_t slot) {
    PropRecord* record = Record(object, slot);
    if (record == nullptr || record->connections == nullptr) return;
    for (int d = 0; d < 2; ++d) {
        const Direction direction = static_cast<Direction>(d);
        for (int k = 0; k < 2; ++k) {
            if (record->connections->lists[d][k] == nullptr) continue;
            ConnectionList& list = *record->connections->lists[d][k];
            for (std::size_t i = 0; i < list.links.size(); ++i) {
                // Read afresh in each round, because a peer's compaction may have rewritten the
                // peerPos of links still to come.
                const Link link = list.links[i];
                if (link.object == nullptr) continue;
                ConnectionList* peer =
                    ListOf(link.object, link.slot, Opposite(direction), KindOf(slot), false);
                if (peer) RemoveAt(*peer, link.peerPos, link.slot, Opposite(direction));
            }
            ResetList(list);
        }
    }
}

// Counts live links, not positions, so it also bounds the index that LinkAt accepts.
int LinkCount(const KVyxObject* object, std::int32_t slot, Direction direction, PeerKind kind) {
    const ConnectionList* list = ListOf(object, slot, direction, kind, false);
    return list ? list->live : 0;
}

// `index` counts live links in connection order. The pointer leads into the list's storage, so it
// must not be kept across a change to the list. Null means out of range or no list.
const Link* LinkAt(const KVyxObject* object, std::int32_t slot, Direction direction,
                   PeerKind kind, int index) {
    ConnectionList* list = ListOf(object, slot, direction, kind, false);
    if (list == nullptr) return nullptr;
    const std::int32_t position = PositionOfRank(*list, index);
    return position < 0 ? nullptr : &list->links[static_cast<std::size_t>(position)];
}

// Counts connected objects only, not properties. `classId` is considered before `criteria`; with
// neither, the live count is the answer.
int FilteredCount(const KVyxObject* object, std::int32_t slot, Direction direction,
                  const KVyxCriteria* criteria, const kVyxClassId* classId) {
    ConnectionList* list = ListOf(object, slot, direction, kObjects, false);
    if (list == nullptr) return 0;
    if (classId) {
        if (!classId->IsValid()) return 0;
        // A short list without a class index is simply walked, which costs less than building one.
        if (!list->classViews && list->links.size() <= kIndexThreshold) {
            int count = 0;
            for (const Link& l : list->links) count += l.object && l.object->Is(*classId) ? 1 : 0;
            return count;
        }
        int count = 0;
        // Live() leaves out stale positions, so the buckets need no sweep before they are added
        // up.
        for (const ClassPositions& bucket : ClassIndexOf(*list).buckets) {
            if (bucket.Live() > 0 && BucketIs(bucket, *classId)) count += bucket.Live();
        }
        return count;
    }
    const std::uint64_t key = FilterKey(criteria);
    if (key == 0) return list->live;
    // Used when no current cached result exists. If one does, its size is returned below without
    // testing the criteria again.
    if (ByClass(*list, criteria) &&
        (!list->filter || list->filter->key != key || list->filter->version != list->version)) {
        // A sum over the buckets the criteria selects; no view is made for a count.
        int count = 0;
        for (ClassPositions& bucket : list->classViews->buckets) {
            if (bucket.Live() > 0 && BucketSelected(*list, bucket, *criteria))
                count += bucket.Live();
        }
        return count;
    }
    return static_cast<int>(
        FilterPositions(*list, key, criteria,
                        [&](const KVyxObject* o) { return Selected(o, criteria, classId); })
            .size());
}

// The counterpart of FilteredCount: valid indexes run from 0 to its result minus one for the same
// arguments, and others give null.
KVyxObject* FilteredAt(const KVyxObject* object, std::int32_t slot, Direction direction,
                       const KVyxCriteria* criteria, const kVyxClassId* classId, int index) {
    ConnectionList* list = ListOf(object, slot, direction, kObjects, false);
    if (list == nullptr || index < 0) return nullptr;
    if (classId) {
        if (!classId->IsValid()) return nullptr;
        if (!list->classViews && list->links.size() <= kIndexThreshold) {
            for (const Link& l : list->links) {
                // The index drops only on a match, because && stops before it otherwise. With
                // matches at positions 0 and 2 and index 1, the first lowers it to 0 and the
                // second is returned.
                if (l.object && l.object->Is(*classId) && index-- == 0) return l.object;
            }
            return nullptr;
        }
        ClassPositions* positions = PositionsOf(*list, *classId);
        if (positions == nullptr) return nullptr;
        // Stale positions would shift the index, so they are dropped before it is applied.
        Sweep(*list, *positions);
        if (static_cast<std::size_t>(index) >= positions->positions.size()) return nullptr;
        return list->links[static_cast<std::size_t>(
                               positions->positions[static_cast<std::size_t>(index)])]
            .object;
    }
    const std::uint64_t key = FilterKey(criteria);
    if (key == 0) {
        const std::int32_t position = PositionOfRank(*list, index);
        return position < 0 ? nullptr : list->links[static_cast<std::size_t>(position)].object;
    }
    const std::vector<std::int32_t>& positions = FilterPositions(
        *list, key, criteria, [&](const KVyxObject* o) { return Selected(o, criteria, classId); });
    if (static_cast<std::size_t>(index) >= positions.size()) return nullptr;
    return list->links[static_cast<std::size_t>(positions[static_cast<std::size_t>(index)])].object;
}

// Returns the first object with this name at or after `startIndex`, which counts selected objects
// when there is a criteria and live links otherwise. A negative start means 0, and a null name
// finds nothing.
KVyxObject* FindByName(const KVyxObject* object, std::int32_t slot, Direction direction,
                       const KVyxCriteria* criteria, const char* name, int startIndex) {
    ConnectionList* list = ListOf(object, slot, direction, kObjects, false);
    if (list == nullptr || name == nullptr) return nullptr;
    if (startIndex < 0) startIndex = 0;
    const std::uint64_t key = FilterKey(criteria);
    if (key != 0) {
        const std::vector<std::int32_t>& positions =
            FilterPositions(*list, key, criteria,
                            [&](const KVyxObject* o) { return Selected(o, criteria, nullptr); });
        for (std::size_t i = static_cast<std::size_t>(startIndex); i < positions.size(); ++i) {
            KVyxObject* candidate = list->links[static_cast<std::size_t>(positions[i])].object;
            if (std::strcmp(candidate->GetName(), name) == 0) return candidate;
        }
        return nullptr;
    }
    // Turns the count of live links into a position, after which the walk goes by position and
    // skips tombstones.
    const std::int32_t start = PositionOfRank(*list, startIndex);
    if (start < 0) return nullptr;
    for (std::size_t i = static_cast<std::size_t>(start); i < list->links.size(); ++i) {
        KVyxObject* candidate = list->links[i].object;
        if (candidate && std::strcmp(candidate->GetName(), name) == 0) return candidate;
    }
    return nullptr;
}

// Disconnects every object selected by `classId` or `criteria` on one side of the plug, and tells
// whether any was selected.
bool DisconnectObjects(KVyxObject* object, std::int32_t slot, Direction direction,
                       const KVyxCriteria* criteria, const kVyxClassId* classId) {
    ConnectionList* list = ListOf(object, slot, direction, kObjects, false);
    if (list == nullptr) return false;
    // The selected peers, taken before any link goes: a few in place, more on the heap.
    constexpr std::size_t kInPlace = 8;
    KVyxObject* inPlace[kInPlace];
    std::vector<KVyxObject*> more;
    std::size_t count = 0;
    for (const Link& l : list->links) {
        if (l.object == nullptr || !Selected(l.object, criteria, classId)) continue;
        if (count < kInPlace) {
            inPlace[count] = l.object;
        } else {
            // The ninth object moves the first eight to the heap, so `more` then holds the
            // complete selection and not just the overflow.
            if (more.empty()) more.assign(inPlace, inPlace + kInPlace);
            more.push_back(l.object);
        }
        ++count;
    }
    KVyxObject* const* selected = count <= kInPlace ? inPlace : more.data();
    for (std::size_t i = 0; i < count; ++i) {
        // Disconnect expects the destination first, so the direction decides which end this plug
        // takes. The peers are object roots, hence slot 0.
        if (direction == kSources) {
            Disconnect(object, slot, selected[i], 0);
        } else {
            Disconnect(selected[i], 0, object, slot);
        }
    }
    return count != 0;
}

// Puts the links into the given order, which must name each live link exactly once. All checks run
// before any link moves, so a false result leaves the order unchanged.
bool ReorderLinks(KVyxObject* object, std::int32_t slot, Direction direction, PeerKind kind,
                  const std::vector<LinkKey>& order) {
    ConnectionList* list = ListOf(object, slot, direction, kind, false);
    const std::int32_t live = list ? list->live : 0;
    // Equal counts, together with the test for repeats below, prove that no live link is left out.
    if (static_cast<std::int32_t>(order.size()) != live) return false;
    if (live == 0) return true;
    // Positions of the wanted links; each must be live and named once.
    std::vector<std::int32_t> positions;
    positions.reserve(order.size());
    std::vector<bool> taken(list->links.size(), false);
    for (const LinkKey& key : order) {
        if (key.object == nullptr || KindOf(key.slot) != kind) return false;
        const std::int32_t position = FindPosition(*list, key.object, key.slot);
        if (position < 0 || taken[static_cast<std::size_t>(position)]) return false;
        taken[static_cast<std::size_t>(position)] = true;
        positions.push_back(position);
    }
    std::vector<std::int32_t> newPositions;
    if (list->classViews) newPositions.assign(list->links.size(), -1);
    std::vector<Link> links;
    links.reserve(order.size());
    // Say A is at 0, a tombstone at 1 and B at 2, and the order is B, A. Then `positions` is 2, 0
    // and `newPositions` is 1, -1, 0; B's peer records 0 and A's peer records 1.
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (!newPositions.empty())
            newPositions[static_cast<std::size_t>(positions[i])] = static_cast<std::int32_t>(i);
        const Link link = list->links[static_cast<std::size_t>(positions[i])];
        links.push_back(link);
        ConnectionList* peer = ListOf(link.object, link.slot, Opposite(direction), KindOf(slot), false);
        if (peer) peer->links[static_cast<std::size_t>(link.peerPos)].peerPos = static_cast<std::int32_t>(i);
    }
    ClassIndexRemap(*list, newPositions, true);
    // The new links contain no tombstones, so the count is reset and the tree dropped.
    list->links.assign(links.data(), links.size());
    list->tombstones = 0;
    FenwickClear(*list);
    ++list->version;
    // The old map holds the former positions, so it is rebuilt at once while the list keeps using
    // it.
    if (list->index) BuildIndex(*list);
    return true;
}

// Drops the class index of each list that holds this object's root as a peer. Buckets record an
// object's classes at the time it was entered, so this is needed when those classes change. A
// later class query on a long list builds the index again.
void ForgetClassViewsOf(KVyxObject* object) {
    for (int d = 0; d < 2; ++d) {
        const Direction direction = static_cast<Direction>(d);
        for (int k = 0; k < 2; ++k) {
            ConnectionList* list = ListOf(object, 0, direction, static_cast<PeerKind>(k), false);
            if (list == nullptr) continue;
            for (const Link& link : list->links) {
                if (link.object == nullptr) continue;
                ConnectionList* peer =
                    ListOf(link.object, link.slot, Opposite(direction), kObjects, false);
                if (peer) peer->classViews.reset();
            }
        }
    }
}

// Frees the lists without telling any peer, so links to peers that live on must be removed
// beforehand.
PlugConnections::~PlugConnections() {
    for (auto& byKind : lists) {
        for (ConnectionList* list : byKind) delete list;
    }
}

// Runs before the base destructor, which would otherwise delete a list that is a member of this
// object and not a heap block of its own.
PropertyConnections::~PropertyConnections() {
    // The list in the room goes with it, not on its own.
    for (auto& byKind : lists) {
        for (ConnectionList*& list : byKind) {
            if (list == &first) list = nullptr;
        }
    }
}

void FreeConnections(ObjectData& data, PropRecord& record) {
    if (record.connections == nullptr) return;
    // A property's connections are always `PropertyConnections` (the root's live with the
    // object's data and are never freed here).
    delete static_cast<PropertyConnections*>(record.connections);
    // With the pointer cleared, ListOf can create a new block for this property later, and a
    // second call here does nothing.
    record.connections = nullptr;
    --data.connectedRecords;
}

}  // namespace vyx_detail
