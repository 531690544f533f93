// SPDX-License-Identifier: Apache-2.0
#include "tools/engine/StoredReport.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/engine/ValueText.h"

namespace quenasset_tool {

namespace {

using Json = nlohmann::json;

// The layout of the kept line; a line of another layout is not read.
constexpr int kStoredLayout = 1;
// A kept line longer than this is not read back (the largest scene the tool reads is 4 GiB).
constexpr std::uint64_t kMaxLine = 16ull << 30;

// Name parts for a share's reports file, with "K-of-N" between them in `ReportsFileName`.
// `IsReportsFileName` spells its own head without the dot, since the whole batch's name has no
// share part.
constexpr const char* kReportsHead = "quenasset-reports.";
constexpr const char* kReportsTail = ".jsonl";

// `write` may take fewer bytes than asked, so the loop goes on from `done` until the buffer is
// out. An interrupted call is tried again. After a false return a part of the data may already be
// in the file, and `errno` tells why.
bool WriteAll(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t wrote = ::write(fd, data + done, size - done);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// ---- writing ----------------------------------------------------------------------------------

// The line is written as it goes, without a document in memory: a file's process has its
// report's snapshots in memory already, and the line must not double that.
class LineWriter {
public:
    // Holds a reference, and `mNames` later points at strings the report refers to, so the report
    // must outlive the writer and stay unchanged while `Line` runs.
    explicit LineWriter(const FileReport& report) : mReport(report) {}

    // Works in two passes: the first numbers the objects that the changes mention, the second
    // writes the entries with those numbers. Call it once per writer, because the kept counters
    // and the pooled names are not set back to empty.
    std::string Line() {
        std::string body;
        // Every object starts at -1, meaning not kept. A side without a snapshot gets an empty
        // index, so any number looked up in it is out of range and becomes -1.
        const auto side = [&](const std::shared_ptr<const SceneSnapshot>& snapshot,
                              std::vector<std::int64_t>& index) {
            index.assign(snapshot ? snapshot->objects.size() : 0, -1);
        };
        side(mReport.before, mBefore);
        side(mReport.after, mAfter);
        // The objects named, and the converted objects whose properties the verbose text lists.
        std::vector<bool> withProperties(mAfter.size(), false);
        // Objects that no change or connection mentions stay at -1 and are left out of the line.
        // Numbers follow the order of first mention: if the changes name objects 7 and then 3 of
        // the before side, 7 becomes 0 and 3 becomes 1.
        for (const ObjectChange& change : mReport.diff.changes) {
            Name(mBefore, change.before);
            Name(mAfter, change.after);
            // The range is tested before the mark is set, as `change.after` may be negative and
            // would turn into a huge position when cast.
            if (change.kind == ChangeKind::Converted && Within(mAfter, change.after))
                withProperties[static_cast<std::size_t>(change.after)] = true;
            for (const ConnectionChange& connection : change.connections) {
                Name(mBefore, connection.peer.before);
                Name(mAfter, connection.peer.after);
            }
        }

        // The reader looks these members up by key, so their order is free. The arrays further
        // down are read by position, so a change to their items must be made in `LineReader` too,
        // with a new layout number if old lines would be misread.
        body += "{\"layout\":";
        Number(body, kStoredLayout);
        body += ",\"command\":";
        AppendJsonString(body, mReport.command);
        body += ",\"file\":";
        AppendJsonString(body, mReport.file);
        body += mReport.ok ? ",\"ok\":true" : ",\"ok\":false";
        body += ",\"error\":";
        AppendJsonString(body, mReport.error);
        body += ",\"errorCode\":";
        AppendJsonString(body, mReport.errorCode);
        body += ",\"written\":";
        AppendJsonString(body, mReport.written);
        body += ",\"notes\":[";
        for (std::size_t i = 0; i < mReport.notes.size(); ++i) {
            body += i == 0 ? "[" : ",[";
            AppendJsonString(body, mReport.notes[i].code);
            body += ',';
            AppendJsonString(body, mReport.notes[i].text);
            body += ']';
        }
        body += ']';
        // Objects are written after the naming pass, which has to be complete by now. The before
        // side passes no property marks, so its objects have four items.
        Objects(body, "before", mReport.before, mBefore, nullptr);
        Objects(body, "after", mReport.after, mAfter, &withProperties);
        body += ",\"changes\":[";
        for (std::size_t i = 0; i < mReport.diff.changes.size(); ++i) {
            body += i == 0 ? "" : ",";
            Change(body, mReport.diff.changes[i]);
        }
        body += "]}";

        // The pooled names first, once each, as the entries refer to them by number.
        std::string line = "{\"names\":[";
        // The body is built before this list because `Pooled` adds to `mNames` while the entries
        // are written. The position of a name here is the number the entries use.
        for (std::size_t i = 0; i < mNames.size(); ++i) {
            line += i == 0 ? "" : ",";
            AppendJsonString(line, *mNames[i]);
        }
        line += "],\"report\":";
        line += body;
        line += '}';
        return line;
    }

private:
    const FileReport& mReport;
    // For each object of a side, its number among the objects kept, or -1.
    std::vector<std::int64_t> mBefore;
    std::vector<std::int64_t> mAfter;
    // The next free number of each side. Once the naming pass is over they equal the count of
    // objects that side keeps.
    std::int64_t mKeptBefore = 0;
    std::int64_t mKeptAfter = 0;
    // Keyed by the address of the string, not its text. Equal texts at two addresses would get two
    // numbers, which costs a repeated name in the line but still reads back correctly.
    std::unordered_map<const std::string*, std::int64_t> mNameIndex;
    std::vector<const std::string*> mNames;

    // The sign is tested first, so the cast never sees a negative number.
    static bool Within(const std::vector<std::int64_t>& index, std::int64_t i) {
        return i >= 0 && static_cast<std::size_t>(i) < index.size();
    }

    // Gives an object its number at the first mention. Later mentions and numbers outside the
    // side, such as -1, change nothing.
    void Name(std::vector<std::int64_t>& index, std::int64_t i) {
        if (!Within(index, i) || index[static_cast<std::size_t>(i)] >= 0)
            return;
        // The counter is chosen by which member `index` is, compared by address, so callers must
        // pass `mBefore` or `mAfter` itself and not a copy.
        index[static_cast<std::size_t>(i)] = &index == &mBefore ? mKeptBefore++ : mKeptAfter++;
    }

    // A side's object number as kept, or -1.
    static std::int64_t Kept(const std::vector<std::int64_t>& index, std::int64_t i) {
        return Within(index, i) ? index[static_cast<std::size_t>(i)] : -1;
    }

    // 24 characters hold any 64-bit integer: the longest, the smallest signed value, takes 20 with
    // its sign. `to_chars` ignores the locale and writes no terminator, hence the explicit length.
    template <typename Integer>
    static void Number(std::string& out, Integer value) {
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        out.append(digits, static_cast<std::size_t>(result.ptr - digits));
    }

    // A pooled name's number, or -1 for none.
    void Pooled(std::string& out, const std::string* name) {
        if (name == nullptr) {
            out += "-1";
            return;
        }
        // `emplace` leaves an existing entry alone. For a new name the size is taken before the
        // push below, so the number equals the position the name gets in `mNames`.
        const auto [found, fresh] =
            mNameIndex.emplace(name, static_cast<std::int64_t>(mNames.size()));
        if (fresh)
            mNames.push_back(name);
        Number(out, found->second);
    }

    // Writes one side as an array of `[fileId, name, class, external]`, with a fifth item, the
    // property list, for marked objects. A missing snapshot becomes `null`, which keeps it apart
    // from a snapshot with no kept objects, written as `[]`.
    void Objects(std::string& out, const char* key,
                 const std::shared_ptr<const SceneSnapshot>& snapshot,
                 const std::vector<std::int64_t>& index, const std::vector<bool>* withProperties) {
        out += ",\"";
        out += key;
        out += "\":";
        if (!snapshot) {
            out += "null";
            return;
        }
        // In the order of their numbers.
        std::vector<std::size_t> kept;
        for (std::size_t i = 0; i < index.size(); ++i) {
            if (index[i] >= 0)
                kept.push_back(i);
        }
        // Turns the index around, from object to number into number to object. With 7 kept as 0
        // and 3 as 1, `kept` is 3, 7 and `ordered` is 7, 3, so an object's place in the array is
        // its number. This relies on the numbers running from 0 without gaps.
        std::vector<std::size_t> ordered(kept.size());
        for (const std::size_t i : kept)
            ordered[static_cast<std::size_t>(index[i])] = i;
        out += '[';
        for (std::size_t n = 0; n < ordered.size(); ++n) {
            const ObjectSnapshot& object = snapshot->objects[ordered[n]];
            out += n == 0 ? "[" : ",[";
            Number(out, object.fileId);
            out += ',';
            AppendJsonString(out, object.name);
            out += ',';
            Pooled(out, object.className);
            out += object.external ? ",1" : ",0";
            // The marks are indexed by the object's place in the snapshot, not by its kept number,
            // hence `ordered[n]`.
            if (withProperties != nullptr && (*withProperties)[ordered[n]]) {
                out += ",[";
                for (std::size_t p = 0; p < object.properties.size(); ++p) {
                    const PropertySnapshot& property = object.properties[p];
                    out += p == 0 ? "[" : ",[";
                    Pooled(out, property.name);
                    out += ',';
                    Pooled(out, property.type);
                    out += ',';
                    AppendJsonString(out, property.value);
                    out += ',';
                    Number(out, property.flags);
                    out += ',';
                    Number(out, property.assetFlags);
                    out += ']';
                }
                out += ']';
            }
            out += ']';
        }
        out += ']';
    }

    // Writes ten items in a fixed order: kind, the two object numbers, the flag bits, two counts,
    // the reason and its code, the properties and the connections. `LineReader::Change` reads them
    // by the same positions.
    void Change(std::string& out, const ObjectChange& change) {
        out += '[';
        Number(out, static_cast<int>(change.kind));
        out += ',';
        Number(out, Kept(mBefore, change.before));
        out += ',';
        Number(out, Kept(mAfter, change.after));
        out += ',';
        // Four booleans packed in one number: a change that is renamed and is a subject gives 1 +
        // 8 = 9. The reader tests the same bits.
        Number(out, (change.renamed ? 1 : 0) | (change.classChanged ? 2 : 0) |
                        (change.referenceChanged ? 4 : 0) | (change.subject ? 8 : 0));
        out += ',';
        Number(out, change.connectionsTakenOver);
        out += ',';
        Number(out, change.connectionsOfLegacy);
        out += ',';
        AppendJsonString(out, change.reason);
        out += ',';
        AppendJsonString(out, change.reasonCode);
        out += ",[";
        for (std::size_t i = 0; i < change.properties.size(); ++i) {
            const PropertyChange& property = change.properties[i];
            out += i == 0 ? "[" : ",[";
            Number(out, static_cast<int>(property.kind));
            out += ',';
            Pooled(out, property.name);
            out += ',';
            Pooled(out, property.typeBefore);
            out += ',';
            Pooled(out, property.typeAfter);
            out += ',';
            AppendJsonString(out, property.valueBefore);
            out += ',';
            AppendJsonString(out, property.valueAfter);
            // The order is flags before, flags after, asset flags before, asset flags after. They
            // become items 6 to 9 of the property entry, which the reader takes in this order.
            for (const unsigned int flags : {property.flagsBefore, property.flagsAfter,
                                             property.assetFlagsBefore, property.assetFlagsAfter}) {
                out += ',';
                Number(out, flags);
            }
            out += ']';
        }
        out += "],[";
        for (std::size_t i = 0; i < change.connections.size(); ++i) {
            const ConnectionChange& connection = change.connections[i];
            out += i == 0 ? "[" : ",[";
            out += connection.added ? "1," : "0,";
            out += connection.peerIsSource ? "1," : "0,";
            Pooled(out, connection.property);
            out += ',';
            // Both numbers of the peer were assigned in the naming pass, so -1 here means that the
            // peer has no object on that side.
            Number(out, Kept(mBefore, connection.peer.before));
            out += ',';
            Number(out, Kept(mAfter, connection.peer.after));
            out += ',';
            Pooled(out, connection.peer.property);
            out += ']';
        }
        out += "]]";
    }
};

// ---- reading ----------------------------------------------------------------------------------

// Thrown (and caught in `ParseStoredReport`) for a line that does not hold what it should.
struct Malformed {};

// The inverse of `LineWriter`. It fills the `StoredReport` as it goes and throws at the first
// thing that does not fit, so the target may be half filled then; `ParseStoredReport` empties it.
class LineReader {
public:
    explicit LineReader(StoredReport& stored) : mStored(stored) {}

    void Read(const Json& line) {
        Expect(line.is_object());
        const Json& names = Member(line, "names");
        Expect(names.is_array());
        // The pool must exist before anything else is read, as the names, the property values and
        // the changes all go into it. `mNames` keeps the order of the list, so a name's number is
        // its position there.
        mStored.pool = std::make_shared<StringPool>();
        mNames.reserve(names.size());
        for (const Json& name : names)
            mNames.push_back(mStored.pool->Intern(Text(name)));

        const Json& body = Member(line, "report");
        // The layout is checked before any other member of the report is read, so a line of
        // another layout is refused rather than read by the wrong positions.
        Expect(body.is_object() && Integer(Member(body, "layout")) == kStoredLayout);
        FileReport& report = mStored.report;
        report.command = Text(Member(body, "command"));
        report.file = Text(Member(body, "file"));
        Expect(Member(body, "ok").is_boolean());
        report.ok = Member(body, "ok").get<bool>();
        report.error = Text(Member(body, "error"));
        report.errorCode = Text(Member(body, "errorCode"));
        report.written = Text(Member(body, "written"));
        // `Array` has checked that each note has two items, which makes the plain indexing that
        // follows valid. The JSON library does not check the range of `[]` on a constant array.
        for (const Json& note : Array(Member(body, "notes"), 2))
            report.notes.push_back(Reason{Text(note[0]), Text(note[1])});
        report.before = Objects(Member(body, "before"));
        report.after = Objects(Member(body, "after"));
        // The objects are read before the changes because their counts bound the object numbers in
        // the changes. A missing side counts as 0 objects, so the only number it admits is -1.
        const std::size_t before = report.before ? report.before->objects.size() : 0;
        const std::size_t after = report.after ? report.after->objects.size() : 0;
        for (const Json& item : Array(Member(body, "changes"), 10))
            report.diff.changes.push_back(Change(item, before, after));
    }

private:
    StoredReport& mStored;
    std::vector<const std::string*> mNames;

    static void Expect(bool condition) {
        if (!condition)
            throw Malformed();
    }

    // The returned reference points into the parsed document and lives as long as that does. An
    // absent key is refused; there are no defaults.
    static const Json& Member(const Json& object, const char* key) {
        const auto found = object.find(key);
        Expect(found != object.end());
        return *found;
    }

    static std::string Text(const Json& value) {
        Expect(value.is_string());
        return value.get<std::string>();
    }

    static std::int64_t Integer(const Json& value) {
        Expect(value.is_number_integer());
        return value.get<std::int64_t>();
    }

    // A count, refused when it does not fit an int.
    static int Count(const Json& value) {
        const std::int64_t count = Integer(value);
        // The bounds are compared while the value is still 64 bits wide, since narrowing it first
        // would hide an overflow.
        Expect(count >= std::numeric_limits<int>::min() && count <= std::numeric_limits<int>::max());
        return static_cast<int>(count);
    }

    static unsigned int Flags(const Json& value) {
        // The parser stores an integer without a minus sign as unsigned, so a negative number
        // fails the first test. The second refuses anything that needs more than 32 bits.
        Expect(value.is_number_unsigned() && value.get<std::uint64_t>() <= 0xFFFFFFFFull);
        return static_cast<unsigned int>(value.get<std::uint64_t>());
    }

    // An array whose items are arrays of at least `width` items.
    static const Json& Array(const Json& value, std::size_t width) {
        Expect(value.is_array());
        // Items longer than `width` pass, which is what lets an object carry its optional fifth
        // item. Items are checked up front, so callers can index below `width` without further
        // tests.
        for (const Json& item : value)
            Expect(item.is_array() && item.size() >= width);
        return value;
    }

    // A pooled name, or null for -1.
    const std::string* Pooled(const Json& value, bool required) const {
        // With three names, 0 to 2 are valid. -1 gives null where the name is optional and is
        // refused where it is required; any other number is refused in both cases.
        const std::int64_t i = Integer(value);
        if (i == -1 && !required)
            return nullptr;
        Expect(i >= 0 && static_cast<std::size_t>(i) < mNames.size());
        return mNames[static_cast<std::size_t>(i)];
    }

    // An object number of a side of `count` objects, or -1.
    static std::int64_t Index(const Json& value, std::size_t count) {
        const std::int64_t i = Integer(value);
        Expect(i == -1 || (i >= 0 && static_cast<std::size_t>(i) < count));
        return i;
    }

    std::shared_ptr<const SceneSnapshot> Objects(const Json& value) const {
        if (value.is_null())
            return nullptr;
        auto snapshot = std::make_shared<SceneSnapshot>();
        // `Array` checks the whole value before the loop below indexes into its items, so the call
        // does more than supply the size to reserve.
        snapshot->objects.reserve(Array(value, 4).size());
        for (const Json& item : value) {
            ObjectSnapshot object;
            object.fileId = Integer(item[0]);
            object.name = Text(item[1]);
            object.className = Pooled(item[2], true);
            object.external = Integer(item[3]) != 0;
            // The fifth item is present for objects written with their properties. Without it the
            // list stays empty, the same as for an object whose list was written empty.
            if (item.size() > 4) {
                for (const Json& entry : Array(item[4], 5)) {
                    PropertySnapshot property;
                    property.name = Pooled(entry[0], true);
                    property.type = Pooled(entry[1], true);
                    // The value is kept through the pool that `StoredReport` holds beside the
                    // report, so the pool has to stay with the report as long as the report is
                    // used.
                    property.value = mStored.pool->Keep(Text(entry[2]));
                    property.flags = Flags(entry[3]);
                    property.assetFlags = Flags(entry[4]);
                    object.properties.push_back(std::move(property));
                }
            }
            snapshot->objects.push_back(std::move(object));
        }
        return snapshot;
    }

    ObjectChange Change(const Json& item, std::size_t before, std::size_t after) const {
        ObjectChange change;
        const std::int64_t kind = Integer(item[0]);
        // The cast to the enum happens after this range test. `LeftAlone` is the highest kind
        // accepted, so a kind numbered above it needs this bound moved, and the switch below
        // extended.
        Expect(kind >= 0 && kind <= static_cast<std::int64_t>(ChangeKind::LeftAlone));
        change.kind = static_cast<ChangeKind>(kind);
        change.before = Index(item[1], before);
        change.after = Index(item[2], after);
        // The sides each kind is rendered from.
        const bool old = change.before >= 0;
        const bool now = change.after >= 0;
        switch (change.kind) {
            case ChangeKind::Replaced:
                Expect(old && now);
                break;
            case ChangeKind::Converted:
                Expect(now);
                break;
            case ChangeKind::Created:
                Expect(now);
                break;
            case ChangeKind::Removed:
            case ChangeKind::LeftAlone:
                Expect(old);
                break;
        }
        const std::int64_t bits = Integer(item[3]);
        change.renamed = (bits & 1) != 0;
        change.classChanged = (bits & 2) != 0;
        change.referenceChanged = (bits & 4) != 0;
        change.subject = (bits & 8) != 0;
        // A rename or a change of class is told with the old object's name or class, so such a
        // change must have a before object. This matters for `Converted`, where the switch asks
        // for the after side alone.
        Expect(!(change.renamed || change.classChanged) || old);
        change.connectionsTakenOver = Count(item[4]);
        change.connectionsOfLegacy = Count(item[5]);
        change.reason = Text(item[6]);
        change.reasonCode = Text(item[7]);
        for (const Json& entry : Array(item[8], 10)) {
            PropertyChange property;
            const std::int64_t which = Integer(entry[0]);
            Expect(which >= 0 && which <= static_cast<std::int64_t>(PropertyChange::Kind::Kept));
            property.kind = static_cast<PropertyChange::Kind>(which);
            property.name = Pooled(entry[1], true);
            // A type may be none on either side, so -1 is accepted for both, while the property's
            // own name above is required.
            property.typeBefore = Pooled(entry[2], false);
            property.typeAfter = Pooled(entry[3], false);
            property.valueBefore = mStored.pool->Keep(Text(entry[4]));
            property.valueAfter = mStored.pool->Keep(Text(entry[5]));
            property.flagsBefore = Flags(entry[6]);
            property.flagsAfter = Flags(entry[7]);
            property.assetFlagsBefore = Flags(entry[8]);
            property.assetFlagsAfter = Flags(entry[9]);
            change.properties.push_back(std::move(property));
        }
        for (const Json& entry : Array(item[9], 6)) {
            ConnectionChange connection;
            connection.added = Integer(entry[0]) != 0;
            connection.peerIsSource = Integer(entry[1]) != 0;
            connection.property = Pooled(entry[2], false);
            // The peer's numbers are bounded by the same object counts as the change's own. Both
            // may be -1, and no kind is checked here.
            connection.peer.before = Index(entry[3], before);
            connection.peer.after = Index(entry[4], after);
            connection.peer.property = Pooled(entry[5], false);
            change.connections.push_back(connection);
        }
        return change;
    }
};

}  // namespace

// With `shards` of 0 or less the name is the whole batch's and `shard` is ignored. Share 2 of 8
// gives `quenasset-reports.2-of-8.jsonl`.
std::string ReportsFileName(int shard, int shards) {
    if (shards <= 0)
        return "quenasset-reports.jsonl";
    return kReportsHead + std::to_string(shard) + "-of-" + std::to_string(shards) + kReportsTail;
}

bool IsReportsFileName(const std::string& name) {
    // The journal's names with "reports" for "journal".
    const std::string head = "quenasset-reports";
    // A name shorter than the head fails this comparison too, so the `substr` below never starts
    // past the end.
    if (name.compare(0, head.size(), head) != 0)
        return false;
    int shard = 0;
    int shards = 0;
    // `quenasset-reports.2-of-8.jsonl` is tested as `quenasset-journal.2-of-8.jsonl`, so both
    // kinds of file follow one naming rule. The share numbers it yields are dropped.
    return IsJournalFileName("quenasset-journal" + name.substr(head.size()), shard, shards);
}

// Tries the name first, which also works for a file that does not exist yet, then compares the
// file itself with the records in the folder.
std::string BatchRecordKind(const std::string& path, const std::string& folder) {
    if (folder.empty())
        return std::string();
    // Two paths are the same when device and inode agree. `stat` follows links, so different
    // spellings and links to one file or folder compare equal; if either path cannot be looked up,
    // the answer is no.
    const auto same = [](const std::string& a, const std::string& b) {
        struct stat first {};
        struct stat second {};
        return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
               first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    };
    const auto kind = [](const std::string& name) {
        int shard = 0;
        int shards = 0;
        return IsJournalFileName(name, shard, shards) ? std::string("a journal")
               : IsReportsFileName(name)              ? std::string("a reports file")
                                                      : std::string();
    };
    // Named in the folder, whether it is there yet or not.
    const std::string::size_type slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The folder part of the path: `x` gives `.`, `/x` gives `/`, and `out/x` gives `out`. The
    // root needs its own case, as cutting at position 0 would leave an empty string.
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (!kind(name).empty() && same(parent, folder))
        return kind(name);
    // Or one of them under another name (a link).
    struct stat status {};
    // A path that leads to no existing file cannot be another name of a record, so the folder need
    // not be searched.
    if (::stat(path.c_str(), &status) != 0)
        return std::string();
    if (DIR* dir = ::opendir(folder.c_str())) {
        std::string found;
        // The name is judged first, so entries that are not records cost no `stat`. The first
        // match ends the search, and the folder is closed on the way out in either case.
        while (const dirent* item = ::readdir(dir)) {
            const std::string candidate = kind(item->d_name);
            if (!candidate.empty() && same(path, folder + "/" + item->d_name)) {
                found = candidate;
                break;
            }
        }
        ::closedir(dir);
        return found;
    }
    return std::string();
}

// A fresh writer for every report, since its numbering and pooled names belong to one line.
std::string StoredReportLine(const FileReport& report) { return LineWriter(report).Line(); }

bool ParseStoredReport(std::string_view line, StoredReport& stored) {
    // Emptied at the start and again on each failure after parsing, so a false return leaves
    // nothing of an earlier or half-read report.
    stored = StoredReport();
    // The last argument turns exceptions off for the parse: text that is not JSON comes back as a
    // discarded value. The exceptions caught below come from reading the parsed values.
    const Json document = Json::parse(line.begin(), line.end(), nullptr, false);
    if (document.is_discarded())
        return false;
    try {
        LineReader(stored).Read(document);
    } catch (const Malformed&) {
        stored = StoredReport();
        return false;
    } catch (const Json::exception&) {
        stored = StoredReport();
        return false;
    }
    return true;
}

bool ReadStoredReportLine(const std::string& folder, const StoredReportRef& where,
                          std::string& line, std::string& message) {
    line.clear();
    // The name comes from the journal's text, so it must have the form of a reports file before it
    // is joined to the folder and opened.
    if (!IsReportsFileName(where.file)) {
        message = "the journal names no reports file of the folder";
        return false;
    }
    const std::string path =
        folder.empty() || folder.back() == '/' ? folder + where.file : folder + "/" + where.file;
    // `O_NOFOLLOW` makes the open fail when the last part of the path is a symbolic link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        message = path + ": cannot be read: " + std::strerror(errno);
        return false;
    }
    struct stat status {};
    // The offset is compared first, so the subtraction cannot wrap; adding offset and size instead
    // could overflow. In a file of 100 bytes, offset 90 and size 20 fail because 20 is more than
    // the 10 left. The checks also come before the buffer is sized from the journal's number.
    const bool fits = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                      where.size <= kMaxLine &&
                      where.offset <= static_cast<std::uint64_t>(status.st_size) &&
                      where.size <= static_cast<std::uint64_t>(status.st_size) - where.offset;
    if (!fits) {
        ::close(fd);
        message = path + ": does not hold the line the journal names (it is shorter)";
        return false;
    }
    line.resize(static_cast<std::size_t>(where.size));
    std::size_t done = 0;
    while (done < line.size()) {
        // `pread` may return less than asked, so offset and target both move on by `done`. A
        // result of 0 means the file ended, for instance because it was cut after the size check.
        const ssize_t got = ::pread(fd, line.data() + done, line.size() - done,
                                    static_cast<off_t>(where.offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            message = path + ": cannot be read: " +
                      (got < 0 ? std::strerror(errno) : std::string("it ended early"));
            ::close(fd);
            line.clear();
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    // The hash covers the line without its line end, just as `Append` computed it. It catches what
    // the size check cannot: a place in the file that is long enough but holds other bytes.
    if (ContentHash(line) != where.hash) {
        message = path + ": holds other bytes than the line the journal names (written over?)";
        line.clear();
        return false;
    }
    return true;
}

ReportsWriter::~ReportsWriter() {
    if (mFd >= 0)
        ::close(mFd);
}

// The bare file name is kept in `mName` and goes into each `StoredReportRef`, so the journal's
// reference does not depend on where the folder lies. The full path serves the messages.
bool ReportsWriter::Open(const std::string& path, std::string& message) {
    mPath = path;
    const std::string::size_type slash = path.rfind('/');
    mName = slash == std::string::npos ? path : path.substr(slash + 1);
    // With `O_APPEND` each write goes to the current end of the file, so earlier lines are kept
    // when a run is continued.
    mFd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (mFd < 0) {
        message = path + ": cannot open the reports file: " + std::strerror(errno);
        return false;
    }
    // A line torn by a stopped run is ended, so that the file stays one line per report.
    struct stat status {};
    if (::fstat(mFd, &status) == 0 && status.st_size > 0) {
        char last = '\n';
        // `mFd` is open for writing only, so the last byte is read through a second descriptor. If
        // it cannot be read, `last` counts as a line end and nothing is added.
        const int reader = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (reader >= 0) {
            if (::pread(reader, &last, 1, status.st_size - 1) != 1)
                last = '\n';
            ::close(reader);
        }
        // A file that stops in the middle of a line gets a line end, so the next report starts on
        // its own line. The torn piece remains in the file as a line of its own.
        if (last != '\n' && !WriteAll(mFd, "\n", 1)) {
            message = path + ": cannot write the reports file: " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// Fills `where` once the bytes are written and flushed. The caller can then record it in the
// journal, which must happen in that order so that the journal does not name a line that is not on
// the disk.
bool ReportsWriter::Append(std::string& line, StoredReportRef& where, std::string& message) {
    where = StoredReportRef();
    if (mFd < 0) {
        message = mPath + ": the reports file is not open";
        return false;
    }
    // One writer at a time (the journal's lock): the line starts where the file ends now.
    const off_t end = ::lseek(mFd, 0, SEEK_END);
    // The line end joins the buffer so that both go out together, and it is taken off again before
    // the size and hash are computed. In a file of 100 bytes, a line of 40 gets offset 100 and
    // size 40, and the next line starts at 141.
    line += '\n';
    // The steps stop at the first failure: without a known end nothing is written, and a failed
    // write is not flushed. In these cases `where` stays empty, though part of the line may be in
    // the file.
    const bool wrote = end >= 0 && WriteAll(mFd, line.data(), line.size()) && ::fdatasync(mFd) == 0;
    line.pop_back();
    if (!wrote) {
        message = mPath + ": cannot write the reports file: " + std::strerror(errno);
        return false;
    }
    where.file = mName;
    where.offset = static_cast<std::uint64_t>(end);
    where.size = line.size();
    where.hash = ContentHash(line);
    return true;
}

}  // namespace quenasset_tool
