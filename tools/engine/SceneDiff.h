// SPDX-License-Identifier: Apache-2.0
#pragma once

/// The difference between two snapshots of one manager's scene documents, taken before and after
/// a conversion: what was replaced by what, converted, created, removed or left alone, and per
/// property the value before and after.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "tools/engine/SceneSnapshot.h"

namespace quenasset_tool {

/// What happened to one object.
enum class ChangeKind {
    /// A legacy object was destroyed and a new object of the same name took its connections.
    Replaced,
    /// The object lives on with properties, connections, its name or its reference changed.
    Converted,
    /// The object is new.
    Created,
    /// The object was destroyed and nothing took its place.
    Removed,
    /// The object lives on unchanged.
    LeftAlone
};

/// The report's word for `kind`: "replaced", "converted", "created", "removed", "left alone".
const char* ChangeKindName(ChangeKind kind);

/// One property that differs.
struct PropertyChange {
    /// Kept: a replaced object's property that the new object has with the same data type, value
    /// and flags (the value was carried over or already agreed).
    enum class Kind : std::uint8_t { Added, Removed, Changed, Kept };
    Kind kind = Kind::Changed;
    /// Hierarchical name.
    const std::string* name = nullptr;
    /// Data type names before and after (null on the side where the property does not exist).
    const std::string* typeBefore = nullptr;
    const std::string* typeAfter = nullptr;
    /// Values as compact JSON text (empty when the property holds no value or does not exist),
    /// kept by the string pool of the snapshots (or of the translation) they come from.
    std::string_view valueBefore;
    std::string_view valueAfter;
    /// SDK flag words and asset-library flag words before and after.
    unsigned int flagsBefore = 0;
    unsigned int flagsAfter = 0;
    unsigned int assetFlagsBefore = 0;
    unsigned int assetFlagsAfter = 0;
};

/// The properties that differ on one object, kept compactly: an entry names the property of
/// either snapshot it describes (a created object's every property is one run), and only a change
/// given whole (`push_back`) is stored as such. The snapshots the entries name must outlive
/// the list. Read as `PropertyChange` values, in order.
class PropertyChanges {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = PropertyChange;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = PropertyChange;

        const_iterator() = default;
        PropertyChange operator*() const { return (*mList)[mAt]; }
        const_iterator& operator++() {
            ++mAt;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++mAt;
            return before;
        }
        bool operator==(const const_iterator& other) const { return mAt == other.mAt; }
        bool operator!=(const const_iterator& other) const { return mAt != other.mAt; }

    private:
        friend class PropertyChanges;
        const_iterator(const PropertyChanges* list, std::size_t at) : mList(list), mAt(at) {}
        const PropertyChanges* mList = nullptr;
        std::size_t mAt = 0;
    };

    std::size_t size() const { return mAddedCount + mEntries.size(); }
    bool empty() const { return size() == 0; }
    /// The change at `i` (< `size()`).
    PropertyChange operator[](std::size_t i) const {
        if (i < mAddedCount)
            return Between(PropertyChange::Kind::Added, nullptr, mAdded + i);
        const Entry& entry = mEntries[i - mAddedCount];
        if (entry.whole != 0)
            return mWhole[entry.whole - 1];
        return Between(entry.kind, entry.before, entry.after);
    }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

    /// Appends `change` as it stands.
    void push_back(const PropertyChange& change);
    /// Appends a change of `kind` between `before` and `after` (null on the side where the
    /// property does not exist): its name, types, values and flags are theirs.
    void Add(PropertyChange::Kind kind, const PropertySnapshot* before,
             const PropertySnapshot* after);
    /// Makes the list every property of `properties` added, in order (the list must be empty).
    void AllAdded(const std::vector<PropertySnapshot>& properties);
    void reserve(std::size_t count) { mEntries.reserve(count); }

private:
    // The change of `kind` between `before` and `after` (null on the side that lacks it).
    static PropertyChange Between(PropertyChange::Kind kind, const PropertySnapshot* before,
                                  const PropertySnapshot* after) {
        PropertyChange change;
        change.kind = kind;
        if (before != nullptr) {
            change.name = before->name;
            change.typeBefore = before->type;
            change.valueBefore = before->value;
            change.flagsBefore = before->flags;
            change.assetFlagsBefore = before->assetFlags;
        }
        if (after != nullptr) {
            if (before == nullptr)
                change.name = after->name;
            change.typeAfter = after->type;
            change.valueAfter = after->value;
            change.flagsAfter = after->flags;
            change.assetFlagsAfter = after->assetFlags;
        }
        return change;
    }

    struct Entry {
        const PropertySnapshot* before;
        const PropertySnapshot* after;
        // One more than the index in `mWhole` of a change given whole; 0 otherwise.
        std::uint32_t whole;
        PropertyChange::Kind kind;
    };
    // The run of added properties the list starts with.
    const PropertySnapshot* mAdded = nullptr;
    std::size_t mAddedCount = 0;
    std::vector<Entry> mEntries;
    std::vector<PropertyChange> mWhole;
};

/// An object (or one of its properties) at the other end of a connection.
struct PeerRef {
    /// Index in the "before" snapshot when the peer existed before, else -1.
    std::int64_t before = -1;
    /// Index in the "after" snapshot when the peer exists after, else -1.
    std::int64_t after = -1;
    /// Hierarchical name of the peer's property, or null for the peer itself.
    const std::string* property = nullptr;
};

/// A connection made or undone on one object.
struct ConnectionChange {
    /// True when the connection exists only after, false when it existed only before.
    bool added = false;
    /// True when the peer is a source of this object (or of `property`); false when this object
    /// is a source of the peer (listed for replaced objects, whose destinations are taken over).
    bool peerIsSource = true;
    /// This object's property at this end, or null for the object itself.
    const std::string* property = nullptr;
    /// The other end.
    PeerRef peer;
};

/// What happened to one object, with the details.
struct ObjectChange {
    ChangeKind kind = ChangeKind::LeftAlone;
    /// Index in the "before" snapshot (-1 for a created object).
    std::int64_t before = -1;
    /// Index in the "after" snapshot (-1 for a removed object).
    std::int64_t after = -1;
    /// The name, the class or the referred object differ (converted objects).
    bool renamed = false;
    bool classChanged = false;
    bool referenceChanged = false;
    /// Properties that differ: for a converted object its changes; for a replaced object every
    /// property of the legacy and the new object (kept ones included); for a created object every
    /// property (as added).
    PropertyChanges properties;
    /// Connections made or undone. A connection to an object that was replaced is the same
    /// connection when it leads to the replacement.
    std::vector<ConnectionChange> connections;
    /// Replaced objects: how many of the legacy object's connections (to its sources and its
    /// destinations) the new object holds, of how many.
    int connectionsTakenOver = 0;
    int connectionsOfLegacy = 0;
    /// Left-alone objects: why, when known (filled in by `ApplyReasons`).
    std::string reason;
    /// Its stable code (see tools/engine/ReasonCodes.h), empty when no reason is known.
    std::string reasonCode;
    /// Left-alone objects: true when the conversion was about the object (a legacy object it
    /// could not replace, a light it could not convert), false when the object is simply not of
    /// the kind it converts.
    bool subject = false;
};

/// The difference of two snapshots taken with one string pool.
struct SceneDiff {
    /// One entry per object of either snapshot (external objects left out), grouped by kind in
    /// the order of `ChangeKind`, each group in snapshot order.
    std::vector<ObjectChange> changes;

    /// For each object of the "before" snapshot, external ones included: its index in the
    /// "after" snapshot when it lived on and is still there, else -1.
    std::vector<std::int64_t> beforeToAfter;
    /// For each object of the "before" snapshot: the index in the "after" snapshot of the object
    /// that replaced it, else -1.
    std::vector<std::int64_t> replacementOf;

    /// Number of entries of `kind`.
    int Count(ChangeKind kind) const;
    /// True when nothing was replaced, converted, created or removed.
    bool IsEmpty() const;
};

/// Compares `before` with `after`. An object is the same object on both sides exactly when it
/// lived on (its snapshot handle still leads to it); a destroyed object and a new object of the
/// same name sharing at least one connection (after mapping replaced objects to their
/// replacements) are a replacement. Connection order is not compared.
/// Both snapshots must have been taken with the same pool; otherwise names never match and every
/// property is reported as changed.
SceneDiff CompareSnapshots(const SceneSnapshot& before, const SceneSnapshot& after);

}  // namespace quenasset_tool
