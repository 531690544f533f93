// SPDX-License-Identifier: Apache-2.0
#include "io/detail/JsonTape.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace quenasset::io::detail {

namespace {

// Records a JSON document as a flat list of tokens over one shared text buffer, then prints it in
// a single pass that breaks only the values too wide for their line. While recording, each
// container adds up the exact length of its one-line form, so the printer can choose a layout
// without measuring anything again. Containers open and close in stack order, and each finished
// value reports its size to the innermost open container. Within an object, a key must be recorded
// before its value. Number spellings are kept in small caches, and a one-line buffer can place a
// whole small value on the tape as one token.
constexpr int kWidth = JsonTape::kLineWidth;

}  // namespace

// Copies runs of ordinary bytes in one go and breaks a run only at a byte that needs an escape.
// For a"b it appends a, then the escaped quote, then b in the final append. Bytes of 0x80 and
// above pass through unchanged, so the output is valid UTF-8 only if the input is.
void AppendJsonString(std::string& out, std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The unsigned cast keeps bytes of 0x80 and above from comparing as negative and being
        // taken for control characters.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text.data() + start, i - start);
        start = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
        }
    }
    out.append(text.data() + start, text.size() - start);
    out += '"';
}

// ---- recording ----------------------------------------------------------------------------------

void JsonTape::Clear() {
    mTokens.clear();
    mText.clear();
    mOpen.clear();
    mMaxDepth = 0;
    mLiteralSize = 0;
}

void JsonTape::Open(Kind kind) {
    // The stack holds token indexes, not pointers, because mTokens may reallocate as it grows.
    mOpen.push_back(mTokens.size());
    mMaxDepth = std::max(mMaxDepth, mOpen.size());
    // The size starts at 2 for the two brackets, and plain stays true until a container is added
    // to an array.
    mTokens.push_back(Token{kind, true, 0, 2, 0, 0, nullptr});
}

// Needs an open container. It is popped before Done runs, so that Done adds the finished size to
// the parent and not to the container itself.
void JsonTape::End() {
    const std::size_t index = mOpen.back();
    mOpen.pop_back();
    // Points at the closing token, which lets a reader step over the whole container with end + 1.
    mTokens[index].end = mTokens.size();
    mTokens.push_back(Token{kEnd, false, 0, 0, 0, 0, nullptr});
    Done(mTokens[index].size, true);
}

// Needs an open container, the parent-to-be. Take the mark before recording the key of the
// optional child, because the key already changes the parent's size and count.
JsonTape::Mark JsonTape::GetMark() const {
    const Token& parent = mTokens[mOpen.back()];
    return Mark{mTokens.size(), mText.size(), parent.size, parent.count};
}

// Closes the innermost container, or removes it with its key if it stayed empty. For example, an
// empty object has size 2 and count 0; Key("a") makes that 7 and 1, and dropping the child
// restores 2 and 0.
void JsonTape::EndOrDrop(const Mark& mark) {
    if (mTokens[mOpen.back()].count != 0) {
        End();
        return;
    }
    // mLiteralSize and mMaxDepth are not rolled back. They only feed the upper bound in Print,
    // where a larger value costs some room but no correctness.
    mOpen.pop_back();
    mTokens.resize(mark.tokens);
    mText.resize(mark.text);
    Token& parent = mTokens[mOpen.back()];
    parent.size = mark.parentSize;
    parent.count = mark.parentCount;
}

// Adds a finished value to the innermost open container, or does nothing for the root. The sizes
// must match what PrintInline writes: [1, 22] counts 2 + 1 + (2 + 2) = 7.
void JsonTape::Done(std::size_t size, bool container) {
    if (mOpen.empty())
        return;
    Token& parent = mTokens[mOpen.back()];
    if (parent.kind == kArray) {
        parent.size += (parent.count > 0 ? 2 : 0) + size;
        ++parent.count;
        // A nested container turns off line filling for this array, so a broken layout gives each
        // item its own line.
        if (container)
            parent.plain = false;
    } else {
        parent.size += size;  // the key and its separators are counted with the key
    }
}

// Stores only the pointer, so the key's characters must outlive every Print of this tape. Nothing
// is escaped either: the key must be free of quotes, backslashes and control characters.
void JsonTape::Key(std::string_view key) {
    const std::size_t size = key.size() + 2;
    mTokens.push_back(Token{kKey, false, 0, size, 0, 0, key.data()});
    mLiteralSize += size;
    Token& parent = mTokens[mOpen.back()];
    // The last 2 is for the colon and space. With one-digit values, {"a": 1, "b": 2} adds up to 2
    // + 5 + 1 + 7 + 1 = 16.
    parent.size += (parent.count > 0 ? 2 : 0) + size + 2;
    ++parent.count;
}

// Escapes the key into mText, so unlike Key it accepts arbitrary text and keeps no pointer to the
// caller's memory.
void JsonTape::KeyText(std::string_view key) {
    const std::size_t begin = mText.size();
    AppendJsonString(mText, key);
    const std::size_t size = mText.size() - begin;
    mTokens.push_back(Token{kKey, false, begin, size, 0, 0, nullptr});
    Token& parent = mTokens[mOpen.back()];
    parent.size += (parent.count > 0 ? 2 : 0) + size + 2;
    ++parent.count;
}

// Turns everything appended to mText since begin into one value, so callers must take begin before
// they write and append nothing else in between.
void JsonTape::Scalar(std::size_t begin) {
    const std::size_t size = mText.size() - begin;
    mTokens.push_back(Token{kScalar, false, begin, size, 0, 0, nullptr});
    Done(size, false);
}

void JsonTape::Null() {
    const std::size_t begin = mText.size();
    mText += "null";
    Scalar(begin);
}

void JsonTape::Bool(bool value) {
    const std::size_t begin = mText.size();
    mText += value ? "true" : "false";
    Scalar(begin);
}

// Returns the end of the digits and writes no terminator. The caller must provide kMostNumberText
// bytes at the given position.
char* JsonTape::SpellInt(char* at, long long value) {
    return std::to_chars(at, at + kMostNumberText, static_cast<std::int64_t>(value)).ptr;
}

char* JsonTape::SpellUInt(char* at, unsigned long long value) {
    return std::to_chars(at, at + kMostNumberText, static_cast<std::uint64_t>(value)).ptr;
}

void JsonTape::Int(long long value) {
    const std::size_t begin = mText.size();
    char buffer[kMostNumberText];
    mText.append(buffer, SpellInt(buffer, value));
    Scalar(begin);
}

void JsonTape::UInt(unsigned long long value) {
    const std::size_t begin = mText.size();
    char buffer[kMostNumberText];
    mText.append(buffer, SpellUInt(buffer, value));
    Scalar(begin);
}

void JsonTape::Double(double value) {
    const std::size_t begin = mText.size();
    char buffer[kMostNumberText];
    mText.append(buffer, SpellDouble(buffer, value));
    Scalar(begin);
}

// Writes a number so that it always reads as floating point: 5 becomes 5.0. Other values go
// through a cache with one slot per hash, where a new value replaces the old one.
char* JsonTape::SpellDouble(char* at, double value) {
    // The range test must come first, since converting an out-of-range double to int is undefined.
    // Negative zero is left to the general path because an int would lose its sign.
    if (value > -1000.0 && value < 1000.0 && value == static_cast<double>(static_cast<int>(value)) &&
        !(value == 0.0 && std::signbit(value))) {
        // A small whole number: its shortest text is its digits.
        at = std::to_chars(at, at + kMostNumberText, static_cast<int>(value)).ptr;
        at[0] = '.';
        at[1] = '0';
        return at + 2;
    }
    constexpr std::size_t kSpelledDoubles = 512;
    if (mDoubles.empty())
        mDoubles.resize(kSpelledDoubles);
    // The cache compares bit patterns, not values, so 0.0 and -0.0 could never share a spelling.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    // The shift by 55 leaves the top 9 bits of the product, 0 to 511, which matches the 512 slots.
    // A larger table would need a smaller shift to use its extra slots.
    SpelledDouble& spelled =
        mDoubles[static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ULL) >> 55) % kSpelledDoubles];
    if (spelled.size == 0 || spelled.bits != bits) {
        // The shortest text that reads back as `value`, with a fraction or an exponent.
        char* end = std::to_chars(at, at + kMostNumberText - 2, value).ptr;
        // 1000.0 is spelled 1000 and gets .0 appended, while 1e+05 already has an exponent and is
        // left alone. The two bytes held back from to_chars make room for this.
        if (std::string_view(at, static_cast<std::size_t>(end - at)).find_first_of(".eE") ==
            std::string_view::npos) {
            *end++ = '.';
            *end++ = '0';
        }
        const std::size_t size = static_cast<std::size_t>(end - at);
        // A spelling too long for the slot is still returned, just not remembered; the slot keeps
        // its earlier entry.
        if (size <= sizeof spelled.text) {
            spelled.bits = bits;
            spelled.size = static_cast<unsigned char>(size);
            std::memcpy(spelled.text, at, size);
        }
        return end;
    }
    std::memcpy(at, spelled.text, spelled.size);
    return at + spelled.size;
}

// JSON has no number for NaN or the infinities, so they are recorded as strings.
void JsonTape::Real(double value) {
    if (std::isnan(value))
        String("NaN");
    else if (std::isinf(value))
        String(value > 0 ? "Infinity" : "-Infinity");
    else
        Double(value);
}

namespace {

/// The double a finite float is written as: the one its shortest text spells.
double FloatAsWritten(float value) {
    // Going through the shortest float text turns 0.1f into the double 0.1, where a plain widening
    // would print as 0.10000000149011612.
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    double spelled = 0.0;
    const auto read = std::from_chars(buffer, written.ptr, spelled);
    // Falls back to the exact widening when the text cannot be converted or the double does not
    // narrow back to the same float.
    if (written.ec != std::errc() || read.ec != std::errc() ||
        static_cast<float>(spelled) != value) {
        spelled = static_cast<double>(value);
    }
    return spelled;
}

}  // namespace

void JsonTape::Float(float value) {
    if (!std::isfinite(value)) {
        Real(static_cast<double>(value));
        return;
    }
    const std::size_t begin = mText.size();
    char buffer[kMostNumberText];
    mText.append(buffer, SpellFloat(buffer, value));
    Scalar(begin);
}

// Writes straight into the caller's buffer, so for non-finite values it has to supply the quotes
// itself. Float sends those values to Real before it gets here.
char* JsonTape::SpellFloat(char* at, float value) {
    if (!std::isfinite(value)) {
        const char* text = std::isnan(value) ? "\"NaN\"" : value > 0 ? "\"Infinity\"" : "\"-Infinity\"";
        const std::size_t size = std::strlen(text);
        std::memcpy(at, text, size);
        return at + size;
    }
    constexpr std::size_t kSpelledFloats = 256;
    if (mFloats.empty())
        mFloats.resize(kSpelledFloats);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    // This reference stays valid across the SpellDouble call below, which resizes only mDoubles.
    SpelledDouble& spelled =
        mFloats[static_cast<std::size_t>((bits * 0x9E3779B1U) >> 24) % kSpelledFloats];
    // A size of 0 marks an unused slot. The bits alone could not tell, because 0.0f has all bits
    // zero.
    if (spelled.size != 0 && spelled.bits == bits) {
        std::memcpy(at, spelled.text, spelled.size);
        return at + spelled.size;
    }
    char* end = SpellDouble(at, FloatAsWritten(value));
    const std::size_t size = static_cast<std::size_t>(end - at);
    if (size <= sizeof spelled.text) {
        spelled.bits = bits;
        spelled.size = static_cast<unsigned char>(size);
        std::memcpy(spelled.text, at, size);
    }
    return end;
}

namespace {

/// True when `text` is printable ASCII without quotes or backslashes (written as it stands).
/// Eight bytes are looked at a time.
bool IsPlainAscii(std::string_view text) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    const char* at = text.data();
    std::size_t left = text.size();
    // The subtractions can borrow into the next byte, but only from a byte that is itself special,
    // so the answer for the whole word is still exact.
    for (; left >= 8; at += 8, left -= 8) {
        std::uint64_t word = 0;
        // memcpy allows the text to start at any alignment.
        std::memcpy(&word, at, sizeof word);
        // A byte below 0x20, one of 0x7F and above, a quote or a backslash sets its high bit.
        const std::uint64_t control = (word - kOnes * 0x20) & ~word;
        // Masking the high bits first keeps the addition from carrying between bytes: 0x7F + 1
        // gives 0x80, while 0x7E + 1 stays at 0x7F.
        const std::uint64_t high = word | ((word & ~kHigh) + kOnes);
        // The XOR turns a matching byte into zero. Subtracting one from zero gives 0xFF, which
        // sets the high bit that the test below looks for.
        const std::uint64_t quote = word ^ (kOnes * '"');
        const std::uint64_t backslash = word ^ (kOnes * '\\');
        const std::uint64_t special =
            ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash);
        if ((control | high | special) & kHigh)
            return false;
    }
    for (; left > 0; ++at, --left) {
        const unsigned char u = static_cast<unsigned char>(*at);
        if (u < 0x20 || u >= 0x7F || u == '"' || u == '\\')
            return false;
    }
    return true;
}

}  // namespace

// Does not check the encoding; Text is the entry point for bytes that may not be UTF-8.
void JsonTape::String(std::string_view text) {
    const std::size_t begin = mText.size();
    if (IsPlainAscii(text)) {
        mText.resize(begin + text.size() + 2);
        // Taken after the resize, which may move the buffer.
        char* at = &mText[begin];
        *at = '"';
        std::memcpy(at + 1, text.data(), text.size());
        at[text.size() + 1] = '"';
    } else {
        AppendJsonString(mText, text);
    }
    Scalar(begin);
}

// The text is taken as finished JSON, without checks or escapes. It should hold no line breaks,
// since its length is counted as columns.
void JsonTape::Spelled(std::string_view json) {
    const std::size_t begin = mText.size();
    mText += json;
    Scalar(begin);
}

// Bytes that are not UTF-8 become an object with a single base64 key, so readers must expect
// either a string or an object. The cheap ASCII test runs first and spares most of the work for
// ordinary text.
void JsonTape::Text(std::string_view bytes) {
    if (IsPlainAscii(bytes)) {
        const std::size_t begin = mText.size();
        mText += '"';
        mText += bytes;
        mText += '"';
        Scalar(begin);
        return;
    }
    if (IsValidUtf8(bytes)) {
        String(bytes);
        return;
    }
    BeginObject();
    Key("base64");
    String(EncodeBase64(bytes.data(), bytes.size()));
    End();
}

// Copies a parsed value onto the tape by recursion, so the stack depth follows its nesting. Keys
// go through KeyText because they are arbitrary text and Key would keep a pointer into the source
// value.
void JsonTape::Value(const Json& value) {
    switch (value.type()) {
        case Json::value_t::array:
            BeginArray();
            for (const Json& item : value)
                Value(item);
            End();
            return;
        case Json::value_t::object:
            BeginObject();
            for (const auto& entry : value.items()) {
                KeyText(entry.key());
                Value(entry.value());
            }
            End();
            return;
        case Json::value_t::null:
            Null();
            return;
        case Json::value_t::boolean:
            Bool(value.get<bool>());
            return;
        case Json::value_t::number_integer:
            Int(value.get<std::int64_t>());
            return;
        case Json::value_t::number_unsigned:
            UInt(value.get<std::uint64_t>());
            return;
        case Json::value_t::number_float:
            Double(value.get<double>());
            return;
        case Json::value_t::string:
            String(value.get_ref<const std::string&>());
            return;
        default: {
            // Types without a case of their own are stored as a single value holding their dump()
            // text.
            const std::size_t begin = mText.size();
            mText += value.dump();
            Scalar(begin);
            return;
        }
    }
}

// ---- one-line values ----------------------------------------------------------------------------

void JsonTape::Line::KeyText(std::string_view key) {
    if (!Item())
        return;
    std::string text;
    AppendJsonString(text, key);
    text += ": ";
    Put(text.data(), text.size());
    // Marks that the next item is this key's value and not a new entry.
    mAfterKey = true;
}

void JsonTape::Line::NonFinite(double value) {
    if (std::isnan(value))
        String("NaN");
    else
        String(value > 0 ? "Infinity" : "-Infinity");
}

void JsonTape::Line::String(std::string_view text) {
    if (!Item())
        return;
    // Escaping never shortens text, so the raw length plus two quotes is a lower bound, and a
    // string that fails here need not be scanned at all.
    if (!Fits(text.size() + 2))
        return;  // longer still when escaped
    if (IsPlainAscii(text)) {
        *mAt = '"';
        std::memcpy(mAt + 1, text.data(), text.size());
        mAt[text.size() + 1] = '"';
        mAt += text.size() + 2;
        return;
    }
    std::string escaped;
    AppendJsonString(escaped, text);
    // The escaped text can be longer than the size checked above, so it goes through Put instead
    // of being copied directly.
    Put(escaped.data(), escaped.size());
}

void JsonTape::Line::Text(std::string_view bytes) {
    if (IsPlainAscii(bytes) || IsValidUtf8(bytes)) {
        String(bytes);
        return;
    }
    BeginObject();
    Key("base64");
    String(EncodeBase64(bytes.data(), bytes.size()));
    End();
}

// Adds the buffered value to the tape as one ready-made token. On false the tape is untouched, so
// the caller can still record the value piece by piece.
bool JsonTape::Line::Commit(int column) {
    const std::size_t size = static_cast<std::size_t>(mAt - mBuffer);
    // Uses the same limit as PrintValue: one column is reserved for a following comma, and at
    // least 8 are allowed however deep the value starts.
    const std::size_t available = static_cast<std::size_t>(std::max(kLineWidth - column - 1, 8));
    if (mGivenUp || mDepth != 0 || size > available || mTape.mOpen.empty())
        return false;
    const std::size_t begin = mTape.mText.size();
    mTape.mText.append(mBuffer, size);
    mTape.mTokens.push_back(Token{kScalar, false, begin, size, 0, 0, nullptr});
    // Passed as a container although its token is a scalar, so that an array of such values prints
    // one per line instead of filling lines.
    mTape.Done(size, true);
    return true;
}

// ---- printing -----------------------------------------------------------------------------------

std::size_t JsonTape::Next(std::size_t index) const {
    const Token& token = mTokens[index];
    return token.kind == kArray || token.kind == kObject ? token.end + 1 : index + 1;
}

// Prints the value at token 0. Containers must be ended first, because the walk relies on their
// end indexes.
void JsonTape::Print(TextOut& out, int indent, int column) const {
    if (mTokens.empty())
        return;
    // Every token adds its text (in `mText`, or a literal key) and at most a separator, a line
    // break, an indent and a bracket.
    const std::size_t perToken = static_cast<std::size_t>(indent) + 2 * mMaxDepth + 8;
    char* at = out.Room(mText.size() + mLiteralSize + mTokens.size() * perToken);
    out.Commit(PrintValue(at, 0, indent, column));
}

void JsonTape::Print(std::string& out, int indent, int column) const {
    TextOut printed;
    Print(printed, indent, column);
    out += printed.Take();
}

namespace {

char* Put(char* at, const char* text, std::size_t size) {
    std::memcpy(at, text, size);
    return at + size;
}

/// A key: its own text, or a literal between quotes.
char* PutKey(char* at, const char* text, std::size_t begin, std::size_t size,
             const char* literal) {
    if (literal == nullptr)
        return Put(at, text + begin, size);
    *at = '"';
    // The recorded size includes both quotes, hence size - 2 characters from the literal.
    std::memcpy(at + 1, literal, size - 2);
    at[size - 1] = '"';
    return at + size;
}

char* PutIndent(char* at, int indent) {
    std::memset(at, ' ', static_cast<std::size_t>(indent));
    return at + indent;
}

}  // namespace

// Writes exactly token.size bytes, the length added up during recording. A change to the
// separators here must also be made in Done, Key and KeyText.
char* JsonTape::PrintInline(char* at, std::size_t index) const {
    const Token& token = mTokens[index];
    const char* text = mText.data();
    if (token.kind == kScalar)
        return Put(at, text + token.begin, token.size);
    const bool array = token.kind == kArray;
    *at++ = array ? '[' : '{';
    std::size_t child = index + 1;
    bool first = true;
    while (child < token.end) {
        if (!first) {
            *at++ = ',';
            *at++ = ' ';
        }
        first = false;
        if (!array) {
            const Token& key = mTokens[child];
            at = PutKey(at, text, key.begin, key.size, key.literal);
            *at++ = ':';
            *at++ = ' ';
            ++child;
        }
        const Token& item = mTokens[child];
        if (item.kind == kScalar) {
            at = Put(at, text + item.begin, item.size);
            ++child;
        } else {
            at = PrintInline(at, child);
            // Continues after the nested container's closing token, since the recursive call has
            // already written its contents.
            child = item.end + 1;
        }
    }
    *at++ = array ? ']' : '}';
    return at;
}

// Here indent is the indentation of the line the value starts on, which its closing bracket
// returns to, and column is where the value itself starts, after any key.
char* JsonTape::PrintValue(char* at, std::size_t index, int indent, int column) const {
    const Token& token = mTokens[index];
    const char* text = mText.data();
    if (token.kind == kScalar)
        return Put(at, text + token.begin, token.size);
    const bool array = token.kind == kArray;
    if (token.count == 0) {
        *at++ = array ? '[' : '{';
        *at++ = array ? ']' : '}';
        return at;
    }
    // With a width of 100, a value at column 40 may take 59 characters. At column 95 the remaining
    // 4 are raised to 8, so short values stay whole even if the line runs over.
    const std::size_t available = static_cast<std::size_t>(std::max(kWidth - column - 1, 8));
    if (token.size <= available)
        return PrintInline(at, index);
    if (array) {
        at = Put(at, "[\n", 2);
        if (token.plain) {
            // Plain values fill lines.
            at = PutIndent(at, indent + 2);
            int lineColumn = indent + 2;
            for (std::size_t child = index + 1; child < token.end; ++child) {
                const Token& item = mTokens[child];
                if (child > index + 1) {
                    // Counts the separator, the item and a possible trailing comma. With a width
                    // of 100 and lineColumn 90, an item of 7 just fits (90 + 2 + 7 + 1) and one of
                    // 8 wraps. The first item is not tested, so an oversized one cannot cause an
                    // empty line.
                    if (lineColumn + 2 + static_cast<int>(item.size) + 1 > kWidth) {
                        at = Put(at, ",\n", 2);
                        at = PutIndent(at, indent + 2);
                        lineColumn = indent + 2;
                    } else {
                        at = Put(at, ", ", 2);
                        lineColumn += 2;
                    }
                }
                at = Put(at, text + item.begin, item.size);
                lineColumn += static_cast<int>(item.size);
            }
            *at++ = '\n';
        } else {
            std::size_t child = index + 1;
            while (child < token.end) {
                at = PutIndent(at, indent + 2);
                at = PrintValue(at, child, indent + 2, indent + 2);
                // Whether a comma follows depends on a further sibling, so child has to advance
                // before the separator is written.
                child = Next(child);
                at = child < token.end ? Put(at, ",\n", 2) : Put(at, "\n", 1);
            }
        }
        at = PutIndent(at, indent);
        *at++ = ']';
        return at;
    }
    at = Put(at, "{\n", 2);
    std::size_t child = index + 1;
    while (child < token.end) {
        const Token& key = mTokens[child];
        at = PutIndent(at, indent + 2);
        at = PutKey(at, text, key.begin, key.size, key.literal);
        at = Put(at, ": ", 2);
        // A value directly follows its key token. For the key "ab" (size 4) at indent 0, the value
        // starts at column 0 + 2 + 4 + 2 = 8, but its own lines are indented from 2.
        at = PrintValue(at, child + 1, indent + 2, indent + 2 + static_cast<int>(key.size) + 2);
        child = Next(child + 1);
        at = child < token.end ? Put(at, ",\n", 2) : Put(at, "\n", 1);
    }
    at = PutIndent(at, indent);
    *at++ = '}';
    return at;
}

}  // namespace quenasset::io::detail
