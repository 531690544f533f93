// SPDX-License-Identifier: Apache-2.0
// Copy of an object's whole property table onto an object that has never had a property: the
// records, the name bytes and the name index are taken over as they stand (the slots are the
// same on both objects), and the values that live on the heap are copied into one block.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "vyx/internal/VyxInternal.h"

using namespace vyx_detail;

namespace {

// Frees the values held by records [1, count) of `records`, copies made for `target` (none
// of them in a pool).
void FreeRecordValues(ObjectData& target, std::vector<PropRecord>& records, std::size_t count) {
    for (std::size_t slot = 1; slot < count; ++slot) FreeRecordValue(target, records[slot]);
}

// Frees the items of every array of `arrays` (their records are those of `records`).
void FreeArrayItems(std::unordered_map<std::int32_t, ArrayData>& arrays,
                    const std::vector<PropRecord>& records) {
    for (auto& entry : arrays) {
        const EVyxType type = RecordType(records[static_cast<std::size_t>(entry.first)]);
        for (ValueCell& cell : entry.second.items) FreeCell(cell, type);
    }
}

}  // namespace

bool KVyxObject::CopyPropertyTableFrom(const KVyxObject& source) {
    ObjectData& target = *mData;
    const ObjectData& from = *source.mData;
    if (&target == &from || IsBeingDestroyed()) return false;
    // Only a table that has never held a property takes another's slots as they are.
    if (target.records.size() != 1 || target.slotFloor != 0 || target.liveProperties != 0 ||
        target.nameBytes != 0 || target.labels || target.arrays || target.wideFlags) {
        return false;
    }
    // Dead records on the source would take slots the copy should not have.
    if (from.records.empty() ||
        static_cast<std::size_t>(from.liveProperties) + 1 != from.records.size()) {
        return false;
    }
    if (from.records.size() == 1) return true;

    // What holds no value first: if any of it fails, nothing has changed.
    // The index is shared within one manager (whose objects one thread uses at a time), and
    // copied for another's object.
    SlotIndex exact = from.exact;
    if (Access::Manager(*this) != Access::Manager(source) && !exact.empty()) exact.Unshare();
    std::unique_ptr<std::unordered_map<std::int32_t, std::string>> labels;
    if (from.labels && !from.labels->empty())
        labels.reset(new std::unordered_map<std::int32_t, std::string>(*from.labels));
    // Flags too wide for their records; the root's stay the target's own.
    std::unique_ptr<std::unordered_map<std::int32_t, WideFlags>> wideFlags;
    if (from.wideFlags && !from.wideFlags->empty()) {
        wideFlags.reset(new std::unordered_map<std::int32_t, WideFlags>(*from.wideFlags));
        wideFlags->erase(0);
    }

    // The records in one block, then what they must not share with their originals; the heap
    // values in one block of their own.
    std::vector<PropRecord> records(from.records);
    records[0] = target.records[0];
    records[0].bits = static_cast<std::uint16_t>(records[0].bits | (from.records[0].bits & kHadChildren));
    ValueBlockBuilder values;
    for (std::size_t slot = 1; slot < records.size(); ++slot) {
        PropRecord& copy = records[slot];
        copy.connections = nullptr;
        copy.bits = static_cast<std::uint16_t>(copy.bits & ~(kHasLabel | kHasArray | kValueInBlock | kValueInPool));
        if (labels && labels->count(static_cast<std::int32_t>(slot)) != 0) copy.bits |= kHasLabel;
        // A value held in the record came with it; one on the heap gets room in the block.
        if (!HoldsInlineValue(copy) && values.Reserve(RecordType(copy))) copy.bits |= kValueInBlock;
    }
    std::size_t copied = 1;
    try {
        for (; copied < records.size(); ++copied) {
            PropRecord& copy = records[copied];
            if (copy.bits & kValueInBlock)
                values.Copy(copy.value, from.records[copied].value, RecordType(copy));
        }
    } catch (...) {
        FreeRecordValues(target, records, copied);
        throw;
    }

    std::unique_ptr<std::unordered_map<std::int32_t, ArrayData>> arrays;
    if (from.arrays && !from.arrays->empty()) {
        try {
            arrays.reset(new std::unordered_map<std::int32_t, ArrayData>());
            for (const auto& entry : *from.arrays) {
                PropRecord& record = records[static_cast<std::size_t>(entry.first)];
                const EVyxType type = RecordType(record);
                ArrayData& copy = (*arrays)[entry.first];
                copy.variable = entry.second.variable;
                copy.items.reserve(entry.second.items.size());
                for (const ValueCell& item : entry.second.items) {
                    ValueCell cell;
                    CopyCell(cell, item, type);
                    copy.items.push_back(cell);
                }
                record.bits |= kHasArray;
            }
        } catch (...) {
            if (arrays) FreeArrayItems(*arrays, records);
            FreeRecordValues(target, records, records.size());
            throw;
        }
    }

    target.records = std::move(records);
    // The names are shared within one manager, and copied for another's object.
    if (Access::Manager(*this) == Access::Manager(source)) {
        target.names.Reset(from.names.Get());
    } else if (from.nameBytes != 0) {
        std::unique_ptr<NameArena> copy(new NameArena());
        copy->bytes.assign(from.NameBytes(), from.NameBytes() + from.nameBytes);
        copy->refs = 0;
        target.names.Reset(copy.release());
    } else {
        target.names.Reset(nullptr);
    }
    target.nameBytes = from.nameBytes;
    target.exact = std::move(exact);
    target.labels = std::move(labels);
    target.wideFlags = std::move(wideFlags);
    target.arrays = std::move(arrays);
    target.liveProperties = from.liveProperties;
    target.barNames = from.barNames;
    ++target.updateId;
    return true;
}

bool KVyxObject::GetPropertyInPlaceOf(const KVyxProperty& property, KVyxProperty& copy) const {
    const std::int32_t slot = Access::Slot(property);
    if (Access::Item(property) >= 0 || slot <= 0 || !IsLiveSlot(*mData, slot)) return false;
    Access::Point(copy, mAnchor, slot);
    return true;
}

int KVyxObject::GetSrcObjectCountInPlaceOf(const KVyxProperty& property) const {
    const std::int32_t slot = Access::Slot(property);
    if (Access::Item(property) >= 0 || slot <= 0 || !IsLiveSlot(*mData, slot)) return 0;
    const PlugConnections* connections = mData->records[static_cast<std::size_t>(slot)].connections;
    if (connections == nullptr) return 0;
    const ConnectionList* list = connections->lists[kSources][kObjects];
    return list != nullptr ? list->live : 0;
}

bool KVyxObject::MayHaveConnectedProperties() const { return mData->connectedRecords != 0; }

int KVyxObject::CountMaybeConnectedProperties() const { return mData->connectedRecords; }

bool KVyxObject::HasLostNoProperty() const {
    // A destroyed property leaves a dead record; a truncated table raises the slot floor.
    return mData->slotFloor == 0 &&
           static_cast<std::size_t>(mData->liveProperties) + 1 == mData->records.size();
}
