// SPDX-License-Identifier: Apache-2.0
// `quenasset merge OUT`: the report of a batch whose shares ran apart (the tasks of a cluster job
// array, each with its own journal in the one output folder), read from every journal of the
// folder and the reports kept beside them, and rendered by the one machine's batch's renderers.

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tools/engine/Batch.h"
#include "tools/engine/OutputFile.h"
#include "tools/engine/SceneConversion.h"
#include "tools/engine/StoredReport.h"
#include "tools/engine/Worker.h"

namespace quenasset_tool {

namespace {

using Json = nlohmann::ordered_json;

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// The command a journal line was converted by: the first word of its options.
std::string CommandOf(const JournalEntry& entry) {
    return entry.options.substr(0, entry.options.find(' '));
}

// The kept report of a file the journal says has one, read back; false with `problem`.
bool LoadReport(const std::string& folder, const JournalEntry& entry, StoredReport& stored,
                std::string& problem) {
    if (entry.report.empty()) {
        problem = "its journal line names no kept report (a run of an older tool wrote it)";
        return false;
    }
    std::string line;
    if (!ReadStoredReportLine(folder, entry.report, line, problem))
        return false;
    if (!ParseStoredReport(line, stored)) {
        problem = Join(folder, entry.report.file) + ": the line the journal names is not a report";
        return false;
    }
    return true;
}

}  // namespace

MergedBatch MergeJournals(const std::string& folder) {
    MergedBatch merged;
    const JournalSet set = ReadJournals(folder);
    merged.run.journal = set.paths.empty() ? std::string() : set.paths.front();
    merged.journals = set.paths;
    std::vector<BatchFile> files;
    std::set<std::string> commands;
    for (const auto& [output, entries] : set.entries) {
        // The latest line, as in one journal.
        const JournalEntry* chosen = nullptr;
        for (const JournalEntry& entry : entries) {
            if (chosen == nullptr || Supersedes(entry, *chosen))
                chosen = &entry;
        }
        BatchFile file;
        file.entry = *chosen;
        file.input.path = chosen->input;
        file.input.mirrored = output;
        file.outputPath = Join(folder, output);
        commands.insert(CommandOf(*chosen));
        files.push_back(std::move(file));
    }
    // The batch's order; lines of an older journal, which do not say, after the others.
    std::stable_sort(files.begin(), files.end(), [](const BatchFile& a, const BatchFile& b) {
        const bool aKnown = a.entry.order >= 0;
        const bool bKnown = b.entry.order >= 0;
        if (aKnown != bKnown)
            return aKnown;
        return a.entry.order < b.entry.order;
    });
    merged.command = commands.size() == 1 ? *commands.begin() : std::string("merge");

    // How many inputs the batch has, as its runs planned it, and which have no line.
    std::int64_t inputs = 0;
    std::set<std::pair<int, int>> shares;
    for (const JournalPlan& plan : set.plans) {
        inputs = std::max(inputs, plan.inputs);
        if (plan.shards > 0)
            shares.emplace(plan.shard, plan.shards);
    }
    std::set<std::int64_t> covered;
    for (const BatchFile& file : files) {
        if (file.entry.order >= 0 && file.entry.order < inputs)
            covered.insert(file.entry.order);
    }
    merged.inputs = inputs;
    merged.missing = inputs - static_cast<std::int64_t>(covered.size());
    std::set<int> counts;
    for (const auto& share : shares)
        counts.insert(share.second);
    for (const int count : counts) {
        for (int shard = 1; shard <= count; ++shard) {
            if (shares.count({shard, count}) == 0)
                merged.sharesWithoutJournal.push_back(std::to_string(shard) + "/" + std::to_string(count));
        }
    }

    // The places of the tree that were not files, after the files, as the batch reports them.
    std::set<std::string> problemPaths;
    for (const JournalPlan& plan : set.plans) {
        for (const JournalProblem& problem : plan.problems) {
            if (!problemPaths.insert(problem.path).second)
                continue;
            BatchFile file;
            file.input.path = problem.path;
            file.treeProblem = true;
            file.entry.input = problem.path;
            file.entry.outcome = problem.failed ? FileOutcome::Failed : FileOutcome::Skipped;
            file.entry.error = problem.path + ": " + problem.reason;
            file.entry.errorCode = problem.code;
            files.push_back(std::move(file));
        }
    }
    merged.run.files = std::move(files);
    return merged;
}

int RunMergeCommand(const ToolOptions& options, std::ostream& out, std::ostream& err) {
    const std::string who = "quenasset merge";
    std::string folder = options.output;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    struct stat status {};
    if (folder.empty()) {
        err << who << ": no output folder given (quenasset merge OUT)\n";
        return kExitUsage;
    }
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        err << who << ": " << folder << ": not a folder; give the output folder (-o) of the batch\n";
        return kExitUsage;
    }
    if (JournalFiles(folder).empty()) {
        err << who << ": " << folder << ": holds no journal (quenasset-journal*.jsonl); a batch "
            << "run with -o " << folder << " keeps one\n";
        return kExitUsage;
    }
    // Neither report is written over a journal or a reports file it is read from.
    for (const auto& [option, path] : {std::make_pair("--report-html", &options.reportHtml),
                                       std::make_pair("--report-file", &options.reportFile)}) {
        const std::string kind = path->empty() ? std::string() : BatchRecordKind(*path, folder);
        if (!kind.empty()) {
            err << "quenasset: " << option << ' ' << *path << ": is " << kind
                << " merge reads; the report would be written over it\n";
            return kExitUsage;
        }
    }
    MergedBatch merged = MergeJournals(folder);
    const BatchAnswer answer = Answer(merged.run.files);

    // Each file's section rendered from its kept report, one file at a time, as its worker
    // rendered it; a file whose report cannot be read is said once and goes without.
    std::set<const BatchFile*> unkept;
    const auto load = [&](const BatchFile& file, StoredReport& stored) {
        std::string problem;
        if (LoadReport(folder, file.entry, stored, problem))
            return true;
        if (unkept.insert(&file).second) {
            err << who << ": " << file.input.path << ": its report cannot be read (" << problem
                << "); the batch's report goes without it; convert the file again with --force "
                   "to keep one\n";
        }
        return false;
    };
    const BatchSectionSource section = [&](const BatchFile& file, const std::string& format,
                                           const std::string& level) {
        StoredReport stored;
        if (!file.entry.reported || !load(file, stored))
            return std::string();
        return BatchSection(stored.report, format, level);
    };

    const bool toFile = !options.reportFile.empty();
    std::ostringstream gathered;
    std::ostream& reportOut = toFile ? gathered : out;
    Json members;
    members["journals"] = merged.journals;
    members["missing"] = merged.missing;
    WriteFinishedBatchReport(reportOut, err, options, merged.command, merged.run, answer, section,
                             members);

    bool ok = answer.failed == 0;
    if (merged.missing > 0) {
        ok = false;
        err << who << ": the batch is not finished: " << Grouped(merged.missing) << " of its "
            << Grouped(merged.inputs) << (merged.inputs == 1 ? " input has" : " inputs have")
            << " no line in any journal";
        if (!merged.sharesWithoutJournal.empty()) {
            err << "; no journal of share";
            err << (merged.sharesWithoutJournal.size() == 1 ? " " : "s ");
            for (std::size_t i = 0; i < merged.sharesWithoutJournal.size(); ++i)
                err << (i == 0 ? "" : ", ") << merged.sharesWithoutJournal[i];
        }
        err << "; run the batch (or its shares) again to convert what is left\n";
    }
    if (!options.reportHtml.empty()) {
        std::string problem;
        const auto data = [&](std::size_t i) {
            const BatchFile& file = merged.run.files[i];
            StoredReport stored;
            if (!file.entry.reported || !load(file, stored))
                return std::string();
            return FileReportJson(stored.report);
        };
        if (!WriteFileAtomically(options.reportHtml,
                                 BatchHtmlPage(answer, merged.run, merged.command, data), problem)) {
            err << "quenasset: " << problem << '\n';
            ok = false;
        }
    }
    if (toFile) {
        std::string problem;
        if (!WriteFileAtomically(options.reportFile, gathered.str(), problem)) {
            err << "quenasset: " << problem << '\n';
            return kExitFailure;
        }
    }
    return ok && unkept.empty() ? kExitSuccess : kExitFailure;
}

}  // namespace quenasset_tool
