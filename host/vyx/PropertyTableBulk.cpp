// SPDX-License-Identifier: Apache-2.0
// Copies of every property of one object onto another made at once: the records, their names
// and their values appended in one run, the target's tables grown once and its name index
// updated once, instead of one property at a time.

#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "vyx/KVyxObject.h"
#include "vyx/KVyxProperty.h"
#include "vyx/internal/VyxInternal.h"

using namespace vyx_detail;

namespace {

/// Source slot to target slot, on the stack for the usual tables of a few dozen properties.
class SlotMap {
public:
    explicit SlotMap(std::size_t size) {
        if (size > kShallow) {
            mDeep.resize(size);
            mSlots = mDeep.data();
        }
    }
    std::int32_t& operator[](std::size_t slot) { return mSlots[slot]; }

private:
    static constexpr std::size_t kShallow = 64;
    std::int32_t mShallow[kShallow];
    std::vector<std::int32_t> mDeep;
    std::int32_t* mSlots = mShallow;
};

/// One property at a time, as `KVyxProperty::Create(object, property, true)` for each.
void CopyOneByOne(KVyxObject& object, const KVyxObject& from) {
    for (KVyxProperty property = from.GetFirstProperty(); property.IsValid();
         property = from.GetNextProperty(property)) {
        KVyxProperty::Create(&object, property, true);
    }
}

/// Appends to `target` a copy of each record of `source` that `map` sends at or above
/// `firstNew`, in slot order, their names from `nameOffset` on (appended already).
void AppendRecords(ObjectData& target, const ObjectData& source, SlotMap& map,
                   std::size_t firstNew, std::uint32_t nameOffset) {
    const std::size_t count = source.records.size();
    for (std::size_t slot = 1; slot < count; ++slot) {
        const std::int32_t to = map[slot];
        if (static_cast<std::size_t>(to) < firstNew)
            continue;
        const PropRecord& from = source.records[slot];
        PropRecord record{};
        record.nameOffset = nameOffset;
        nameOffset += from.nameLength;
        record.nameLength = from.nameLength;
        record.nameHash = from.nameHash;
        record.parent = map[static_cast<std::size_t>(from.parent)];
        record.dataType = from.dataType;
        record.connections = nullptr;
        if (HoldsInlineValue(from)) {
            record.value.i64 = from.value.i64;
        } else if (const EVyxType type = RecordType(from); PooledSize(type) != 0) {
            InitPooledCell(target.pool, record.value, type, &from.value);
            record.bits = kValueInPool;
        } else {
            CopyCell(record.value, from.value, type);
        }
        target.records.push_back(record);
        target.records[static_cast<std::size_t>(record.parent)].bits |= kHadChildren;
        ++target.liveProperties;
        if (source.barNames != 0 && record.nameLength != 0 &&
            std::memchr(source.NameBytes() + from.nameOffset, '|', from.nameLength) != nullptr) {
            ++target.barNames;
        }
        // Flags, label and array items; one change of the table for the record, one for these.
        // Flags too wide for the record lie beside the table and go the long way.
        if ((from.bits & (kHasArray | kHasLabel | kWideFlags)) == 0 && !target.arrays) {
            PropRecord& made = target.records.back();
            made.flags = from.flags;
            made.corvelFlags = from.corvelFlags;
            target.updateId += 2;
        } else {
            ++target.updateId;
            CopyRecordExtras(target, to, source, static_cast<std::int32_t>(slot));
        }
    }
}

/// The bulk copy of every property of `source` onto `target`; `source` holds no dead record (so
/// every parent lies before its children and the names lie back to back in slot order). A
/// target without properties gets tables made to measure.
void CopyInBulk(ObjectData& target, const ObjectData& source) {
    const std::size_t count = source.records.size();
    SlotMap map(count);
    map[0] = 0;
    // Slots of the target at and above this one are the copies made here: nothing lies below
    // them yet but what this copy puts there, and the source's names are unique below a parent.
    std::size_t firstNew = target.records.size();
    if (firstNew < static_cast<std::size_t>(target.slotFloor))
        firstNew = static_cast<std::size_t>(target.slotFloor);
    std::size_t added = 0;
    std::size_t nameBytes = 0;
    // Whether the new names are the source's names back to back from its first: then they are
    // appended with one copy.
    bool allNew = true;
    // A target with fewer properties than the source: its top-level names are looked up among
    // the source's rather than each of the source's among its own (`map` holds the target's
    // property of each source top-level name it has, -1 otherwise).
    const bool topLevelFromTarget = target.records.size() < count;
    if (topLevelFromTarget) {
        for (std::size_t slot = 1; slot < count; ++slot) map[slot] = -1;
        for (std::size_t slot = 1; slot < target.records.size(); ++slot) {
            const PropRecord& record = target.records[slot];
            if (record.parent != 0 || record.dataType == kDeadType)
                continue;
            const std::int32_t found =
                FindChildHashed(source, 0, target.NameBytes() + record.nameOffset,
                                record.nameLength, record.nameHash);
            if (found > 0)
                map[static_cast<std::size_t>(found)] = static_cast<std::int32_t>(slot);
        }
    }
    for (std::size_t slot = 1; slot < count; ++slot) {
        const PropRecord& record = source.records[slot];
        const std::int32_t parent = map[static_cast<std::size_t>(record.parent)];
        std::int32_t existing = -1;
        if (topLevelFromTarget && record.parent == 0) {
            existing = map[slot];
        } else if (static_cast<std::size_t>(parent) < firstNew) {
            existing = FindChildHashed(target, parent, source.NameBytes() + record.nameOffset,
                                       record.nameLength, record.nameHash);
        }
        if (existing >= 0) {
            // Left as it is, whatever its data type; the source's children still go below it.
            map[slot] = existing;
            allNew = false;
            continue;
        }
        map[slot] = static_cast<std::int32_t>(firstNew + added);
        ++added;
        nameBytes += record.nameLength;
    }
    if (added == 0)
        return;
    if (target.nameBytes + nameBytes > std::numeric_limits<std::uint32_t>::max() ||
        firstNew + added > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw std::length_error("too many properties on one object");
    }

    // Names first: a copy of them, all at once, lies in the target's arena before its records
    // point there.
    std::uint32_t nameOffset;
    if (allNew && count > 1 && source.records[1].nameOffset == 0 && source.nameBytes == nameBytes &&
        source.records[count - 1].nameOffset + source.records[count - 1].nameLength == nameBytes) {
        nameOffset = AppendNames(target, source.NameBytes(), nameBytes);
    } else {
        std::string names;
        names.reserve(nameBytes);
        for (std::size_t slot = 1; slot < count; ++slot) {
            if (static_cast<std::size_t>(map[slot]) < firstNew)
                continue;
            const PropRecord& record = source.records[slot];
            names.append(source.NameBytes() + record.nameOffset, record.nameLength);
        }
        nameOffset = AppendNames(target, names.data(), names.size());
    }

    if (target.records.size() < firstNew) {
        PropRecord dead{};
        dead.dataType = kDeadType;
        dead.connections = nullptr;
        target.records.resize(firstNew, dead);
    }
    target.records.reserve(firstNew + added);
    // The target's slots no longer follow those of another object.
    target.follow = WeakObject();
    try {
        AppendRecords(target, source, map, firstNew, nameOffset);
    } catch (...) {
        // A value that could not be copied ends the copy with the records made so far found.
        IndexRecordsFrom(target, firstNew);
        throw;
    }
    IndexRecordsFrom(target, firstNew);
}

}  // namespace

void KVyxProperty::CreateCopies(KVyxObject* object, const KVyxObject& from) {
    if (object == nullptr || object == &from || Access::BeingDestroyed(*object))
        return;
    const ObjectData& source = Access::Data(from);
    // A source with dead records takes the usual way.
    ObjectData& target = Access::Data(*object);
    const bool sourceWhole =
        static_cast<std::size_t>(source.liveProperties) + 1 == source.records.size();
    if (!sourceWhole || &target == &source || source.records.size() <= 1) {
        CopyOneByOne(*object, from);
        return;
    }
    CopyInBulk(target, source);
}
