// SPDX-License-Identifier: Apache-2.0
// Typed value storage and conversion among the value type codes.

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>

#include "vyx/internal/VyxInternal.h"
#include "vyx/vyxTypeTraits.h"

namespace vyx_detail {
namespace {

// Accepts the codes that ReadNumber and WriteNumber both have a case for. A code added here alone
// would read as 0 and write nothing. A distance is among them although it is a heap value, because
// it converts through its number.
bool IsNumeric(EVyxType t) {
    switch (t) {
        case eVyxChar:
        case eVyxUChar:
        case eVyxShort:
        case eVyxUShort:
        case eVyxUInt:
        case eVyxLongLong:
        case eVyxULongLong:
        case eVyxBool:
        case eVyxInt:
        case eVyxFloat:
        case eVyxDouble:
        case eVyxEnum:
        case eVyxTime:
        case eVyxDistance:
            return true;
        default:
            return false;
    }
}

// Number of doubles in a vector code, or 0 for any other code. The 4x4 matrix gives 0 as well, so
// it converts only into its own code.
int VectorSize(EVyxType t) {
    switch (t) {
        case eVyxDouble2: return 2;
        case eVyxDouble3: return 3;
        case eVyxDouble4: return 4;
        default: return 0;
    }
}

// Copies the bytes out first, so `p` needs neither the alignment nor the declared type of T. Where
// long double has a 64-bit mantissa, as with GCC on x86, it holds every 64-bit integer exactly,
// which a double cannot.
template <typename T>
long double ReadAs(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return static_cast<long double>(v);
}

long double ReadNumber(EVyxType t, const void* p) {
    switch (t) {
        case eVyxChar: return ReadAs<signed char>(p);
        case eVyxUChar: return ReadAs<unsigned char>(p);
        case eVyxShort: return ReadAs<short>(p);
        case eVyxUShort: return ReadAs<unsigned short>(p);
        case eVyxUInt: return ReadAs<unsigned int>(p);
        case eVyxLongLong:
        case eVyxTime: return ReadAs<long long>(p);
        case eVyxULongLong: return ReadAs<unsigned long long>(p);
        // Read as a byte rather than a bool, since a bool holding anything but 0 or 1 is undefined
        // behaviour. Any non-zero byte counts as true.
        case eVyxBool: return *static_cast<const unsigned char*>(p) != 0 ? 1.0L : 0.0L;
        case eVyxInt:
        case eVyxEnum: return ReadAs<std::int32_t>(p);
        case eVyxFloat: return ReadAs<float>(p);
        case eVyxDouble: return ReadAs<double>(p);
        case eVyxDistance: return static_cast<const vyxDistance*>(p)->value();
        default: return 0.0L;
    }
}

// Booleans, 32-bit integers, floats and doubles convert among themselves through a double,
// which holds each of their values exactly.
bool IsPlainNumber(EVyxType t) {
    // The narrow, unsigned and 64-bit integers, times and distances are left to the long double
    // path of ReadNumber and WriteNumber.
    return t == eVyxBool || t == eVyxInt || t == eVyxEnum || t == eVyxFloat || t == eVyxDouble;
}

// Requires a code that passed IsPlainNumber: the default branch serves integers and enumerations,
// and would read four bytes of anything else as an integer.
double ReadPlainNumber(EVyxType t, const void* p) {
    switch (t) {
        case eVyxBool: return *static_cast<const unsigned char*>(p) != 0 ? 1.0 : 0.0;
        case eVyxFloat: {
            float v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        case eVyxDouble: {
            double v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        default: {
            std::int32_t v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
    }
}

// Counterpart of ReadPlainNumber, with the same precondition on the code. Integers drop the
// fraction and stop at the range ends: 2.9 gives 2, -2.9 gives -2 and 3e9 gives 2147483647.
void WritePlainNumber(EVyxType t, void* p, double v) {
    switch (t) {
        case eVyxBool:
            *static_cast<bool*>(p) = v != 0.0;
            break;
        case eVyxFloat: {
            float out;
            // Converting a double outside float's range is undefined in C++, so such values are
            // turned into infinities by hand: 1e39 becomes +infinity.
            if (std::isnan(v)) {
                out = std::numeric_limits<float>::quiet_NaN();
            } else if (v > static_cast<double>(std::numeric_limits<float>::max())) {
                out = std::numeric_limits<float>::infinity();
            } else if (v < -static_cast<double>(std::numeric_limits<float>::max())) {
                out = -std::numeric_limits<float>::infinity();
            } else {
                out = static_cast<float>(v);
            }
            std::memcpy(p, &out, sizeof out);
            break;
        }
        case eVyxDouble:
            std::memcpy(p, &v, sizeof v);
            break;
        default: {
            std::int32_t out;
            // NaN has to be caught first. Both range comparisons are false for it, so it would
            // otherwise reach the integer cast, which is undefined for NaN.
            if (std::isnan(v)) {
                out = 0;
            } else if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
                out = std::numeric_limits<std::int32_t>::min();
            } else if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
                out = std::numeric_limits<std::int32_t>::max();
            } else {
                out = static_cast<std::int32_t>(v);
            }
            std::memcpy(p, &out, sizeof out);
            break;
        }
    }
}

// Stores `v` as a T, dropping the fraction and stopping at T's limits; NaN gives 0. For unsigned
// char, 300 gives 255, -5 gives 0 and 2.9 gives 2. The limits are tested with <= and >= because
// the largest 64-bit value may round up when turned into a long double; with a plain > that
// rounded value would reach the cast and overflow.
template <typename T>
void WriteInteger(void* p, long double v) {
    T out;
    if (std::isnan(v)) {
        out = T(0);
    } else if (v <= static_cast<long double>(std::numeric_limits<T>::min())) {
        out = std::numeric_limits<T>::min();
    } else if (v >= static_cast<long double>(std::numeric_limits<T>::max())) {
        out = std::numeric_limits<T>::max();
    } else {
        out = static_cast<T>(v);
    }
    std::memcpy(p, &out, sizeof(T));
}

// Floating-point form of WriteInteger: NaN stays NaN, and a magnitude above T's largest finite
// value becomes infinity of the same sign.
template <typename T>
void WriteFloating(void* p, long double v) {
    T out;
    if (std::isnan(v)) {
        out = std::numeric_limits<T>::quiet_NaN();
    } else if (v > static_cast<long double>(std::numeric_limits<T>::max())) {
        out = std::numeric_limits<T>::infinity();
    } else if (v < -static_cast<long double>(std::numeric_limits<T>::max())) {
        out = -std::numeric_limits<T>::infinity();
    } else {
        out = static_cast<T>(v);
    }
    std::memcpy(p, &out, sizeof(T));
}

void WriteNumber(EVyxType t, void* p, long double v) {
    switch (t) {
        case eVyxChar: WriteInteger<signed char>(p, v); break;
        case eVyxUChar: WriteInteger<unsigned char>(p, v); break;
        case eVyxShort: WriteInteger<short>(p, v); break;
        case eVyxUShort: WriteInteger<unsigned short>(p, v); break;
        case eVyxUInt: WriteInteger<unsigned int>(p, v); break;
        case eVyxLongLong:
        case eVyxTime: WriteInteger<long long>(p, v); break;
        case eVyxULongLong: WriteInteger<unsigned long long>(p, v); break;
        // Tests the value before any rounding, so 0.5 becomes true although an integer target
        // would get 0. NaN also compares unequal to 0 and gives true.
        case eVyxBool: *static_cast<bool*>(p) = v != 0.0L; break;
        case eVyxInt:
        case eVyxEnum: WriteInteger<std::int32_t>(p, v); break;
        case eVyxFloat: WriteFloating<float>(p, v); break;
        case eVyxDouble: WriteFloating<double>(p, v); break;
        // Only the number is replaced and the unit stays: writing 3 to 2.5 "cm" gives 3 "cm". The
        // target must therefore already be a constructed vyxDistance.
        case eVyxDistance: {
            double d;
            WriteFloating<double>(&d, v);
            static_cast<vyxDistance*>(p)->SetValue(d);
            break;
        }
        default: break;
    }
}

/// Calls `f(T*)` with a null pointer of the C++ type of a heap-stored code.
template <typename F>
bool WithHeapType(EVyxType t, F&& f) {
    // The null pointer only carries a type. Callers recover it with
    // `std::remove_pointer_t<decltype(tag)>` and must not dereference it. The result tells heap
    // codes from the rest, and `f` is not called when it is false. A new heap code needs its case
    // here to be created, copied, compared and freed by the functions below.
    switch (t) {
        case eVyxDouble2: f(static_cast<vyxDouble2*>(nullptr)); return true;
        case eVyxDouble3: f(static_cast<vyxDouble3*>(nullptr)); return true;
        case eVyxDouble4: f(static_cast<vyxDouble4*>(nullptr)); return true;
        case eVyxDouble4x4: f(static_cast<vyxDouble44*>(nullptr)); return true;
        case eVyxString: f(static_cast<KString*>(nullptr)); return true;
        case eVyxBlob: f(static_cast<vyxBlob*>(nullptr)); return true;
        case eVyxDistance: f(static_cast<vyxDistance*>(nullptr)); return true;
        case eVyxURI: f(static_cast<vyxURI*>(nullptr)); return true;
        case eVyxStringList: f(static_cast<vyxStringList*>(nullptr)); return true;
        case eVyxColor4List: f(static_cast<vyxColor4List*>(nullptr)); return true;
        case eVyxScalarList: f(static_cast<vyxScalarList*>(nullptr)); return true;
        case eVyxIntegerList: f(static_cast<vyxIntegerList*>(nullptr)); return true;
        default: return false;
    }
}

// Bytes of a value kept in the cell itself, at most 8. 0 means that the code is not stored in
// place, which IsInlineType and ValuesEqual rely on.
constexpr std::size_t InlineSize(EVyxType t) {
    switch (t) {
        case eVyxChar:
        case eVyxUChar:
        case eVyxBool: return 1;
        case eVyxShort:
        case eVyxUShort: return 2;
        case eVyxUInt:
        case eVyxInt:
        case eVyxEnum:
        case eVyxFloat: return 4;
        case eVyxLongLong:
        case eVyxULongLong:
        case eVyxDouble:
        case eVyxTime: return 8;
        default: return 0;
    }
}

}  // namespace

bool IsInlineType(EVyxType type) { return InlineSize(type) != 0; }

// Clearing the word already gives an inline code its zero value. A heap code then gets a
// default-constructed object of its own, to be released by FreeCell with the same type, not by the
// pool or block functions.
void InitCell(ValueCell& cell, EVyxType type) {
    cell.i64 = 0;
    WithHeapType(type, [&cell](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        cell.heap = new T();
    });
}

// Makes a deep copy: an inline value comes over with the word, while a heap value is cloned so
// that the two cells share nothing. What `cell` held before is not released, so it must own
// nothing when this is called.
void CopyCell(ValueCell& cell, const ValueCell& from, EVyxType type) {
    cell.i64 = from.i64;
    WithHeapType(type, [&cell, &from](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        cell.heap = new T(*static_cast<const T*>(from.heap));
    });
}

// Room a value takes in a pool, or 0 for codes that are not pooled, such as blobs and lists.
// InitPooledCell and FreePooledCell both take their size from here, so a room goes back under the
// size it was taken with.
std::size_t PooledSize(EVyxType type) {
    switch (type) {
        case eVyxDouble2: return sizeof(vyxDouble2);
        case eVyxDouble3: return sizeof(vyxDouble3);
        case eVyxDouble4: return sizeof(vyxDouble4);
        case eVyxDouble4x4: return sizeof(vyxDouble44);
        case eVyxString: return sizeof(KString);
        case eVyxDistance: return sizeof(vyxDistance);
        case eVyxURI: return sizeof(vyxURI);
        default: return 0;
    }
}

namespace {

// Builds a T in raw room, as a copy of the heap value of `from` or default-constructed when `from`
// is null. The size assertion matters on release, when FreePooledCell writes a FreedRoom over the
// same bytes.
template <typename T>
void InitPooled(void* where, const ValueCell* from) {
    static_assert(alignof(T) <= 8 && sizeof(T) >= sizeof(void*) + sizeof(std::size_t),
                  "pooled values fit the pool's alignment and their room holds a FreedRoom");
    if (from != nullptr) {
        new (where) T(*static_cast<const T*>(from->heap));
    } else {
        new (where) T();
    }
}

// Also keeps the first value of a chunk on an 8-byte boundary, the strictest alignment InitPooled
// accepts.
constexpr std::size_t kPoolHeader = 8;  // the previous chunk's address
constexpr std::size_t kSmallestChunk = 128;

// What the room of a pooled value given back holds: the next such room and its size.
struct FreedRoom {
    void* next;
    std::size_t bytes;
};
static_assert(sizeof(vyxDouble2) >= sizeof(FreedRoom), "every pooled value's room holds a FreedRoom");
// Rooms given back looked at for a new value before new room is taken.
constexpr int kFreedLooks = 4;

}  // namespace

// Gives `cell` a value in the pool, in a room given back earlier if a fitting one is found soon,
// else at the end of the newest chunk. `type` must have a non-zero PooledSize, because the switch
// below builds a 4x4 matrix for every code it does not name.
void InitPooledCell(ValuePool& pool, ValueCell& cell, EVyxType type, const ValueCell* from) {
    const std::size_t bytes = PooledSize(type);
    // Room given back by a value of the same size, among the first few.
    void* where = nullptr;
    // Points at the pointer that leads to the room being looked at, so the head of the list and a
    // room further along are unlinked by the same assignment.
    void** link = &pool.freed;
    // The bound keeps the cost constant however long the list grows. A fitting room further down
    // is passed over and new room is taken instead.
    for (int looked = 0; *link != nullptr && looked < kFreedLooks; ++looked) {
        FreedRoom room;
        std::memcpy(&room, *link, sizeof(room));
        // Only an exact size will do, as rooms are neither split nor joined. The type may differ
        // from the earlier one, since the old value has already been destroyed.
        if (room.bytes == bytes) {
            where = *link;
            *link = room.next;
            break;
        }
        link = &static_cast<FreedRoom*>(*link)->next;
    }
    if (where == nullptr) {
        // What is left of the old chunk is given up until FreePool. Without a hint, and with
        // values of 32 bytes, the first chunk has room for 128 bytes. At a total of 128 the second
        // has 128 again, and at a total of 256 the third has 256.
        if (pool.left < bytes) {
            // The first chunk as the hint says, each further one as large as all values so far.
            const std::size_t room =
                pool.chunk == nullptr && pool.firstChunk != 0
                    ? pool.firstChunk
                    : std::max<std::size_t>(pool.total, kSmallestChunk);
            // The value's own size is the lower limit, so a small hint still works: a hint of 16
            // with a value of 32 bytes gives 32 bytes of room and a chunk of 40.
            const std::size_t size = kPoolHeader + std::max(room, bytes);
            unsigned char* chunk = static_cast<unsigned char*>(::operator new(size));
            // The link to the older chunk is written before `pool.chunk` moves on; FreePool has no
            // other way to reach the older chunks.
            std::memcpy(chunk, &pool.chunk, sizeof(pool.chunk));
            pool.chunk = chunk;
            pool.next = chunk + kPoolHeader;
            pool.left = static_cast<std::uint32_t>(size - kPoolHeader);
        }
        where = pool.next;
        pool.next += bytes;
        pool.left -= static_cast<std::uint32_t>(bytes);
        // Counts only room taken from chunks. Reused rooms were counted when first taken, so reuse
        // does not make later chunks grow.
        pool.total += static_cast<std::uint32_t>(bytes);
    }
    switch (type) {
        case eVyxDouble2: InitPooled<vyxDouble2>(where, from); break;
        case eVyxDouble3: InitPooled<vyxDouble3>(where, from); break;
        case eVyxDouble4: InitPooled<vyxDouble4>(where, from); break;
        case eVyxString: InitPooled<KString>(where, from); break;
        case eVyxDistance: InitPooled<vyxDistance>(where, from); break;
        case eVyxURI: InitPooled<vyxURI>(where, from); break;
        default: InitPooled<vyxDouble44>(where, from); break;
    }
    cell.heap = where;
}

// Ends a value made by InitPooledCell and keeps its room for a later one; the memory itself goes
// back only in FreePool. `type` must be the one the value was made with, as it selects both the
// destructor and the recorded size.
void FreePooledCell(ValuePool& pool, ValueCell& cell, EVyxType type) {
    // Texts and URI lists are destroyed in their room; vectors need no destruction.
    if (type == eVyxString) static_cast<KString*>(cell.heap)->~KString();
    if (type == eVyxDistance) static_cast<vyxDistance*>(cell.heap)->~vyxDistance();
    if (type == eVyxURI) static_cast<vyxURI*>(cell.heap)->~vyxURI();
    // Written over the dead value, so the destructors above must have run first. The room becomes
    // the head of the list and is the first one looked at next time.
    FreedRoom* room = new (cell.heap) FreedRoom{pool.freed, PooledSize(type)};
    pool.freed = room;
    cell.i64 = 0;
}

// Releases all chunks, newest first, without running any destructor. Strings, distances and URI
// lists must have gone through FreePooledCell before, or the memory they own themselves is lost.
// Cells still pointing into the pool dangle afterwards.
void FreePool(ValuePool& pool) {
    while (pool.chunk != nullptr) {
        unsigned char* previous;
        // The link lies inside the chunk, so it has to be read before the chunk is deleted.
        std::memcpy(&previous, pool.chunk, sizeof(previous));
        ::operator delete(pool.chunk);
        pool.chunk = previous;
    }
    // Resets every field, the freed list and the first-chunk hint included, since the listed rooms
    // lay in the deleted chunks.
    pool = ValuePool();
}

// Counterpart of InitCell and CopyCell, for heap values that have an allocation of their own. An
// inline cell is only zeroed.
void FreeCell(ValueCell& cell, EVyxType type) {
    WithHeapType(type, [&cell](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        delete static_cast<T*>(cell.heap);
    });
    cell.i64 = 0;
}

namespace {

// A value block starts with the count of its values still alive; each value is preceded by the
// address of the block's start.
struct BlockHeader {
    // The value that brings this to 0 frees the whole block, so values may be released in any
    // order and long after the builder is gone.
    std::size_t live;
};
constexpr std::size_t kBlockAlign = alignof(std::max_align_t);
// Rounds up to a multiple of the block alignment: with an alignment of 16, 8 gives 16 and 17 gives
// 32.
constexpr std::size_t RoundUp(std::size_t bytes) { return (bytes + kBlockAlign - 1) / kBlockAlign * kBlockAlign; }
constexpr std::size_t kHeaderBytes = RoundUp(sizeof(BlockHeader));
// The back address takes a full aligned slot, though a pointer is smaller, so that the value right
// behind it stays aligned.
constexpr std::size_t kBackBytes = RoundUp(sizeof(void*));

// The address slot lies kBackBytes before the value. This holds only for values placed by
// ValueBlockBuilder::Copy; for one from InitCell or a pool it would read unrelated memory.
BlockHeader*& BlockOf(void* value) {
    return *reinterpret_cast<BlockHeader**>(static_cast<unsigned char*>(value) - kBackBytes);
}

}  // namespace

// Once a value has been copied in, the block belongs to its values and the last FreeBlockCell
// deletes it. The builder deletes it only if none was completed, for example when the first copy
// threw.
ValueBlockBuilder::~ValueBlockBuilder() {
    if (mBlock != nullptr && mCopied == 0) ::operator delete(mBlock);
}

// Adds the room for one value to the size of the block, and returns false, adding nothing, for a
// code that is not a heap one. With an alignment of 16, a first value of 32 bytes brings the size
// to 16 + 16 + 32 = 64. Every Reserve has to come before the first Copy, which allocates the block
// once at this size.
bool ValueBlockBuilder::Reserve(EVyxType type) {
    return WithHeapType(type, [this](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        static_assert(alignof(T) <= kBlockAlign, "every heap value fits the block's alignment");
        if (mBytes == 0) mBytes = kHeaderBytes;
        mBytes += kBackBytes + RoundUp(sizeof(T));
    });
}

// Places a copy of the heap value of `from` in the block and points `cell` at it. The block does
// not grow, so the values copied must fit within what Reserve counted. `cell` must own nothing
// beforehand, as its old content is not released.
void ValueBlockBuilder::Copy(ValueCell& cell, const ValueCell& from, EVyxType type) {
    if (mBlock == nullptr) {
        mBlock = static_cast<unsigned char*>(::operator new(mBytes));
        new (mBlock) BlockHeader{0};
        mUsed = kHeaderBytes;
    }
    WithHeapType(type, [&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        void* where = mBlock + mUsed + kBackBytes;
        // The copy is made before any count changes. If it throws, `live` and `mCopied` still
        // describe only the values that are complete.
        T* value = new (where) T(*static_cast<const T*>(from.heap));
        BlockOf(value) = reinterpret_cast<BlockHeader*>(mBlock);
        ++reinterpret_cast<BlockHeader*>(mBlock)->live;
        mUsed += kBackBytes + RoundUp(sizeof(T));
        ++mCopied;
        cell.heap = value;
    });
}

// Counterpart of ValueBlockBuilder::Copy: destroys the value in place and deletes the block along
// with its last value. The count is a plain integer, so cells sharing a block must not be released
// by several threads at once.
void FreeBlockCell(ValueCell& cell, EVyxType type) {
    WithHeapType(type, [&cell](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        T* value = static_cast<T*>(cell.heap);
        BlockHeader* block = BlockOf(value);
        value->~T();
        if (--block->live == 0) ::operator delete(block);
    });
    cell.i64 = 0;
}

// Heap codes compare with their own operator==, inline ones by the rules below. A null pointer
// equals nothing, not even another null.
bool ValuesEqual(EVyxType type, const void* a, const void* b) {
    if (a == nullptr || b == nullptr) return false;
    bool equal = false;
    if (WithHeapType(type, [&](auto* tag) {
            using T = std::remove_pointer_t<decltype(tag)>;
            equal = *static_cast<const T*>(a) == *static_cast<const T*>(b);
        })) {
        return equal;
    }
    switch (type) {
        case eVyxBool:
            // Compared by truth, so the bytes 1 and 2 are equal.
            return (*static_cast<const unsigned char*>(a) != 0) ==
                   (*static_cast<const unsigned char*>(b) != 0);
        case eVyxFloat: {
            float x, y;
            std::memcpy(&x, a, sizeof x);
            std::memcpy(&y, b, sizeof y);
            // Compared as numbers, not bytes: 0.0 equals -0.0, and NaN differs even from itself.
            return x == y;
        }
        case eVyxDouble: {
            double x, y;
            std::memcpy(&x, a, sizeof x);
            std::memcpy(&y, b, sizeof y);
            return x == y;
        }
        // The remaining inline codes are integers, whose bytes match exactly when their values do.
        // A code without an inline size is never equal.
        default: {
            const std::size_t size = InlineSize(type);
            return size != 0 && std::memcmp(a, b, size) == 0;
        }
    }
}

namespace {

/// Copies a value of the inline type `type`, `size` bytes, from `from` to `to` as
/// `vyxConvertValue` does for one type (a boolean is stored as 0 or 1).
void CopyInline(EVyxType type, std::size_t size, const void* from, void* to) {
    // memcpy must not be given overlapping ranges, so copying a value onto itself stops here.
    if (from == to) return;
    if (type == eVyxBool) {
        *static_cast<bool*>(to) = *static_cast<const unsigned char*>(from) != 0;
    } else {
        std::memcpy(to, from, size);
    }
}

/// True when a value of `type` is copied byte for byte into or out of a cell of `cellType`
/// held in place: the same type, or an integer and an enumeration (both 32-bit integers, which
/// convert into each other unchanged).
bool CopiesInPlace(EVyxType type, EVyxType cellType) {
    // Two equal heap codes give false here, as their cell holds a pointer that must not be copied
    // as bytes.
    if (type == cellType) return IsInlineType(type);
    return (type == eVyxInt && cellType == eVyxEnum) || (type == eVyxEnum && cellType == eVyxInt);
}

}  // namespace

// Reads a cell as `type`, converting when the codes differ; false means that there is no such
// conversion. For a heap code `out` must point to a constructed object, because it is assigned to.
bool ReadCell(const ValueCell& cell, EVyxType cellType, void* out, EVyxType type) {
    if (out == nullptr) return false;
    // A value of the cell's own layout held in place is copied out at once.
    if (CopiesInPlace(type, cellType)) {
        CopyInline(cellType, InlineSize(cellType), &cell, out);
        return true;
    }
    if (!vyxIsValueType(cellType)) return false;
    const int from = VectorSize(cellType);
    const int to = VectorSize(type);
    // vyxConvertValue leaves surplus components alone, so they are zeroed first and the caller
    // never sees old content. A cell of (1, 2) read as eVyxDouble4 gives (1, 2, 0, 0).
    if (from != 0 && to > from) {
        double* components = static_cast<double*>(out);
        for (int i = from; i < to; ++i) components[i] = 0.0;
    }
    return vyxConvertValue(cellType, CellAddress(cell, cellType), type, out);
}

// The result tells whether the value was acceptable, and `changed` whether it was stored. With
// `checkEquality`, an equal value gives true with `changed` false; without it, storing the same
// value again still counts as a change.
bool WriteCell(ValueCell& cell, EVyxType cellType, const void* value, EVyxType type,
               bool checkEquality, bool* changed) {
    if (changed) *changed = false;
    if (value == nullptr) return false;
    // A value of the cell's own type (or layout): compared and stored in place, without a
    // scratch copy.
    if (CopiesInPlace(type, cellType)) {
        ValueCell candidate;
        // Starts from the current word, so the bytes a small value does not cover stay as they
        // were.
        candidate.i64 = cell.i64;
        CopyInline(cellType, InlineSize(cellType), value, &candidate);
        // Follows ValuesEqual: writing -0.0 over 0.0 is dropped as equal, while writing NaN over
        // NaN counts as a change.
        if (checkEquality && ValuesEqual(cellType, &candidate, &cell)) return true;
        cell = candidate;
        if (changed) *changed = true;
        return true;
    }
    if (!vyxIsValueType(cellType)) return false;
    if (type == cellType) {
        bool equal = false;
        WithHeapType(type, [&](auto* tag) {
            using T = std::remove_pointer_t<decltype(tag)>;
            T& stored = *static_cast<T*>(cell.heap);
            const T& incoming = *static_cast<const T*>(value);
            if (checkEquality && stored == incoming) {
                equal = true;
                return;
            }
            // The caller may pass the stored object itself, in which case there is nothing to
            // assign.
            if (&stored != &incoming) stored = incoming;
        });
        if (!equal && changed) *changed = true;
        return true;
    }
    // Converts into a scratch copy of the present value, for two reasons. A conversion may set
    // only part of the target: (7, 8) written to (1, 2, 3) must give (7, 8, 3), and a number
    // written to a distance must keep the unit. A conversion that fails must also leave the cell
    // untouched.
    ValueCell candidate;
    CopyCell(candidate, cell, cellType);
    if (!vyxConvertValue(type, value, cellType, CellAddress(candidate, cellType))) {
        FreeCell(candidate, cellType);
        return false;
    }
    if (checkEquality &&
        ValuesEqual(cellType, CellAddress(candidate, cellType), CellAddress(cell, cellType))) {
        FreeCell(candidate, cellType);
        return true;
    }
    // A heap value is replaced in its own storage (which may lie in a value block).
    if (!WithHeapType(cellType, [&cell, &candidate](auto* tag) {
            using T = std::remove_pointer_t<decltype(tag)>;
            *static_cast<T*>(cell.heap) = std::move(*static_cast<T*>(candidate.heap));
        })) {
        // An inline candidate lies wholly in the word, so nothing remains to be freed.
        cell = candidate;
    } else {
        // Its content has been moved out, but the scratch object itself still has to be deleted.
        FreeCell(candidate, cellType);
    }
    if (changed) *changed = true;
    return true;
}

// ---- data type table --------------------------------------------------------------------------

namespace {

// A position in this table is the index that DataTypeIndex hands out and DataTypeAt takes.
// Reordering changes those numbers and also which type FromName finds first if names repeat.
constexpr const KVyxDataType* kBuiltinTypes[] = {
    &DTCompound, &DTBool,     &DTInteger,   &DTLongLong,   &DTFloat,       &DTDouble,
    &DTDouble2,  &DTDouble3,  &DTColor3,    &DTVector3D,   &DTDouble4,     &DTColor4,
    &DTVector4D, &DTDouble44, &DTEnum,      &DTString,     &DTTime,        &DTReference,
    &DTBlob,     &DTDistance, &DTXRefUri,   &DTUrl,        &DTStringList,  &DTColor4List,
    &DTScalarList, &DTIntegerList};
constexpr std::uint16_t kBuiltinCount =
    static_cast<std::uint16_t>(sizeof(kBuiltinTypes) / sizeof(kBuiltinTypes[0]));
static_assert(kBuiltinCount == kBuiltinDataTypeCount, "the header counts every built-in type");

// Types registered at run time, with `names[i]` holding the text that `types[i]` points to. Deques
// are used because appending does not move existing elements; a moved std::string can change its
// text address and leave the type with a dangling name.
struct CustomTypes {
    std::mutex mutex;
    std::deque<std::string> names;
    std::deque<KVyxDataType> types;
};

// Built on first use, so it can be called during the static initialisation of other files.
CustomTypes& Custom() {
    static CustomTypes custom;
    return custom;
}

/// The built-in data types of each value type code, as table indexes (at most three share one).
struct BuiltinsByCode {
    static constexpr int kMaxShared = 4;
    // The extra row makes eVyxTypeCount itself a valid index, matching the range check in
    // BuiltinIndexOf.
    std::uint16_t indexes[eVyxTypeCount + 1][kMaxShared];
    std::uint8_t counts[eVyxTypeCount + 1];
    constexpr BuiltinsByCode() : indexes(), counts() {
        for (std::uint16_t i = 0; i < kBuiltinCount; ++i) {
            const int code = static_cast<int>(kBuiltinTypes[i]->GetType());
            // Appends in table order. As the object is built at compile time, a fifth type sharing
            // one code would write outside the row and stop the build.
            indexes[code][counts[code]++] = i;
        }
    }
};
constexpr BuiltinsByCode kBuiltinsByCode{};

/// Another copy of each built-in type's name text seen (each library that includes the data
/// type constants has its own), so that it, too, is recognised by its address.
std::atomic<const char*> gBuiltinNameAliases[kBuiltinDataTypeCount];

}  // namespace

namespace {

constexpr std::uint16_t kNoBuiltin = 0xFFFF;
/// The table index of the built-in data type equal to `type`, or kNoBuiltin.
std::uint16_t BuiltinIndexOf(const KVyxDataType& type);
/// `DataTypeIndex` of a type not found among the names met before: searched, and registered
/// when it is not a built-in one.
[[gnu::noinline]] std::uint16_t DataTypeIndexSearched(const KVyxDataType& type);

/// Built-in data types met before, by the address of their name text: each entry holds that
/// address above the low 16 bits and the table index in them (0: empty). An entry is one word,
/// so that threads never see half of one.
constexpr std::size_t kNameCacheSize = 64;
std::atomic<std::uintptr_t> gBuiltinByName[kNameCacheSize];

// Folds higher address bits into the low ones, as neighbouring texts often differ little there:
// 0x1040 ^ 0x41 is 0x1001, which gives slot 1. When two names share a slot the later one replaces
// the earlier, which costs only another search.
std::size_t NameCacheSlot(const char* name) {
    const auto address = reinterpret_cast<std::uintptr_t>(name);
    return static_cast<std::size_t>((address ^ (address >> 6)) % kNameCacheSize);
}

/// Remembers that the name text at `name` is that of built-in type `index`.
void RememberBuiltinName(const char* name, std::uint16_t index) {
    const auto address = reinterpret_cast<std::uintptr_t>(name);
    if ((address >> 48) != 0) return;  // no room for the index beside it
    // For example, address 0x5000 with index 3 is stored as 0x50000003. Relaxed order is enough,
    // because the word is complete in itself and no other data is read on the strength of it.
    gBuiltinByName[NameCacheSlot(name)].store((address << 16) | index, std::memory_order_relaxed);
}

}  // namespace

// Turns a data type into its small index. Built-in types seen before are answered from the name
// cache without a lock; everything else goes through DataTypeIndexSearched, which may register the
// type.
std::uint16_t DataTypeIndex(const KVyxDataType& type) {
    const int code = static_cast<int>(type.GetType());
    const char* name = type.GetName();
    // A built-in type met before is known by the address of its name text (and its code).
    {
        const std::uintptr_t entry =
            gBuiltinByName[NameCacheSlot(name)].load(std::memory_order_relaxed);
        const auto index = static_cast<std::uint16_t>(entry & 0xFFFF);
        // The test for 0 keeps a null name from matching an empty slot. The code is compared too,
        // because a type with another code may use the same name text.
        if ((entry >> 16) == reinterpret_cast<std::uintptr_t>(name) && entry != 0 &&
            index < kBuiltinCount && static_cast<int>(kBuiltinTypes[index]->GetType()) == code) {
            return index;
        }
    }
    return DataTypeIndexSearched(type);
}

namespace {

std::uint16_t DataTypeIndexSearched(const KVyxDataType& type) {
    const std::uint16_t found = BuiltinIndexOf(type);
    if (found != kNoBuiltin) {
        RememberBuiltinName(type.GetName(), found);
        return found;
    }
    CustomTypes& custom = Custom();
    // Held over both the search and the append, so two threads bringing the same new type get one
    // entry and one index.
    std::lock_guard<std::mutex> lock(custom.mutex);
    for (std::size_t i = 0; i < custom.types.size(); ++i) {
        if (custom.types[i] == type) return static_cast<std::uint16_t>(kBuiltinCount + i);
    }
    // The text is copied first and the stored type points to that copy, so the entry does not
    // depend on how long the caller's text lives.
    custom.names.emplace_back(type.GetName());
    custom.types.emplace_back(type.GetType(), custom.names.back().c_str());
    // Registered types are numbered after the 26 built-in ones, so the first gets index 26.
    // Nothing here removes entries, so an index keeps its meaning.
    return static_cast<std::uint16_t>(kBuiltinCount + custom.types.size() - 1);
}

std::uint16_t BuiltinIndexOf(const KVyxDataType& type) {
    // The built-in types of the same code only: the same name text first, then equal names.
    const int code = static_cast<int>(type.GetType());
    // Guards the row lookup; a code outside the range cannot belong to a built-in type.
    if (code >= 0 && code <= static_cast<int>(eVyxTypeCount)) {
        const std::uint16_t* candidates = kBuiltinsByCode.indexes[code];
        const int count = kBuiltinsByCode.counts[code];
        const char* name = type.GetName();
        for (int i = 0; i < count; ++i) {
            const std::uint16_t index = candidates[i];
            if (kBuiltinTypes[index]->GetName() == name ||
                gBuiltinNameAliases[index].load(std::memory_order_relaxed) == name) {
                return index;
            }
        }
        // Reached when the text lies at an unknown address. One alias is kept per type and the
        // latest wins; a text pushed out by another is still found by this comparison.
        for (int i = 0; i < count; ++i) {
            const std::uint16_t index = candidates[i];
            if (std::strcmp(kBuiltinTypes[index]->GetName(), name) == 0) {
                gBuiltinNameAliases[index].store(name, std::memory_order_relaxed);
                return index;
            }
        }
    }
    return kNoBuiltin;
}

}  // namespace

// The codes of kBuiltinTypes, in the same order.
constexpr EVyxType kBuiltinTypeCodes[kBuiltinDataTypeCount] = {
    DTCompound.GetType(),    DTBool.GetType(),       DTInteger.GetType(),
    DTLongLong.GetType(),    DTFloat.GetType(),      DTDouble.GetType(),
    DTDouble2.GetType(),     DTDouble3.GetType(),    DTColor3.GetType(),
    DTVector3D.GetType(),    DTDouble4.GetType(),    DTColor4.GetType(),
    DTVector4D.GetType(),    DTDouble44.GetType(),   DTEnum.GetType(),
    DTString.GetType(),      DTTime.GetType(),       DTReference.GetType(),
    DTBlob.GetType(),        DTDistance.GetType(),   DTXRefUri.GetType(),
    DTUrl.GetType(),         DTStringList.GetType(), DTColor4List.GetType(),
    DTScalarList.GetType(),  DTIntegerList.GetType()};

namespace {
constexpr BuiltinInlineTable MakeBuiltinInline() {
    BuiltinInlineTable table{};
    for (std::uint16_t i = 0; i < kBuiltinDataTypeCount; ++i)
        table.value[i] = InlineSize(kBuiltinTypeCodes[i]) != 0;
    return table;
}
}  // namespace

// Constant-initialised: objects made during any file's static initialisation may read it.
constexpr BuiltinInlineTable kBuiltinInline = MakeBuiltinInline();

// Evaluated by the assertion below, so changing the order of only one of the two tables stops the
// build.
constexpr bool CodesFollowTheTable() {
    for (std::uint16_t i = 0; i < kBuiltinCount; ++i) {
        if (kBuiltinTypeCodes[i] != kBuiltinTypes[i]->GetType()) return false;
    }
    return true;
}
static_assert(CodesFollowTheTable(), "kBuiltinTypeCodes follows kBuiltinTypes");

// Built-in indexes are answered without the lock or a copy of the type, unlike in DataTypeAt.
EVyxType TypeCodeAt(std::uint16_t index) {
    if (index < kBuiltinCount) return kBuiltinTypeCodes[index];
    return DataTypeAt(index).GetType();
}

// Returns a copy, since the lock on the registered types ends with the call. An index that was
// never handed out gives the default data type.
KVyxDataType DataTypeAt(std::uint16_t index) {
    if (index < kBuiltinCount) return *kBuiltinTypes[index];
    CustomTypes& custom = Custom();
    std::lock_guard<std::mutex> lock(custom.mutex);
    const std::size_t i = static_cast<std::size_t>(index - kBuiltinCount);
    return i < custom.types.size() ? custom.types[i] : KVyxDataType();
}

}  // namespace vyx_detail

using namespace vyx_detail;

// Looks through the built-in types only, so one registered through DataTypeIndex is not found. The
// match is exact, case included, and a null or unknown name gives the default data type.
KVyxDataType KVyxDataType::FromName(const char* name) {
    if (name == nullptr) return KVyxDataType();
    for (const KVyxDataType* type : kBuiltinTypes) {
        if (std::strcmp(type->GetName(), name) == 0) return *type;
    }
    return KVyxDataType();
}

bool vyxIsValueType(EVyxType type) {
    switch (type) {
        case eVyxUndefined:
        case eVyxHalfFloat:
        case eVyxReference:
        case eVyxDateTime:
        case eVyxTypeCount:
            return false;
        default:
            // The empty callback is there only for the result of WithHeapType, which tells whether
            // the code has a heap type.
            return IsInlineType(type) || WithHeapType(type, [](auto*) {});
    }
}

// The tests run from the narrowest case to the widest: equal codes, plain numbers, other numbers,
// vectors, then URI and string. `to` is written only once a pair has been accepted, which
// WriteCell and ReadCell rely on. For a heap code it must be a constructed object.
bool vyxConvertValue(EVyxType fromType, const void* from, EVyxType toType, void* to) {
    if (from == nullptr || to == nullptr || !vyxIsValueType(fromType) ||
        !vyxIsValueType(toType)) {
        return false;
    }
    if (fromType == toType) {
        if (from == to) return true;
        if (IsInlineType(fromType)) {
            if (fromType == eVyxBool) {
                *static_cast<bool*>(to) = *static_cast<const unsigned char*>(from) != 0;
            } else {
                std::memcpy(to, from, InlineSize(fromType));
            }
            return true;
        }
        WithHeapType(fromType, [&](auto* tag) {
            using T = std::remove_pointer_t<decltype(tag)>;
            *static_cast<T*>(to) = *static_cast<const T*>(from);
        });
        return true;
    }
    if (IsPlainNumber(fromType) && IsPlainNumber(toType)) {
        WritePlainNumber(toType, to, ReadPlainNumber(fromType, from));
        return true;
    }
    if (IsNumeric(fromType) && IsNumeric(toType)) {
        WriteNumber(toType, to, ReadNumber(fromType, from));
        return true;
    }
    const int fromSize = VectorSize(fromType);
    const int toSize = VectorSize(toType);
    if (fromSize != 0 && toSize != 0) {
        const double* source = static_cast<const double*>(from);
        double* target = static_cast<double*>(to);
        // Copies the components both sides have: (1, 2, 3) into eVyxDouble2 gives (1, 2), while
        // (1, 2) into eVyxDouble3 leaves the third one as it was.
        for (int i = 0; i < fromSize && i < toSize; ++i) target[i] = source[i];
        return true;
    }
    if (fromType == eVyxURI && toType == eVyxString) {
        // Assigned from the list's own text, so the string keeps the room it has.
        const KString* first = static_cast<const vyxURI*>(from)->GetURIText(0);
        KString& text = *static_cast<KString*>(to);
        if (first != nullptr) {
            text = *first;
        } else {
            text.Clear();
        }
        return true;
    }
    if (fromType == eVyxString && toType == eVyxURI) {
        *static_cast<vyxURI*>(to) = vyxURI(static_cast<const KString*>(from)->Buffer());
        return true;
    }
    // Reached by pairs of value codes with no rule, such as a number and a string, or two
    // different list codes.
    return false;
}
