// SPDX-License-Identifier: Apache-2.0
#pragma once

// Private to the file writers: one JSON value recorded as a flat list of tokens with its texts
// already spelled, then printed in the layout of `AppendPrettyJson` (the same one-line or
// multi-line choice, the same number and string texts) without a tree of values. A writer
// records one object entry, prints it and clears the tape for the next, so that the buffers are
// allocated once for the whole file.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "io/detail/Json.h"

namespace quenasset::io::detail {

/// A growing text written through pointers: room is made ahead (the buffer doubles) and only
/// the bytes written count.
class TextOut {
public:
    /// At least `size` writable bytes at the end of the text.
    char* Room(std::size_t size) {
        if (mText.size() < mUsed + size)
            mText.resize(std::max(mText.size() * 2, mUsed + size));
        return &mText[mUsed];
    }
    /// Counts the bytes written up to `end` (within the last `Room`).
    void Commit(const char* end) { mUsed = static_cast<std::size_t>(end - mText.data()); }
    void Append(std::string_view text) {
        std::memcpy(Room(text.size()), text.data(), text.size());
        mUsed += text.size();
    }
    /// The bytes written so far.
    std::string_view View() const { return std::string_view(mText.data(), mUsed); }
    /// Forgets the bytes written (keeping the buffer for the next ones).
    void Clear() { mUsed = 0; }
    /// The text written (the buffer is left empty).
    std::string Take() {
        mText.resize(mUsed);
        mUsed = 0;
        return std::move(mText);
    }

private:
    std::string mText;
    std::size_t mUsed = 0;
};

class JsonTape {
public:
    /// Empties the tape (keeping its buffers).
    void Clear();
    /// True when nothing is recorded.
    bool IsEmpty() const { return mTokens.empty(); }

    void BeginObject() { Open(kObject); }
    void BeginArray() { Open(kArray); }
    /// Closes the innermost open object or array.
    void End();
    /// The key of the next member of the open object; `key` is written as it stands between
    /// quotes (a plain ASCII key that needs no escaping) and must outlive the printing (a
    /// literal).
    void Key(std::string_view key);
    /// A key of any text (escaped as a string).
    void KeyText(std::string_view key);

    void Null();
    void Bool(bool value);
    void Int(long long value);
    void UInt(unsigned long long value);
    /// A double as a JSON number (shortest text, ".0" after an integral one); finite only.
    void Double(double value);
    /// A double as files write it: a number, or "NaN", "Infinity", "-Infinity".
    void Real(double value);
    /// A float as files write it (the double its shortest text spells).
    void Float(float value);
    /// A string (valid UTF-8).
    void String(std::string_view text);
    /// A text: a string when it is valid UTF-8, otherwise `{ "base64": "..." }`.
    void Text(std::string_view bytes);
    /// A scalar given as its JSON text (a number, a string with its quotes, ...).
    void Spelled(std::string_view json);
    /// Any JSON value.
    void Value(const Json& value);

    /// Where the tape stands, to take back a member that turns out empty.
    struct Mark {
        std::size_t tokens;
        std::size_t text;
        std::size_t parentSize;
        std::size_t parentCount;
    };
    /// The mark before the next member of the open object.
    Mark GetMark() const;
    /// Closes the innermost open array or object, and takes it back with its key (everything
    /// since `mark`) when it has no items.
    void EndOrDrop(const Mark& mark);

    /// Appends the recorded value (one complete value) as `AppendPrettyJson` would.
    void Print(std::string& out, int indent, int column) const;
    void Print(TextOut& out, int indent, int column) const;

    /// The width of the lines printed.
    static constexpr int kLineWidth = 100;
    /// The longest text of a number.
    static constexpr int kMostNumberText = 32;

    /// An object or array spelled straight in its one-line form, for a writer that expects it
    /// to be short: the same calls as on the tape give the text the printer would give it on one
    /// line. `Commit` records it on the tape as one value when its one-line form is what the
    /// printer chooses at the column it will be printed at; otherwise the tape is left as it was
    /// (and the writer records the value on the tape instead). A line longer than the width of
    /// the page is given up as soon as it is.
    class Line {
    public:
        explicit Line(JsonTape& tape) : mTape(tape) {}
        Line(const Line&) = delete;
        Line& operator=(const Line&) = delete;

        void BeginObject() { Open('{'); }
        void BeginArray() { Open('['); }
        /// Opens an object whose first members are `members` (their text: keys, ": ", values
        /// and ", " between them); when `key`, the text ends with the key of the next member
        /// and its ": ".
        void BeginObjectWith(std::string_view members, bool key = false) {
            Open('{');
            Put(members.data(), members.size());
            if (mDepth > 0 && !members.empty())
                mFirst[mDepth - 1] = false;
            mAfterKey = key;
        }
        void End() {
            if (mDepth == 0) {
                mGivenUp = true;
                return;
            }
            --mDepth;
            Put(&mClose[mDepth], 1);
        }
        void Key(std::string_view key) {
            if (!Item() || !Fits(key.size() + 4))
                return;
            *mAt = '"';
            std::memcpy(mAt + 1, key.data(), key.size());
            std::memcpy(mAt + 1 + key.size(), "\": ", 3);
            mAt += key.size() + 4;
            mAfterKey = true;
        }
        void KeyText(std::string_view key);
        void Null() { Spelled("null"); }
        void Bool(bool value) { Spelled(value ? "true" : "false"); }
        void Int(long long value) {
            if (Item())
                Spelt(SpellInt(mAt, value));
        }
        void UInt(unsigned long long value) {
            if (Item())
                Spelt(SpellUInt(mAt, value));
        }
        void Double(double value) {
            if (Item())
                Spelt(mTape.SpellDouble(mAt, value));
        }
        void Real(double value) {
            if (value - value == 0.0)
                Double(value);
            else
                NonFinite(value);
        }
        void Float(float value) {
            if (Item())
                Spelt(mTape.SpellFloat(mAt, value));
        }
        void String(std::string_view text);
        void Text(std::string_view bytes);
        void Spelled(std::string_view json) {
            if (Item())
                Put(json.data(), json.size());
        }

        /// Records the line (complete) when it fits in the room the printer leaves at `column`
        /// (the tape's open array or object is its parent). True when recorded.
        bool Commit(int column);

    private:
        void Open(char bracket) {
            if (!Item())
                return;
            if (mDepth == kMostDepth) {
                mGivenUp = true;
                return;
            }
            Put(&bracket, 1);
            mClose[mDepth] = bracket == '{' ? '}' : ']';
            mFirst[mDepth++] = true;
        }
        /// Starts a value (a separator before it unless it follows a key); false once the line
        /// is given up.
        bool Item() {
            if (mGivenUp)
                return false;
            if (mAfterKey) {
                mAfterKey = false;
                return true;
            }
            if (mDepth > 0) {
                if (!mFirst[mDepth - 1])
                    Put(", ", 2);
                mFirst[mDepth - 1] = false;
            }
            return !mGivenUp;
        }
        void NonFinite(double value);
        /// A number was written up to `end`.
        void Spelt(char* end) {
            mAt = end;
            if (mAt > mBuffer + kLineWidth)
                mGivenUp = true;
        }
        /// True when `size` bytes more stay within the width; otherwise gives the line up.
        bool Fits(std::size_t size) {
            if (!mGivenUp && static_cast<std::ptrdiff_t>(size) <= mBuffer + kLineWidth - mAt)
                return true;
            mGivenUp = true;
            return false;
        }
        void Put(const char* text, std::size_t size) {
            if (Fits(size)) {
                std::memcpy(mAt, text, size);
                mAt += size;
            }
        }

        static constexpr int kMostDepth = 16;
        JsonTape& mTape;
        /// The text, never past the width but for the number written last (then the line is
        /// given up).
        char mBuffer[kLineWidth + kMostNumberText];
        char* mAt = mBuffer;
        int mDepth = 0;
        bool mFirst[kMostDepth] = {};
        char mClose[kMostDepth] = {};
        bool mAfterKey = false;
        bool mGivenUp = false;
    };

private:
    enum Kind : unsigned char { kScalar, kKey, kArray, kObject, kEnd };
    struct Token {
        Kind kind;
        bool plain;  ///< an array whose items are all scalars
        std::size_t begin;  ///< scalars and keys: their text in `mText`
        std::size_t size;   ///< scalars and keys: text size; containers: one-line size
        std::size_t end;    ///< containers: the index of their end token
        std::size_t count;  ///< containers: items or members
        const char* literal;  ///< a key given by `Key`: its text (`size` counts the quotes)
    };

    void Open(Kind kind);
    /// Number texts written at `at` (room for `kMostNumberText` bytes); the end of the text.
    static char* SpellInt(char* at, long long value);
    static char* SpellUInt(char* at, unsigned long long value);
    char* SpellDouble(char* at, double value);
    /// A float as files write it (see `Float`), finite or not.
    char* SpellFloat(char* at, float value);
    /// Records that a value of one-line size `size` (a container when `container`) is done.
    void Done(std::size_t size, bool container);
    void Scalar(std::size_t begin);
    std::size_t Next(std::size_t index) const;
    /// Print at `at` (room enough was made) and return the end of what was printed.
    char* PrintValue(char* at, std::size_t index, int indent, int column) const;
    char* PrintInline(char* at, std::size_t index) const;

    std::vector<Token> mTokens;
    std::string mText;
    std::vector<std::size_t> mOpen;
    std::size_t mMaxDepth = 0;
    std::size_t mLiteralSize = 0;  ///< the printed size of the literal keys

    /// The texts of doubles spelled lately (scenes repeat their values), by their bits.
    struct SpelledDouble {
        std::uint64_t bits = 0;
        unsigned char size = 0;  ///< 0: empty
        char text[31];
    };
    std::vector<SpelledDouble> mDoubles;
    /// The same for floats, by their bits.
    std::vector<SpelledDouble> mFloats;
};

/// Appends `text` (valid UTF-8) as a JSON string, escaped as the pretty printer does.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace quenasset::io::detail
