// `quenasset merge OUT`: the report of a batch whose shares ran apart (the tasks of a cluster job
// array, each with its own journal in the one output folder), read from every journal of the
// folder and rendered as the one machine's batch renders it.

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tools/engine/Batch.h"
#include "tools/engine/OutputFile.h"
#include "tools/engine/Report.h"
#include "tools/engine/Version.h"

namespace quenasset_tool {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kCountWords[5] = {"replaced", "converted", "created", "removed",
                                        "left alone"};

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// The command a journal line was converted by: the first word of its options.
std::string CommandOf(const JournalEntry& entry) {
    return entry.options.substr(0, entry.options.find(' '));
}

// A file's line of the `--summary` report, as the worker that converted it wrote it.
void WriteSummaryLine(std::ostream& out, const BatchFile& file, const std::string& command) {
    const JournalEntry& entry = file.entry;
    if (entry.outcome == FileOutcome::Failed) {
        out << command << ": " << file.input.path << ": failed: " << entry.error << '\n';
        return;
    }
    out << command << ": " << file.input.path << " -> " << file.outputPath << ": ";
    for (std::size_t i = 0; i < 5; ++i)
        out << (i == 0 ? "" : ", ") << entry.counts[i] << ' ' << kCountWords[i];
    out << '\n';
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
    // Neither report is written over a journal it is read from.
    for (const auto& [option, path] : {std::make_pair("--report-html", &options.reportHtml),
                                       std::make_pair("--report-file", &options.reportFile)}) {
        struct stat report {};
        if (path->empty() || ::stat(path->c_str(), &report) != 0)
            continue;
        for (const std::string& journal : JournalFiles(folder)) {
            struct stat read {};
            if (::stat(journal.c_str(), &read) == 0 && read.st_dev == report.st_dev &&
                read.st_ino == report.st_ino) {
                err << "quenasset: " << option << ' ' << *path
                    << ": is a journal merge reads; the report would be written over it\n";
                return kExitUsage;
            }
        }
    }
    const MergedBatch merged = MergeJournals(folder);
    const BatchAnswer answer = Answer(merged.run.files);

    const bool toFile = !options.reportFile.empty();
    std::ostringstream gathered;
    std::ostream& reportOut = toFile ? gathered : out;
    const ReportWriter::Level level = toFile && options.reportLevel == ReportWriter::Level::Quiet
                                          ? ReportWriter::Level::Normal
                                          : options.reportLevel;
    if (options.reportFormat == ReportWriter::Format::Json) {
        if (level != ReportWriter::Level::Quiet) {
            Json batch = BatchJson(answer, merged.run);
            batch["journals"] = merged.journals;
            batch["missing"] = merged.missing;
            Json report;
            report["format"] = "quenasset-report";
            report["version"] = kReportVersion;
            report["toolVersion"] = kToolVersion;
            report["command"] = merged.command;
            report["scenes"] = Json::array();
            report["libraries"] = Json::array();
            report["batch"] = std::move(batch);
            reportOut << report.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
        }
    } else if (level != ReportWriter::Level::Quiet) {
        if (level == ReportWriter::Level::Summary || level == ReportWriter::Level::Verbose) {
            for (const BatchFile& file : merged.run.files) {
                if (file.entry.reported)
                    WriteSummaryLine(reportOut, file, CommandOf(file.entry));
            }
        }
        WriteBatchAnswer(reportOut, answer, merged.run, merged.command);
    }
    reportOut.flush();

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
        if (!WriteFileAtomically(options.reportHtml,
                                 BatchHtmlPage(answer, merged.run, merged.command), problem)) {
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
    return ok ? kExitSuccess : kExitFailure;
}

}  // namespace quenasset_tool
