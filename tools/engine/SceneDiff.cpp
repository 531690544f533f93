// SPDX-License-Identifier: Apache-2.0
#include "tools/engine/SceneDiff.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <queue>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace quenasset_tool {

const char* ChangeKindName(ChangeKind kind) {
    switch (kind) {
        case ChangeKind::Replaced:
            return "replaced";
        case ChangeKind::Converted:
            return "converted";
        case ChangeKind::Created:
            return "created";
        case ChangeKind::Removed:
            return "removed";
        case ChangeKind::LeftAlone:
            return "left alone";
    }
    return "";
}

void PropertyChanges::push_back(const PropertyChange& change) {
    mWhole.push_back(change);
    mEntries.push_back(
        Entry{nullptr, nullptr, static_cast<std::uint32_t>(mWhole.size()), change.kind});
}

void PropertyChanges::Add(PropertyChange::Kind kind, const PropertySnapshot* before,
                          const PropertySnapshot* after) {
    mEntries.push_back(Entry{before, after, 0, kind});
}

void PropertyChanges::AllAdded(const std::vector<PropertySnapshot>& properties) {
    mAdded = properties.data();
    mAddedCount = properties.size();
}

int SceneDiff::Count(ChangeKind kind) const {
    return static_cast<int>(std::count_if(
        changes.begin(), changes.end(), [kind](const ObjectChange& c) { return c.kind == kind; }));
}

bool SceneDiff::IsEmpty() const {
    return std::all_of(changes.begin(), changes.end(),
                       [](const ObjectChange& c) { return c.kind == ChangeKind::LeftAlone; });
}

namespace {

constexpr std::int64_t kNone = -1;

// A connection end in the "after" numbering: an after index (>= 0), or -(before index + 1) for an
// object of the "before" snapshot that has no counterpart after; plus the property name.
struct Key {
    std::int64_t object;
    const std::string* property;
    bool operator==(const Key& other) const {
        return object == other.object && property == other.property;
    }
};

struct KeyHash {
    std::size_t operator()(const Key& key) const {
        return std::hash<std::int64_t>()(key.object) * 31U ^
               std::hash<const std::string*>()(key.property);
    }
};

// Calls `visit(key)` for each key in `left` that `right` lacks, in the order of `left`.
template <typename Visit>
void ForEachMissing(const std::vector<Key>& left, const std::vector<Key>& right, Visit&& visit) {
    if (right.size() <= 16) {
        for (const Key& key : left) {
            if (std::find(right.begin(), right.end(), key) == right.end())
                visit(key);
        }
        return;
    }
    const std::unordered_set<Key, KeyHash> lookup(right.begin(), right.end());
    for (const Key& key : left) {
        if (lookup.count(key) == 0)
            visit(key);
    }
}

// The sources at one end of a comparison: an object's list or a property's run (either is
// taken as it stands, hence no `explicit`).
class Sources {
public:
    Sources() = default;
    Sources(const std::vector<Endpoint>& list)
        : mFirst(list.data()), mLast(list.data() + list.size()) {}
    Sources(const EndpointRun& run) : mFirst(run.begin()), mLast(run.end()) {}
    const Endpoint* begin() const { return mFirst; }
    const Endpoint* end() const { return mLast; }
    bool empty() const { return mFirst == mLast; }

private:
    const Endpoint* mFirst = nullptr;
    const Endpoint* mLast = nullptr;
};

// One destination of an object: the object and property it feeds, and the object's own
// property at this end (null for the object itself).
struct Destination {
    std::uint32_t object;
    const std::string* property;
    const std::string* ownProperty;
};

std::vector<std::vector<Destination>> DestinationsOf(const SceneSnapshot& snapshot) {
    std::vector<std::vector<Destination>> destinations(snapshot.objects.size());
    ForEachConnection(snapshot, [&](std::uint32_t from, const std::string* fromProperty,
                                    std::uint32_t to, const std::string* toProperty) {
        destinations[from].push_back(Destination{to, toProperty, fromProperty});
    });
    return destinations;
}

// A name of the table `Comparer` keeps per object (see `NameTable` there).
struct Slot {
    const std::string* name = nullptr;
    std::size_t place = 0;
    bool matched = false;
};

class Comparer {
public:
    Comparer(const SceneSnapshot& before, const SceneSnapshot& after)
        : mBefore(before),
          mAfter(after),
          mBeforeToAfter(before.objects.size(), kNone),
          mAfterToBefore(after.objects.size(), kNone),
          mReplacementOf(before.objects.size(), kNone),
          mReplaces(after.objects.size(), kNone) {}

    SceneDiff Run() {
        MatchLivingObjects();
        mBeforeDestinations = DestinationsOf(mBefore);
        mAfterDestinations = DestinationsOf(mAfter);
        PairReplacements();

        std::vector<ObjectChange> groups[5];
        for (std::size_t i = 0; i < mBefore.objects.size(); ++i) {
            if (mBefore.objects[i].external)
                continue;
            const auto index = static_cast<std::int64_t>(i);
            if (mBeforeToAfter[i] != kNone) {
                ObjectChange change = CompareLiving(index, mBeforeToAfter[i]);
                groups[static_cast<int>(change.kind)].push_back(std::move(change));
            } else if (mReplacementOf[i] != kNone) {
                groups[static_cast<int>(ChangeKind::Replaced)].push_back(
                    CompareReplacement(index, mReplacementOf[i]));
            } else {
                ObjectChange change;
                change.kind = ChangeKind::Removed;
                change.before = index;
                groups[static_cast<int>(ChangeKind::Removed)].push_back(std::move(change));
            }
        }
        for (std::size_t j = 0; j < mAfter.objects.size(); ++j) {
            if (mAfter.objects[j].external || mAfterToBefore[j] != kNone || mReplaces[j] != kNone) {
                continue;
            }
            groups[static_cast<int>(ChangeKind::Created)].push_back(
                DescribeCreated(static_cast<std::int64_t>(j)));
        }

        SceneDiff diff;
        diff.beforeToAfter = mBeforeToAfter;
        diff.replacementOf = mReplacementOf;
        std::size_t total = 0;
        for (const auto& group : groups)
            total += group.size();
        diff.changes.reserve(total);
        for (auto& group : groups) {
            for (auto& change : group)
                diff.changes.push_back(std::move(change));
        }
        return diff;
    }

private:
    void MatchLivingObjects() {
        for (std::size_t i = 0; i < mBefore.objects.size(); ++i) {
            const ObjectSnapshot& object = mBefore.objects[i];
            if (!object.IsAlive())
                continue;
            const std::int64_t j = mAfter.IndexOf(object.handle.GetVyxObject());
            if (j != kNone) {
                mBeforeToAfter[i] = j;
                mAfterToBefore[static_cast<std::size_t>(j)] = static_cast<std::int64_t>(i);
            }
        }
    }

    // The after-side numbering of before object `i`.
    std::int64_t MapBefore(std::uint32_t i) const {
        if (mBeforeToAfter[i] != kNone)
            return mBeforeToAfter[i];
        if (mReplacementOf[i] != kNone)
            return mReplacementOf[i];
        return -static_cast<std::int64_t>(i) - 1;
    }

    // Calls `visit(peer)` for every neighbour of `object`: its sources (object and property
    // level), then its destinations.
    template <typename Visit>
    static void ForEachNeighbour(const ObjectSnapshot& object,
                                 const std::vector<Destination>& destinations, Visit&& visit) {
        ForEachSource(object,
                      [&](const Endpoint& source, const std::string*) { visit(source.object); });
        for (const Destination& destination : destinations)
            visit(destination.object);
    }

    // The created objects that could replace a destroyed one, indexed for the search: for each
    // object of the "after" snapshot, the created objects it is connected to, by name and then
    // in snapshot order, all in one array.
    struct CandidateIndex {
        struct Entry {
            std::uint32_t name;
            std::uint32_t object;
        };
        // A run of `entries`: the candidates of one name next to one object.
        struct Group {
            std::uint32_t begin;
            std::uint32_t end;
        };
        // An id per name of a created object.
        std::unordered_map<std::string_view, std::uint32_t> nameIds;
        // The entries next to "after" object m are entries[start[m]] to entries[start[m + 1]].
        std::vector<std::uint32_t> start;
        std::vector<Entry> entries;
        // Per group, at its first entry: the first entry that may still be unpaired (pairing
        // only ever takes candidates away, so it only moves forward).
        std::vector<std::uint32_t> firstFree;

        // The candidates named `name` next to `neighbour` (an empty group when there are none).
        Group Find(std::uint32_t neighbour, std::uint32_t name) const {
            const auto first = entries.begin() + start[neighbour];
            const auto last = entries.begin() + start[neighbour + 1];
            const auto from = std::lower_bound(
                first, last, name, [](const Entry& entry, std::uint32_t n) { return entry.name < n; });
            // Searched, not walked: next to a document, one name may have every object.
            const auto to = std::upper_bound(
                from, last, name, [](std::uint32_t n, const Entry& entry) { return n < entry.name; });
            return Group{static_cast<std::uint32_t>(from - entries.begin()),
                         static_cast<std::uint32_t>(to - entries.begin())};
        }
    };

    CandidateIndex IndexCandidates() const {
        CandidateIndex index;
        const std::size_t count = mAfter.objects.size();
        std::vector<std::uint32_t> nameOf(count, kUnseen);
        for (std::size_t j = 0; j < count; ++j) {
            const ObjectSnapshot& object = mAfter.objects[j];
            if (object.external || mAfterToBefore[j] != kNone)
                continue;
            nameOf[j] = index.nameIds
                            .emplace(std::string_view(object.name),
                                     static_cast<std::uint32_t>(index.nameIds.size()))
                            .first->second;
        }
        if (index.nameIds.empty())
            return index;
        // Each candidate once next to each of its neighbours: counted, then placed.
        std::vector<std::uint32_t> seenBy(count, kUnseen);
        const auto forEachPeer = [&](auto&& visit) {
            std::fill(seenBy.begin(), seenBy.end(), kUnseen);
            for (std::size_t j = 0; j < count; ++j) {
                if (nameOf[j] == kUnseen)
                    continue;
                const auto candidate = static_cast<std::uint32_t>(j);
                ForEachNeighbour(mAfter.objects[j], mAfterDestinations[j], [&](std::uint32_t peer) {
                    if (seenBy[peer] == candidate)
                        return;
                    seenBy[peer] = candidate;
                    visit(peer, candidate);
                });
            }
        };
        index.start.assign(count + 1, 0);
        forEachPeer([&](std::uint32_t peer, std::uint32_t) { ++index.start[peer + 1]; });
        for (std::size_t m = 0; m < count; ++m)
            index.start[m + 1] += index.start[m];
        index.entries.resize(index.start[count]);
        std::vector<std::uint32_t> next(index.start.begin(), index.start.end() - 1);
        forEachPeer([&](std::uint32_t peer, std::uint32_t candidate) {
            index.entries[next[peer]++] = CandidateIndex::Entry{nameOf[candidate], candidate};
        });
        // By name next to each object; each name's candidates stay in snapshot order.
        for (std::size_t m = 0; m < count; ++m) {
            const auto first = index.entries.begin() + index.start[m];
            const auto last = index.entries.begin() + index.start[m + 1];
            const auto byName = [](const CandidateIndex::Entry& a,
                                   const CandidateIndex::Entry& b) { return a.name < b.name; };
            if (last - first > 16) {
                std::stable_sort(first, last, byName);
                continue;
            }
            // A few entries: sorted in place, equal names keeping their order.
            for (auto k = first + 1; k < last; ++k) {
                const CandidateIndex::Entry entry = *k;
                auto to = k;
                while (to != first && byName(entry, *(to - 1))) {
                    *to = *(to - 1);
                    --to;
                }
                *to = entry;
            }
        }
        index.firstFree.resize(index.entries.size());
        for (std::size_t k = 0; k < index.firstFree.size(); ++k)
            index.firstFree[k] = static_cast<std::uint32_t>(k);
        return index;
    }

    // Candidates reached through a neighbour that has at most this many of them are scored one
    // by one; a neighbour with more (a document, whose members share a name) is not walked.
    static constexpr std::size_t kWalkedGroup = 32;
    static constexpr std::uint32_t kUnseen = std::numeric_limits<std::uint32_t>::max();

    // The scratch state of the search, indexed by "after" object and reset by stamps.
    struct Scratch {
        std::uint32_t stamp = 0;
        std::vector<std::uint32_t> neighbourStamp;
        std::vector<std::uint32_t> scoreStamp;
        std::vector<int> score;
        std::vector<std::uint32_t> neighbours;
        std::vector<std::uint32_t> touched;
        std::vector<CandidateIndex::Group> small;
        std::vector<CandidateIndex::Group> big;
    };

    // Adds one to the score of `j` for this search.
    static void Score(Scratch& scratch, std::uint32_t j) {
        if (scratch.scoreStamp[j] != scratch.stamp) {
            scratch.scoreStamp[j] = scratch.stamp;
            scratch.score[j] = 0;
            scratch.touched.push_back(j);
        }
        ++scratch.score[j];
    }

    // Scores every unpaired candidate of `group`.
    void ScoreGroup(const CandidateIndex& index, const CandidateIndex::Group& group,
                    Scratch& scratch) const {
        for (std::uint32_t k = group.begin; k < group.end; ++k) {
            const std::uint32_t j = index.entries[k].object;
            if (mReplaces[j] == kNone)
                Score(scratch, j);
        }
    }

    // The created object of the name of destroyed object `i` that shares the most neighbours with
    // it (neighbours of `i` counted where they have a counterpart after, each once), the first
    // in snapshot order among equals; kNone when none shares one.
    std::int64_t BestReplacement(std::uint32_t i, std::uint32_t name, CandidateIndex& index,
                                 Scratch& scratch) const {
        ++scratch.stamp;
        scratch.neighbours.clear();
        ForEachNeighbour(mBefore.objects[i], mBeforeDestinations[i], [&](std::uint32_t peer) {
            const std::int64_t mapped = MapBefore(peer);
            if (mapped < 0)
                return;
            const auto m = static_cast<std::uint32_t>(mapped);
            if (scratch.neighbourStamp[m] == scratch.stamp)
                return;
            scratch.neighbourStamp[m] = scratch.stamp;
            scratch.neighbours.push_back(m);
        });
        // The unpaired candidates of the name next to each neighbour.
        scratch.small.clear();
        scratch.big.clear();
        for (const std::uint32_t m : scratch.neighbours) {
            CandidateIndex::Group group = index.Find(m, name);
            if (group.begin == group.end)
                continue;
            std::uint32_t& first = index.firstFree[group.begin];
            while (first < group.end && mReplaces[index.entries[first].object] != kNone)
                ++first;
            if (first == group.end)
                continue;
            group.begin = first;
            (group.end - group.begin <= kWalkedGroup ? scratch.small : scratch.big)
                .push_back(group);
        }
        scratch.touched.clear();
        for (const CandidateIndex::Group& group : scratch.small)
            ScoreGroup(index, group, scratch);
        // The walked candidates' scores, counting the large groups they are in as well.
        for (const std::uint32_t j : scratch.touched) {
            for (const CandidateIndex::Group& group : scratch.big) {
                const auto first = index.entries.begin() + group.begin;
                const auto last = index.entries.begin() + group.end;
                const auto found = std::lower_bound(
                    first, last, j,
                    [](const CandidateIndex::Entry& entry, std::uint32_t o) { return entry.object < o; });
                if (found != last && found->object == j)
                    ++scratch.score[j];
            }
        }
        std::int64_t best = kNone;
        int bestScore = 0;
        const auto consider = [&](std::uint32_t j, int score) {
            if (score > bestScore || (score == bestScore && score > 0 && j < best)) {
                bestScore = score;
                best = j;
            }
        };
        for (const std::uint32_t j : scratch.touched)
            consider(j, scratch.score[j]);
        // A candidate reached through the large groups alone scores at most their number.
        const auto bigCount = static_cast<int>(scratch.big.size());
        if (bigCount == 0 || bestScore > bigCount)
            return best;
        if (bigCount == 1) {
            // Every such candidate scores 1, as much as the best walked one: the first wins.
            consider(index.entries[scratch.big.front().begin].object, 1);
            return best;
        }
        // Several large groups: every candidate counted.
        ++scratch.stamp;
        scratch.touched.clear();
        for (const auto* groups : {&scratch.small, &scratch.big}) {
            for (const CandidateIndex::Group& group : *groups)
                ScoreGroup(index, group, scratch);
        }
        best = kNone;
        bestScore = 0;
        for (const std::uint32_t j : scratch.touched)
            consider(j, scratch.score[j]);
        return best;
    }

    // A destroyed object and a new object of the same name that share a connection are a
    // replacement: each destroyed object, in snapshot order, is paired with the unpaired new
    // object of its name that shares the most neighbours with it (the first among equals). Pairs
    // found make further pairs possible (a replaced material and its replaced texture share the
    // connection between them once the first pair is known), so the objects not yet paired are
    // looked at again, in rounds, until a round pairs nothing. A search that found nothing finds
    // nothing again until a neighbour of the object is paired, so a round looks only at the
    // objects next to a pair made since their last search.
    void PairReplacements() {
        CandidateIndex index = IndexCandidates();
        if (index.nameIds.empty())
            return;
        const std::size_t count = mBefore.objects.size();
        // The name id of each destroyed object that has candidates; kUnseen for the others.
        std::vector<std::uint32_t> nameOf(count, kUnseen);
        std::vector<std::uint32_t> round;
        for (std::size_t i = 0; i < count; ++i) {
            const ObjectSnapshot& object = mBefore.objects[i];
            if (object.external || mBeforeToAfter[i] != kNone)
                continue;
            const auto found = index.nameIds.find(std::string_view(object.name));
            if (found == index.nameIds.end())
                continue;
            nameOf[i] = found->second;
            round.push_back(static_cast<std::uint32_t>(i));
        }
        Scratch scratch;
        scratch.neighbourStamp.assign(mAfter.objects.size(), 0);
        scratch.scoreStamp.assign(mAfter.objects.size(), 0);
        scratch.score.assign(mAfter.objects.size(), 0);
        // The round each object is due in (0: none).
        std::vector<std::uint32_t> dueIn(count, 0);
        std::uint32_t roundNumber = 1;
        for (const std::uint32_t i : round)
            dueIn[i] = roundNumber;
        std::vector<std::uint32_t> next;
        // Objects made due in this round after it started, ahead of the current one.
        std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>> added;
        while (!round.empty()) {
            next.clear();
            std::size_t position = 0;
            while (position < round.size() || !added.empty()) {
                std::uint32_t i = 0;
                if (added.empty() || (position < round.size() && round[position] < added.top())) {
                    i = round[position++];
                } else {
                    i = added.top();
                    added.pop();
                }
                if (mReplacementOf[i] != kNone)
                    continue;
                const std::int64_t best = BestReplacement(i, nameOf[i], index, scratch);
                if (best == kNone)
                    continue;
                mReplacementOf[i] = best;
                mReplaces[static_cast<std::size_t>(best)] = static_cast<std::int64_t>(i);
                // Its unpaired neighbours search again: later in this round those after it,
                // in the next round those before it.
                ForEachNeighbour(mBefore.objects[i], mBeforeDestinations[i], [&](std::uint32_t q) {
                    if (nameOf[q] == kUnseen || mReplacementOf[q] != kNone)
                        return;
                    const std::uint32_t due = q > i ? roundNumber : roundNumber + 1;
                    if (dueIn[q] >= due)
                        return;
                    dueIn[q] = due;
                    if (q > i)
                        added.push(q);
                    else
                        next.push_back(q);
                });
            }
            ++roundNumber;
            std::sort(next.begin(), next.end());
            round.swap(next);
        }
    }

    // The keys of sources of the "before" snapshot, in the "after" numbering, into `keys`.
    void BeforeKeys(const Sources& sources, std::vector<Key>& keys) const {
        keys.clear();
        for (const Endpoint& source : sources)
            keys.push_back(Key{MapBefore(source.object), source.property});
    }

    static void AfterKeys(const Sources& sources, std::vector<Key>& keys) {
        keys.clear();
        for (const Endpoint& source : sources)
            keys.push_back(Key{static_cast<std::int64_t>(source.object), source.property});
    }

    PeerRef PeerOf(const Key& key) const {
        PeerRef peer;
        peer.property = key.property;
        if (key.object >= 0) {
            peer.after = key.object;
            const auto j = static_cast<std::size_t>(key.object);
            peer.before = mAfterToBefore[j] != kNone ? mAfterToBefore[j] : mReplaces[j];
        } else {
            peer.before = -key.object - 1;
        }
        return peer;
    }

    // The connections to sources undone and made at one end (`property` of the object, or the
    // object itself): `before` and `after` are its sources on either side (none where the end
    // does not exist).
    void AddConnectionChanges(const Sources& before, const Sources& after,
                              const std::string* property, ObjectChange& change) const {
        if (before.empty() && after.empty())
            return;
        BeforeKeys(before, mBeforeKeys);
        AfterKeys(after, mAfterKeys);
        ForEachMissing(mBeforeKeys, mAfterKeys, [&](const Key& key) {
            change.connections.push_back(ConnectionChange{false, true, property, PeerOf(key)});
        });
        ForEachMissing(mAfterKeys, mBeforeKeys, [&](const Key& key) {
            change.connections.push_back(ConnectionChange{true, true, property, PeerOf(key)});
        });
    }

    static bool SameProperty(const PropertySnapshot& a, const PropertySnapshot& b) {
        return a.type == b.type && a.value == b.value && a.flags == b.flags &&
               a.assetFlags == b.assetFlags;
    }

    // The properties of one side by name, for the comparison of an object whose properties do
    // not keep their places: an open-addressed table of the pooled names, the first place of
    // each, and whether a property of the other side matched it. Kept from one object to the
    // next.
    class NameTable {
    public:
        void Fill(const std::vector<PropertySnapshot>& properties) {
            std::size_t size = 16;
            while (size < 2 * properties.size())
                size *= 2;
            mSlots.assign(size, Slot{});
            mMask = size - 1;
            for (std::size_t k = 0; k < properties.size(); ++k) {
                Slot& slot = Find(properties[k].name);
                if (slot.name == nullptr)
                    slot = Slot{properties[k].name, k, false};
            }
        }
        // The slot of `name`: its own, or the empty one where it would go.
        Slot& Find(const std::string* name) {
            std::size_t at = (reinterpret_cast<std::uintptr_t>(name) >> 4) * 0x9E3779B97F4A7C15ULL >> 20;
            for (;; ++at) {
                Slot& slot = mSlots[at & mMask];
                if (slot.name == name || slot.name == nullptr)
                    return slot;
            }
        }

    private:
        std::vector<Slot> mSlots;
        std::size_t mMask = 0;
    };

    // Property values and property-level connections. A replaced object (`replacement`) lists
    // its kept properties too, and its sources are compared separately.
    void CompareProperties(const std::vector<PropertySnapshot>& before,
                           const std::vector<PropertySnapshot>& after, bool replacement,
                           ObjectChange& change) const {
        const bool compareSources = !replacement;
        // Properties usually keep their places; a table by name (the first of a name) is made
        // only when they do not.
        const bool samePlaces =
            before.size() == after.size() &&
            std::equal(before.begin(), before.end(), after.begin(),
                       [](const PropertySnapshot& a, const PropertySnapshot& b) {
                           return a.name == b.name;
                       });
        if (!samePlaces)
            mNames.Fill(after);
        const auto findAfter = [&](std::size_t i) -> const PropertySnapshot* {
            if (samePlaces || (i < after.size() && after[i].name == before[i].name)) {
                if (!samePlaces)
                    mNames.Find(before[i].name).matched = true;
                return &after[i];
            }
            Slot& slot = mNames.Find(before[i].name);
            if (slot.name == nullptr)
                return nullptr;
            slot.matched = true;
            return &after[slot.place];
        };
        // A replaced object lists every property of both sides.
        if (replacement)
            change.properties.reserve(change.properties.size() + before.size() + after.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            const PropertySnapshot& old = before[i];
            const PropertySnapshot* now = findAfter(i);
            if (now == nullptr) {
                change.properties.Add(PropertyChange::Kind::Removed, &old, nullptr);
                if (compareSources) {
                    AddConnectionChanges(old.sources, Sources(), old.name, change);
                }
                continue;
            }
            const bool same = SameProperty(old, *now);
            if (!same || replacement) {
                change.properties.Add(
                    same ? PropertyChange::Kind::Kept : PropertyChange::Kind::Changed, &old, now);
            }
            if (compareSources && (!old.sources.empty() || !now->sources.empty())) {
                AddConnectionChanges(old.sources, now->sources, old.name, change);
            }
        }
        if (samePlaces)
            return;
        for (const PropertySnapshot& now : after) {
            if (mNames.Find(now.name).matched)
                continue;
            change.properties.Add(PropertyChange::Kind::Added, nullptr, &now);
            if (compareSources) {
                AddConnectionChanges(Sources(), now.sources, now.name, change);
            }
        }
    }

    ObjectChange CompareLiving(std::int64_t i, std::int64_t j) const {
        const ObjectSnapshot& old = mBefore.objects[static_cast<std::size_t>(i)];
        const ObjectSnapshot& now = mAfter.objects[static_cast<std::size_t>(j)];
        ObjectChange change;
        change.before = i;
        change.after = j;
        change.renamed = old.name != now.name;
        change.classChanged = old.className != now.className;
        const std::int64_t oldReference =
            old.reference >= 0 ? MapBefore(static_cast<std::uint32_t>(old.reference)) : kNone;
        change.referenceChanged = oldReference != now.reference;
        CompareProperties(old.properties, now.properties, false, change);
        AddConnectionChanges(old.sources, now.sources, nullptr, change);
        const bool changed = change.renamed || change.classChanged || change.referenceChanged ||
                             !change.properties.empty() || !change.connections.empty();
        change.kind = changed ? ChangeKind::Converted : ChangeKind::LeftAlone;
        return change;
    }

    ObjectChange CompareReplacement(std::int64_t i, std::int64_t j) const {
        const auto bi = static_cast<std::size_t>(i);
        const auto aj = static_cast<std::size_t>(j);
        const ObjectSnapshot& old = mBefore.objects[bi];
        const ObjectSnapshot& now = mAfter.objects[aj];
        ObjectChange change;
        change.kind = ChangeKind::Replaced;
        change.before = i;
        change.after = j;
        change.classChanged = old.className != now.className;
        CompareProperties(old.properties, now.properties, true, change);

        // Connections by the peer object alone: the new object's properties have names of their
        // own, and so do those of a peer that was replaced as well.
        std::vector<Key>& oldSources = mOldSources;
        oldSources.clear();
        ForEachSource(old, [&](const Endpoint& source, const std::string*) {
            oldSources.push_back(Key{MapBefore(source.object), nullptr});
        });
        std::vector<Key>& newSources = mNewSources;
        newSources.clear();
        ForEachSource(now, [&](const Endpoint& source, const std::string*) {
            newSources.push_back(Key{static_cast<std::int64_t>(source.object), nullptr});
        });

        std::vector<Key>& oldDestinations = mOldDestinations;
        oldDestinations.clear();
        for (const Destination& d : mBeforeDestinations[bi]) {
            oldDestinations.push_back(Key{MapBefore(d.object), nullptr});
        }
        std::vector<Key>& newDestinations = mNewDestinations;
        newDestinations.clear();
        for (const Destination& d : mAfterDestinations[aj]) {
            newDestinations.push_back(Key{static_cast<std::int64_t>(d.object), nullptr});
        }

        int lost = 0;
        ForEachMissing(oldSources, newSources, [&](const Key& key) {
            change.connections.push_back(ConnectionChange{false, true, nullptr, PeerOf(key)});
            ++lost;
        });
        ForEachMissing(newSources, oldSources, [&](const Key& key) {
            change.connections.push_back(ConnectionChange{true, true, nullptr, PeerOf(key)});
        });
        ForEachMissing(oldDestinations, newDestinations, [&](const Key& key) {
            change.connections.push_back(ConnectionChange{false, false, nullptr, PeerOf(key)});
            ++lost;
        });
        ForEachMissing(newDestinations, oldDestinations, [&](const Key& key) {
            change.connections.push_back(ConnectionChange{true, false, nullptr, PeerOf(key)});
        });
        change.connectionsOfLegacy = static_cast<int>(oldSources.size() + oldDestinations.size());
        change.connectionsTakenOver = change.connectionsOfLegacy - lost;
        return change;
    }

    ObjectChange DescribeCreated(std::int64_t j) const {
        const ObjectSnapshot& now = mAfter.objects[static_cast<std::size_t>(j)];
        ObjectChange change;
        change.kind = ChangeKind::Created;
        change.after = j;
        change.properties.AllAdded(now.properties);
        for (const PropertySnapshot& property : now.properties) {
            if (!property.sources.empty())
                AddConnectionChanges(Sources(), property.sources, property.name, change);
        }
        AddConnectionChanges(Sources(), now.sources, nullptr, change);
        return change;
    }

    const SceneSnapshot& mBefore;
    const SceneSnapshot& mAfter;
    std::vector<std::int64_t> mBeforeToAfter;
    std::vector<std::int64_t> mAfterToBefore;
    std::vector<std::int64_t> mReplacementOf;
    std::vector<std::int64_t> mReplaces;
    std::vector<std::vector<Destination>> mBeforeDestinations;
    std::vector<std::vector<Destination>> mAfterDestinations;
    mutable NameTable mNames;
    // The keys `AddConnectionChanges` compares, kept from one call to the next.
    mutable std::vector<Key> mBeforeKeys;
    mutable std::vector<Key> mAfterKeys;
    // The connections `CompareReplacement` compares, kept from one object to the next.
    mutable std::vector<Key> mOldSources;
    mutable std::vector<Key> mNewSources;
    mutable std::vector<Key> mOldDestinations;
    mutable std::vector<Key> mNewDestinations;
};

}  // namespace

SceneDiff CompareSnapshots(const SceneSnapshot& before, const SceneSnapshot& after) {
    return Comparer(before, after).Run();
}

}  // namespace quenasset_tool
