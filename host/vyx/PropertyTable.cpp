// SPDX-License-Identifier: Apache-2.0
// Property records of an object: one table per object, names in one byte arena, and one
// open-addressing index keyed by parent and the hash of the case-folded name, which serves
// both the exact lookups (comparing the bytes) and the case-insensitive ones (comparing them
// folded).

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <stdexcept>

#include "vyx/internal/VyxInternal.h"

namespace vyx_detail {
namespace {

// ASCII upper case to lower case in eight bytes at once; other bytes are left as they are.
std::uint64_t FoldWord(std::uint64_t word) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    const std::uint64_t low = word & kLow7;
    const std::uint64_t atLeastA = low + 0x3F3F3F3F3F3F3F3FULL;  // high bit where byte >= 'A'
    const std::uint64_t aboveZ = low + 0x2525252525252525ULL;    // high bit where byte > 'Z'
    const std::uint64_t upper = (atLeastA ^ aboveZ) & ~word & kHigh;
    return word | (upper >> 2);
}

// The last `count` (1 to 7) bytes of the `length` bytes at `text` as the low bytes of a word,
// the others zero: as copying them into a zeroed word, but with one load when `length` is at
// least 8 (the word that ends where the text ends), and with two or three overlapping loads
// otherwise.
[[gnu::always_inline]] inline std::uint64_t TailWord(const char* text, std::size_t length,
                                                   std::size_t count) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const char* tail = text + length - count;
    if (length >= 8) {
        std::uint64_t word;
        std::memcpy(&word, text + length - 8, 8);
        return word >> (8 * (8 - count));
    }
    if (count >= 4) {
        std::uint32_t low;
        std::uint32_t high;
        std::memcpy(&low, tail, 4);
        std::memcpy(&high, tail + count - 4, 4);
        return low | (static_cast<std::uint64_t>(high) << (8 * (count - 4)));
    }
    const auto byte = [tail](std::size_t i) {
        return static_cast<std::uint64_t>(static_cast<unsigned char>(tail[i])) << (8 * i);
    };
    return byte(0) | byte(count / 2) | byte(count - 1);
#else
    std::uint64_t word = 0;
    std::memcpy(&word, text + length - count, count);
    return word;
#endif
}

// Names are hashed eight bytes at a time with bit 5 of every byte set: names that differ in
// ASCII case only (and a few others, told apart when the bytes are compared) hash alike.
constexpr std::uint64_t kCaseBits = 0x2020202020202020ULL;

[[gnu::always_inline]] inline std::uint32_t HashFolded(const char* text, std::size_t length) {
    constexpr std::uint64_t kMultiplier = 0xFF51AFD7ED558CCDULL;
    std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint64_t>(length);
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text + i, 8);
        word |= kCaseBits;
        h = (h ^ word) * kMultiplier;
        h ^= h >> 32;
    }
    if (i < length) {
        const std::uint64_t word = TailWord(text, length, length - i) | kCaseBits;
        h = (h ^ word) * kMultiplier;
        h ^= h >> 32;
    }
    h ^= h >> 29;
    h *= 0xC4CEB9FE1A85EC53ULL;
    h ^= h >> 32;
    return static_cast<std::uint32_t>(h);
}


// The index key of a name under `parent`. Name hashes are mixed already: a top-level name (the
// most looked-up) is keyed by its hash alone.
inline std::uint32_t Mix(std::int32_t parent, std::uint32_t nameHash) {
    if (parent == 0) return nameHash;
    std::uint32_t h = nameHash ^ (static_cast<std::uint32_t>(parent) * 0x9E3779B1u);
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

// Equality of two names of `length` bytes with ASCII case folded, eight bytes at a time.
[[gnu::always_inline]] inline bool EqualFolded(const char* a, const char* b,
                                               std::size_t length) {
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y && FoldWord(x) != FoldWord(y)) return false;
    }
    if (i == length) return true;
    const std::uint64_t x = TailWord(a, length, length - i);
    const std::uint64_t y = TailWord(b, length, length - i);
    return x == y || FoldWord(x) == FoldWord(y);
}

// Equality of two names of `length` bytes, eight bytes at a time (names are short).
[[gnu::always_inline]] inline bool SameBytes(const char* a, const char* b, std::size_t length) {
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) return false;
    }
    return i == length || TailWord(a, length, length - i) == TailWord(b, length, length - i);
}

bool IsLive(const PropRecord& r) { return r.dataType != kDeadType && r.dataType != kRootType; }

std::uint32_t KeyOf(const PropRecord& r) { return Mix(r.parent, r.nameHash); }

// Builds the index of the live records of `data` afresh, in buckets of its own, with room for
// `live` of them.
void Rehash(SlotIndex& index, const ObjectData& data, std::size_t live) {
    std::size_t size = 8;
    while (size < live * 2 + 2) size *= 2;
    index.Reset(size);
    std::int32_t* const buckets = index.Mutable();
    const std::size_t mask = size - 1;
    for (std::size_t slot = 0; slot < data.records.size(); ++slot) {
        const PropRecord& r = data.records[slot];
        if (!IsLive(r)) continue;
        std::size_t b = KeyOf(r) & mask;
        while (buckets[b] != -1) b = (b + 1) & mask;
        buckets[b] = static_cast<std::int32_t>(slot);
        ++index.used;
    }
}

void Insert(SlotIndex& index, const ObjectData& data, std::int32_t slot) {
    // At most half full: lookups of absent names (frequent) stop at an empty bucket within a
    // few steps. Buckets shared with another object are left to it: this one gets its own.
    // Buckets another index holds too (a table copy's) are copied first.
    if (!index.Own() && !index.borrowed && !index.empty()) index.Unshare();
    if (!index.Own() || (index.used + 1) * 2 > index.size()) {
        // Buckets of its own, in place of borrowed ones, are made for as many records as the
        // table has room for.
        std::size_t live = static_cast<std::size_t>(data.liveProperties) + 1;
        if (index.borrowed) live = std::max(live, data.records.capacity() - 1);
        Rehash(index, data, live);
        // Rehash already placed `slot` when its record is live.
        return;
    }
    std::int32_t* const buckets = index.Mutable();
    const std::size_t mask = index.size() - 1;
    std::size_t b = KeyOf(data.records[static_cast<std::size_t>(slot)]) & mask;
    while (buckets[b] >= 0) b = (b + 1) & mask;
    if (buckets[b] == -1) ++index.used;
    buckets[b] = slot;
}

void Remove(SlotIndex& index, const ObjectData& data, std::int32_t slot) {
    if (index.empty()) return;
    // The record is still live: buckets of this index's own hold it.
    if (!index.Own() && !index.borrowed) index.Unshare();
    if (!index.Own()) Rehash(index, data, static_cast<std::size_t>(data.liveProperties));
    std::int32_t* const buckets = index.Mutable();
    const std::size_t size = index.size();
    const std::size_t mask = size - 1;
    std::size_t b = KeyOf(data.records[static_cast<std::size_t>(slot)]) & mask;
    for (std::size_t n = 0; n < size && buckets[b] != -1; ++n) {
        if (buckets[b] == slot) {
            buckets[b] = -2;
            return;
        }
        b = (b + 1) & mask;
    }
}

template <typename T>
void Grow(std::vector<T>& table, std::size_t more) {
    const std::size_t needed = table.size() + more;
    if (needed <= table.capacity()) return;
    const std::size_t capacity = table.capacity();
    const std::size_t grown = capacity < 16 ? capacity * 2 : capacity + capacity / 2;
    table.reserve(std::max(needed, std::max<std::size_t>(grown, 4)));
}

// Sizes the tables of an object that is about to get its first property as large as those of
// the most recent object of its class (within bounds): objects of one class mostly get the same
// properties, and tables made to measure neither grow step by step nor keep unused room.
// Returns the records the name index should be made for (0 or 1: none); the caller makes it,
// unless the object takes over the index of the one it follows.
[[gnu::noinline]] std::uint32_t PresizeTables(ObjectData& data) {
    KVyxObject* owner = data.owner;
    KVyxSdkManager* manager = owner != nullptr ? Access::Manager(*owner) : nullptr;
    if (manager == nullptr || Access::BeingDestroyed(*owner)) return 0;
    const kVyxClassId runtime = owner->GetRuntimeClassId();
    const int classKey = runtime.IsValid() ? runtime.GetValue() : owner->GetClassId().GetValue();
    TableSizeHint& hint = TableSizeHintOf(*manager, classKey);
    if (const KVyxObject* recent = hint.recent.Get()) {
        if (recent == owner) return 0;
        const ObjectData& previous = Access::Data(*recent);
        hint.records = static_cast<std::uint32_t>(previous.records.size());
        hint.nameBytes = previous.nameBytes;
        hint.names.Reset(previous.names.Get());
        hint.poolBytes = previous.pool.total;
    }
    // The object made before is the one to follow (`AddRecordHashed` checks its first property).
    data.follow = hint.recent;
    hint.recent = WeakObject(owner);
    // Bounds on the room one object may be given unasked (a class's objects may differ).
    constexpr std::uint32_t kMostRecords = 512;
    constexpr std::uint32_t kMostNameBytes = 16 * 1024;
    constexpr std::uint32_t kMostPoolBytes = 4 * 1024;
    const std::uint32_t records = std::min(hint.records, kMostRecords);
    data.pool.firstChunk = std::min(hint.poolBytes, kMostPoolBytes);
    // The names of the one before are the likely names of this one: they are shared as long as
    // they are the same.
    if (hint.names.Get() != nullptr && data.nameBytes == 0) data.names.Reset(hint.names.Get());
    if (records <= 1) return 0;
    data.records.reserve(records);
    data.nameReserve = std::min(hint.nameBytes, kMostNameBytes);
    return data.exact.empty() ? records : 0;
}

// Appends `name` to the names of `data` and returns its offset: the bytes already there when
// the (shared) arena holds the same name at that place, otherwise in an arena of the object's
// own, a copy of the prefix it uses when the arena it had was shared.
std::uint32_t AppendName(ObjectData& data, const char* name, std::size_t length) {
    const std::uint32_t offset = data.nameBytes;
    NameArena* arena = data.names.Get();
    if (arena != nullptr && arena->bytes.size() >= offset + length &&
        (length == 0 || std::memcmp(arena->bytes.data() + offset, name, length) == 0)) {
        data.nameBytes += static_cast<std::uint32_t>(length);
        return offset;
    }
    // The name may lie in this very arena (a copy of a sibling's name); keep it safe from growth.
    std::string ownName;
    if (arena != nullptr && !arena->bytes.empty() && name >= arena->bytes.data() &&
        name < arena->bytes.data() + arena->bytes.size()) {
        ownName.assign(name, length);
        name = ownName.c_str();
    }
    if (arena == nullptr || arena->refs > 1) {
        std::unique_ptr<NameArena> own(new NameArena());
        own->bytes.reserve(std::max<std::size_t>(offset + length, data.nameReserve));
        if (arena != nullptr) own->bytes.assign(arena->bytes.begin(), arena->bytes.begin() + offset);
        own->refs = 0;
        data.names.Reset(own.release());
        arena = data.names.Get();
    } else {
        arena->bytes.resize(offset);  // bytes past the prefix are no one's
    }
    // Arenas grow by half past their first few bytes, as tables do.
    Grow(arena->bytes, length);
    arena->bytes.insert(arena->bytes.end(), name, name + length);
    data.nameBytes += static_cast<std::uint32_t>(length);
    return offset;
}

bool HasBar(const char* name, std::size_t length) {
    return length != 0 && std::memchr(name, '|', length) != nullptr;
}

}  // namespace

std::uint32_t NameHash(const char* name, std::size_t length) { return HashFolded(name, length); }

void SlotIndex::Unshare() {
    const std::size_t size = mBlock->size;
    void* const room = ::operator new(sizeof(SlotBuckets) + size * sizeof(std::int32_t));
    SlotBuckets* const block = new (room) SlotBuckets{1U, static_cast<std::uint32_t>(size)};
    std::copy_n(mBlock->Buckets(), size, block->Buckets());
    Release();
    mBlock = block;
}

void SlotIndex::Reset(std::size_t size) {
    void* const room = ::operator new(sizeof(SlotBuckets) + size * sizeof(std::int32_t));
    SlotBuckets* const block = new (room) SlotBuckets{1U, static_cast<std::uint32_t>(size)};
    std::fill_n(block->Buckets(), size, -1);
    Release();
    mBlock = block;
    used = 0;
    borrowed = false;
}

namespace {

// The child of `parent` named `name` (`length` bytes, hash `h`), or -1: case-sensitive, the one
// property of that name; otherwise the first made (the lowest slot) of those whose names equal
// it with ASCII case folded. `parent` is a slot of `data`.
template <bool kCaseSensitive>
[[gnu::always_inline]] inline std::int32_t ProbeChild(const ObjectData& data, std::int32_t parent,
                                                      const char* name, std::size_t length,
                                                      std::uint32_t h) {
    const std::int32_t* buckets = data.exact.data();
    const std::size_t size = data.exact.size();
    if (size == 0) return -1;
    const PropRecord* records = data.records.data();
    // An index taken over from another object may hold slots past this one's records.
    const std::size_t count = data.records.size();
    const char* names = data.NameBytes();
    const std::size_t mask = size - 1;
    std::size_t b = Mix(parent, h) & mask;
    std::int32_t best = -1;
    for (std::size_t n = 0; n < size; ++n, b = (b + 1) & mask) {
        const std::int32_t slot = buckets[b];
        if (slot == -1) break;
        if (slot < 0 || static_cast<std::size_t>(slot) >= count) continue;
        const PropRecord& r = records[slot];
        if (r.nameHash != h || r.parent != parent || r.nameLength != length) continue;
        if (kCaseSensitive) {
            if (SameBytes(names + r.nameOffset, name, length)) return slot;
        } else if ((best < 0 || slot < best) && EqualFolded(names + r.nameOffset, name, length)) {
            best = slot;
        }
    }
    return best;
}

inline std::int32_t ProbeChild(const ObjectData& data, std::int32_t parent, const char* name,
                               std::size_t length, std::uint32_t h, bool caseSensitive) {
    return caseSensitive ? ProbeChild<true>(data, parent, name, length, h)
                         : ProbeChild<false>(data, parent, name, length, h);
}

// `FindPath` of an object none of whose names holds "|": the path's parts are the names, level
// by level. `parent` is a slot of `data` that may have children.
template <bool kCaseSensitive>
std::int32_t FindPathByParts(const ObjectData& data, std::int32_t parent, const char* path,
                             std::size_t length) {
    const char* part = path;
    const char* const end = path + length;
    while (true) {
        const char* bar = static_cast<const char*>(
            std::memchr(part, '|', static_cast<std::size_t>(end - part)));
        const char* const partEnd = bar != nullptr ? bar : end;
        const std::size_t partLength = static_cast<std::size_t>(partEnd - part);
        parent = ProbeChild<kCaseSensitive>(data, parent, part, partLength,
                                            HashFolded(part, partLength));
        if (parent < 0 || bar == nullptr) return parent;
        if (!(data.records[static_cast<std::size_t>(parent)].bits & kHadChildren)) return -1;
        part = bar + 1;
    }
}

}  // namespace

std::int32_t FindChildHashed(const ObjectData& data, std::int32_t parent, const char* name,
                             std::size_t length, std::uint32_t h) {
    if (name == nullptr || !MayHaveChildren(data, parent)) return -1;
    return ProbeChild(data, parent, name, length, h, true);
}

std::int32_t FindChildHashed(const ObjectData& data, std::int32_t parent, const char* name,
                             std::size_t length, std::uint32_t h, bool caseSensitive) {
    if (name == nullptr || !MayHaveChildren(data, parent)) return -1;
    return caseSensitive ? ProbeChild<true>(data, parent, name, length, h)
                         : ProbeChild<false>(data, parent, name, length, h);
}

std::int32_t FindChild(const ObjectData& data, std::int32_t parent, const char* name,
                       std::size_t length, bool caseSensitive) {
    if (name == nullptr || !MayHaveChildren(data, parent)) return -1;
    return ProbeChild(data, parent, name, length, HashFolded(name, length), caseSensitive);
}

std::int32_t FindPath(const ObjectData& data, std::int32_t parent, const char* path,
                      std::size_t length, bool caseSensitive) {
    if (path == nullptr || length == 0) return -1;
    // No name holds "|": the path's parts are the names, level by level.
    if (data.barNames == 0) {
        if (!MayHaveChildren(data, parent)) return -1;
        return caseSensitive ? FindPathByParts<true>(data, parent, path, length)
                             : FindPathByParts<false>(data, parent, path, length);
    }
    const std::int32_t whole = FindChild(data, parent, path, length, caseSensitive);
    if (whole >= 0) return whole;
    for (std::size_t i = 0; i < length; ++i) {
        if (path[i] != '|') continue;
        const std::int32_t head = FindChild(data, parent, path, i, caseSensitive);
        if (head < 0) continue;
        const std::int32_t found = FindPath(data, head, path + i + 1, length - i - 1, caseSensitive);
        if (found >= 0) return found;
    }
    return -1;
}

std::int32_t AddRecord(ObjectData& data, std::int32_t parent, const char* name,
                       std::size_t length, std::uint16_t dataType) {
    return AddRecordHashed(data, parent, name, length, dataType, HashFolded(name, length));
}

namespace {

[[noreturn, gnu::noinline, gnu::cold]] void TooManyProperties() {
    throw std::length_error("too many properties on one object");
}

[[gnu::noinline]] void PadToFloor(ObjectData& data) {
    PropRecord dead{};
    dead.dataType = kDeadType;
    dead.connections = nullptr;
    data.records.resize(static_cast<std::size_t>(data.slotFloor), dead);
}

/// True when `model` (another object's data) holds, at `slot`, a live property `name` (`length`
/// bytes) below `parent`, and no dead record at all: then its slots below `slot` are live too,
/// each name unique below its parent.
bool ModelHoldsAt(const ObjectData& model, std::size_t slot, std::int32_t parent,
                  const char* name, std::size_t length) {
    if (model.records.size() <= slot ||
        static_cast<std::size_t>(model.liveProperties) + 1 != model.records.size()) {
        return false;
    }
    const PropRecord& r = model.records[slot];
    if (r.parent != parent || r.nameLength != length) return false;
    const char* bytes = model.NameBytes();
    return length == 0 || (bytes != nullptr && std::memcmp(bytes + r.nameOffset, name, length) == 0);
}

// True when `data` holds the very index of the object it follows: that object's records are
// in it (every one, with no dead record among them), and so are those of `data`, which are
// the same as far as they go.
inline bool SharesIndexOfModel(const ObjectData& data) {
    const KVyxObject* model = data.follow.Get();
    return model != nullptr && !data.exact.empty() &&
           Access::Data(*model).exact.Block() == data.exact.Block();
}

[[gnu::noinline]] bool StopFollowing(ObjectData& data) {
    data.follow = WeakObject();
    return false;
}

}  // namespace

bool FollowedHash(ObjectData& data, std::int32_t parent, const char* name, std::size_t length,
                  FollowedName* facts) {
    const KVyxObject* model = data.follow.Get();
    if (model == nullptr) return false;
    // `ModelHoldsAt`, spelled out for the path every followed property takes.
    const ObjectData& followed = Access::Data(*model);
    const std::size_t slot = data.records.size();
    const std::size_t count = followed.records.size();
    if (slot < count && static_cast<std::size_t>(followed.liveProperties) + 1 == count) {
        const PropRecord& r = followed.records[slot];
        if (r.parent == parent && r.nameLength == length && length != 0 &&
            std::memcmp(followed.NameBytes() + r.nameOffset, name, length) == 0) {
            facts->hash = r.nameHash;
            // Both share one arena as far as the follower's names go: the bytes compared are
            // the follower's next ones.
            facts->inPlace = data.names.Get() == followed.names.Get() && r.nameOffset == data.nameBytes;
            facts->noBar = followed.barNames == 0;
            return true;
        }
    }
    return StopFollowing(data);
}

std::int32_t AddRecordHashed(ObjectData& data, std::int32_t parent, const char* name,
                             std::size_t length, std::uint16_t dataType, std::uint32_t hash,
                             const ValueCell* value, const FollowedName* followed,
                             bool followsOn) {
    if (data.nameBytes + length > std::numeric_limits<std::uint32_t>::max() ||
        data.records.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        TooManyProperties();
    }
    // `value` may lie in this very table, which may move below: its cell is taken first (what
    // a cell points at does not move).
    ValueCell from;
    if (value != nullptr) from = *value;
    if (followed == nullptr && !data.follow.IsNull()) data.follow = WeakObject();
    // The new record is the next one of the object followed, which holds it in its index.
    bool modelsNext = followed != nullptr;
    if (data.records.size() == 1 && data.records.capacity() == 1 && data.slotFloor == 0) {
        const std::uint32_t indexRecords = PresizeTables(data);
        // The object made before is followed from here on when its first property is this one.
        if (const KVyxObject* model = data.follow.Get()) {
            if (model == data.owner || !ModelHoldsAt(Access::Data(*model), 1, parent, name, length))
                data.follow = WeakObject();
        }
        // An object that follows another takes over its index: while this one's records are
        // those of that one, slot by slot, its lookups find what that one's find.
        const KVyxObject* model = data.follow.Get();
        if (followsOn && model != nullptr && data.exact.empty() &&
            !Access::Data(*model).exact.empty()) {
            data.exact = Access::Data(*model).exact;
            data.exact.borrowed = true;
            modelsNext = true;
        } else if (indexRecords > 1 && data.exact.empty()) {
            Rehash(data.exact, data, indexRecords - 1);
        }
    }
    ValueCell cell;
    std::uint16_t bits = 0;
    if (dataType < kBuiltinDataTypeCount && kBuiltinInline.value[dataType]) {
        // A value held in the record: its default is all zero bytes.
        cell.i64 = value != nullptr ? from.i64 : 0;
    } else if (const EVyxType type = dataType < kBuiltinDataTypeCount
                                         ? kBuiltinTypeCodes[dataType]
                                         : TypeCodeAt(dataType);
               PooledSize(type) != 0) {
        InitPooledCell(data.pool, cell, type, value != nullptr ? &from : nullptr);
        bits = kValueInPool;
    } else if (value != nullptr) {
        CopyCell(cell, from, type);
    } else {
        InitCell(cell, type);
    }
    // A truncated table first grows back to its floor with dead records.
    if (data.records.size() < static_cast<std::size_t>(data.slotFloor)) PadToFloor(data);
    PropRecord record{};
    // Before the name's bytes may move.
    const bool barred = (followed == nullptr || !followed->noBar) && HasBar(name, length);
    if (followed != nullptr && followed->inPlace) {
        record.nameOffset = data.nameBytes;
        data.nameBytes += static_cast<std::uint32_t>(length);
    } else {
        record.nameOffset = AppendName(data, name, length);
    }
    record.nameLength = static_cast<std::uint32_t>(length);
    record.nameHash = hash;
    record.parent = parent;
    record.dataType = dataType;
    record.connections = nullptr;
    record.value = cell;
    record.bits = bits;
    // Tables grow by half past their first few entries: most objects stop at a few dozen
    // properties, and doubling would leave up to half of the room unused.
    Grow(data.records, 1);
    data.records.push_back(record);
    const std::int32_t slot = static_cast<std::int32_t>(data.records.size()) - 1;
    ++data.liveProperties;
    if (parent >= 0) data.records[static_cast<std::size_t>(parent)].bits |= kHadChildren;
    if (barred) ++data.barNames;
    if (!modelsNext || !SharesIndexOfModel(data)) Insert(data.exact, data, slot);
    ++data.updateId;
    return slot;
}

std::uint32_t AppendNames(ObjectData& data, const char* names, std::size_t length) {
    return AppendName(data, names, length);
}

void IndexRecordsFrom(ObjectData& data, std::size_t first) {
    const std::size_t count = data.records.size() - first;
    // Buckets this index does not hold alone (taken over from the object it followed, or shared
    // with a table copy) are made anew with every live record in them: inserting into them one
    // by one would place the first record's whole table and then each of the others again.
    if (!data.exact.Own() || (data.exact.used + count) * 2 > data.exact.size()) {
        Rehash(data.exact, data, static_cast<std::size_t>(data.liveProperties));
        return;
    }
    for (std::size_t slot = first; slot < data.records.size(); ++slot)
        Insert(data.exact, data, static_cast<std::int32_t>(slot));
}

void ReserveProperties(ObjectData& data, std::size_t more) {
    // Bounds on the room one call may add unasked (a copy may stop early).
    constexpr std::size_t kMostMore = 512;
    more = std::min(more, kMostMore);
    if (data.records.size() <= 1 || more == 0) return;
    const std::size_t wanted = data.records.size() + more;
    if (wanted > data.records.capacity()) data.records.reserve(wanted);
    const std::size_t live = static_cast<std::size_t>(data.liveProperties) + more;
    if ((data.exact.used + more) * 2 > data.exact.size() || data.exact.borrowed)
        Rehash(data.exact, data, live);
}

std::string RecordName(const ObjectData& data, std::int32_t slot) {
    if (slot < 0 || static_cast<std::size_t>(slot) >= data.records.size()) return std::string();
    const PropRecord& r = data.records[static_cast<std::size_t>(slot)];
    if (r.nameLength == 0) return std::string();
    return std::string(data.NameBytes() + r.nameOffset, r.nameLength);
}

void KillRecord(ObjectData& data, std::int32_t slot) {
    PropRecord& r = data.records[static_cast<std::size_t>(slot)];
    if (!IsLive(r)) return;
    data.follow = WeakObject();  // the slots no longer follow another object's
    Remove(data.exact, data, slot);
    r.dataType = kDeadType;
    --data.liveProperties;
    if (HasBar(data.NameBytes() + r.nameOffset, r.nameLength)) --data.barNames;
    ++data.updateId;
}

WideFlags WideFlagsAt(const ObjectData& data, std::int32_t slot) {
    if (data.wideFlags) {
        const auto it = data.wideFlags->find(slot);
        if (it != data.wideFlags->end()) return it->second;
    }
    return WideFlags();
}

void SetWideFlags(ObjectData& data, std::int32_t slot, WideFlags flags) {
    PropRecord& record = data.records[static_cast<std::size_t>(slot)];
    record.flags = static_cast<std::uint16_t>(flags.flags);
    record.corvelFlags = static_cast<std::uint16_t>(flags.corvelFlags);
    if (flags.flags <= 0xFFFFU && flags.corvelFlags <= 0xFFFFU) {
        // They fit the record again.
        if (data.wideFlags) data.wideFlags->erase(slot);
        record.bits = static_cast<std::uint16_t>(record.bits & ~kWideFlags);
        return;
    }
    if (!data.wideFlags) data.wideFlags.reset(new std::unordered_map<std::int32_t, WideFlags>());
    (*data.wideFlags)[slot] = flags;
    record.bits |= kWideFlags;
}

void FreeRecordValue(ObjectData& data, PropRecord& record) {
    if (HoldsInlineValue(record)) {
        // Nothing to give back: the value lies in the record.
        record.value.i64 = 0;
    } else if (record.bits & kValueInPool) {
        // The value is destroyed in its room, which the next value of its size takes.
        FreePooledCell(data.pool, record.value, RecordType(record));
        record.bits = static_cast<std::uint16_t>(record.bits & ~kValueInPool);
    } else if (record.bits & kValueInBlock) {
        FreeBlockCell(record.value, RecordType(record));
        record.bits = static_cast<std::uint16_t>(record.bits & ~kValueInBlock);
    } else {
        FreeCell(record.value, RecordType(record));
    }
}

void FreeAllValues(ObjectData& data) {
    // The root's connections belong to the object's data and go with it.
    for (std::size_t slot = 1; slot < data.records.size(); ++slot) {
        PropRecord& r = data.records[slot];
        if (IsLive(r)) FreeRecordValue(data, r);
        FreeConnections(data, r);
    }
    if (data.arrays) {
        for (auto& entry : *data.arrays) {
            const EVyxType type = RecordType(data.records[static_cast<std::size_t>(entry.first)]);
            for (ValueCell& cell : entry.second.items) FreeCell(cell, type);
        }
        data.arrays.reset();
    }
    FreePool(data.pool);
}

void CopyRecordContents(ObjectData& to, std::int32_t toSlot, const ObjectData& from,
                        std::int32_t fromSlot) {
    PropRecord& target = to.records[static_cast<std::size_t>(toSlot)];
    const PropRecord& source = from.records[static_cast<std::size_t>(fromSlot)];
    const EVyxType type = RecordType(target);
    if (type != RecordType(source)) return;
    FreeRecordValue(to, target);
    CopyCell(target.value, source.value, type);
    CopyRecordExtras(to, toSlot, from, fromSlot);
}

void CopyRecordExtras(ObjectData& to, std::int32_t toSlot, const ObjectData& from,
                      std::int32_t fromSlot) {
    PropRecord& target = to.records[static_cast<std::size_t>(toSlot)];
    const PropRecord& source = from.records[static_cast<std::size_t>(fromSlot)];
    // The usual case: the same data type, no label or array on the source, and no array on
    // the target's object at all.
    if (target.dataType == source.dataType && IsLive(target) && !to.arrays &&
        ((source.bits | target.bits) & (kHasArray | kHasLabel | kWideFlags)) == 0) {
        target.flags = source.flags;
        target.corvelFlags = source.corvelFlags;
        ++to.updateId;
        return;
    }
    const EVyxType type = RecordType(target);
    if (type != RecordType(source)) return;
    SetRecordFlags(to, toSlot, RecordFlags(from, fromSlot));
    if ((source.bits & kHasLabel) && from.labels) {
        auto it = from.labels->find(fromSlot);
        if (it != from.labels->end()) {
            if (!to.labels) to.labels.reset(new std::unordered_map<std::int32_t, std::string>());
            (*to.labels)[toSlot] = it->second;
            target.bits |= kHasLabel;
        }
    }
    if (to.arrays) {
        auto it = to.arrays->find(toSlot);
        if (it != to.arrays->end()) {
            for (ValueCell& cell : it->second.items) FreeCell(cell, type);
            to.arrays->erase(it);
        }
        target.bits = static_cast<std::uint16_t>(target.bits & ~kHasArray);
    }
    if ((source.bits & kHasArray) && from.arrays) {
        auto it = from.arrays->find(fromSlot);
        if (it != from.arrays->end()) {
            if (!to.arrays) to.arrays.reset(new std::unordered_map<std::int32_t, ArrayData>());
            ArrayData& copy = (*to.arrays)[toSlot];
            copy.variable = it->second.variable;
            copy.items.resize(it->second.items.size());
            for (std::size_t i = 0; i < copy.items.size(); ++i) {
                CopyCell(copy.items[i], it->second.items[i], type);
            }
            target.bits |= kHasArray;
        }
    }
    ++to.updateId;
}

void CopyAllProperties(KVyxObject& to, const KVyxObject& from) {
    ObjectData& target = Access::Data(to);
    const ObjectData& source = Access::Data(from);
    if (&target == &source) return;
    std::vector<std::int32_t> map(source.records.size(), -1);
    if (!map.empty()) map[0] = 0;
    for (std::size_t slot = 1; slot < source.records.size(); ++slot) {
        const PropRecord& r = source.records[slot];
        if (!IsLive(r) || r.parent < 0) continue;
        const std::int32_t parent = map[static_cast<std::size_t>(r.parent)];
        if (parent < 0) continue;
        const char* name = r.nameLength ? source.NameBytes() + r.nameOffset : "";
        std::int32_t existing = FindChild(target, parent, name, r.nameLength, true);
        if (existing < 0) {
            existing = AddRecord(target, parent, name, r.nameLength, r.dataType);
        } else if (target.records[static_cast<std::size_t>(existing)].dataType != r.dataType &&
                   DataTypeAt(target.records[static_cast<std::size_t>(existing)].dataType) !=
                       DataTypeAt(r.dataType)) {
            map[slot] = existing;  // children still land below it
            continue;
        }
        CopyRecordContents(target, existing, source, static_cast<std::int32_t>(slot));
        map[slot] = existing;
    }
}

}  // namespace vyx_detail
