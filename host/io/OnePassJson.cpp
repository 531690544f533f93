// SPDX-License-Identifier: Apache-2.0
// The one-pass parser of scene files: RapidJSON's SAX parser, with the objects' property lists
// put on a compact tape, and the readers of that tape.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <unordered_set>

// Texts and white space of a padded text are scanned sixteen bytes at a time.
#if defined(__SSE2__) && !defined(RAPIDJSON_SSE2)
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stream.h>

#include "io/detail/Json.h"
#include "io/detail/JsonScan.h"

namespace quenasset::io::detail {

namespace {

// ---- one pass ---------------------------------------------------------------------------------

/// The tape the values left out of a tree are kept on: one byte of kind, then its payload.
/// Containers hold their item count (4 bytes) after the kind byte, and end with a byte of their
/// own; texts and keys hold their length (4 bytes), their bytes and a zero byte (so that a text
/// read from the tape is a C string too), except the keys of property entries, which hold the
/// one byte of their place in `kEntryKeys`; numbers their 8 bytes.
enum TapeKind : char {
    kTapeNull = 'n',
    kTapeTrue = 't',
    kTapeFalse = 'f',
    kTapeUnsigned = 'u',
    kTapeInteger = 'i',
    kTapeFloat = 'd',
    kTapeString = 's',
    kTapeKey = 'k',
    kTapeEntryKey = 'K',
    kTapeObject = '{',
    kTapeObjectEnd = '}',
    kTapeArray = '[',
    kTapeArrayEnd = ']'
};

/// The keys of property entries, kept on the tape as one byte each.
enum EntryKey : char { kKeyName, kKeyType, kKeyValue, kKeySources, kNoEntryKey };
constexpr std::string_view kEntryKeys[] = {"name", "type", "value", "sources"};

/// True when `key` is `word` (a literal, compared without a call).
template <std::size_t N>
QUENASSET_SCAN_INLINE bool IsKey(std::string_view key, const char (&word)[N]) {
    return key.size() == N - 1 && std::memcmp(key.data(), word, N - 1) == 0;
}

/// The place of `key` in `kEntryKeys`, or `kNoEntryKey` (in line: most keys are looked up here).
QUENASSET_SCAN_INLINE EntryKey EntryKeyOf(std::string_view key) {
    switch (key.size()) {
        case 4:
            return IsKey(key, "name") ? kKeyName : IsKey(key, "type") ? kKeyType : kNoEntryKey;
        case 5:
            return IsKey(key, "value") ? kKeyValue : kNoEntryKey;
        case 7:
            return IsKey(key, "sources") ? kKeySources : kNoEntryKey;
        default:
            return kNoEntryKey;
    }
}

/// Where the lists left out of the tree are written as they are parsed: straight into the
/// blocks of a `DeferredValues`, one list after the other, so that a list is neither copied
/// once it is complete nor given an allocation of its own. Offsets (`size`, `At`) are from the
/// start of the list being written; a list that outgrows its block moves whole to a new one.
class Tape {
public:
    explicit Tape(DeferredValues& out) : mOut(out) {}

    std::size_t size() const { return mSize - mStart; }
    const char* data() const { return mBlock + mStart; }
    char* At(std::size_t at) { return mBlock + mStart + at; }

    /// Room for `count` more bytes at the end, to be written through the pointer returned.
    char* Extend(std::size_t count) {
        if (mCapacity - mSize < count)
            Grow(count);
        char* out = mBlock + mSize;
        mSize += count;
        return out;
    }

    void Put(char kind) { *Extend(1) = kind; }

    template <typename T>
    void Put(char kind, T value) {
        char* out = Extend(1 + sizeof(T));
        out[0] = kind;
        std::memcpy(out + 1, &value, sizeof(T));
    }

    /// The list written since the last is complete: it becomes entry `index`'s.
    void Finish(std::size_t index) {
        auto& lists = mOut.lists;
        if (lists.size() <= index) {
            lists.resize(index + 1);
            mOut.blockOf.resize(index + 1, 0);
        }
        lists[index] = std::string_view(data(), size());
        mOut.blockOf[index] = static_cast<std::uint32_t>(mOut.blocks.size() - 1);
        ++mOut.unread.back();
        mStart = mSize;
    }

private:
    static constexpr std::size_t kFirstBlock = std::size_t(1) << 16;
    static constexpr std::size_t kLargestBlock = std::size_t(1) << 20;

    [[gnu::noinline]] void Grow(std::size_t count) {
        const std::size_t kept = size();
        std::size_t capacity = mCapacity == 0 ? kFirstBlock : std::min(mCapacity * 2, kLargestBlock);
        while (capacity < 2 * (kept + count))
            capacity *= 2;
        std::unique_ptr<char[]> block(new char[capacity]);
        if (kept > 0)
            std::memcpy(block.get(), mBlock + mStart, kept);
        mBlock = block.get();
        if (!mOut.blocks.empty() && mOut.unread.back() == 0) {
            // No complete list is in the block in use: it goes.
            mOut.blocks.back() = std::move(block);
        } else {
            mOut.blocks.push_back(std::move(block));
            mOut.unread.push_back(0);
        }
        mCapacity = capacity;
        mStart = 0;
        mSize = kept;
    }

    DeferredValues& mOut;
    char* mBlock = nullptr;
    /// Where the list being written starts in the block, and where its bytes end.
    std::size_t mStart = 0;
    std::size_t mSize = 0;
    std::size_t mCapacity = 0;
};

template <typename T>
T GetRaw(const char* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

/// True when `text` is valid UTF-8: plain ASCII, most texts, is told eight bytes at a time,
/// the last (partial) word read as words that overlap.
QUENASSET_SCAN_INLINE bool TextIsUtf8(std::string_view text) {
    const char* at = text.data();
    const std::size_t size = text.size();
    std::uint64_t high = 0;
    if (size >= 8) {
        const char* const last = at + size - 8;
        for (; at < last; at += 8)
            high |= GetRaw<std::uint64_t>(at);
        high |= GetRaw<std::uint64_t>(last);
    } else if (size >= 4) {
        high = GetRaw<std::uint32_t>(at) | GetRaw<std::uint32_t>(at + size - 4);
    } else if (size > 0) {
        high = static_cast<unsigned char>(at[0]) | static_cast<unsigned char>(at[size / 2]) |
               static_cast<unsigned char>(at[size - 1]);
    }
    return (high & 0x8080808080808080ULL) == 0 || IsValidUtf8(text);
}

/// Builds the tree from the events of RapidJSON's parser in one pass over the text, with the
/// `DeferredValues` (`/objects/<i>/properties`) put on a tape instead of the tree. It refuses
/// what the documented parser refuses (duplicate keys, deep nesting, numbers out of range,
/// texts that are not UTF-8), and anything it is not sure of: the text is then parsed again by
/// the documented parser, whose result and message stand.
///
/// An open object or array of the tree gathers its members in a buffer of its own, kept from one
/// container to the next at the same depth, and becomes a value of exactly their number when it
/// closes: the tree's containers are never grown.
class OnePassBuilder {
public:
    OnePassBuilder(Json& root, DeferredValues& deferral)
        : mRoot(root), mDeferral(deferral), mTape(deferral) {}

    bool Null() { return Add(Json(nullptr), kTapeNull); }
    bool Bool(bool value) { return Add(Json(value), value ? kTapeTrue : kTapeFalse); }
    // Numbers come as their text (RawNumber); these are never called.
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(std::int64_t) { return false; }
    bool Uint64(std::uint64_t) { return false; }
    bool Double(double) { return false; }

    /// A number as the documented parser reads it: an integer without sign is unsigned, one
    /// with a sign signed, either as a float once it overflows; a float that is not finite is
    /// refused. Most numbers of a file are short: an integer of at most 18 digits, or a
    /// fraction without exponent of at most 15 digits, is its digits (exact in a double) over a
    /// power of ten (exact too), which the division rounds as the full parse does.
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        const char* const end = text + length;
        const bool negative = *text == '-';
        const char* const first = negative ? text + 1 : text;
        const char* at = first;
        // Digits past the 19th wrap around: such numbers are read in full.
        std::uint64_t digits = 0;
        for (; at != end && IsDigit(*at); ++at)
            digits = digits * 10 + static_cast<unsigned>(*at - '0');
        if (at == end && at - first <= 18) {
            if (negative)
                return AddNumber(kTapeInteger, -static_cast<std::int64_t>(digits));
            return AddNumber(kTapeUnsigned, digits);
        }
        if (at != end && *at == '.' && at - first <= 15) {
            const char* const point = at;
            for (++at; at != end && IsDigit(*at); ++at)
                digits = digits * 10 + static_cast<unsigned>(*at - '0');
            const std::ptrdiff_t fraction = at - point - 1;
            if (at == end && point - first + fraction <= 15) {
                const double value = static_cast<double>(digits) / kPowersOfTen[fraction];
                return AddNumber(kTapeFloat, negative ? -value : value);
            }
        }
        return RawNumberInFull(text, end);
    }
    /// Short numbers, read by the in-place scanner as it finds them (as `RawNumber` reads them).
    bool Unsigned(std::uint64_t value) { return AddNumber(kTapeUnsigned, value); }
    bool Integer(std::int64_t value) { return AddNumber(kTapeInteger, value); }
    bool Float(double value) { return AddNumber(kTapeFloat, value); }
    QUENASSET_SCAN_INLINE bool String(const char* text, rapidjson::SizeType length, bool) {
        const std::string_view view(text, length);
        // Escapes may spell surrogates, which the documented parser refuses.
        if (!TextIsUtf8(view))
            return false;
        if (Skipping()) {
            PutText(kTapeString, view);
            ++mSkipped[mSkipDepth - 1].count;
            return true;
        }
        return StringInTree(view);
    }

    /// Keys of property entries on the tape, most keys of a file, are put there without a call;
    /// `OtherKey` takes the others.
    QUENASSET_SCAN_INLINE bool Key(const char* text, rapidjson::SizeType length, bool) {
        const std::string_view view(text, length);
        if (Skipping()) {
            const EntryKey known = EntryKeyOf(view);
            if (known != kNoEntryKey) {
                // The keys of property entries are told apart by a bit each.
                SkipFrame& frame = mSkipped[mSkipDepth - 1];
                const unsigned bit = 1U << static_cast<unsigned>(known);
                if ((frame.entryKeys & bit) != 0)
                    return false;
                frame.entryKeys |= bit;
                mTape.Put(kTapeEntryKey, known);
                return true;
            }
        }
        return OtherKey(view);
    }

    QUENASSET_SCAN_INLINE bool StartObject() { return Open(true); }
    QUENASSET_SCAN_INLINE bool StartArray() { return Open(false); }
    QUENASSET_SCAN_INLINE bool EndObject(rapidjson::SizeType) { return Close(kTapeObjectEnd); }
    QUENASSET_SCAN_INLINE bool EndArray(rapidjson::SizeType) { return Close(kTapeArrayEnd); }

private:
    [[gnu::noinline]] bool StringInTree(std::string_view view) {
        Place(Json(std::string(view)));
        return true;
    }

    [[gnu::noinline]] bool OtherKey(std::string_view view) {
        if (Skipping()) {
            SkipFrame& frame = mSkipped[mSkipDepth - 1];
            if (!TextIsUtf8(view) || !FreshSkippedKey(frame, view))
                return false;
            PutText(kTapeKey, view);
            return true;
        }
        if (!TextIsUtf8(view))
            return false;
        Frame& frame = mFrames[mDepth - 1];
        if (!FreshKey(frame, view))
            return false;
        frame.members.emplace_back(std::string(view), Json());
        return true;
    }

    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

    static bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

    /// Any number, read by `std::from_chars`.
    bool RawNumberInFull(const char* text, const char* end) {
        bool whole = true;
        for (const char* c = text; c != end; ++c) {
            if (*c == '.' || *c == 'e' || *c == 'E') {
                whole = false;
                break;
            }
        }
        if (whole) {
            if (*text == '-') {
                std::int64_t value = 0;
                const auto parsed = std::from_chars(text, end, value);
                if (parsed.ec == std::errc() && parsed.ptr == end)
                    return AddNumber(kTapeInteger, value);
            } else {
                std::uint64_t value = 0;
                const auto parsed = std::from_chars(text, end, value);
                if (parsed.ec == std::errc() && parsed.ptr == end)
                    return AddNumber(kTapeUnsigned, value);
            }
        }
        double value = 0.0;
        const auto parsed = std::from_chars(text, end, value);
        if (parsed.ec != std::errc() || parsed.ptr != end || !std::isfinite(value))
            return false;
        return AddNumber(kTapeFloat, value);
    }

    /// An open container of the tree: its members (an object) or items (an array) so far.
    struct Frame {
        bool object = false;
        std::vector<std::pair<std::string, Json>> members;
        std::vector<Json> items;
        /// The object's keys once it has more than 16.
        std::unique_ptr<std::unordered_set<std::string>> keys;
    };
    /// A container on the tape: where its count goes, how many items it has so far, and for an
    /// object where its keys start on the tape (a hash set takes them past 16).
    struct SkipFrame {
        std::size_t countAt = 0;
        std::uint32_t count = 0;
        /// Where this object's keys start in `mKeyAt`.
        std::size_t keysBegin = 0;
        std::unique_ptr<std::unordered_set<std::string>> keys;
        /// The keys of property entries the object has, a bit each (by `EntryKey`); the others
        /// are in `mKeyAt` (or `keys`).
        unsigned entryKeys = 0;
    };

    bool Skipping() const { return mSkipDepth != 0; }

    void PutText(char kind, std::string_view text) {
        const auto size = static_cast<std::uint32_t>(text.size());
        char* out = mTape.Extend(1 + sizeof(size) + text.size() + 1);
        out[0] = kind;
        std::memcpy(out + 1, &size, sizeof(size));
        std::memcpy(out + 1 + sizeof(size), text.data(), text.size());
        out[1 + sizeof(size) + text.size()] = '\0';
    }

    /// The key at `at` on the tape.
    std::string_view TapeText(std::size_t at) const {
        const Tape& tape = mTape;
        if (tape.data()[at] == kTapeEntryKey)
            return kEntryKeys[static_cast<std::size_t>(tape.data()[at + 1])];
        const auto size = GetRaw<std::uint32_t>(tape.data() + at + 1);
        return std::string_view(tape.data() + at + 1 + sizeof(std::uint32_t), size);
    }

    /// True when `key` is not yet a key of the tree's object `frame`.
    static bool FreshKey(Frame& frame, std::string_view key) {
        if (frame.keys)
            return frame.keys->insert(std::string(key)).second;
        for (const auto& member : frame.members) {
            if (member.first == key)
                return false;
        }
        if (frame.members.size() >= 16) {
            frame.keys = std::make_unique<std::unordered_set<std::string>>();
            for (const auto& member : frame.members)
                frame.keys->insert(member.first);
            frame.keys->insert(std::string(key));
        }
        return true;
    }

    /// True when `key` (not a key of property entries, which `SkipFrame::entryKeys` holds) is
    /// not yet a key of the object on the tape `frame`.
    bool FreshSkippedKey(SkipFrame& frame, std::string_view key) {
        if (frame.keys)
            return frame.keys->insert(std::string(key)).second;
        for (std::size_t k = frame.keysBegin; k < mKeyAt.size(); ++k) {
            if (TapeText(mKeyAt[k]) == key)
                return false;
        }
        if (mKeyAt.size() - frame.keysBegin >= 16) {
            frame.keys = std::make_unique<std::unordered_set<std::string>>();
            for (std::size_t k = frame.keysBegin; k < mKeyAt.size(); ++k)
                frame.keys->insert(std::string(TapeText(mKeyAt[k])));
            frame.keys->insert(std::string(key));
            return true;
        }
        mKeyAt.push_back(mTape.size());
        return true;
    }

    template <typename T>
    bool AddNumber(TapeKind kind, T value) {
        if (Skipping()) {
            mTape.Put(static_cast<char>(kind), value);
            ++mSkipped[mSkipDepth - 1].count;
            return true;
        }
        Place(Json(value));
        return true;
    }

    bool Add(Json&& value, TapeKind kind) {
        if (Skipping()) {
            mTape.Put(static_cast<char>(kind));
            ++mSkipped[mSkipDepth - 1].count;
            return true;
        }
        Place(std::move(value));
        return true;
    }

    /// Puts a finished value where the innermost open container of the tree takes it.
    void Place(Json&& value) {
        if (mDepth == 0) {
            mRoot = std::move(value);
            return;
        }
        Frame& frame = mFrames[mDepth - 1];
        if (frame.object)
            frame.members.back().second = std::move(value);
        else
            frame.items.push_back(std::move(value));
    }

    /// True when the array about to open is a value to put on the tape: that of `key` in an
    /// entry of the top-level object's array `arrayKey`.
    bool Defers() const {
        if (mDepth != 3)
            return false;
        const Frame& root = mFrames[0];
        const Frame& list = mFrames[1];
        const Frame& entry = mFrames[2];
        return root.object && !list.object && entry.object && !root.members.empty() &&
               root.members.back().first == mDeferral.arrayKey && !entry.members.empty() &&
               entry.members.back().first == mDeferral.key;
    }

    void OpenOnTape(bool object) {
        Tape& tape = mTape;
        if (Skipping())
            ++mSkipped[mSkipDepth - 1].count;
        tape.Put(object ? kTapeObject : kTapeArray, std::uint32_t{0});
        // Frames are kept for the next container at the same depth.
        if (mSkipped.size() == mSkipDepth)
            mSkipped.emplace_back();
        SkipFrame& frame = mSkipped[mSkipDepth++];
        frame.countAt = tape.size() - sizeof(std::uint32_t);
        frame.count = 0;
        frame.keysBegin = mKeyAt.size();
        frame.entryKeys = 0;
        if (frame.keys)
            frame.keys.reset();
    }

    /// Containers on the tape are opened and closed without a call; `OpenInTree` and
    /// `CloseInTree` take those of the tree.
    QUENASSET_SCAN_INLINE bool Open(bool object) {
        if (static_cast<int>(mDepth + mSkipDepth) >= kMaxJsonDepth)
            return false;
        if (Skipping()) {
            OpenOnTape(object);
            return true;
        }
        return OpenInTree(object);
    }

    [[gnu::noinline]] bool OpenInTree(bool object) {
        if (!object && Defers()) {
            // The list stands in the tree as an empty array.
            Place(Json::array());
            mSkippedEntry = mFrames[1].items.size();
            OpenOnTape(false);
            return true;
        }
        if (mFrames.size() == mDepth)
            mFrames.emplace_back();
        Frame& frame = mFrames[mDepth++];
        frame.object = object;
        return true;
    }

    QUENASSET_SCAN_INLINE bool Close(TapeKind end) {
        if (!Skipping())
            return CloseInTree();
        Tape& tape = mTape;
        const SkipFrame& frame = mSkipped[mSkipDepth - 1];
        std::memcpy(tape.At(frame.countAt), &frame.count, sizeof(frame.count));
        tape.Put(static_cast<char>(end));
        // Entries of property lists keep their keys as bits: mostly nothing to drop here.
        if (mKeyAt.size() != frame.keysBegin)
            mKeyAt.resize(frame.keysBegin);
        --mSkipDepth;
        if (!Skipping()) {
            // The entry's list stays where it was written, until its object is made.
            tape.Finish(mSkippedEntry);
        }
        return true;
    }

    [[gnu::noinline]] bool CloseInTree() {
        {
            Frame& frame = mFrames[--mDepth];
            Json value;
            if (frame.object) {
                value = Json::object();
                auto& entries =
                    static_cast<Json::object_t::Container&>(value.get_ref<Json::object_t&>());
                entries.reserve(frame.members.size());
                for (auto& member : frame.members)
                    entries.emplace_back(std::move(member.first), std::move(member.second));
                frame.members.clear();
                frame.keys.reset();
            } else {
                value = Json::array();
                auto& items = value.get_ref<Json::array_t&>();
                items.reserve(frame.items.size());
                for (Json& item : frame.items)
                    items.push_back(std::move(item));
                frame.items.clear();
            }
            Place(std::move(value));
            return true;
        }
    }

    Json& mRoot;
    DeferredValues& mDeferral;
    /// The open containers of the tree, outermost first: the first `mDepth` of these (the rest
    /// are buffers kept for later containers).
    std::vector<Frame> mFrames;
    std::size_t mDepth = 0;
    /// The open containers on the tape, outermost first: the first `mSkipDepth` of these.
    std::vector<SkipFrame> mSkipped;
    std::size_t mSkipDepth = 0;
    /// Where the keys of the open objects on the tape are, innermost last.
    std::vector<std::size_t> mKeyAt;
    /// The list being read (its events, until it ends).
    Tape mTape;
    std::size_t mSkippedEntry = 0;
};

/// Parses `text` with `OnePassBuilder`; false when it refuses (`out` and `deferral` are then
/// to be thrown away). `padded`: `kJsonTextPadding` zero bytes follow the text. `inSitu`: the
/// text (padded) is decoded in place, its bytes overwritten.
bool ParseInOnePass(std::string_view text, bool padded, char* inSitu, Json& out,
                    DeferredValues& deferral) {
    OnePassBuilder builder(out, deferral);
    if (inSitu != nullptr) {
        // Texts are decoded where they stand and numbers read where they stand: nothing is
        // copied on the way to the builder.
        static_assert(kJsonTextPadding >= kScanPadding, "the scanner reads past the text");
        return ScanInSitu(inSitu, text.size(), builder);
    }
    rapidjson::Reader reader;
    // Texts are checked as UTF-8 once decoded (`String`, `Key`), which also refuses escaped
    // surrogates: the parser's own, slower check of the bytes is not needed. The recursive
    // parser nests no deeper than `Open` lets it: `kMaxJsonDepth` frames.
    constexpr unsigned kFlags = rapidjson::kParseNumbersAsStringsFlag;
    if (!padded) {
        rapidjson::MemoryStream bytes(text.data(), text.size());
        return !reader.Parse<kFlags>(bytes, builder).IsError();
    }
    // This stream ends at the first zero byte: one within the text ends it early, and is left
    // to the documented parser.
    rapidjson::StringStream bytes(text.data());
    return !reader.Parse<kFlags>(bytes, builder).IsError() && bytes.Tell() == text.size();
}

/// Builds the value at the start of `tape` (a value `OnePassBuilder` put on it).
Json ReplayTape(std::string_view tape) {
    const char* at = tape.data();
    const char* const end = tape.data() + tape.size();
    Json root;
    std::vector<Json*> open;
    auto place = [&](Json&& value) -> Json* {
        if (open.empty()) {
            root = std::move(value);
            return &root;
        }
        Json& container = *open.back();
        if (container.is_array()) {
            auto& items = container.get_ref<Json::array_t&>();
            items.push_back(std::move(value));
            return &items.back();
        }
        auto& entries = container.get_ref<Json::object_t&>();
        entries.back().second = std::move(value);
        return &entries.back().second;
    };
    auto text = [&]() {
        const auto size = GetRaw<std::uint32_t>(at);
        at += sizeof(std::uint32_t);
        std::string value(at, size);
        at += size + 1;
        return value;
    };
    while (at < end) {
        const char kind = *at++;
        switch (kind) {
            case kTapeNull:
                place(Json(nullptr));
                break;
            case kTapeTrue:
                place(Json(true));
                break;
            case kTapeFalse:
                place(Json(false));
                break;
            case kTapeUnsigned:
                place(Json(GetRaw<std::uint64_t>(at)));
                at += 8;
                break;
            case kTapeInteger:
                place(Json(GetRaw<std::int64_t>(at)));
                at += 8;
                break;
            case kTapeFloat:
                place(Json(GetRaw<double>(at)));
                at += 8;
                break;
            case kTapeString:
                place(Json(text()));
                break;
            case kTapeKey: {
                auto& entries = open.back()->get_ref<Json::object_t&>();
                static_cast<Json::object_t::Container&>(entries).emplace_back(text(), nullptr);
                break;
            }
            case kTapeEntryKey: {
                auto& entries = open.back()->get_ref<Json::object_t&>();
                static_cast<Json::object_t::Container&>(entries).emplace_back(
                    std::string(kEntryKeys[static_cast<std::size_t>(*at++)]), nullptr);
                break;
            }
            case kTapeObject:
            case kTapeArray: {
                const auto count = GetRaw<std::uint32_t>(at);
                at += sizeof(std::uint32_t);
                Json* placed = place(kind == kTapeObject ? Json::object() : Json::array());
                if (kind == kTapeObject) {
                    static_cast<Json::object_t::Container&>(placed->get_ref<Json::object_t&>())
                        .reserve(count);
                } else {
                    placed->get_ref<Json::array_t&>().reserve(count);
                }
                open.push_back(placed);
                break;
            }
            case kTapeObjectEnd:
            case kTapeArrayEnd:
                open.pop_back();
                break;
            default:
                throw std::logic_error("a deferred value is damaged");
        }
    }
    if (!open.empty())
        throw std::logic_error("a deferred value is cut short");
    return root;
}

bool ParseDeferring(std::string_view text, bool padded, const std::string& sourceName, Json& out,
                    DeferredValues& deferred, std::string& message) {
    deferred.Clear();
    if (ParseInOnePass(text, padded, nullptr, out, deferred))
        return true;
    // Refused or not sure: the whole text is read again by the parser whose messages are the
    // documented ones, and kept whole when that one takes it.
    out = Json();
    deferred.Clear();
    return ParseJson(text, sourceName, out, message);
}

}  // namespace

bool ParseJsonDeferringInSitu(std::string& text, const TextSource& readAgain,
                              const std::string& sourceName, Json& out, DeferredValues& deferred,
                              std::string& message) {
    if (text.capacity() - text.size() < kJsonTextPadding)
        return ParseDeferring(text, false, sourceName, out, deferred, message);
    deferred.Clear();
    if (ParseInOnePass(text, true, text.data(), out, deferred))
        return true;
    out = Json();
    deferred.Clear();
    // The parse overwrote the text: the documented parser reads it again.
    if (!readAgain(text, message))
        return false;
    return ParseJson(text, sourceName, out, message);
}

bool ParseJsonDeferring(std::string_view text, const std::string& sourceName, Json& out,
                        DeferredValues& deferred, std::string& message) {
    return ParseDeferring(text, false, sourceName, out, deferred, message);
}

bool ParseJsonDeferringPadded(std::string_view text, const std::string& sourceName, Json& out,
                              DeferredValues& deferred, std::string& message) {
    return ParseDeferring(text, true, sourceName, out, deferred, message);
}

bool ParseObjectFile(std::string_view text, std::string* owned, const TextSource* readAgain,
                     const std::string& sourceName, Json& out, DeferredValues& deferred,
                     std::string& message, bool& unreadable) {
    deferred.arrayKey = "objects";
    deferred.key = "properties";
    unreadable = false;
    if (owned != nullptr && readAgain != nullptr) {
        const TextSource again = [&](std::string& bytes, std::string& problem) {
            unreadable = !(*readAgain)(bytes, problem);
            return !unreadable;
        };
        return ParseJsonDeferringInSitu(*owned, again, sourceName, out, deferred, message);
    }
    return ParseDeferring(text, owned != nullptr, sourceName, out, deferred, message);
}

namespace {

/// Where the value at `at` on a tape ends, or null when the tape is cut short there.
const char* SkipTapeValue(const char* at, const char* end) {
    std::size_t depth = 0;
    do {
        if (at == end)
            return nullptr;
        const char kind = *at++;
        std::size_t skip = 0;
        switch (kind) {
            case kTapeNull:
            case kTapeTrue:
            case kTapeFalse:
                break;
            case kTapeUnsigned:
            case kTapeInteger:
            case kTapeFloat:
                skip = 8;
                break;
            case kTapeString:
            case kTapeKey:
                if (end - at < 4)
                    return nullptr;
                skip = 4 + std::size_t{GetRaw<std::uint32_t>(at)} + 1;
                break;
            case kTapeEntryKey:
                if (end - at < 1 || static_cast<unsigned char>(*at) >= kNoEntryKey)
                    return nullptr;
                skip = 1;
                break;
            case kTapeObject:
            case kTapeArray:
                skip = 4;
                ++depth;
                break;
            case kTapeObjectEnd:
            case kTapeArrayEnd:
                if (depth == 0)
                    return nullptr;
                --depth;
                break;
            default:
                return nullptr;
        }
        if (static_cast<std::size_t>(end - at) < skip)
            return nullptr;
        at += skip;
    } while (depth > 0);
    return at;
}

/// True when the array at `at` on a tape holds two to four numbers and nothing else.
bool IsNumberArray(const char* at, const char* end) {
    if (end - at < 5 || *at != kTapeArray)
        return false;
    const auto size = GetRaw<std::uint32_t>(at + 1);
    if (size < 2 || size > 4)
        return false;
    at += 5;
    for (std::uint32_t i = 0; i < size; ++i) {
        if (end - at < 9 || (*at != kTapeUnsigned && *at != kTapeInteger && *at != kTapeFloat))
            return false;
        at += 9;
    }
    return at != end && *at == kTapeArrayEnd;
}

}  // namespace

bool ReadPlainItems(std::string_view events, std::vector<PlainItem>& items) {
    const char* at = events.data();
    const char* const end = at + events.size();
    auto left = [&]() { return static_cast<std::size_t>(end - at); };
    auto count = [&](std::uint32_t& value) {
        if (left() < sizeof(value))
            return false;
        value = GetRaw<std::uint32_t>(at);
        at += sizeof(value);
        return true;
    };
    auto text = [&](std::string_view& value) {
        std::uint32_t size = 0;
        if (!count(size) || left() <= size)
            return false;
        value = std::string_view(at, size);
        at += size + 1;
        return true;
    };
    auto isNumber = [](char kind) {
        return kind == kTapeUnsigned || kind == kTapeInteger || kind == kTapeFloat;
    };
    /// A number as a double (the 8 bytes after its kind are there).
    auto asDouble = [](char kind, const char* bytes) {
        if (kind == kTapeUnsigned)
            return static_cast<double>(GetRaw<std::uint64_t>(bytes));
        if (kind == kTapeInteger)
            return static_cast<double>(GetRaw<std::int64_t>(bytes));
        return GetRaw<double>(bytes);
    };
    std::uint32_t itemCount = 0;
    if (left() < 1 || *at++ != kTapeArray || !count(itemCount))
        return false;
    // The items of the last list are used again: each is emptied as it is read.
    items.resize(itemCount);
    for (PlainItem& item : items) {
        item.name = std::string_view();
        item.type = std::string_view();
        if (item.kind == PlainItem::kTree)
            item.tree = Json();
        item.kind = PlainItem::kNoValue;
        item.numberCount = 0;
        if (item.hasSources) {
            item.sources = Json();
            item.hasSources = false;
        }
        std::uint32_t keys = 0;
        if (left() < 1 || *at++ != kTapeObject || !count(keys))
            return false;
        bool named = false;
        bool typed = false;
        bool valued = false;
        for (std::uint32_t k = 0; k < keys; ++k) {
            // An entry of a plain list has the keys of property entries alone.
            if (left() < 3 || *at++ != kTapeEntryKey)
                return false;
            const char key = *at++;
            const char kind = *at++;
            if (key == kKeyName && kind == kTapeString) {
                named = text(item.name);
                if (!named)
                    return false;
            } else if (key == kKeyType && kind == kTapeString) {
                typed = text(item.type);
                if (!typed)
                    return false;
            } else if (key == kKeyValue && !valued) {
                valued = true;
                if (isNumber(kind)) {
                    if (left() < 8)
                        return false;
                    // The 8 bytes of each kind are its value's.
                    item.kind = kind == kTapeUnsigned  ? PlainItem::kUnsigned
                                : kind == kTapeInteger ? PlainItem::kInteger
                                                       : PlainItem::kFloat;
                    item.bits = GetRaw<std::uint64_t>(at);
                    at += 8;
                } else if (kind == kTapeTrue || kind == kTapeFalse) {
                    item.kind = PlainItem::kBool;
                    item.bits = kind == kTapeTrue ? 1 : 0;
                } else if (kind == kTapeString) {
                    if (!text(item.text))
                        return false;
                    item.kind = PlainItem::kText;
                } else if (kind == kTapeArray && IsNumberArray(at - 1, end)) {
                    // Its count and numbers are there: `IsNumberArray` looked.
                    const auto size = GetRaw<std::uint32_t>(at);
                    at += sizeof(size);
                    for (std::uint32_t i = 0; i < size; ++i, at += 9)
                        item.numbers[i] = asDouble(*at, at + 1);
                    item.numberCount = size;
                    ++at;
                } else if (kind == kTapeArray || kind == kTapeObject) {
                    // Any other list or object: built as the tree would hold it.
                    const char* const start = at - 1;
                    const char* const after = SkipTapeValue(start, end);
                    if (after == nullptr)
                        return false;
                    item.tree = ReplayTape(
                        std::string_view(start, static_cast<std::size_t>(after - start)));
                    item.kind = PlainItem::kTree;
                    at = after;
                } else {
                    return false;
                }
            } else if (key == kKeySources) {
                const char* const start = at - 1;
                const char* const after = SkipTapeValue(start, end);
                if (after == nullptr)
                    return false;
                item.sources =
                    ReplayTape(std::string_view(start, static_cast<std::size_t>(after - start)));
                item.hasSources = true;
                at = after;
            } else {
                return false;
            }
        }
        if (!named || !typed || left() < 1 || *at++ != kTapeObjectEnd)
            return false;
    }
    return left() == 1 && *at == kTapeArrayEnd;
}

Json PlainItem::ScalarJson() const {
    switch (kind) {
        case kUnsigned:
            return Json(bits);
        case kInteger:
            return Json(static_cast<std::int64_t>(bits));
        case kFloat:
            return Json(GetRaw<double>(reinterpret_cast<const char*>(&bits)));
        case kBool:
            return Json(bits != 0);
        case kText:
            return Json(std::string(text));
        case kTree:
            return tree;
        case kNoValue:
            break;
    }
    return Json();
}

Json ParseDeferred(std::string_view tape) {
    if (tape.empty())
        throw std::logic_error("no deferred value");
    return ReplayTape(tape);
}

}  // namespace quenasset::io::detail
