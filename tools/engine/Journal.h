// SPDX-License-Identifier: Apache-2.0
#pragma once

/// The batch journal: `quenasset-journal.jsonl` in the output folder, one JSON line per finished
/// file, appended and flushed to the disk as each file finishes. It is the batch's memory: a run
/// over the same inputs skips the files whose line still matches, and the batch's report reads
/// the counts and reasons of those files from it. A torn last line (a run stopped while writing
/// it) is ignored. A run that converts one share of the batch (`--shard K/N`) keeps a journal of
/// its own, `quenasset-journal.K-of-N.jsonl`, so that shares running at once never write one
/// file; every run reads every journal of the folder, and `merge` reports them as one batch.
/// Each file's whole report is kept beside the journal (StoredReport.h); its line names it.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quenasset_tool {

/// The journal's file name inside the output folder.
inline constexpr const char* kJournalName = "quenasset-journal.jsonl";

/// What happened to one file of a batch.
enum class FileOutcome { Converted, Unchanged, Skipped, Failed };

/// The journal's word for `outcome`: "converted", "unchanged", "skipped", "failed".
const char* OutcomeName(FileOutcome outcome);
/// The outcome named `name`; false when it names none.
bool OutcomeFromName(const std::string& name, FileOutcome& outcome);

/// A reason objects were left alone (or a file failed or was skipped), with how many objects.
struct ReasonCount {
    std::string code;
    std::string text;
    std::int64_t objects = 0;
};

/// Where a file's kept report is (StoredReport.h): the reports file's name in the output folder,
/// the line's place and length in it, and the line's content hash. Empty when none is kept.
struct StoredReportRef {
    std::string file;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::string hash;

    bool empty() const { return file.empty(); }
};

/// One file's line.
struct JournalEntry {
    /// The input as the batch found it, and where it lands below the output folder (the key).
    std::string input;
    std::string output;
    std::uint64_t size = 0;
    /// The input's content hash, the library's, the tool's version, and the options that change
    /// the result.
    std::string hash;
    std::string libraryHash;
    std::string toolVersion;
    std::string options;
    FileOutcome outcome = FileOutcome::Failed;
    /// Objects replaced, converted, created, removed and left alone.
    std::int64_t counts[5] = {0, 0, 0, 0, 0};
    /// Objects the conversion is about, left alone for want of a definition.
    std::int64_t convertibleLeftAlone = 0;
    /// The reasons of the objects the conversion is about that were left alone, most frequent
    /// first.
    std::vector<ReasonCount> reasons;
    /// Why it failed or was skipped.
    std::string error;
    std::string errorCode;
    /// The content hash of the file written, or empty: a file converted in place (its output
    /// is its input) matches its line by it.
    std::string outputHash;
    /// The file's place in the batch's order (the walk's order over every input, whatever share
    /// of it a run converts); -1 when the line does not say (a journal of an older run).
    std::int64_t order = -1;
    /// The file was read as a scene and has a report of its own (a section in the batch's text
    /// report); false for a file skipped, or failed before or outside its conversion.
    bool reported = false;
    /// When the line was written, in nanoseconds since 1970 by the clock of the machine that
    /// wrote it; 0 when the line does not say. Of a file's lines in several journals the latest
    /// is the file's state.
    std::int64_t finished = 0;
    /// The file's report as the reports file beside the journal keeps it, for `merge`.
    StoredReportRef report;
};

/// True when `line` tells a file's state rather than `other`, both lines of it from different
/// journals (`line` from the one read later): the later written; for lines that do not say when
/// they were written, one that says the file was written or skipped rather than one that says it
/// failed, and of equals `line`.
bool Supersedes(const JournalEntry& line, const JournalEntry& other);

/// A place of the input tree that was not a file to convert, as the journal keeps it.
struct JournalProblem {
    std::string path;
    std::string reason;
    std::string code;
    bool failed = false;
};

/// What a run set out to do, the first line it appends to its journal: its share of the batch
/// (`shard` of `shards`; 0 of 0 for the whole batch), how many inputs the whole batch has, and
/// the places of the tree that were not files, when this run reports them.
struct JournalPlan {
    int shard = 0;
    int shards = 0;
    std::int64_t inputs = 0;
    std::vector<JournalProblem> problems;
};

/// The plan's line, without the line end.
std::string PlanLine(const JournalPlan& plan);
/// Reads a plan line; false for any other line.
bool ParsePlanLine(const std::string& line, JournalPlan& plan);

/// `quenasset-journal.jsonl`, or for share `shard` of `shards` `quenasset-journal.K-of-N.jsonl`.
std::string JournalFileName(int shard, int shards);
/// True when `name` is a journal's file name (of the whole batch or of a share); the share's
/// numbers, or 0 and 0, in `shard` and `shards`.
bool IsJournalFileName(const std::string& name, int& shard, int& shards);
/// The journals in `folder`, by their file names: the whole batch's first, then the shares' by
/// their numbers. None for a folder that cannot be read.
std::vector<std::string> JournalFiles(const std::string& folder);

/// Every journal of `folder`, read whole: each file's entries (each journal's last line for it,
/// in the order of `JournalFiles`), and each journal's last plan.
struct JournalSet {
    std::vector<std::string> paths;
    std::map<std::string, std::vector<JournalEntry>> entries;
    std::vector<JournalPlan> plans;
};
JournalSet ReadJournals(const std::string& folder);

/// The line of `entry`, without the line end.
std::string JournalLine(const JournalEntry& entry);
/// Reads one line; false for a line that is not a whole journal line.
bool ParseJournalLine(const std::string& line, JournalEntry& entry);

/// The journal of a run, open for appending.
class JournalWriter {
public:
    JournalWriter() = default;
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;
    ~JournalWriter();

    /// Opens (or makes) the journal at `path`. A torn last line left by an earlier run is ended
    /// first, so the next line starts on a line of its own. False with `message` on failure.
    bool Open(const std::string& path, std::string& message);
    /// Appends the line of `entry` in one write and flushes it to the disk. False with
    /// `message` on failure.
    bool Append(const JournalEntry& entry, std::string& message);
    /// Appends the plan's line as `Append` does.
    bool AppendPlan(const JournalPlan& plan, std::string& message);

private:
    bool AppendLine(const std::string& line, std::string& message);

    int mFd = -1;
    std::string mPath;
};

/// The content hash the journal keeps (128-bit, hexadecimal).
std::string ContentHash(const std::string& bytes);

}  // namespace quenasset_tool
