// SPDX-License-Identifier: Apache-2.0
#pragma once

/// Each converted file's report, kept beside the batch's journal so that the batch's report can
/// be rendered again from the output folder alone (`quenasset merge`), at any level and in any
/// form, by the renderers a live batch uses.
///
/// A run keeps them in `quenasset-reports.jsonl` (a share of the batch in
/// `quenasset-reports.K-of-N.jsonl`, beside its journal): one line per file that has a report,
/// appended in one write and flushed to the disk before the journal line that names it (the
/// reports file, the line's place and length, and its content hash). A line is only ever taken
/// through a journal line whose hash it matches, so a torn or stale line is never read as a
/// report.
///
/// The line holds what the text and JSON renderers read of a `FileReport`, exactly: the file's
/// name, outcome and notes, the objects the changes and connections name (with the properties
/// of the objects converted, which the verbose text lists), every change, and the pooled names
/// once each. Values are kept as the texts the snapshots hold.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tools/engine/Journal.h"
#include "tools/engine/Report.h"

namespace quenasset_tool {

/// `quenasset-reports.jsonl`, or for share `shard` of `shards` `quenasset-reports.K-of-N.jsonl`.
std::string ReportsFileName(int shard, int shards);
/// True when `name` is the file name of a batch's kept reports (of the whole batch or of a share).
bool IsReportsFileName(const std::string& name);

/// What `path` is of the batch whose output folder is `folder`: "a journal" or "a reports file"
/// (by its name in that folder, or the same file as one there), or empty for neither.
std::string BatchRecordKind(const std::string& path, const std::string& folder);

/// The kept line of `report`, without the line end.
std::string StoredReportLine(const FileReport& report);

/// A report read back from its kept line: the report, and the pool its names point into.
struct StoredReport {
    std::shared_ptr<StringPool> pool;
    FileReport report;
};

/// Reads a kept line; false for a line that is not one whole (its indices checked, so that the
/// renderers never reach outside what it holds).
bool ParseStoredReport(std::string_view line, StoredReport& stored);

/// Reads the line `where` names from the reports file in `folder`: false with `message` when the
/// file is not there, or the bytes there are not the line the journal recorded.
bool ReadStoredReportLine(const std::string& folder, const StoredReportRef& where,
                          std::string& line, std::string& message);

/// The reports file of one run: opened beside its journal (whose lock covers it), appended to.
class ReportsWriter {
public:
    ReportsWriter() = default;
    ReportsWriter(const ReportsWriter&) = delete;
    ReportsWriter& operator=(const ReportsWriter&) = delete;
    ~ReportsWriter();

    /// Opens (or makes) `path` for appending; a torn last line is ended. False with `message`.
    bool Open(const std::string& path, std::string& message);
    /// Appends `line` and its line end in one write, flushes it to the disk, and says in `where`
    /// where it is. `line` is given back as it was.
    bool Append(std::string& line, StoredReportRef& where, std::string& message);

private:
    int mFd = -1;
    std::string mPath;
    std::string mName;
};

}  // namespace quenasset_tool
