// SPDX-License-Identifier: Apache-2.0
#pragma once

// Private to the file readers and writers: JSON parsing with positions, the pretty printer,
// the text codec (UTF-8 check, base64) and the error plumbing of the content readers.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace quenasset::io::detail {

/// Objects keep their keys in file order, so files are written in a fixed, readable key order.
using Json = nlohmann::ordered_json;

/// Deepest nesting of arrays and objects a file may have.
constexpr int kMaxJsonDepth = 256;
/// Largest file (in bytes) the readers accept (a scene of a million objects takes about 2 GB),
/// and the problem reported for a larger one.
constexpr std::size_t kMaxFileSize = std::size_t{4} << 30;
constexpr const char* kFileTooLarge = "file is larger than 4 GiB";

/// True when `key` is not yet among the keys of one object: those of `entries` (an object of a
/// tree) or of `list`, searched while they are few and through `set` once they pass 16 (`set`
/// is built then and takes every new key; the caller adds a new key to `entries` or, while
/// there is no `set`, to `list`).
bool InsertKey(const std::vector<std::string>* list, const Json::object_t::Container* entries,
               std::unique_ptr<std::unordered_set<std::string>>& set, const std::string& key);

/// Parses `text` as one JSON value (strict: nothing but white space may follow it). On failure
/// returns false and sets `message` to "<sourceName>:<line>:<column>: <problem>". Duplicate keys
/// in an object and nesting deeper than `kMaxJsonDepth` are failures too.
bool ParseJson(std::string_view text, const std::string& sourceName, Json& out,
               std::string& message);

/// Empties `value` from its innermost containers out, so that no container is left to take its
/// members apart with a list of its own (what a tree of many objects would otherwise cost when
/// it goes). Allocates nothing; `value` is left an empty container of its kind.
void ClearJsonTree(Json& value) noexcept;

/// The values `ParseJsonDeferring` leaves out: the array values of `key` in the entries of the
/// top-level array `arrayKey` ("/objects/<i>/properties").
struct DeferredValues {
    std::string arrayKey;
    std::string key;
    /// Entry i's value when it was left out, as the parser's events in a compact form (see
    /// `ParseDeferred`); empty for an entry that has none (shorter than the array when the last
    /// entries have none). The bytes are in `blocks`, many lists to a block.
    std::vector<std::string_view> lists;
    /// The blocks the lists are in, and for each how many of its lists are not yet read
    /// (`Read`): a block is freed as soon as every list in it is read.
    std::vector<std::unique_ptr<char[]>> blocks;
    std::vector<std::uint32_t> unread;
    /// The block of each of `lists`.
    std::vector<std::uint32_t> blockOf;

    /// The value of entry `index`, or null when it has none (or it was read).
    const std::string_view* At(std::size_t index) const {
        return index < lists.size() && !lists[index].empty() ? &lists[index] : nullptr;
    }
    /// Entry `index`'s list is needed no more.
    void Read(std::size_t index) {
        if (index >= lists.size() || lists[index].empty())
            return;
        lists[index] = std::string_view();
        const std::uint32_t block = blockOf[index];
        if (--unread[block] == 0)
            blocks[block].reset();
    }
    /// Frees every list.
    void Clear() {
        std::vector<std::string_view>().swap(lists);
        std::vector<std::unique_ptr<char[]>>().swap(blocks);
        std::vector<std::uint32_t>().swap(unread);
        std::vector<std::uint32_t>().swap(blockOf);
    }
};

/// As `ParseJson`, but leaves the values that `deferred` names out of `out`: each is checked as
/// fully as the rest (syntax, duplicate keys, depth) and stands in `out` as an empty array, its
/// events kept in `deferred.lists` for `ParseDeferred`. The text is
/// read once, and is not needed afterwards; a large file's tree then holds little more than its
/// structure. A text this one-pass parser is not sure of (it refuses what `ParseJson` refuses,
/// and a few rare forms more) is parsed by `ParseJson` instead, whose message stands, and is
/// then kept whole in `out` with nothing deferred. On failure `deferred.lists` is left empty.
bool ParseJsonDeferring(std::string_view text, const std::string& sourceName, Json& out,
                        DeferredValues& deferred, std::string& message);

/// The zero bytes `ParseJsonDeferringPadded` needs past the end of its text.
constexpr std::size_t kJsonTextPadding = 16;

/// As `ParseJsonDeferring`, for a text followed by `kJsonTextPadding` zero bytes that may be
/// read (`ReadWholeFile` with that padding): texts and white space are then scanned a block at
/// a time.
bool ParseJsonDeferringPadded(std::string_view text, const std::string& sourceName, Json& out,
                              DeferredValues& deferred, std::string& message);

/// Puts a text in `text` again (false, with `message`, when it cannot).
using TextSource = std::function<bool(std::string& text, std::string& message)>;

/// As `ParseJsonDeferringPadded` for the text in `text` (followed by `kJsonTextPadding` zero
/// bytes within its capacity), which is decoded in place: its bytes are overwritten. When the
/// one-pass parser is not sure of it, `readAgain` puts the text back for the documented parser
/// (false, with its message, when it cannot).
bool ParseJsonDeferringInSitu(std::string& text, const TextSource& readAgain,
                              const std::string& sourceName, Json& out, DeferredValues& deferred,
                              std::string& message);

/// Parses a scene or library file, leaving the "properties" of its "objects" out of the tree
/// (into `deferred`, whose keys it sets), the fastest way the text allows: in place when `owned` holds it and
/// `readAgain` can put it back, padded when `owned` holds it, and from `text` otherwise. When
/// it fails, `unreadable` says whether the text could not be read again (rather than not parsed).
bool ParseObjectFile(std::string_view text, std::string* owned, const TextSource* readAgain,
                     const std::string& sourceName, Json& out, DeferredValues& deferred,
                     std::string& message, bool& unreadable);

/// Builds a value that `ParseJsonDeferring` left out of its tree from its events (an entry of
/// `DeferredValues::lists`). Throws `std::logic_error` for anything else.
Json ParseDeferred(std::string_view events);

/// An entry of a deferred list in the form most property entries have: an object with a
/// "name" and a "type" (texts), perhaps a "value" (anything but null: an array of two to four
/// numbers is kept as its numbers) and perhaps "sources", and no other key.
struct PlainItem {
    /// What the entry's "value" is, read as the parser gave it.
    enum ValueKind : unsigned char {
        kNoValue,  ///< no "value", or an array of two to four numbers (`numbers`)
        kUnsigned,  ///< an integer without sign: `bits`
        kInteger,  ///< an integer with a sign: `bits` (two's complement)
        kFloat,  ///< a number with a fraction or an exponent: `bits` holds the double
        kBool,  ///< `bits` is 0 or 1
        kText,  ///< `text`
        kTree  ///< any other value: `tree`
    };

    std::string_view name;
    std::string_view type;
    ValueKind kind = kNoValue;
    std::uint64_t bits = 0;
    /// The text of a `kText` value: a view into the events, followed there by a zero byte.
    std::string_view text;
    /// A `kTree` value, built as the tree would hold it.
    Json tree;
    /// The numbers of a value that is an array of them (`numberCount` of them).
    double numbers[4] = {};
    std::size_t numberCount = 0;
    /// The entry's "sources", when it has them.
    Json sources;
    bool hasSources = false;

    bool HasValue() const { return kind != kNoValue || numberCount > 0; }
    /// A value other than `kTree` as the tree would hold it (null for none).
    Json ScalarJson() const;
};

/// Reads the events of a value `ParseJsonDeferring` left out (an entry of
/// `DeferredValues::lists`) as an array of `PlainItem`, whose texts are views into `events`,
/// each followed there by a zero byte.
/// False (`items` is then to be thrown away) when it is anything else.
bool ReadPlainItems(std::string_view events, std::vector<PlainItem>& items);

/// Appends `value` to `out` as indented JSON: short arrays and objects on one line, longer ones
/// one entry per line, long arrays of plain values wrapped at 100 columns. `column` is the column
/// at which the value starts.
void AppendPrettyJson(std::string& out, const Json& value, int indent, int column);

/// True when `text` is well-formed UTF-8 (RFC 3629: no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view text);
/// Standard base64 with padding.
std::string EncodeBase64(const void* data, std::size_t size);
/// Decodes standard base64 (padding required, no white space); false for anything else.
bool DecodeBase64(std::string_view text, std::string& bytes);
/// A text as JSON: a string when it is valid UTF-8, otherwise `{ "base64": "..." }`.
Json TextToJson(std::string_view bytes);

/// A short rendering of a JSON value for messages (at most about 40 characters).
std::string Describe(const Json& value);
/// "an integer", "a string", ... for messages.
const char* KindName(const Json& value);

/// The place of a value in a file being read: the tokens of its JSON pointer.
class JsonPath {
public:
    void PushKey(const char* key) { Push(Token{key, 0}); }
    void PushIndex(std::size_t index) { Push(Token{nullptr, index}); }
    void Pop() { --mSize; }
    /// The JSON pointer ("/objects/3/name"; "" for the top level).
    std::string Render() const;

private:
    struct Token {
        const char* key;
        std::size_t index;
    };
    /// Pushed and popped for every value a reader reads: kept in place, the room grown rarely.
    void Push(const Token& token) {
        if (mSize == mTokens.size())
            Grow();
        mTokens[mSize++] = token;
    }
    [[gnu::noinline]] void Grow() { mTokens.resize(mSize < 16 ? 16 : mSize * 2); }
    /// The first `mSize` are the path.
    std::vector<Token> mTokens;
    std::size_t mSize = 0;
};

/// Pushes one token for the length of a scope.
class PathScope {
public:
    PathScope(JsonPath& path, const char* key) : mPath(path) { mPath.PushKey(key); }
    PathScope(JsonPath& path, std::size_t index) : mPath(path) { mPath.PushIndex(index); }
    PathScope(const PathScope&) = delete;
    PathScope& operator=(const PathScope&) = delete;
    ~PathScope() { mPath.Pop(); }

private:
    JsonPath& mPath;
};

/// A problem of a file's content at a JSON pointer. Thrown inside the readers and writers only;
/// the public functions catch it and turn it into a result.
class ContentError : public std::exception {
public:
    ContentError(std::string pointer, std::string problem)
        : mPointer(std::move(pointer)), mProblem(std::move(problem)) {}
    const char* what() const noexcept override { return mProblem.c_str(); }
    const std::string& Pointer() const { return mPointer; }
    const std::string& Problem() const { return mProblem; }

private:
    std::string mPointer;
    std::string mProblem;
};

/// Throws a `ContentError` at `path`.
[[noreturn]] void Fail(const JsonPath& path, std::string problem);

/// "<source>: <pointer>: <problem>" (the pointer is left out for the top level).
std::string ContentMessage(const std::string& sourceName, const std::string& pointer,
                           const std::string& problem);

/// Fails at the first key of `object` that is not in `allowed` ("unknown key").
void CheckKeys(JsonPath& path, const Json& object, std::initializer_list<std::string_view> allowed);
/// The member `key` of `object`, or null.
const Json* Member(const Json& object, const char* key);

/// Checked readers: each fails with a message naming what was expected at `path`.
void ExpectObject(const JsonPath& path, const Json& value, const char* what);
void ExpectArray(const JsonPath& path, const Json& value, const char* what);
const std::string& ExpectString(const JsonPath& path, const Json& value, const char* what);
bool ExpectBool(const JsonPath& path, const Json& value, const char* what);
/// An integer within [low, high].
long long ExpectInteger(const JsonPath& path, const Json& value, long long low, long long high,
                        const char* what);
/// A text: a string, or `{ "base64": "..." }`.
std::string ExpectText(JsonPath& path, const Json& value, const char* what);
/// A text that may not contain the zero byte (names).
std::string ExpectName(JsonPath& path, const Json& value, const char* what);

}  // namespace quenasset::io::detail
