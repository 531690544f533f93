// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <charconv>
#include <system_error>
#include <cstring>
#include <memory>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "tools/engine/Report.h"

namespace quenasset_tool {

namespace {

// Renders the conversion and translation reports as plain text: a full section per file, a
// one-line summary per file and a total line. Each public writer builds a Text on the caller's
// stream, and the helpers append to that buffer, which reaches the stream when it is full and when
// the writer returns. Small structs such as Describe, Quote and Readable carry a value with its
// options and have their own operator<<, so a line is written as one chain. A section walks the
// changes of the diff in order, writes object, property and connection lines, then the left-alone
// objects and the counts. ReportTotals sums the same counts over many files.
constexpr std::string_view kIndent = "    ";

/// The text of a report as it is rendered: gathered in a buffer and handed to the stream in
/// large pieces (a report of a large scene has millions of short pieces), and the rest when the
/// writer goes.
class Text {
public:
    // The buffer starts uninitialised, since only its first mSize characters are read. The stream
    // is held by reference and must outlive this object.
    explicit Text(std::ostream& out) : mOut(out), mData(new char[kPiece]) {}
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    // Writes what is still buffered, so the early returns of the writers need no flush of their
    // own.
    ~Text() { Flush(); }

    Text& operator<<(std::string_view text) {
        Put(text.data(), text.size());
        return *this;
    }
    Text& operator<<(char c) {
        // mSize may equal kPiece between calls, so room is made before the character is stored.
        if (mSize == kPiece)
            Flush();
        mData[mSize++] = c;
        return *this;
    }
    // char is left out so that it goes to the overload above and is written as a character, not as
    // its number.
    template <typename Number,
              std::enable_if_t<std::is_integral_v<Number> && !std::is_same_v<Number, char> &&
                                   !std::is_same_v<Number, bool>,
                               int> = 0>
    Text& operator<<(Number value) {
        // The longest 64-bit value, -9223372036854775808, has 20 characters, so to_chars has room
        // enough and its error code is not read.
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        Put(digits, static_cast<std::size_t>(result.ptr - digits));
        return *this;
    }

    [[gnu::always_inline]] void Put(const char* data, std::size_t size) {
        // Comparing with the space left, rather than adding size to mSize, cannot wrap, because
        // mSize never exceeds kPiece.
        if (size > kPiece - mSize) {
            PutLarge(data, size);
            return;
        }
        std::memcpy(mData.get() + mSize, data, size);
        mSize += size;
    }

    /// Room for `size` characters at the end of the buffer, to be taken with `Took`; null when
    /// the buffer cannot hold that many.
    char* Room(std::size_t size) {
        // After the flush the whole buffer is free, so null comes back only for a size above
        // kPiece.
        if (size > kPiece - mSize) {
            Flush();
            if (size > kPiece)
                return nullptr;
        }
        return mData.get() + mSize;
    }
    // `end` is one past the last character written from the pointer that Room gave. Nothing else
    // may be put in between: mSize does not move until this call, so both texts would land in the
    // same place.
    void Took(char* end) { mSize = static_cast<std::size_t>(end - mData.get()); }

    void Flush() {
        if (mSize != 0)
            mOut.write(mData.get(), static_cast<std::streamsize>(mSize));
        mSize = 0;
    }

private:
    static constexpr std::size_t kPiece = 64 * 1024;

    // The buffered text goes out first to keep the order. A piece above 65536 characters then goes
    // straight to the stream, while a smaller one starts the emptied buffer: with 65000 buffered,
    // 1000 more do not fit in the 536 left, so the 65000 are written and mSize becomes 1000.
    [[gnu::noinline]] void PutLarge(const char* data, std::size_t size) {
        Flush();
        if (size > kPiece) {
            mOut.write(data, static_cast<std::streamsize>(size));
            return;
        }
        std::memcpy(mData.get(), data, size);
        mSize = size;
    }

    std::ostream& mOut;
    std::unique_ptr<char[]> mData;
    std::size_t mSize = 0;
};

// Tells, character by character, the commas and colons of a JSON text that stand outside its
// strings.
class JsonSeparators {
public:
    // To be called once for each character, in order, since the state carries over. In `"a\",b"`
    // the backslash sets mEscaped, the next quote only clears it, and the comma still counts as
    // inside the string.
    bool SpaceAfter(char c) {
        if (mInString) {
            if (mEscaped) {
                mEscaped = false;
            } else if (c == '\\') {
                mEscaped = true;
            } else if (c == '"') {
                mInString = false;
            }
            return false;
        }
        if (c == '"') {
            mInString = true;
            return false;
        }
        return c == ',' || c == ':';
    }

private:
    bool mInString = false;
    bool mEscaped = false;
};

// Compact JSON with a space after each comma and colon outside strings, for reading.
void AppendReadable(Text& out, std::string_view json) {
    // Without these words the line would end after its colon. The return also keeps a null data
    // pointer away from memchr.
    if (json.empty()) {
        out << "(no value)";
        return;
    }
    // Written straight into the buffer when it has room for a space after every character.
    char* at = out.Room(2 * json.size());
    // Texts of up to 32768 characters get this far with room, since twice that is exactly the
    // buffer's size. `[1,2]` becomes `[1, 2]`.
    if (at != nullptr && std::memchr(json.data(), '"', json.size()) == nullptr) {
        // No string inside: every comma and colon is followed by a space.
        for (const char c : json) {
            *at++ = c;
            if (c == ',' || c == ':')
                *at++ = ' ';
        }
        out.Took(at);
        return;
    }
    JsonSeparators separators;
    if (at != nullptr) {
        for (const char c : json) {
            *at++ = c;
            if (separators.SpaceAfter(c))
                *at++ = ' ';
        }
        out.Took(at);
        return;
    }
    // Too long for the buffer, so the runs between separators are put one by one. Shown on a short
    // text, `{"a,b":1}`: the comma at index 3 is inside a string and passes, the colon at index 6
    // puts the first 7 characters and a space, copied becomes 7, and the last put adds `1}`.
    std::size_t copied = 0;
    for (std::size_t i = 0; i < json.size(); ++i) {
        if (separators.SpaceAfter(json[i])) {
            out.Put(json.data() + copied, i + 1 - copied);
            out << ' ';
            copied = i + 1;
        }
    }
    out.Put(json.data() + copied, json.size() - copied);
}

// Marks a JSON text to be written with spaces. It only views the characters, as Quote does, so the
// string must live until the output expression ends.
struct Readable {
    std::string_view json;
};

Text& operator<<(Text& out, const Readable& value) {
    AppendReadable(out, value.json);
    return out;
}

// Escapes only a quote, a backslash and a newline, which keeps a name with a line break on one
// line; other characters pass unchanged. `copied` marks the start of the plain run that is not yet
// written.
void AppendQuoted(Text& out, std::string_view text) {
    out << '"';
    std::size_t copied = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '"' && c != '\\' && c != '\n')
            continue;
        out.Put(text.data() + copied, i - copied);
        out << (c == '\n' ? std::string_view("\\n") : c == '"' ? std::string_view("\\\"")
                                                               : std::string_view("\\\\"));
        copied = i + 1;
    }
    out.Put(text.data() + copied, text.size() - copied);
    out << '"';
}

struct Quote {
    std::string_view text;
};

Text& operator<<(Text& out, const Quote& value) {
    AppendQuoted(out, value.text);
    return out;
}

struct Hex {
    unsigned int value;
};

// Digits are lower case without leading zeros: 255 gives 0xff and 0 gives 0x0.
Text& operator<<(Text& out, const Hex& hex) {
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, hex.value, 16);
    return out << "0x" << std::string_view(digits, static_cast<std::size_t>(result.ptr - digits));
}

// `"name" (class)`; verbose, followed by ` #id` for an object read from the file.
struct Describe {
    const ObjectSnapshot& object;
    bool verbose;
};

Text& operator<<(Text& out, const Describe& described) {
    out << Quote{described.object.name} << " (" << *described.object.className << ')';
    if (described.verbose && described.object.fileId >= 0)
        out << " #" << described.object.fileId;
    return out;
}

// ` [code]` after a reason's text, verbose.
struct CodeText {
    const std::string& code;
    bool verbose;
};

Text& operator<<(Text& out, const CodeText& code) {
    if (code.verbose && !code.code.empty())
        out << " [" << code.code << ']';
    return out;
}

// Finds the snapshot that a pair of indices stands for, the after side first, so an object present
// on both sides is described as it is after the conversion. A negative index or an absent side is
// passed over; any other index must lie within that side's objects. Null when neither side
// applies.
const ObjectSnapshot* Side(const FileReport& file, std::int64_t before, std::int64_t after) {
    if (after >= 0 && file.after)
        return &file.after->objects[static_cast<std::size_t>(after)];
    if (before >= 0 && file.before)
        return &file.before->objects[static_cast<std::size_t>(before)];
    return nullptr;
}

struct DescribePeer {
    const FileReport& file;
    const PeerRef& peer;
    bool verbose;
};

// A peer that Side does not find is written as `(unknown)`, and its property still follows when
// there is one.
Text& operator<<(Text& out, const DescribePeer& described) {
    const ObjectSnapshot* object = Side(described.file, described.peer.before, described.peer.after);
    if (object != nullptr) {
        out << Describe{*object, described.verbose};
        if (object->external)
            out << " of an asset library";
    } else {
        out << "(unknown)";
    }
    if (described.peer.property != nullptr)
        out << " property " << Quote{*described.peer.property};
    return out;
}

struct TypeText {
    const PropertyChange& change;
};

// Writes `A -> B` only when both types are known and differ. The pointers are compared first,
// which spares the string comparison when both sides share one string. With neither type known
// nothing is written.
Text& operator<<(Text& out, const TypeText& type) {
    const std::string* before = type.change.typeBefore;
    const std::string* after = type.change.typeAfter;
    if (before != nullptr && after != nullptr && before != after && *before != *after)
        return out << *before << " -> " << *after;
    if (before != nullptr)
        return out << *before;
    if (after != nullptr)
        return out << *after;
    return out;
}

// True when `before` and `after` hold the same numbers in the same shape, a number of a
// single-precision side (`...Float`) taken as the float it is.
bool SameNumbers(const nlohmann::json& before, bool beforeFloat, const nlohmann::json& after,
                 bool afterFloat) {
    // Integers and fractions are both read as doubles, so 1 equals 1.0. A single-precision side is
    // rounded to float first: 0.1 on such a side becomes 0.10000000149011612 and so equals that
    // number on a double side.
    if (before.is_number() && after.is_number()) {
        const auto held = [](const nlohmann::json& value, bool single) {
            const double number = value.get<double>();
            return single ? static_cast<double>(static_cast<float>(number)) : number;
        };
        return held(before, beforeFloat) == held(after, afterFloat);
    }
    if (before.is_array() && after.is_array()) {
        // Arrays of different length differ even if their common elements match, and two empty
        // arrays are the same. The two float flags go down unchanged to nested elements.
        if (before.size() != after.size())
            return false;
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (!SameNumbers(before[i], beforeFloat, after[i], afterFloat))
                return false;
        }
        return true;
    }
    // An object on either side counts as different, also when it is an element of an array.
    // Strings, booleans, null and pairs of unlike kinds reach the plain comparison.
    if (before.is_object() || after.is_object())
        return false;
    return before == after;
}

// True when `text` is one JSON number and nothing else.
bool IsJsonNumber(std::string_view text) {
    // The one cursor of the whole check; the digits lambda moves it too and tells whether it
    // passed at least one digit.
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i > from;
    };
    if (i < text.size() && text[i] == '-')
        ++i;
    // A leading 0 stands alone: in `01` only the 0 is taken, i stops at 1 of 2 characters and the
    // last line gives false. An empty text or a lone `-` fails for want of digits.
    if (i < text.size() && text[i] == '0') {
        ++i;
    } else if (!digits()) {
        return false;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == text.size();
}

// The number a JSON number text reads as, as a double: the nearest double, as the JSON parser
// gives it for an integer or a fraction alike. False for a number out of the double's range.
bool NumberOf(std::string_view text, double& value) {
    // from_chars needs no terminating null, which a string_view does not promise. It also accepts
    // texts such as `inf` that are not JSON numbers, so IsJsonNumber has to be asked first.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// True when a changed property changed its data type only: both values are the same number (a
// float widened to a double, an integer that became an enumeration), or the same JSON.
bool TypeChangeOnly(const PropertyChange& change) {
    // Also makes sure that the type pointers read below are not null.
    if (change.typeBefore == nullptr || change.typeAfter == nullptr ||
        *change.typeBefore == *change.typeAfter) {
        return false;
    }
    // Two plain numbers, the usual case, are compared without building documents.
    double before = 0;
    double after = 0;
    // When either text is not a plain number, or is out of the double's range, the pair goes on to
    // the JSON parser below.
    if (IsJsonNumber(change.valueBefore) && IsJsonNumber(change.valueAfter) &&
        NumberOf(change.valueBefore, before) && NumberOf(change.valueAfter, after)) {
        // Has to round as SameNumbers does, or the short way and the parsed way could disagree
        // about the same values.
        const auto held = [](double number, bool single) {
            return single ? static_cast<double>(static_cast<float>(number)) : number;
        };
        return held(before, *change.typeBefore == "Float") ==
               held(after, *change.typeAfter == "Float");
    }
    // With exceptions turned off, a text that does not parse, an empty one included, gives a
    // discarded value, and the property is then shown with both values.
    const nlohmann::json beforeJson = nlohmann::json::parse(change.valueBefore, nullptr, false);
    const nlohmann::json afterJson = nlohmann::json::parse(change.valueAfter, nullptr, false);
    if (beforeJson.is_discarded() || afterJson.is_discarded())
        return false;
    return SameNumbers(beforeJson, *change.typeBefore == "Float", afterJson,
                       *change.typeAfter == "Float");
}

void WriteProperty(Text& out, const PropertyChange& change) {
    out << kIndent;
    switch (change.kind) {
        case PropertyChange::Kind::Added:
            out << "+ " << *change.name << " (" << TypeText{change}
                << "): " << Readable{change.valueAfter};
            break;
        case PropertyChange::Kind::Removed:
            out << "- " << *change.name << " (" << TypeText{change}
                << "): " << Readable{change.valueBefore};
            break;
        case PropertyChange::Kind::Changed:
            out << "~ " << *change.name << " (" << TypeText{change};
            if (TypeChangeOnly(change)) {
                // The value as the new type holds it would only show the old type's rounding.
                out << ", same value): " << Readable{change.valueBefore};
            } else {
                out << "): " << Readable{change.valueBefore} << " -> "
                    << Readable{change.valueAfter};
            }
            break;
        case PropertyChange::Kind::Kept:
            out << "= " << *change.name << " (" << TypeText{change}
                << "): " << Readable{change.valueAfter};
            break;
    }
    // Only a changed property has flags on two sides to compare; flags that stayed equal are not
    // mentioned.
    if (change.kind == PropertyChange::Kind::Changed) {
        if (change.flagsBefore != change.flagsAfter) {
            out << ", flags " << Hex{change.flagsBefore} << " -> " << Hex{change.flagsAfter};
        }
        if (change.assetFlagsBefore != change.assetFlagsAfter) {
            out << ", asset flags " << Hex{change.assetFlagsBefore} << " -> "
                << Hex{change.assetFlagsAfter};
        }
    }
    out << '\n';
}

// The wording follows the direction: when the peer is the source, the line names the peer and the
// property it feeds; otherwise it tells which peer is fed, without this object's own property.
void WriteConnection(Text& out, const FileReport& file, const ConnectionChange& change,
                     bool verbose) {
    out << kIndent << (change.added ? "+ " : "- ");
    if (change.peerIsSource) {
        out << "source " << DescribePeer{file, change.peer, verbose};
        if (change.property != nullptr)
            out << " of " << Quote{*change.property};
    } else {
        out << (change.added ? "now feeds " : "no longer feeds ")
            << DescribePeer{file, change.peer, verbose};
    }
    out << '\n';
}

// The properties of a converted object that did not change, as `=` lines.
void WriteUnchanged(Text& out, const ObjectSnapshot& now, const ObjectChange& change) {
    // Names are matched by pointer, not by text, so a change and a snapshot must point to the same
    // string for the same name. With separate copies, a changed property would be listed again as
    // unchanged.
    std::set<const std::string*> changed;
    for (const PropertyChange& property : change.properties)
        changed.insert(property.name);
    for (const PropertySnapshot& property : now.properties) {
        if (changed.count(property.name) != 0)
            continue;
        // Dressed as a change so that WriteProperty can format it. Both types are the same
        // pointer, so TypeText writes the type once, and valueBefore is not set because a Kept
        // line shows valueAfter only.
        PropertyChange kept;
        kept.kind = PropertyChange::Kind::Kept;
        kept.name = property.name;
        kept.typeBefore = property.type;
        kept.typeAfter = property.type;
        kept.valueAfter = property.value;
        WriteProperty(out, kept);
    }
}

// Writes the changed properties, then the unchanged ones of a converted object if verbose, then
// the connections. An `after` index of 0 or more requires file.after to be present.
void WriteDetails(Text& out, const FileReport& file, const ObjectChange& change, bool verbose) {
    for (const PropertyChange& property : change.properties)
        WriteProperty(out, property);
    if (verbose && change.kind == ChangeKind::Converted && change.after >= 0)
        WriteUnchanged(out, file.after->objects[static_cast<std::size_t>(change.after)], change);
    for (const ConnectionChange& connection : change.connections) {
        WriteConnection(out, file, connection, verbose);
    }
}

void WriteObject(Text& out, const FileReport& file, const ObjectChange& change, bool verbose) {
    // A negative index means no snapshot on that side. The kind decides which pointer is read:
    // Replaced needs both, Created only `now`, Removed only `old`, and Converted needs `now`, plus
    // `old` when the name or class changed.
    const ObjectSnapshot* old = change.before >= 0 ? &file.before->objects[change.before] : nullptr;
    const ObjectSnapshot* now = change.after >= 0 ? &file.after->objects[change.after] : nullptr;
    switch (change.kind) {
        case ChangeKind::Replaced:
            out << "replaced " << Describe{*old, verbose} << " by " << Describe{*now, verbose}
                << ", " << change.connectionsTakenOver << " of " << change.connectionsOfLegacy
                << " connections taken over\n";
            break;
        case ChangeKind::Converted:
            out << "converted " << Describe{*now, verbose};
            if (change.renamed)
                out << ", renamed from " << Quote{old->name};
            if (change.classChanged)
                out << ", class was " << *old->className;
            if (change.referenceChanged)
                out << ", refers to another object";
            out << '\n';
            break;
        case ChangeKind::Created:
            out << "created " << Describe{*now, verbose} << '\n';
            break;
        case ChangeKind::Removed:
            out << "removed " << Describe{*old, verbose} << '\n';
            // Leaves before WriteDetails, so a removed object gets its one line without properties
            // or connections.
            return;
        case ChangeKind::LeftAlone:
            // Nothing is written here, since WriteLeftAlone gathers these objects after all the
            // others.
            return;
    }
    WriteDetails(out, file, change, verbose);
}

// Left-alone objects the conversion was about, one line each; the others, one line per reason
// with a count per class (verbose, one line each too).
void WriteLeftAlone(Text& out, const FileReport& file, bool verbose) {
    struct Group {
        int count = 0;
        std::map<std::string, int> classes;
    };
    std::vector<const ObjectChange*> single;
    std::map<std::string, Group> groups;
    for (const ObjectChange& change : file.diff.changes) {
        if (change.kind != ChangeKind::LeftAlone)
            continue;
        // An empty reason could not head a group, so such an object gets a line of its own. The
        // pointers kept here stay valid because the diff is not changed while it is written.
        if (verbose || change.subject || change.reason.empty()) {
            single.push_back(&change);
        } else {
            Group& group = groups[change.reason];
            ++group.count;
            ++group.classes[*file.before->objects[change.before].className];
        }
    }
    if (single.empty() && groups.empty())
        return;
    out << "left alone:\n";
    for (const ObjectChange* change : single) {
        out << kIndent << Describe{file.before->objects[change->before], verbose} << ": "
            << (change->reason.empty() ? std::string_view("no reason known")
                                       : std::string_view(change->reason))
            << CodeText{change->reasonCode, verbose} << '\n';
    }
    // The maps keep reasons and class names sorted, whatever the order of the changes. Two objects
    // of class A and one of class B with the reason `too old` give `3 objects, too old: 2 A, 1 B`.
    for (const auto& [reason, group] : groups) {
        out << kIndent << group.count << (group.count == 1 ? " object, " : " objects, ") << reason
            << ':';
        bool first = true;
        for (const auto& [className, count] : group.classes) {
            out << (first ? " " : ", ") << count << ' ' << className;
            first = false;
        }
        out << '\n';
    }
}

// The number of changes of each kind, in the order of `ChangeKind`.
struct KindCounts {
    // Indexed by the numeric value of ChangeKind, which must therefore run from 0 to 4. A further
    // kind needs a larger array here, in WriteCounts, in kKinds and in ReportTotals.
    int counts[5] = {0, 0, 0, 0, 0};

    explicit KindCounts(const SceneDiff& diff) {
        for (const ObjectChange& change : diff.changes)
            ++counts[static_cast<int>(change.kind)];
    }
    int operator[](ChangeKind kind) const { return counts[static_cast<int>(kind)]; }
};

// When ok is false, neither the notes nor the diff is read. Both ways out end with an empty line,
// which keeps sections written one after another apart.
void WriteFileSection(Text& out, const FileReport& file, bool verbose) {
    out << "== " << file.command << ": " << file.file;
    if (!file.ok) {
        out << "\nerror: " << file.error << CodeText{file.errorCode, verbose} << "\n\n";
        return;
    }
    if (file.written.empty())
        out << " (dry run, nothing written)";
    else
        out << " -> " << file.written;
    out << '\n';
    for (const Reason& note : file.notes)
        out << "note: " << note.text << CodeText{note.code, verbose} << '\n';
    for (const ObjectChange& change : file.diff.changes)
        WriteObject(out, file, change, verbose);
    WriteLeftAlone(out, file, verbose);
    const KindCounts counts(file.diff);
    out << "summary: " << counts[ChangeKind::Replaced] << " replaced, "
        << counts[ChangeKind::Converted] << " converted, " << counts[ChangeKind::Created]
        << " created, " << counts[ChangeKind::Removed] << " removed, "
        << counts[ChangeKind::LeftAlone] << " left alone\n\n";
}

// Goes over the entries twice, so the translated ones with their properties come before the
// left-alone ones, whatever their order in the list.
void WriteTranslationSection(Text& out, const TranslationReport& translation, bool verbose) {
    out << "== translate: " << translation.file;
    if (!translation.ok) {
        out << "\nerror: " << translation.error << CodeText{translation.errorCode, verbose}
            << "\n\n";
        return;
    }
    if (translation.written.empty())
        out << " (dry run, nothing written)";
    else
        out << " -> " << translation.written;
    out << '\n';
    int translated = 0;
    for (const TranslationEntry& entry : translation.entries) {
        if (!entry.translated)
            continue;
        ++translated;
        out << "translated " << Quote{entry.definition} << " (" << entry.schema
            << ") to Generic\n";
        for (const PropertyChange& property : entry.properties)
            WriteProperty(out, property);
    }
    // 5 entries with 3 translated leave 2; when 0 are left, the heading is dropped but the summary
    // still shows the 0.
    const int leftAlone = static_cast<int>(translation.entries.size()) - translated;
    if (leftAlone > 0) {
        out << "left alone:\n";
        for (const TranslationEntry& entry : translation.entries) {
            if (entry.translated)
                continue;
            out << kIndent << Quote{entry.definition} << " (" << entry.schema << "): "
                << (entry.reason.empty() ? std::string_view("no reason known")
                                         : std::string_view(entry.reason))
                << CodeText{entry.reasonCode, verbose} << '\n';
        }
    }
    out << "summary: " << translated << " translated, " << leftAlone << " left alone\n\n";
}

}  // namespace

// The Text ends with this call, so the whole section has been handed to `out` on return.
void WriteTextSection(std::ostream& out, const FileReport& file, bool verbose) {
    Text text(out);
    WriteFileSection(text, file, verbose);
}

void WriteTextSection(std::ostream& out, const TranslationReport& translation, bool verbose) {
    Text text(out);
    WriteTranslationSection(text, translation, verbose);
}

namespace {

// Position i must hold the kind whose numeric value is i: WriteSummaryLine passes counts indexed
// by that value, ReportTotals::Add fills its array through this list, and WriteCounts names both
// by position.
constexpr ChangeKind kKinds[] = {ChangeKind::Replaced, ChangeKind::Converted, ChangeKind::Created,
                                 ChangeKind::Removed, ChangeKind::LeftAlone};

// Zero counts are written too, so each line has the same five entries in the same order.
void WriteCounts(Text& out, const int (&counts)[5]) {
    for (std::size_t i = 0; i < 5; ++i)
        out << (i == 0 ? "" : ", ") << counts[i] << ' ' << ChangeKindName(kKinds[i]);
}

// `heading: file -> written` or `heading: file (dry run)`.
void WriteLineHeading(Text& out, const std::string& command, const std::string& file,
                      const std::string& written) {
    out << command << ": " << file;
    if (written.empty())
        out << " (dry run)";
    else
        out << " -> " << written;
}

}  // namespace

// A failed file gets its error in place of the counts, and its diff is not read.
void WriteSummaryLine(std::ostream& stream, const FileReport& file) {
    Text out(stream);
    if (!file.ok) {
        out << file.command << ": " << file.file << ": failed: " << file.error << '\n';
        return;
    }
    WriteLineHeading(out, file.command, file.file, file.written);
    const KindCounts counts(file.diff);
    out << ": ";
    WriteCounts(out, counts.counts);
    out << '\n';
}

void WriteSummaryLine(std::ostream& stream, const TranslationReport& translation) {
    Text out(stream);
    if (!translation.ok) {
        out << "translate: " << translation.file << ": failed: " << translation.error << '\n';
        return;
    }
    WriteLineHeading(out, "translate", translation.file, translation.written);
    int translated = 0;
    for (const TranslationEntry& entry : translation.entries)
        translated += entry.translated ? 1 : 0;
    out << ": " << translated << " translated, "
        << static_cast<int>(translation.entries.size()) - translated << " left alone\n";
}

// Failed files count as scenes or libraries too, so a run with a single failed scene still lists
// five zeros. When both parts are present the second follows `; `; libraries alone start with `:
// `.
void WriteTotalLine(std::ostream& stream, const ReportTotals& totals) {
    Text out(stream);
    out << "total: " << totals.files << (totals.files == 1 ? " file, " : " files, ")
        << totals.failed << " failed";
    if (totals.scenes > 0) {
        out << ": ";
        WriteCounts(out, totals.changes);
    }
    if (totals.libraries > 0) {
        out << (totals.scenes > 0 ? "; " : ": ") << totals.translated << " translated, "
            << totals.notTranslated << " left alone";
    }
    out << '\n';
}

// The file is counted before `ok` is read, so `files` and `scenes` include failures, while a
// failed file adds nothing to `changes`.
void ReportTotals::Add(const FileReport& file) {
    ++files;
    ++scenes;
    if (!file.ok) {
        ++failed;
        return;
    }
    const KindCounts counts(file.diff);
    for (std::size_t i = 0; i < 5; ++i)
        changes[i] += counts[kKinds[i]];
}

void ReportTotals::Add(const TranslationReport& translation) {
    ++files;
    ++libraries;
    if (!translation.ok) {
        ++failed;
        return;
    }
    // The conditional yields one of the two counters itself, not a copy, so the increment reaches
    // the member.
    for (const TranslationEntry& entry : translation.entries)
        ++(entry.translated ? translated : notTranslated);
}

}  // namespace quenasset_tool
