// SPDX-License-Identifier: Apache-2.0
#include "io/detail/Json.h"
#include "io/detail/JsonTape.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <unordered_set>


namespace quenasset::io::detail {

// Returns true when `key` is new, false when it is a duplicate. The known keys come from `entries`
// if it is given, otherwise from `list`, which must then not be null. The caller appends the key
// to its own container afterwards.
bool InsertKey(const std::vector<std::string>* list, const Json::object_t::Container* entries,
               std::unique_ptr<std::unordered_set<std::string>>& set, const std::string& key) {
    // Once the set exists the containers are no longer looked at, so from then on each new key
    // must pass through here, or the set falls behind and a duplicate slips by.
    if (set)
        return set->insert(key).second;
    std::size_t count = 0;
    if (entries != nullptr) {
        for (const auto& entry : *entries) {
            if (entry.first == key)
                return false;
        }
        count = entries->size();
    } else {
        for (const std::string& known : *list) {
            if (known == key)
                return false;
        }
        count = list->size();
    }
    // Small objects are scanned in place without any allocation. The 17th key, which finds 16
    // already stored, copies them all into a hash set, so that a large object does not cost a full
    // scan per key.
    if (count >= 16) {
        set = std::make_unique<std::unordered_set<std::string>>();
        if (entries != nullptr) {
            for (const auto& entry : *entries)
                set->insert(entry.first);
        } else {
            set->insert(list->begin(), list->end());
        }
        // The caller has not stored this key yet, so the copy above lacks it. Without this line
        // the next equal key would be accepted.
        set->insert(key);
    }
    return true;
}

namespace {

// ---- parsing ----------------------------------------------------------------------------------

/// A byte iterator that records how far the parser has read, so that problems found in the SAX
/// callbacks (duplicate keys, deep nesting) get a position too.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    // Every copy shares the counter behind `furthest`, which must outlive them all. The iterator
    // has no end check of its own and relies on comparison with the end iterator.
    CountingIterator(const char* position, const char** furthest)
        : mPosition(position), mFurthest(furthest) {}
    const char& operator*() const { return *mPosition; }
    CountingIterator& operator++() {
        ++mPosition;
        // The mark only moves forward. A copy that lags behind, such as the one returned by the
        // postfix form, can be advanced without taking the mark back.
        if (mPosition > *mFurthest)
            *mFurthest = mPosition;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const CountingIterator& other) const { return mPosition == other.mPosition; }
    bool operator!=(const CountingIterator& other) const { return mPosition != other.mPosition; }

private:
    const char* mPosition;
    const char** mFurthest;
};

/// Builds the ordered DOM from SAX events, refusing duplicate keys and deep nesting.
class DomBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    DomBuilder(Json& root, const char* text, const char** furthest)
        : mRoot(root), mText(text), mFurthest(furthest) {}

    bool null() { return Add(Json(nullptr)); }
    bool boolean(bool value) { return Add(Json(value)); }
    bool number_integer(number_integer_t value) { return Add(Json(value)); }
    bool number_unsigned(number_unsigned_t value) { return Add(Json(value)); }
    bool number_float(number_float_t value, const string_t&) { return Add(Json(value)); }
    bool string(string_t& value) { return Add(Json(std::move(value))); }
    bool binary(binary_t& value) { return Add(Json::binary(std::move(value))); }

    bool start_object(std::size_t) { return Open(Json::object()); }
    bool end_object() { return Close(); }
    bool start_array(std::size_t) { return Open(Json::array()); }
    bool end_array() { return Close(); }

    bool key(string_t& key) {
        Frame& top = mStack.back();
        // This check must come before the append below, or the key would be found as its own
        // duplicate. It copies the key if it needs it, so the string can still be moved
        // afterwards.
        if (!InsertKey(nullptr, &top.value->get_ref<Json::object_t&>(), top.keys, key)) {
            // Point at the key's opening quote: back from its closing quote, the last read byte,
            // to the first quote that no backslash escapes.
            std::size_t at = Consumed() > 0 ? Consumed() - 1 : 0;
            // In `{"a":1,"a":2}` the second key ends at byte 9, so the scan starts at byte 8 and
            // stops at the quote at byte 7. `at` becomes 7, which is reported as column 8.
            for (std::size_t j = at; j-- > 0;) {
                if (mText[j] != '"')
                    continue;
                std::size_t slashes = 0;
                // An odd run of backslashes escapes the quote, while an even run is made of
                // escaped backslashes and leaves it a real one. The test `j > slashes` keeps the
                // index from going below the start of the text.
                while (j > slashes && mText[j - 1 - slashes] == '\\')
                    ++slashes;
                if (slashes % 2 == 0) {
                    at = j;
                    break;
                }
            }
            return Refuse("key \"" + key + "\" appears twice in one object", at);
        }
        Frame& frame = mStack.back();
        auto& entries = frame.value->get_ref<Json::object_t&>();
        // Appending through the underlying vector skips the key search that the ordered map makes
        // on insertion, since InsertKey has already done it. The null value is a placeholder that
        // Place overwrites.
        static_cast<Json::object_t::Container&>(entries).emplace_back(std::move(key), nullptr);
        frame.pendingKey = true;
        return true;
    }

    // Called by the parser for its own errors. A refusal from one of the callbacks above does not
    // come through here, so the problem that Refuse stored stays in place.
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& error) {
        mErrorPosition = position;
        if (error.id == 406) {
            // Number overflow: the message names the token.
            std::string what = error.what();
            const std::size_t quote = what.find('\'');
            // Takes the text between the first and the last single quote of the library's message,
            // so `... parsing '1e999'` gives `1e999`. With no quote in the message the token stays
            // empty.
            std::string token = quote == std::string::npos
                                    ? std::string()
                                    : what.substr(quote + 1, what.rfind('\'') - quote - 1);
            mProblem = "number " + token + " is out of range";
        } else {
            std::string what = error.what();
            const std::size_t syntax = what.find("syntax error");
            // Cuts the library's prefix with its own position, because Parse puts file, line and
            // column in front. A message without the words "syntax error" is kept whole.
            mProblem = syntax == std::string::npos ? what : what.substr(syntax);
        }
        return false;
    }

    /// The problem found, and its byte position (the parser's or the builder's).
    const std::string& Problem() const { return mProblem; }
    std::size_t ErrorPosition() const { return mErrorPosition; }

private:
    // One open container. `value` points into the tree itself, which holds because a parent gets
    // no new element while its child is open, so the vector that stores the child cannot
    // reallocate under it.
    struct Frame {
        Json* value;
        bool pendingKey = false;
        // Stays null until the object has enough keys for InsertKey to build it. Each frame has
        // its own set, so equal keys in different objects do not clash.
        std::unique_ptr<std::unordered_set<std::string>> keys;
    };

    /// Bytes the parser has read so far.
    std::size_t Consumed() const { return static_cast<std::size_t>(*mFurthest - mText); }

    bool Refuse(std::string problem, std::size_t at) {
        mProblem = std::move(problem);
        // Stored as a count of bytes read, like the position the parser reports, so that Parse can
        // subtract one in both cases. Zero is left to mean that no position was recorded.
        mErrorPosition = at + 1;
        return false;
    }

    // Stores the value in the innermost open container, or as the root when none is open, and
    // returns its final address. Open needs that address for the new frame.
    Json* Place(Json&& value) {
        if (mStack.empty()) {
            mRoot = std::move(value);
            return &mRoot;
        }
        Frame& frame = mStack.back();
        if (frame.value->is_array()) {
            auto& items = frame.value->get_ref<Json::array_t&>();
            items.push_back(std::move(value));
            return &items.back();
        }
        auto& entries = frame.value->get_ref<Json::object_t&>();
        frame.pendingKey = false;
        // The entry was appended by key() just before, so the last one is always the one that
        // waits for its value.
        entries.back().second = std::move(value);
        return &entries.back().second;
    }

    bool Add(Json&& value) {
        Place(std::move(value));
        return true;
    }

    bool Open(Json&& container) {
        // Checked before anything is stored. Exactly `kMaxJsonDepth` containers may be open at
        // once, and the next opening bracket is refused at its own position, the last byte read.
        if (static_cast<int>(mStack.size()) >= kMaxJsonDepth) {
            return Refuse("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels",
                          Consumed() > 0 ? Consumed() - 1 : 0);
        }
        // The container has to be placed before its frame is pushed, because Place takes the top
        // frame as the parent.
        Json* placed = Place(std::move(container));
        mStack.push_back(Frame{placed, false, nullptr});
        return true;
    }

    bool Close() {
        mStack.pop_back();
        return true;
    }

    Json& mRoot;
    const char* mText;
    const char** mFurthest;
    std::vector<Frame> mStack;
    std::string mProblem;
    std::size_t mErrorPosition = 0;
};

/// Line and column (both from 1; columns count characters) of byte `offset` of `text`.
std::pair<std::size_t, std::size_t> LineAndColumn(std::string_view text, std::size_t offset) {
    // An error at the end of the text may lie past the last byte, so the offset is clamped and
    // then points just after it.
    offset = std::min(offset, text.size());
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    std::size_t column = 1;
    for (std::size_t i = lineStart; i < offset; ++i) {
        // UTF-8 continuation bytes have the form 10xxxxxx and do not start a character. With a
        // two-byte letter at the start of a line, the byte after it has offset 2 but column 2, not
        // 3.
        if ((static_cast<unsigned char>(text[i]) & 0xC0U) != 0x80U)
            ++column;
    }
    return {line, column};
}

// ---- printing ---------------------------------------------------------------------------------

constexpr int kWidth = 100;

bool IsPlain(const Json& value) { return !value.is_array() && !value.is_object(); }

/// Appends `text` as a JSON string (the text is valid UTF-8): the escaping of the scene writer.
void AppendString(std::string& out, const std::string& text) { AppendJsonString(out, text); }

template <typename T>
void AppendNumber(std::string& out, T value) {
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating zero, so the end pointer gives the length. A 64-bit integer
    // takes at most 20 characters and fits the buffer easily.
    out.append(buffer, written.ptr);
}

/// The shortest text that reads back as `value`, always with a fraction or an exponent so that
/// it reads back as a floating-point number.
void AppendDouble(std::string& out, double value) {
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    const std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
    out += text;
    // For 2.0 to_chars gives `2`, which would come back as an integer, so it is written as `2.0`.
    // A form like `1e+22` already has an exponent and stays as it is.
    if (text.find_first_of(".eE") == std::string_view::npos)
        out += ".0";
}

void AppendScalar(std::string& out, const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            out += "null";
            return;
        case Json::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            return;
        case Json::value_t::number_integer:
            AppendNumber(out, value.get<std::int64_t>());
            return;
        // Kept apart from the signed case so that values above the signed maximum, such as
        // 18446744073709551615, are not printed as negative numbers.
        case Json::value_t::number_unsigned:
            AppendNumber(out, value.get<std::uint64_t>());
            return;
        case Json::value_t::number_float:
            AppendDouble(out, value.get<double>());
            return;
        case Json::value_t::string:
            AppendString(out, value.get_ref<const std::string&>());
            return;
        default:
            out += value.dump();
            return;
    }
}

/// Appends the one-line form of `value`; false as soon as `out` grows past `limit`.
bool AppendInline(std::string& out, const Json& value, std::size_t limit) {
    // `limit` is a total length of `out`, not the length of this value, so it passes unchanged
    // through the recursion. On false, a partial text is left in `out` for the caller to cut off.
    if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const Json& item : value) {
            if (!first)
                out += ", ";
            first = false;
            if (!AppendInline(out, item, limit))
                return false;
        }
        out += ']';
    } else if (value.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& entry : value.items()) {
            if (!first)
                out += ", ";
            first = false;
            AppendString(out, entry.key());
            out += ": ";
            if (!AppendInline(out, entry.value(), limit))
                return false;
        }
        out += '}';
    } else {
        AppendScalar(out, value);
    }
    return out.size() <= limit;
}

void AppendIndent(std::string& out, int indent) {
    out.append(static_cast<std::size_t>(indent), ' ');
}

}  // namespace

namespace {

bool Parse(std::string_view text, const std::string& sourceName, Json& out,
           std::string& message) {
    const char* furthest = text.data();
    DomBuilder builder(out, text.data(), &furthest);
    CountingIterator first(text.data(), &furthest);
    CountingIterator last(text.data() + text.size(), &furthest);
    bool parsed = false;
    // An exception thrown while the tree is built, such as running out of memory, becomes a
    // message without a line and column.
    try {
        parsed = Json::sax_parse(first, last, &builder);
    } catch (const std::exception& error) {
        message = sourceName + ": " + error.what();
        return false;
    }
    if (parsed)
        return true;
    // The position of the last byte read, which is where the problem lies.
    const std::size_t offset = builder.ErrorPosition() > 0 ? builder.ErrorPosition() - 1 : 0;
    const auto place = LineAndColumn(text, offset);
    message = sourceName + ":" + std::to_string(place.first) + ":" + std::to_string(place.second) +
              ": " + builder.Problem();
    // Drops the partly built tree, so that after a reported problem the caller gets a null value
    // and not half a document.
    out = Json();
    return false;
}

}  // namespace

bool ParseJson(std::string_view text, const std::string& sourceName, Json& out,
               std::string& message) {
    return Parse(text, sourceName, out, message);
}

// `indent` is the indentation of the line that holds the value and of its closing bracket.
// `column` is where the value itself starts, which lies further right after an object key. The
// caller writes the first indentation and any comma that follows.
void AppendPrettyJson(std::string& out, const Json& value, int indent, int column) {
    if (IsPlain(value)) {
        AppendScalar(out, value);
        return;
    }
    if (value.empty()) {
        out += value.is_array() ? "[]" : "{}";
        return;
    }
    // One column is kept for a comma after the value. A value at column 10 may take 89 characters.
    // Deep nesting still leaves 8, so short containers stay on one line even past the width.
    const std::size_t available = static_cast<std::size_t>(std::max(kWidth - column - 1, 8));
    // The one-line form is tried in place, and taken back when it does not fit.
    const std::size_t start = out.size();
    if (AppendInline(out, value, start + available))
        return;
    // The failed attempt left partial text, which must go before the multi-line form starts.
    out.resize(start);
    if (value.is_array()) {
        const bool plain = std::all_of(value.begin(), value.end(), IsPlain);
        out += "[\n";
        if (plain) {
            // Plain values fill lines.
            AppendIndent(out, indent + 2);
            int lineColumn = indent + 2;
            bool first = true;
            std::string text;
            for (const Json& item : value) {
                text.clear();
                AppendScalar(text, item);
                if (!first) {
                    // Counts the separator, the item and a comma after it. With 90 characters on
                    // the line, an item of 7 gives exactly 100 and stays, and one of 8 moves to
                    // the next line. The first item is not checked, so a long one may stick out.
                    if (lineColumn + 2 + static_cast<int>(text.size()) + 1 > kWidth) {
                        out += ",\n";
                        AppendIndent(out, indent + 2);
                        lineColumn = indent + 2;
                    } else {
                        out += ", ";
                        lineColumn += 2;
                    }
                }
                first = false;
                out += text;
                lineColumn += static_cast<int>(text.size());
            }
            out += '\n';
        } else {
            std::size_t index = 0;
            for (const Json& item : value) {
                AppendIndent(out, indent + 2);
                AppendPrettyJson(out, item, indent + 2, indent + 2);
                out += ++index < value.size() ? ",\n" : "\n";
            }
        }
        AppendIndent(out, indent);
        out += ']';
        return;
    }
    out += "{\n";
    std::size_t index = 0;
    for (const auto& entry : value.items()) {
        AppendIndent(out, indent + 2);
        const std::size_t keyStart = out.size();
        AppendString(out, entry.key());
        // Measured on the written text, so quotes and escapes count. At indent 0 the key `name`
        // takes 6 characters and its value starts at column 2 + 6 + 2 = 10.
        const int keyLength = static_cast<int>(out.size() - keyStart);
        out += ": ";
        AppendPrettyJson(out, entry.value(), indent + 2, indent + 2 + keyLength + 2);
        out += ++index < value.size() ? ",\n" : "\n";
    }
    AppendIndent(out, indent);
    out += '}';
}

// ---- text codec -------------------------------------------------------------------------------

bool IsValidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        // Bounds for the second byte only. Some lead bytes narrow them below, which is enough to
        // shut out the forbidden code points.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // The leads C0 and C1 could only begin overlong forms of ASCII characters, so they fall
        // through to the refusal.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // After E0 a smaller second byte would be an overlong form. After ED a larger one
            // would encode a surrogate: ED A0 80 would be U+D800.
            if (lead == 0xE0)
                low = 0xA0;
            if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            // After F0 a smaller second byte would be overlong, and after F4 a larger one would
            // pass U+10FFFF, the last code point.
            if (lead == 0xF0)
                low = 0x90;
            if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is invalid. This must be tested before the
        // following bytes are read.
        if (i + length > size)
            return false;
        if (bytes[i + 1] < low || bytes[i + 1] > high)
            return false;
        for (std::size_t k = 2; k < length; ++k) {
            if ((bytes[i + k] & 0xC0U) != 0x80U)
                return false;
        }
        i += length;
    }
    return true;
}

namespace {
constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}
}  // namespace

std::string EncodeBase64(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string out;
    // The exact output length, with each started group of three bytes giving four characters: 4
    // bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const std::uint32_t v =
            (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += kBase64Alphabet[(v >> 6) & 63];
        out += kBase64Alphabet[v & 63];
    }
    // One byte is left over. Its 8 bits fill two characters, the second with four zero bits at the
    // end, so the single byte `M` becomes `TQ==`.
    if (i + 1 == size) {
        const std::uint32_t v = std::uint32_t{bytes[i]} << 16;
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == size) {
        const std::uint32_t v =
            (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += kBase64Alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// Strict decoding: no whitespace, no missing padding. Empty text succeeds with empty bytes. On
// false, `bytes` may hold the groups decoded so far and must not be used.
bool DecodeBase64(std::string_view text, std::string& bytes) {
    bytes.clear();
    if (text.size() % 4 != 0)
        return false;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + static_cast<std::size_t>(k)];
            // Padding counts only in the last two places of the last group. Elsewhere `=` goes to
            // Base64Value, which gives -1, and the text is refused.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++padding;
                continue;
            }
            // Nothing but padding may follow padding, so `TQ=A` is refused.
            if (padding > 0)
                return false;
            v[k] = Base64Value(c);
            if (v[k] < 0)
                return false;
        }
        const std::uint32_t word =
            (static_cast<std::uint32_t>(v[0]) << 18) | (static_cast<std::uint32_t>(v[1]) << 12) |
            (static_cast<std::uint32_t>(v[2]) << 6) | static_cast<std::uint32_t>(v[3]);
        bytes += static_cast<char>((word >> 16) & 0xFF);
        if (padding < 2)
            bytes += static_cast<char>((word >> 8) & 0xFF);
        if (padding < 1)
            bytes += static_cast<char>(word & 0xFF);
        // Unused bits must be zero, so that every byte string has one spelling.
        if ((padding == 1 && (v[2] & 0x3) != 0) || (padding == 2 && (v[1] & 0xF) != 0)) {
            // `TR==` would give the same byte as `TQ==`, because R is 17 and its low four bits are
            // 1 instead of 0. Only the spelling that EncodeBase64 writes is accepted.
            return false;
        }
    }
    return true;
}

// Valid UTF-8 becomes a plain string and other bytes an object, so the byte FF becomes `{"base64":
// "/w=="}`. ExpectText reads both forms back, and the JSON type tells them apart.
Json TextToJson(std::string_view bytes) {
    if (IsValidUtf8(bytes))
        return Json(std::string(bytes));
    Json encoded = Json::object();
    encoded["base64"] = EncodeBase64(bytes.data(), bytes.size());
    return encoded;
}

namespace {

/// Past this depth a tree is left to its own teardown, which needs no stack of calls.
constexpr int kClearedDepth = 2 * kMaxJsonDepth;

// Empties the tree from the leaves up, so that each element is already empty when its parent is
// cleared. The value keeps its type and ends as an empty array or object. Scalars are left alone.
void ClearJsonTree(Json& value, int depth) noexcept {
    if (value.is_array()) {
        auto& items = value.get_ref<Json::array_t&>();
        if (depth < kClearedDepth) {
            for (Json& item : items) {
                if (item.is_structured())
                    ClearJsonTree(item, depth + 1);
            }
        }
        items.clear();
    } else if (value.is_object()) {
        auto& members =
            static_cast<Json::object_t::Container&>(value.get_ref<Json::object_t&>());
        if (depth < kClearedDepth) {
            for (auto& member : members) {
                if (member.second.is_structured())
                    ClearJsonTree(member.second, depth + 1);
            }
        }
        members.clear();
    }
}

}  // namespace

// The root counts as depth 0. A tree built by DomBuilder never reaches the depth limit, since
// parsing allows only half as many levels.
void ClearJsonTree(Json& value) noexcept { ClearJsonTree(value, 0); }

std::string Describe(const Json& value) {
    std::string text;
    // dump() throws when a string in the value is not valid UTF-8. Describe serves error messages,
    // so that must not replace the problem being reported.
    try {
        text = value.dump();
    } catch (const std::exception&) {
        text = "(unprintable)";
    }
    // 37 characters and three dots keep the result at 40.
    if (text.size() > 40)
        text = text.substr(0, 37) + "...";
    return text;
}

// The words carry their article because Expected puts them straight into a sentence, as in `must
// be an array, not a string`.
const char* KindName(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "an integer";
        case Json::value_t::number_float:
            return "a number";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "an object";
        default:
            return "a value";
    }
}

// ---- content reading --------------------------------------------------------------------------

std::string JsonPath::Render() const {
    // Builds a JSON pointer in which a null key marks an array index. Index 3 followed by the key
    // `a/b` gives `/3/a~1b`. An empty path gives an empty string, which stands for the whole
    // document.
    std::string out;
    for (std::size_t i = 0; i < mSize; ++i) {
        const Token& token = mTokens[i];
        out += '/';
        if (token.key == nullptr) {
            out += std::to_string(token.index);
            continue;
        }
        for (const char* c = token.key; *c != '\0'; ++c) {
            // `~` and `/` have a meaning in a pointer, so they are escaped one character at a
            // time. This way the `~` of a written `~1` is never escaped again.
            if (*c == '~') {
                out += "~0";
            } else if (*c == '/') {
                out += "~1";
            } else {
                out += *c;
            }
        }
    }
    return out;
}

void Fail(const JsonPath& path, std::string problem) {
    // The path is turned into text before the throw, so the error does not depend on what happens
    // to `path` while the stack unwinds. Callers that return a value rely on this function never
    // returning.
    throw ContentError(path.Render(), std::move(problem));
}

std::string ContentMessage(const std::string& sourceName, const std::string& pointer,
                           const std::string& problem) {
    // An empty pointer means the problem concerns the whole document, so the place is left out.
    if (pointer.empty())
        return sourceName + ": " + problem;
    return sourceName + ": " + pointer + ": " + problem;
}

void CheckKeys(JsonPath& path, const Json& object,
               std::initializer_list<std::string_view> allowed) {
    // Stops at the first key that is not allowed, with the path pointing at that key. `object`
    // must really be an object, as items() on an array would yield its indexes as keys.
    for (const auto& entry : object.items()) {
        const std::string& key = entry.key();
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
            PathScope scope(path, key.c_str());
            Fail(path, "unknown key \"" + key + "\"");
        }
    }
}

// Null means that the key is absent or that `object` is no object at all, so callers that need to
// tell these apart check the type first. The pointer leads into `object` and is valid only while
// that stays unchanged.
const Json* Member(const Json& object, const char* key) {
    // The few keys of an object are looked through where they stand.
    if (!object.is_object())
        return nullptr;
    const std::string_view wanted(key);
    for (const auto& entry : object.get_ref<const Json::object_t&>()) {
        if (entry.first == wanted)
            return &entry.second;
    }
    return nullptr;
}

namespace {
[[noreturn]] void Expected(const JsonPath& path, const char* what, const char* kind,
                           const Json& value) {
    Fail(path, std::string(what) + " must be " + kind + ", not " + KindName(value));
}
}  // namespace

void ExpectObject(const JsonPath& path, const Json& value, const char* what) {
    if (!value.is_object())
        Expected(path, what, "an object", value);
}

void ExpectArray(const JsonPath& path, const Json& value, const char* what) {
    if (!value.is_array())
        Expected(path, what, "an array", value);
}

// The reference leads into `value`, so it must not outlive it.
const std::string& ExpectString(const JsonPath& path, const Json& value, const char* what) {
    if (!value.is_string())
        Expected(path, what, "a string", value);
    return value.get_ref<const std::string&>();
}

bool ExpectBool(const JsonPath& path, const Json& value, const char* what) {
    if (!value.is_boolean())
        Expected(path, what, "true or false", value);
    return value.get<bool>();
}

long long ExpectInteger(const JsonPath& path, const Json& value, long long low, long long high,
                        const char* what) {
    // Unsigned numbers must be tested first, because is_number_integer() is true for them too.
    // Read as signed, 18446744073709551615 would turn into -1.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v <= static_cast<std::uint64_t>(high))
            return static_cast<long long>(v);
    } else if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v >= low && v <= high)
            return v;
    } else {
        // A number with a fraction or an exponent ends up here even if it is whole: 3.0 is
        // refused, not rounded.
        Expected(path, what, "an integer", value);
    }
    Fail(path, std::string(what) + " " + Describe(value) + " is out of range (" +
                   std::to_string(low) + " to " + std::to_string(high) + ")");
}

// Reads what TextToJson writes. The result may hold any bytes, including zero, and need not be
// UTF-8 when it came from base64.
std::string ExpectText(JsonPath& path, const Json& value, const char* what) {
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_object()) {
        CheckKeys(path, value, {"base64"});
        const Json* encoded = Member(value, "base64");
        // An object without the `base64` key falls through to the general message at the end.
        if (encoded != nullptr) {
            PathScope scope(path, "base64");
            std::string bytes;
            if (!DecodeBase64(ExpectString(path, *encoded, "base64 text"), bytes)) {
                Fail(path, "not valid base64");
            }
            return bytes;
        }
    }
    Fail(path,
         std::string(what) + " must be a string or {\"base64\": \"...\"}, not " + KindName(value));
}

std::string ExpectName(JsonPath& path, const Json& value, const char* what) {
    std::string text = ExpectText(path, value, what);
    if (text.find('\0') != std::string::npos) {
        Fail(path, std::string(what) + " may not contain the zero character");
    }
    return text;
}

}  // namespace quenasset::io::detail
