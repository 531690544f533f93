// Connections between plugs (an object's root or one of its properties). Each connection is held
// twice, once in each plug's list, and each side records the other's position, so removing it is
// O(1). Lists keep connection order; removal leaves a tombstone that a later compaction clears.

#include <algorithm>
#include <cstring>
#include <vector>

#include "vyx/internal/VyxInternal.h"

namespace vyx_detail {
namespace {

constexpr std::size_t kSmallList = 16;
constexpr std::size_t kIndexThreshold = 32;

PeerKind KindOf(std::int32_t slot) { return slot == 0 ? kObjects : kProperties; }
Direction Opposite(Direction d) { return d == kSources ? kDestinations : kSources; }

PropRecord* Record(const KVyxObject* object, std::int32_t slot) {
    if (object == nullptr) return nullptr;
    ObjectData& data = Access::Data(*object);
    if (!IsLiveSlot(data, slot)) return nullptr;
    return &data.records[static_cast<std::size_t>(slot)];
}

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
            record->connections = new PlugConnections();
        }
        connections = record->connections;
    }
    std::unique_ptr<ConnectionList>& list = connections->lists[direction][kind];
    if (list == nullptr) {
        if (!create) return nullptr;
        list.reset(new ConnectionList());
    }
    return list.get();
}

// ---- the Fenwick tree's storage ---------------------------------------------------------------

std::size_t FenwickSize(const ConnectionList& list) { return list.fenwick ? list.fenwick->size() : 0; }

void FenwickClear(ConnectionList& list) { list.fenwick.reset(); }

std::vector<std::int32_t>& FenwickData(ConnectionList& list) {
    if (!list.fenwick) list.fenwick.reset(new std::vector<std::int32_t>());
    return *list.fenwick;
}

// ---- Fenwick tree over live marks -------------------------------------------------------------

std::int32_t LowBit(std::int32_t k) { return k & -k; }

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

std::int32_t FenwickPrefix(const ConnectionList& list, std::int32_t k) {
    std::int32_t sum = 0;
    for (; k > 0; k -= LowBit(k)) sum += (*list.fenwick)[static_cast<std::size_t>(k - 1)];
    return sum;
}

void FenwickAdd(ConnectionList& list, std::int32_t position, std::int32_t delta) {
    std::vector<std::int32_t>& tree = *list.fenwick;
    const std::int32_t n = static_cast<std::int32_t>(tree.size());
    for (std::int32_t k = position + 1; k <= n; k += LowBit(k)) {
        tree[static_cast<std::size_t>(k - 1)] += delta;
    }
}

void FenwickAppend(ConnectionList& list) {
    // The new last position k covers (k - lowbit(k), k].
    const std::int32_t k = static_cast<std::int32_t>(list.links.size());
    const std::int32_t value = FenwickPrefix(list, k - 1) - FenwickPrefix(list, k - LowBit(k)) + 1;
    list.fenwick->push_back(value);
}

std::int32_t FenwickSelect(const ConnectionList& list, std::int32_t rank) {
    const std::vector<std::int32_t>& tree = *list.fenwick;
    const std::int32_t n = static_cast<std::int32_t>(tree.size());
    std::int32_t step = 1;
    while (step * 2 <= n) step *= 2;
    std::int32_t position = 0;
    std::int32_t remaining = rank + 1;
    for (; step > 0; step /= 2) {
        const std::int32_t next = position + step;
        if (next <= n && tree[static_cast<std::size_t>(next - 1)] < remaining) {
            position = next;
            remaining -= tree[static_cast<std::size_t>(next - 1)];
        }
    }
    return position;  // 0-based position of the wanted link
}

// ---- list operations --------------------------------------------------------------------------

std::int32_t PositionOfRank(ConnectionList& list, int rank) {
    if (rank < 0 || rank >= list.live) return -1;
    if (list.tombstones == 0) return rank;
    if (FenwickSize(list) != list.links.size()) FenwickBuild(list);
    return FenwickSelect(list, rank);
}

void BuildIndex(ConnectionList& list) {
    list.index.reset(new std::unordered_map<LinkKey, std::int32_t, LinkKeyHash>());
    list.index->reserve(list.links.size());
    for (std::size_t i = 0; i < list.links.size(); ++i) {
        const Link& l = list.links[i];
        if (l.object) (*list.index)[LinkKey{l.object, l.slot}] = static_cast<std::int32_t>(i);
    }
}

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

bool Selected(const KVyxObject* object, const KVyxCriteria* criteria, const kVyxClassId* classId) {
    if (classId) return classId->IsValid() && object->Is(*classId);
    return criteria == nullptr || criteria->IsValid(object);
}

// ---- class views ------------------------------------------------------------------------------

/// The view of `classId` in `list`, or null.
ClassView* FindClassView(ConnectionList& list, std::int32_t classId) {
    if (!list.classViews) return nullptr;
    for (ClassView& view : list.classViews->views) {
        if (view.classId == classId) return &view;
    }
    return nullptr;
}

/// The view of `classId` in `list` (valid), made by one scan when there is none.
ClassView& ClassViewOf(ConnectionList& list, const kVyxClassId& classId) {
    if (!list.classViews) list.classViews.reset(new ClassViews());
    ClassViews& views = *list.classViews;
    ClassView* view = FindClassView(list, classId.GetValue());
    if (view == nullptr) {
        if (views.views.size() < ClassViews::kMaxViews) {
            views.views.emplace_back();
            view = &views.views.back();
        } else {
            view = &*std::min_element(views.views.begin(), views.views.end(),
                                      [](const ClassView& a, const ClassView& b) {
                                          return a.lastUse < b.lastUse;
                                      });
        }
        view->classId = classId.GetValue();
        view->stale = 0;
        view->positions.clear();
        for (std::size_t i = 0; i < list.links.size(); ++i) {
            const KVyxObject* object = list.links[i].object;
            if (object && object->Is(classId)) view->positions.push_back(static_cast<std::int32_t>(i));
        }
    }
    view->lastUse = ++views.clock;
    return *view;
}

/// Drops the positions of removed links from `view`.
void SweepClassView(const ConnectionList& list, ClassView& view) {
    if (view.stale == 0) return;
    view.positions.erase(std::remove_if(view.positions.begin(), view.positions.end(),
                                        [&](std::int32_t position) {
                                            return list.links[static_cast<std::size_t>(position)]
                                                       .object == nullptr;
                                        }),
                         view.positions.end());
    view.stale = 0;
}

/// The link just appended at `position` joins the views of its object's classes.
void ClassViewsAppend(ConnectionList& list, std::int32_t position) {
    if (!list.classViews) return;
    const KVyxObject* object = list.links[static_cast<std::size_t>(position)].object;
    for (ClassView& view : list.classViews->views) {
        if (object->Is(kVyxClassId(view.classId))) view.positions.push_back(position);
    }
}

/// The link at `position` is being removed and becomes a tombstone: it stays in the views that
/// hold it until their next sweep.
void ClassViewsTombstone(ConnectionList& list, std::int32_t position) {
    if (!list.classViews) return;
    for (ClassView& view : list.classViews->views) {
        if (std::binary_search(view.positions.begin(), view.positions.end(), position)) ++view.stale;
    }
}

/// The list was cut to `size` links (the last one removed, then the tombstones before it): the
/// views give up the positions beyond, before a later link takes one of them again.
void ClassViewsTruncate(ConnectionList& list, std::int32_t removed) {
    if (!list.classViews) return;
    const std::int32_t size = static_cast<std::int32_t>(list.links.size());
    for (ClassView& view : list.classViews->views) {
        while (!view.positions.empty() && view.positions.back() >= size) {
            if (view.positions.back() != removed) --view.stale;
            view.positions.pop_back();
        }
    }
}

/// The links moved: the one at old position `p` is now at `newPositions[p]` (-1: gone). The
/// views follow, in the links' new order.
void ClassViewsRemap(ConnectionList& list, const std::vector<std::int32_t>& newPositions,
                     bool reordered) {
    if (!list.classViews) return;
    for (ClassView& view : list.classViews->views) {
        std::size_t kept = 0;
        for (const std::int32_t position : view.positions) {
            const std::int32_t moved = newPositions[static_cast<std::size_t>(position)];
            if (moved >= 0) view.positions[kept++] = moved;
        }
        view.positions.resize(kept);
        view.stale = 0;
        if (reordered) std::sort(view.positions.begin(), view.positions.end());
    }
}

std::int32_t Append(ConnectionList& list, const Link& link) {
    list.links.push_back(link);
    const std::int32_t position = static_cast<std::int32_t>(list.links.size()) - 1;
    ++list.live;
    ++list.version;
    ClassViewsAppend(list, position);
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
    std::vector<std::int32_t> newPositions;
    if (list.classViews) newPositions.assign(list.links.size(), -1);
    std::size_t j = 0;
    for (std::size_t i = 0; i < list.links.size(); ++i) {
        const Link link = list.links[i];
        if (link.object == nullptr) continue;
        if (!newPositions.empty()) newPositions[i] = static_cast<std::int32_t>(j);
        if (i != j) {
            list.links[j] = link;
            ConnectionList* peer =
                ListOf(link.object, link.slot, Opposite(direction), KindOf(ownerSlot), false);
            if (peer) peer->links[static_cast<std::size_t>(link.peerPos)].peerPos =
                static_cast<std::int32_t>(j);
            if (list.index) (*list.index)[LinkKey{link.object, link.slot}] = static_cast<std::int32_t>(j);
        }
        ++j;
    }
    ClassViewsRemap(list, newPositions, false);
    list.links.resize(j);
    list.tombstones = 0;
    FenwickClear(list);
    ++list.version;
    if (list.links.capacity() > 64 && list.links.capacity() > 4 * list.links.size()) {
        list.links.shrink_to_fit();
    }
}

void RemoveAt(ConnectionList& list, std::int32_t position, std::int32_t ownerSlot,
              Direction direction) {
    Link& link = list.links[static_cast<std::size_t>(position)];
    if (link.object == nullptr) return;
    if (list.index) list.index->erase(LinkKey{link.object, link.slot});
    --list.live;
    ++list.version;
    if (static_cast<std::size_t>(position) + 1 == list.links.size()) {
        list.links.pop_back();
        while (!list.links.empty() && list.links.back().object == nullptr) {
            list.links.pop_back();
            --list.tombstones;
        }
        ClassViewsTruncate(list, position);
        if (FenwickSize(list) > list.links.size()) list.fenwick->resize(list.links.size());
        return;
    }
    ClassViewsTombstone(list, position);
    link.object = nullptr;
    ++list.tombstones;
    if (FenwickSize(list) == list.links.size()) FenwickAdd(list, position, -1);
    if (list.links.size() <= kSmallList ||
        static_cast<std::size_t>(list.tombstones) * 2 > list.links.size()) {
        Compact(list, ownerSlot, direction);
    }
}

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

template <typename Predicate>
const std::vector<std::int32_t>& FilterPositions(ConnectionList& list, std::uint64_t key,
                                                 Predicate&& accept) {
    if (!list.filter) list.filter.reset(new FilterCache());
    FilterCache& cache = *list.filter;
    if (cache.key != key || cache.version != list.version) {
        cache.positions.clear();
        for (std::size_t i = 0; i < list.links.size(); ++i) {
            const Link& l = list.links[i];
            if (l.object && accept(l.object)) cache.positions.push_back(static_cast<std::int32_t>(i));
        }
        cache.key = key;
        cache.version = list.version;
    }
    return cache.positions;
}

}  // namespace

bool Connect(KVyxObject* dst, std::int32_t dstSlot, KVyxObject* src, std::int32_t srcSlot) {
    if (dst == nullptr || src == nullptr || (dst == src && dstSlot == srcSlot)) return false;
    if (Access::BeingDestroyed(*dst) || Access::BeingDestroyed(*src)) return false;
    if (Access::Manager(*dst) != Access::Manager(*src)) return false;
    if (Record(dst, dstSlot) == nullptr || Record(src, srcSlot) == nullptr) return false;
    ConnectionList* sources = ListOf(dst, dstSlot, kSources, KindOf(srcSlot), true);
    ConnectionList* destinations = ListOf(src, srcSlot, kDestinations, KindOf(dstSlot), true);
    ConnectionList& smaller = sources->live <= destinations->live ? *sources : *destinations;
    const bool found = &smaller == sources ? FindPosition(*sources, src, srcSlot) >= 0
                                           : FindPosition(*destinations, dst, dstSlot) >= 0;
    if (found) return true;
    const std::int32_t sourcePos = static_cast<std::int32_t>(sources->links.size());
    const std::int32_t destinationPos = static_cast<std::int32_t>(destinations->links.size());
    Append(*sources, Link{src, srcSlot, destinationPos});
    Append(*destinations, Link{dst, dstSlot, sourcePos});
    return true;
}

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
    RemoveAt(*sources, sourcePos, dstSlot, kSources);
    RemoveAt(*destinations, destinationPos, srcSlot, kDestinations);
    return true;
}

bool IsConnected(const KVyxObject* dst, std::int32_t dstSlot, const KVyxObject* src,
                 std::int32_t srcSlot) {
    ConnectionList* sources = ListOf(dst, dstSlot, kSources, KindOf(srcSlot), false);
    ConnectionList* destinations = ListOf(src, srcSlot, kDestinations, KindOf(dstSlot), false);
    if (sources == nullptr || destinations == nullptr) return false;
    if (sources->live <= destinations->live) return FindPosition(*sources, src, srcSlot) >= 0;
    return FindPosition(*destinations, dst, dstSlot) >= 0;
}

void DisconnectPlug(KVyxObject* object, std::int32_t slot) {
    PropRecord* record = Record(object, slot);
    if (record == nullptr || record->connections == nullptr) return;
    for (int d = 0; d < 2; ++d) {
        const Direction direction = static_cast<Direction>(d);
        for (int k = 0; k < 2; ++k) {
            if (record->connections->lists[d][k] == nullptr) continue;
            ConnectionList& list = *record->connections->lists[d][k];
            for (std::size_t i = 0; i < list.links.size(); ++i) {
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

int LinkCount(const KVyxObject* object, std::int32_t slot, Direction direction, PeerKind kind) {
    const ConnectionList* list = ListOf(object, slot, direction, kind, false);
    return list ? list->live : 0;
}

const Link* LinkAt(const KVyxObject* object, std::int32_t slot, Direction direction,
                   PeerKind kind, int index) {
    ConnectionList* list = ListOf(object, slot, direction, kind, false);
    if (list == nullptr) return nullptr;
    const std::int32_t position = PositionOfRank(*list, index);
    return position < 0 ? nullptr : &list->links[static_cast<std::size_t>(position)];
}

int FilteredCount(const KVyxObject* object, std::int32_t slot, Direction direction,
                  const KVyxCriteria* criteria, const kVyxClassId* classId) {
    ConnectionList* list = ListOf(object, slot, direction, kObjects, false);
    if (list == nullptr) return 0;
    if (classId) {
        if (!classId->IsValid()) return 0;
        const ClassView& view = ClassViewOf(*list, *classId);
        return static_cast<int>(view.positions.size()) - view.stale;
    }
    const std::uint64_t key = FilterKey(criteria);
    if (key == 0) return list->live;
    return static_cast<int>(
        FilterPositions(*list, key, [&](const KVyxObject* o) { return Selected(o, criteria, classId); })
            .size());
}

KVyxObject* FilteredAt(const KVyxObject* object, std::int32_t slot, Direction direction,
                       const KVyxCriteria* criteria, const kVyxClassId* classId, int index) {
    ConnectionList* list = ListOf(object, slot, direction, kObjects, false);
    if (list == nullptr || index < 0) return nullptr;
    if (classId) {
        if (!classId->IsValid()) return nullptr;
        ClassView& view = ClassViewOf(*list, *classId);
        SweepClassView(*list, view);
        if (static_cast<std::size_t>(index) >= view.positions.size()) return nullptr;
        return list->links[static_cast<std::size_t>(view.positions[static_cast<std::size_t>(index)])]
            .object;
    }
    const std::uint64_t key = FilterKey(criteria);
    if (key == 0) {
        const std::int32_t position = PositionOfRank(*list, index);
        return position < 0 ? nullptr : list->links[static_cast<std::size_t>(position)].object;
    }
    const std::vector<std::int32_t>& positions = FilterPositions(
        *list, key, [&](const KVyxObject* o) { return Selected(o, criteria, classId); });
    if (static_cast<std::size_t>(index) >= positions.size()) return nullptr;
    return list->links[static_cast<std::size_t>(positions[static_cast<std::size_t>(index)])].object;
}

KVyxObject* FindByName(const KVyxObject* object, std::int32_t slot, Direction direction,
                       const KVyxCriteria* criteria, const char* name, int startIndex) {
    ConnectionList* list = ListOf(object, slot, direction, kObjects, false);
    if (list == nullptr || name == nullptr) return nullptr;
    if (startIndex < 0) startIndex = 0;
    const std::uint64_t key = FilterKey(criteria);
    if (key != 0) {
        const std::vector<std::int32_t>& positions = FilterPositions(
            *list, key, [&](const KVyxObject* o) { return Selected(o, criteria, nullptr); });
        for (std::size_t i = static_cast<std::size_t>(startIndex); i < positions.size(); ++i) {
            KVyxObject* candidate = list->links[static_cast<std::size_t>(positions[i])].object;
            if (std::strcmp(candidate->GetName(), name) == 0) return candidate;
        }
        return nullptr;
    }
    const std::int32_t start = PositionOfRank(*list, startIndex);
    if (start < 0) return nullptr;
    for (std::size_t i = static_cast<std::size_t>(start); i < list->links.size(); ++i) {
        KVyxObject* candidate = list->links[i].object;
        if (candidate && std::strcmp(candidate->GetName(), name) == 0) return candidate;
    }
    return nullptr;
}

bool DisconnectObjects(KVyxObject* object, std::int32_t slot, Direction direction,
                       const KVyxCriteria* criteria, const kVyxClassId* classId) {
    ConnectionList* list = ListOf(object, slot, direction, kObjects, false);
    if (list == nullptr) return false;
    std::vector<KVyxObject*> selected;
    for (const Link& l : list->links) {
        if (l.object && Selected(l.object, criteria, classId)) selected.push_back(l.object);
    }
    for (KVyxObject* peer : selected) {
        if (direction == kSources) {
            Disconnect(object, slot, peer, 0);
        } else {
            Disconnect(peer, 0, object, slot);
        }
    }
    return !selected.empty();
}

bool ReorderLinks(KVyxObject* object, std::int32_t slot, Direction direction, PeerKind kind,
                  const std::vector<LinkKey>& order) {
    ConnectionList* list = ListOf(object, slot, direction, kind, false);
    const std::int32_t live = list ? list->live : 0;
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
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (!newPositions.empty())
            newPositions[static_cast<std::size_t>(positions[i])] = static_cast<std::int32_t>(i);
        const Link link = list->links[static_cast<std::size_t>(positions[i])];
        links.push_back(link);
        ConnectionList* peer = ListOf(link.object, link.slot, Opposite(direction), KindOf(slot), false);
        if (peer) peer->links[static_cast<std::size_t>(link.peerPos)].peerPos = static_cast<std::int32_t>(i);
    }
    ClassViewsRemap(*list, newPositions, true);
    list->links.swap(links);
    list->tombstones = 0;
    FenwickClear(*list);
    ++list->version;
    if (list->index) BuildIndex(*list);
    return true;
}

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

void FreeConnections(PropRecord& record) {
    delete record.connections;
    record.connections = nullptr;
}

}  // namespace vyx_detail
