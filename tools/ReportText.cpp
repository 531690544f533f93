/*
 * Renders what a run did as plain text: a full section for a scene file or a translated library, a
 * one-line summary of either, and a closing total. A scene section runs from the heading through
 * the notes and changed objects, with their properties and connections, to the left-alone objects
 * and the counts. The changes hold indexes into the before and after snapshots, so both snapshots
 * must be there when a report is marked ok. ReportTotals gathers its numbers through Add, which
 * has to run for each report before WriteTotalLine prints them.
 */
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/Report.h"

namespace quenasset_tool {

namespace {

constexpr const char* kIndent = "    ";

// Compact JSON with a space after each comma and colon outside strings, for reading.
std::string Readable(const std::string& json) {
    // An empty string means that no value could be given. An empty text value is not empty here,
    // since its JSON still has two quotes.
    if (json.empty())
        return "(no value)";
    std::string out;
    out.reserve(json.size() + json.size() / 4);
    // Two flags follow the JSON string syntax so that commas and colons inside strings stay as
    // they are: {"a":"x,y","b":1} becomes {"a": "x,y", "b": 1}.
    bool inString = false;
    bool escaped = false;
    for (const char c : json) {
        out += c;
        if (inString) {
            // The character after a backslash is passed over unread, so an escaped quote does not
            // end the string and the second of two backslashes does not escape what follows.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == ',' || c == ':') {
            out += ' ';
        }
    }
    return out;
}

// Puts a name in quotes and keeps it on one line: quotes and backslashes get a backslash before
// them and a line break becomes \n. Other characters pass through unchanged.
std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + '"';
}

std::string Hex(unsigned int value) {
    // Room for "0x", the eight digits of a 32-bit value and the closing null character.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%x", value);
    return buffer;
}

// `"name" (class)`; verbose, followed by ` #id` for an object read from the file.
std::string Describe(const ObjectSnapshot& object, bool verbose) {
    // className is a pointer that must not be null here; a negative fileId means the object has no
    // id to show.
    std::string text = Quote(object.name) + " (" + *object.className + ")";
    if (verbose && object.fileId >= 0)
        text += " #" + std::to_string(object.fileId);
    return text;
}

// ` [code]` after a reason's text, verbose.
std::string CodeText(const std::string& code, bool verbose) {
    return verbose && !code.empty() ? " [" + code + "]" : std::string();
}

// Picks the snapshot object that a pair of indexes stands for, preferring the state after the
// conversion. A negative index means the object is absent on that side, so before 3 and after -1
// gives object 3 of the earlier snapshot. The result is null when neither side can be used, and it
// points into the report's snapshot, so it must not outlive that.
const ObjectSnapshot* Side(const FileReport& file, std::int64_t before, std::int64_t after) {
    if (after >= 0 && file.after)
        return &file.after->objects[static_cast<std::size_t>(after)];
    if (before >= 0 && file.before)
        return &file.before->objects[static_cast<std::size_t>(before)];
    return nullptr;
}

// Names the other end of a connection. The peer may be found in either snapshot, since a removed
// connection can lead to an object that no longer exists afterwards.
std::string DescribePeer(const FileReport& file, const PeerRef& peer, bool verbose) {
    const ObjectSnapshot* object = Side(file, peer.before, peer.after);
    std::string text = object != nullptr ? Describe(*object, verbose) : std::string("(unknown)");
    if (object != nullptr && object->external)
        text += " of an asset library";
    if (peer.property != nullptr)
        text += " property " + Quote(*peer.property);
    return text;
}

// Gives "Float -> Double" when the type changed and a single name otherwise. Added and removed
// properties may have just one type set, so whichever is there is used, and none at all gives an
// empty text.
std::string TypeText(const PropertyChange& change) {
    const std::string* before = change.typeBefore;
    const std::string* after = change.typeAfter;
    // Comparing the pointers first only saves work; the texts decide, so equal names stored at two
    // addresses still count as one type.
    if (before != nullptr && after != nullptr && before != after && *before != *after) {
        return *before + " -> " + *after;
    }
    return before != nullptr ? *before : (after != nullptr ? *after : std::string());
}

// True when `before` and `after` hold the same numbers in the same shape, a number of a
// single-precision side (`...Float`) taken as the float it is.
bool SameNumbers(const nlohmann::json& before, bool beforeFloat, const nlohmann::json& after,
                 bool afterFloat) {
    if (before.is_number() && after.is_number()) {
        // Rounds a number to single precision when its side is a float. A float 0.1 is written as
        // 0.1 but becomes 0.10000000149011612 as a double; rounding the first one gives that same
        // number, so the two compare equal.
        const auto held = [](const nlohmann::json& value, bool single) {
            const double number = value.get<double>();
            return single ? static_cast<double>(static_cast<float>(number)) : number;
        };
        return held(before, beforeFloat) == held(after, afterFloat);
    }
    // Arrays are compared item by item with the same float flags, so nested arrays work too, and
    // differing lengths settle it at once.
    if (before.is_array() && after.is_array()) {
        if (before.size() != after.size())
            return false;
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (!SameNumbers(before[i], beforeFloat, after[i], afterFloat))
                return false;
        }
        return true;
    }
    if (before.is_object() || after.is_object())
        return false;
    return before == after;
}

// True when a changed property changed its data type only: both values are the same number (a
// float widened to a double, an integer that became an enumeration), or the same JSON.
bool TypeChangeOnly(const PropertyChange& change) {
    if (change.typeBefore == nullptr || change.typeAfter == nullptr ||
        *change.typeBefore == *change.typeAfter) {
        return false;
    }
    // Parsing without exceptions turns bad or empty text into a discarded value. A property whose
    // value could not be read is therefore never reported as having the same value.
    const nlohmann::json before = nlohmann::json::parse(change.valueBefore, nullptr, false);
    const nlohmann::json after = nlohmann::json::parse(change.valueAfter, nullptr, false);
    if (before.is_discarded() || after.is_discarded())
        return false;
    // Only the type name "Float" asks for rounding; numbers of other types are compared as
    // doubles.
    return SameNumbers(before, *change.typeBefore == "Float", after, *change.typeAfter == "Float");
}

// Writes one property line whose first sign tells the kind: + added, - removed, ~ changed, = kept.
// Added and kept lines show the later value, removed lines the earlier one, and changed lines both
// unless only the type differs.
void WriteProperty(std::ostream& out, const PropertyChange& change) {
    out << kIndent;
    switch (change.kind) {
        case PropertyChange::Kind::Added:
            out << "+ " << *change.name << " (" << TypeText(change)
                << "): " << Readable(change.valueAfter);
            break;
        case PropertyChange::Kind::Removed:
            out << "- " << *change.name << " (" << TypeText(change)
                << "): " << Readable(change.valueBefore);
            break;
        case PropertyChange::Kind::Changed:
            out << "~ " << *change.name << " (" << TypeText(change);
            if (TypeChangeOnly(change)) {
                // The value as the new type holds it would only show the old type's rounding.
                out << ", same value): " << Readable(change.valueBefore);
            } else {
                out << "): " << Readable(change.valueBefore) << " -> "
                    << Readable(change.valueAfter);
            }
            break;
        case PropertyChange::Kind::Kept:
            out << "= " << *change.name << " (" << TypeText(change)
                << "): " << Readable(change.valueAfter);
            break;
    }
    // Flags are compared for changed properties alone, as the other kinds have no second side to
    // compare with. Each pair shows up only when it differs.
    if (change.kind == PropertyChange::Kind::Changed) {
        if (change.flagsBefore != change.flagsAfter) {
            out << ", flags " << Hex(change.flagsBefore) << " -> " << Hex(change.flagsAfter);
        }
        if (change.assetFlagsBefore != change.assetFlagsAfter) {
            out << ", asset flags " << Hex(change.assetFlagsBefore) << " -> "
                << Hex(change.assetFlagsAfter);
        }
    }
    out << '\n';
}

// Words the line from the object's own point of view: a peer that is a source feeds this object,
// possibly through one of its properties, and otherwise this object feeds the peer.
void WriteConnection(std::ostream& out, const FileReport& file, const ConnectionChange& change,
                     bool verbose) {
    out << kIndent << (change.added ? "+ " : "- ");
    if (change.peerIsSource) {
        out << "source " << DescribePeer(file, change.peer, verbose);
        if (change.property != nullptr)
            out << " of " << Quote(*change.property);
    } else {
        out << (change.added ? "now feeds " : "no longer feeds ")
            << DescribePeer(file, change.peer, verbose);
    }
    out << '\n';
}

// The properties of a converted object that did not change, as `=` lines.
void WriteUnchanged(std::ostream& out, const ObjectSnapshot& now, const ObjectChange& change) {
    // The set holds addresses, not texts. A changed property is left out only if its change and
    // its snapshot point to the same name string; an equal name at another address would be listed
    // again as kept.
    std::set<const std::string*> changed;
    for (const PropertyChange& property : change.properties)
        changed.insert(property.name);
    for (const PropertySnapshot& property : now.properties) {
        if (changed.count(property.name) != 0)
            continue;
        // A kept line reuses WriteProperty, so the type is set on both sides to print as one name
        // and only the later value is filled in.
        PropertyChange kept;
        kept.kind = PropertyChange::Kind::Kept;
        kept.name = property.name;
        kept.typeBefore = property.type;
        kept.typeAfter = property.type;
        kept.valueAfter = property.value;
        WriteProperty(out, kept);
    }
}

void WriteDetails(std::ostream& out, const FileReport& file, const ObjectChange& change,
                  bool verbose) {
    for (const PropertyChange& property : change.properties)
        WriteProperty(out, property);
    // Unchanged properties are listed only for converted objects in verbose mode, after the
    // changed ones and before the connections.
    if (verbose && change.kind == ChangeKind::Converted && change.after >= 0)
        WriteUnchanged(out, file.after->objects[static_cast<std::size_t>(change.after)], change);
    for (const ConnectionChange& connection : change.connections) {
        WriteConnection(out, file, connection, verbose);
    }
}

void WriteObject(std::ostream& out, const FileReport& file, const ObjectChange& change,
                 bool verbose) {
    // A side with a negative index stays null. The cases below rely on this: replaced and renamed
    // objects need both sides, created ones only the later and removed ones only the earlier.
    const ObjectSnapshot* old = change.before >= 0 ? &file.before->objects[change.before] : nullptr;
    const ObjectSnapshot* now = change.after >= 0 ? &file.after->objects[change.after] : nullptr;
    switch (change.kind) {
        case ChangeKind::Replaced:
            out << "replaced " << Describe(*old, verbose) << " by " << Describe(*now, verbose) << ", "
                << change.connectionsTakenOver << " of " << change.connectionsOfLegacy
                << " connections taken over\n";
            break;
        case ChangeKind::Converted:
            out << "converted " << Describe(*now, verbose);
            if (change.renamed)
                out << ", renamed from " << Quote(old->name);
            if (change.classChanged)
                out << ", class was " << *old->className;
            if (change.referenceChanged)
                out << ", refers to another object";
            out << '\n';
            break;
        case ChangeKind::Created:
            out << "created " << Describe(*now, verbose) << '\n';
            break;
        // A removed object gets its heading line alone, so the return skips the details.
        case ChangeKind::Removed:
            out << "removed " << Describe(*old, verbose) << '\n';
            return;
        // Nothing is printed here, because WriteLeftAlone gathers these objects into a block of
        // their own after the other changes.
        case ChangeKind::LeftAlone:
            return;
    }
    WriteDetails(out, file, change, verbose);
}

// Left-alone objects the conversion was about, one line each; the others, one line per reason
// with a count per class (verbose, one line each too).
void WriteLeftAlone(std::ostream& out, const FileReport& file, bool verbose) {
    // Counts the objects that share one reason, in total and by class. Three objects, two of class
    // Light and one of class Mesh, print as "3 objects, reason: 2 Light, 1 Mesh".
    struct Group {
        int count = 0;
        std::map<std::string, int> classes;
    };
    std::vector<const ObjectChange*> single;
    // Sorted maps keep the order of reasons and classes the same from run to run, whatever order
    // the changes come in.
    std::map<std::string, Group> groups;
    for (const ObjectChange& change : file.diff.changes) {
        if (change.kind != ChangeKind::LeftAlone)
            continue;
        // An object without a reason gets its own line, so a group line always has a reason to
        // print. Verbose output fills no groups, which is why group lines carry no reason codes.
        if (verbose || change.subject || change.reason.empty()) {
            single.push_back(&change);
        } else {
            Group& group = groups[change.reason];
            ++group.count;
            // Left-alone objects are looked up in the earlier snapshot, so their before index must
            // be valid.
            ++group.classes[*file.before->objects[change.before].className];
        }
    }
    if (single.empty() && groups.empty())
        return;
    out << "left alone:\n";
    for (const ObjectChange* change : single) {
        out << kIndent << Describe(file.before->objects[change->before], verbose) << ": "
            << (change->reason.empty() ? std::string("no reason known") : change->reason)
            << CodeText(change->reasonCode, verbose) << '\n';
    }
    for (const auto& [reason, group] : groups) {
        out << kIndent << group.count << (group.count == 1 ? " object, " : " objects, ") << reason
            << ":";
        bool first = true;
        for (const auto& [className, count] : group.classes) {
            out << (first ? " " : ", ") << count << ' ' << className;
            first = false;
        }
        out << '\n';
    }
}

void WriteFileSection(std::ostream& out, const FileReport& file, bool verbose) {
    out << "== " << file.command << ": " << file.file;
    // A failed file ends after its error, before anything reads the diff or the snapshots, which
    // may be null then.
    if (!file.ok) {
        out << "\nerror: " << file.error << CodeText(file.errorCode, verbose) << "\n\n";
        return;
    }
    out << (file.written.empty() ? " (dry run, nothing written)" : " -> " + file.written) << '\n';
    for (const Reason& note : file.notes)
        out << "note: " << note.text << CodeText(note.code, verbose) << '\n';
    for (const ObjectChange& change : file.diff.changes)
        WriteObject(out, file, change, verbose);
    WriteLeftAlone(out, file, verbose);
    // These counts are per object, so the left-alone number can be larger than the number of lines
    // above it when objects were grouped.
    out << "summary: " << file.diff.Count(ChangeKind::Replaced) << " replaced, "
        << file.diff.Count(ChangeKind::Converted) << " converted, "
        << file.diff.Count(ChangeKind::Created) << " created, "
        << file.diff.Count(ChangeKind::Removed) << " removed, "
        << file.diff.Count(ChangeKind::LeftAlone) << " left alone\n\n";
}

void WriteTranslationSection(std::ostream& out, const TranslationReport& translation,
                             bool verbose) {
    out << "== translate: " << translation.file;
    if (!translation.ok) {
        out << "\nerror: " << translation.error << CodeText(translation.errorCode, verbose)
            << "\n\n";
        return;
    }
    out << (translation.written.empty() ? " (dry run, nothing written)"
                                        : " -> " + translation.written)
        << '\n';
    // The entries are walked twice so that translated materials come first and the rest follow
    // under one heading. The rest is found by subtraction: five entries with three translated
    // leave two, and with none left the heading is dropped.
    int translated = 0;
    for (const TranslationEntry& entry : translation.entries) {
        if (!entry.translated)
            continue;
        ++translated;
        out << "translated " << Quote(entry.definition) << " (" << entry.schema << ") to Generic\n";
        for (const PropertyChange& property : entry.properties)
            WriteProperty(out, property);
    }
    const int leftAlone = static_cast<int>(translation.entries.size()) - translated;
    if (leftAlone > 0) {
        out << "left alone:\n";
        for (const TranslationEntry& entry : translation.entries) {
            if (entry.translated)
                continue;
            out << kIndent << Quote(entry.definition) << " (" << entry.schema
                << "): " << (entry.reason.empty() ? std::string("no reason known") : entry.reason)
                << CodeText(entry.reasonCode, verbose) << '\n';
        }
    }
    out << "summary: " << translated << " translated, " << leftAlone << " left alone\n\n";
}

}  // namespace

void WriteTextSection(std::ostream& out, const FileReport& file, bool verbose) {
    WriteFileSection(out, file, verbose);
}

void WriteTextSection(std::ostream& out, const TranslationReport& translation, bool verbose) {
    WriteTranslationSection(out, translation, verbose);
}

namespace {

// This order is also the index order of the count arrays here and in ReportTotals, so index 1 is
// Converted in each. A new kind needs this table, those arrays and the loops up to 5 to change
// together.
constexpr ChangeKind kKinds[] = {ChangeKind::Replaced, ChangeKind::Converted, ChangeKind::Created,
                                 ChangeKind::Removed, ChangeKind::LeftAlone};

// Kinds with a count of zero are printed as well, so each line has the same five columns.
void WriteCounts(std::ostream& out, const int (&counts)[5]) {
    for (std::size_t i = 0; i < 5; ++i)
        out << (i == 0 ? "" : ", ") << counts[i] << ' ' << ChangeKindName(kKinds[i]);
}

// `heading: file -> written` or `heading: file (dry run)`.
void WriteLineHeading(std::ostream& out, const std::string& command, const std::string& file,
                      const std::string& written) {
    out << command << ": " << file << (written.empty() ? " (dry run)" : " -> " + written);
}

}  // namespace

// The one-line form of a file's section. A failed file shows its error in place of counts, since
// its diff says nothing useful.
void WriteSummaryLine(std::ostream& out, const FileReport& file) {
    if (!file.ok) {
        out << file.command << ": " << file.file << ": failed: " << file.error << '\n';
        return;
    }
    WriteLineHeading(out, file.command, file.file, file.written);
    int counts[5];
    for (std::size_t i = 0; i < 5; ++i)
        counts[i] = file.diff.Count(kKinds[i]);
    out << ": ";
    WriteCounts(out, counts);
    out << '\n';
}

void WriteSummaryLine(std::ostream& out, const TranslationReport& translation) {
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

// Joins the scene and library parts only where there are files of that sort. The first part
// present follows a colon and a second one a semicolon, as in "total: 3 files, 1 failed: ...; 4
// translated, 1 left alone".
void WriteTotalLine(std::ostream& out, const ReportTotals& totals) {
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

void ReportTotals::Add(const FileReport& file) {
    ++files;
    ++scenes;
    // A failed file still counts as a file and as a scene, but adds nothing to the changes. A run
    // whose scenes all failed therefore prints a row of zeros.
    if (!file.ok) {
        ++failed;
        return;
    }
    for (std::size_t i = 0; i < 5; ++i)
        changes[i] += file.diff.Count(kKinds[i]);
}

void ReportTotals::Add(const TranslationReport& translation) {
    ++files;
    ++libraries;
    if (!translation.ok) {
        ++failed;
        return;
    }
    // The choice between the two counters yields the counter itself, so the increment acts on the
    // chosen member.
    for (const TranslationEntry& entry : translation.entries)
        ++(entry.translated ? translated : notTranslated);
}

}  // namespace quenasset_tool
