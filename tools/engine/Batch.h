// SPDX-License-Identifier: Apache-2.0
#pragma once

/// The batch engine: the files found by the input walk converted by worker processes, each
/// output mirrored below the output folder, each finished file recorded in the journal, files
/// whose journal line still matches skipped, and one answer for the whole batch. It prints
/// nothing; `RunBatchCommand` is the command line's face over it.

#include <cstdint>
#include <functional>
#include <ostream>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/engine/Commands.h"
#include "tools/engine/InputTree.h"
#include "tools/engine/Journal.h"

namespace quenasset_tool {

/// How a batch runs.
struct BatchSettings {
    /// "upgrade", "lights", "convert", or "check" (convert, nothing written).
    std::string command;
    std::string library;
    bool standardMaterials = false;
    bool strict = false;
    /// The folder the outputs mirror the inputs in, with the journal and the kept reports;
    /// empty: nothing written.
    std::string outputFolder;
    /// Workers; 0: the cores the process may use.
    int jobs = 0;
    std::uint64_t maxMemory = 0;
    bool force = false;
    bool retryFailed = false;
    /// The report section each converted file carries ("text", "json" or "none") and its level
    /// ("summary", "normal", "verbose").
    std::string sectionFormat = "none";
    std::string sectionLevel = "normal";
    /// Keep each converted file's JSON report object (`BatchFile::data`), for the HTML page.
    bool objectData = false;
    /// Convert only share `shard` of `shards` of the inputs (Shards.h), keeping the journal
    /// `quenasset-journal.K-of-N.jsonl`; 0 of 0: every input, in `quenasset-journal.jsonl`. The
    /// folder problems of the walk are the first share's to report.
    int shard = 0;
    int shards = 0;
};

/// One file of the batch and what became of it.
struct BatchFile {
    BatchInput input;
    /// Where it is written, or empty.
    std::string outputPath;
    /// Its journal line: outcome, counts, reasons, error.
    JournalEntry entry;
    /// Taken from the journal of an earlier run, not converted now.
    bool resumed = false;
    /// A place of the tree that was not a file to convert (a link loop, a folder unreadable).
    bool treeProblem = false;
    /// The report section of a file converted now.
    std::string section;
    /// Its JSON report object, when the settings ask for it.
    std::string data;
};

/// A reason across the batch's files.
struct ReasonTotal {
    std::string code;
    std::string text;
    std::int64_t files = 0;
    std::int64_t objects = 0;
    /// The first few files it was met in, in the batch's order.
    std::vector<std::string> firstFiles;
};

/// The one answer for a batch.
struct BatchAnswer {
    std::int64_t files = 0;
    std::int64_t converted = 0;
    std::int64_t unchanged = 0;
    std::int64_t skipped = 0;
    std::int64_t failed = 0;
    /// Files done in an earlier run whose journal line matched, not converted again.
    std::int64_t resumed = 0;
    /// Objects replaced, converted, created, removed and left alone.
    std::int64_t objects[5] = {0, 0, 0, 0, 0};
    /// Objects the conversion is about that were (or would be) left alone for want of a
    /// definition.
    std::int64_t convertibleLeftAlone = 0;
    /// Why objects the conversion is about were left alone, most objects first.
    std::vector<ReasonTotal> reasons;
    /// Why files were skipped or failed, by code, most files first.
    std::vector<ReasonTotal> skippedBecause;
    std::vector<ReasonTotal> failedBecause;
};

/// Sees the batch as it goes: each file once it is finished, in the batch's order.
class BatchObserver {
public:
    virtual ~BatchObserver() = default;
    /// Before the first file: how many files the batch has and how many are to be converted.
    virtual void Planned(std::size_t /*files*/, std::size_t /*toConvert*/) {}
    virtual void FileDone(const BatchFile& /*file*/, std::size_t /*done*/, std::size_t /*total*/) {}
    /// A large file's phase ("reading", "converting").
    virtual void Phase(const BatchFile& /*file*/, const std::string& /*phase*/) {}
};

/// What a batch did.
struct BatchRun {
    std::vector<BatchFile> files;
    /// Not empty: the batch was refused before any work (two inputs onto one output, an output
    /// folder that is a file, ...); nothing was done.
    std::string usageError;
    /// Not empty: the batch could not go on (the journal could not be written, no worker could
    /// be started).
    std::string failure;
    /// The journal's path, or empty.
    std::string journal;
    /// Every journal of the output folder read for what is done (this run's among them).
    std::vector<std::string> journalsRead;
};

/// The cores this process may run on.
int AvailableCores();

/// Runs the batch of `tree` as `settings` say.
BatchRun RunBatch(const BatchSettings& settings, const InputTree& tree, BatchObserver& observer);

/// The answer of `files`.
BatchAnswer Answer(const std::vector<BatchFile>& files);

/// The options of `settings` that change a converted file, as the journal keeps them.
std::string ResultOptions(const BatchSettings& settings);

// ---- the command line's face ----------------------------------------------------------------

/// True when `options` ask for a batch: a batch option, `check`, a folder among the scenes, or a
/// file list.
bool IsBatchRun(const ToolOptions& options);

/// Runs a batch from the command line: the report (each file's section in the batch's order, then
/// the answer) on `out` or in the report file, progress on `err` when it is a terminal. Exit
/// codes as `RunCommand`'s; `check` also exits 1 when anything convertible would be left alone.
int RunBatchCommand(const ToolOptions& options, std::ostream& out, std::ostream& err);

/// Writes the answer as text.
void WriteBatchAnswer(std::ostream& out, const BatchAnswer& answer, const BatchRun& run,
                      const std::string& command);

/// The batch part of the JSON report: every file, the totals and the aggregated reasons.
nlohmann::ordered_json BatchJson(const BatchAnswer& answer, const BatchRun& run);

/// The batch as one self-contained HTML page: styles, script and data inline, the data embedded
/// once as JSON that no content of a scene can end early, and nothing fetched.
std::string BatchHtmlPage(const BatchAnswer& answer, const BatchRun& run, const std::string& command);
/// The same page with each file's JSON report object (`BatchFile::data`) as `data(i)` gives it
/// for `run.files[i]` (empty: none), asked for one at a time in the batch's order.
std::string BatchHtmlPage(const BatchAnswer& answer, const BatchRun& run, const std::string& command,
                          const std::function<std::string(std::size_t)>& data);

/// Renders one file's section of the report in `format` ("text", "json") at `level`
/// ("summary", "normal", "verbose"), as its worker would have: empty for a file without one.
using BatchSectionSource =
    std::function<std::string(const BatchFile&, const std::string& format, const std::string& level)>;

/// Writes the report of a batch whose files are all done (`merge`) as `RunBatchCommand` writes a
/// batch's at the level and in the form `options` ask: each file's section from `section` in
/// the order of `run.files` (a failed file's error on `err`), then the answer, or the JSON
/// document's end with the batch, `batchMembers` added to it. `command` is the one the report
/// names.
void WriteFinishedBatchReport(std::ostream& out, std::ostream& err, const ToolOptions& options,
                              const std::string& command, BatchRun& run,
                              const BatchAnswer& answer, const BatchSectionSource& section,
                              const nlohmann::ordered_json& batchMembers);

/// A batch read back from every journal of its output folder (the shares of a cluster job
/// array, or runs one after another): each file's last line, in the batch's order, then the
/// places of the tree that were not files. A file with a line in several journals counts once,
/// by its latest line.
struct MergedBatch {
    BatchRun run;
    /// The journals read.
    std::vector<std::string> journals;
    /// The command of the lines ("convert", ...), or "merge" when they disagree.
    std::string command;
    /// The batch's inputs as its runs planned them, and how many of them no journal has a line
    /// for (inputs not converted yet: a share stopped part way, or never run).
    std::int64_t inputs = 0;
    std::int64_t missing = 0;
    /// The shares ("3/4") of a split the journals name whose own journal is not there.
    std::vector<std::string> sharesWithoutJournal;
};

MergedBatch MergeJournals(const std::string& folder);

/// `quenasset merge OUT`: the report of the batch of output folder `OUT` (`options.output`),
/// read from its journals, on `out` or in the report file. Exit code 0 when every input of the
/// batch has a line and none failed; 1 when a file failed or the batch is not finished; 2 when
/// `OUT` is not a folder holding a journal.
int RunMergeCommand(const ToolOptions& options, std::ostream& out, std::ostream& err);

/// A count with its thousands grouped: 1,024.
std::string Grouped(std::int64_t count);

}  // namespace quenasset_tool
