// SPDX-License-Identifier: Apache-2.0
// The command line's face over the batch engine: the arguments turned into the batch's settings,
// the report rendered in the batch's order, the answer, the progress line and the exit code.

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tools/engine/Batch.h"
#include "tools/engine/OutputFile.h"
#include "tools/engine/Report.h"
#include "tools/engine/Shards.h"
#include "tools/engine/StoredReport.h"
#include "tools/engine/Version.h"

namespace quenasset_tool {

namespace {

using Json = nlohmann::ordered_json;

// The position is the meaning: BatchJson and WriteBatchAnswer pair word i with counts[i] and
// objects[i], so the order must stay that of those arrays. The words are also JSON keys, and the
// page in BatchHtml.cpp looks its totals up by the same five spellings, "left alone" with its
// space included.
constexpr const char* kCountWords[5] = {"replaced", "converted", "created", "removed",
                                        "left alone"};

// stat follows symbolic links, so a link to a folder counts as a folder. A path that can't be
// examined, a missing one among them, gives false rather than an error.
bool IsFolderPath(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Exactly 1 takes the singular, so zero reads "0 files".
std::string Plural(std::int64_t count, const char* one, const char* many) {
    return Grouped(count) + " " + (count == 1 ? one : many);
}

// Rounds to whole seconds before choosing the units, so that 59.6 gives "1m0s" and not "60s". From
// an hour on the seconds are dropped: 3725 gives "1h2m".
std::string Duration(double seconds) {
    const long total = static_cast<long>(std::lround(seconds));
    std::ostringstream text;
    if (total >= 3600)
        text << total / 3600 << "h" << (total % 3600) / 60 << "m";
    else if (total >= 60)
        text << total / 60 << "m" << total % 60 << "s";
    else
        text << total << "s";
    return text.str();
}

// Serves three lists of the batch member. Only the reasons objects were left alone carry a text
// and an object count (`withText`); the causes of skipped and failed files are told by code and
// files alone.
Json ReasonTotalsJson(const std::vector<ReasonTotal>& totals, bool withText) {
    Json list = Json::array();
    for (const ReasonTotal& total : totals) {
        Json item;
        // A missing code is written as null, not as an empty string, and the key is there either
        // way, so a reader can rely on finding it.
        item["code"] = total.code.empty() ? Json(nullptr) : Json(total.code);
        if (withText)
            item["text"] = total.text;
        item["files"] = total.files;
        if (withText)
            item["objects"] = total.objects;
        item["firstFiles"] = total.firstFiles;
        list.push_back(std::move(item));
    }
    return list;
}

}  // namespace

// Builds the "batch" member for both the JSON report and the HTML page, which takes "files" out
// again and writes it itself. ordered_json keeps the keys in the order of insertion, so moving a
// line here moves the member in the report. The files keep the order of run.files; BatchHtmlPage
// relies on that when it asks for a file's data by index.
Json BatchJson(const BatchAnswer& answer, const BatchRun& run) {
    Json batch;
    batch["journal"] = run.journal.empty() ? Json(nullptr) : Json(run.journal);
    Json totals;
    totals["files"] = answer.files;
    totals["converted"] = answer.converted;
    totals["unchanged"] = answer.unchanged;
    totals["skipped"] = answer.skipped;
    totals["failed"] = answer.failed;
    totals["resumed"] = answer.resumed;
    Json objects;
    for (std::size_t i = 0; i < 5; ++i)
        objects[kCountWords[i]] = answer.objects[i];
    totals["objects"] = std::move(objects);
    totals["convertibleLeftAlone"] = answer.convertibleLeftAlone;
    batch["totals"] = std::move(totals);
    batch["reasons"] = ReasonTotalsJson(answer.reasons, true);
    batch["skipped"] = ReasonTotalsJson(answer.skippedBecause, false);
    batch["failed"] = ReasonTotalsJson(answer.failedBecause, false);
    Json files = Json::array();
    for (const BatchFile& file : run.files) {
        const JournalEntry& entry = file.entry;
        Json item;
        item["input"] = file.input.path;
        // outputPath can be set for a file that was skipped or failed; naming it then would point
        // at a result this outcome doesn't vouch for, so the report gives null.
        const bool written =
            entry.outcome == FileOutcome::Converted || entry.outcome == FileOutcome::Unchanged;
        item["output"] = file.outputPath.empty() || !written ? Json(nullptr) : Json(file.outputPath);
        item["outcome"] = OutcomeName(entry.outcome);
        item["resumed"] = file.resumed;
        Json counts;
        for (std::size_t i = 0; i < 5; ++i)
            counts[kCountWords[i]] = entry.counts[i];
        item["counts"] = std::move(counts);
        item["convertibleLeftAlone"] = entry.convertibleLeftAlone;
        Json reasons = Json::array();
        // In nlohmann::json a braced list whose items are all pairs beginning with a string
        // becomes an object, so each push adds one object with three members.
        for (const ReasonCount& reason : entry.reasons)
            reasons.push_back({{"code", reason.code.empty() ? Json(nullptr) : Json(reason.code)},
                               {"text", reason.text},
                               {"objects", reason.objects}});
        item["reasons"] = std::move(reasons);
        item["error"] = entry.error.empty() ? Json(nullptr) : Json(entry.error);
        item["errorCode"] = entry.errorCode.empty() ? Json(nullptr) : Json(entry.errorCode);
        files.push_back(std::move(item));
    }
    batch["files"] = std::move(files);
    return batch;
}

namespace {

// Shifts a block that is already laid out to a deeper level. The first line gets no indent,
// because the caller has written what stands before it: "a\nb" with two spaces becomes "a\n  b".
// In dumped JSON a newline inside a string is escaped, so only layout is touched.
std::string Indented(const std::string& text, const char* indent) {
    std::string result;
    for (const char c : text) {
        result += c;
        if (c == '\n')
            result += indent;
    }
    return result;
}

/// Renders the batch as it goes: each file's section in the batch's order, the progress line.
class CommandLineObserver : public BatchObserver {
public:
    /// `command` is the one the report names.
    CommandLineObserver(std::ostream& out, std::ostream& err, const ToolOptions& options,
                        std::string command, bool sections, bool json)
        : mOut(out), mErr(err), mOptions(options), mCommand(std::move(command)),
          mSections(sections), mJson(json) {}

    // Has to come before the first FileDone: it starts the clock the rate is measured from and,
    // for JSON, writes the head of the document up to the open "scenes" array. The sections are
    // then streamed into that array, and Close ends it.
    void Planned(std::size_t files, std::size_t toConvert) override {
        mStart = std::chrono::steady_clock::now();
        mToConvert = toConvert;
        SetRunProgress(0, files);
        const std::lock_guard<std::timed_mutex> lock(ReportMutex());
        if (mJson) {
            mOut << "{\n  \"format\": \"quenasset-report\",\n  \"version\": " << kReportVersion
                 << ",\n  \"toolVersion\": " << Json(kToolVersion).dump()
                 << ",\n  \"command\": " << Json(mCommand).dump() << ",\n  \"scenes\": [";
            // Set only for JSON, which is what makes Close write nothing but the cleared progress
            // line for a text report.
            mOpen = true;
        }
    }

    // The lock is held from erasing the progress line to drawing it again, so an error, a section
    // and the status line from different threads can't mix.
    void FileDone(const BatchFile& file, std::size_t done, std::size_t total) override {
        SetRunProgress(done, total);
        const std::lock_guard<std::timed_mutex> lock(ReportMutex());
        ClearProgress();
        // A resumed file cost this run no work, so it counts neither towards the rate nor the
        // failures on the progress line, and its old error isn't printed again.
        if (!file.resumed) {
            if (file.entry.outcome == FileOutcome::Failed) {
                ++mFailed;
                mErr << "quenasset: " << file.entry.error << '\n';
            }
            // Counts files worked on, failed ones included, since they took time too; it is a
            // measure for the rate, not a number of successes. Files with treeProblem set stay out
            // of it.
            if (!file.treeProblem)
                ++mConverted;
        }
        if (mSections && !file.section.empty()) {
            if (mJson) {
                // The separator is written before a section, not after it, so the array never ends
                // in a comma whenever the run stops. Sections sit four spaces deep, within
                // "scenes".
                mOut << (mScenes == 0 ? "\n    " : ",\n    ") << Indented(file.section, "    ");
            } else {
                mOut << file.section;
            }
            ++mScenes;
        }
        mOut.flush();
        // Kept because Phase is given no counts and draws the line with those of the last finished
        // file.
        mDone = done;
        mTotal = total;
        // The empty phase drops the one shown for a file before.
        ShowProgress(std::string());
    }

    // Needs no ClearProgress first: ShowProgress begins by erasing the line it replaces.
    void Phase(const BatchFile& file, const std::string& phase) override {
        const std::lock_guard<std::timed_mutex> lock(ReportMutex());
        ShowProgress(file.input.path + ": " + phase);
    }

    /// Ends the JSON document with the batch member `batch` (none when null); `interrupted` when
    /// a signal ends the run.
    void Close(const Json* batch, bool interrupted) {
        // Takes no lock of its own. The normal endings call it with ReportMutex already held, and
        // a std::timed_mutex can't be locked twice by one thread.
        ClearProgress();
        // Makes a second call harmless to the document. The interruption finisher stays set for a
        // moment after the normal Close, and a call from it then must not write the ending again.
        if (!mOpen)
            return;
        mOpen = false;
        // With no section written this gives "scenes": [] on one line; otherwise the bracket goes
        // on a line of its own.
        mOut << (mScenes == 0 ? "" : "\n  ") << "],\n  \"libraries\": []";
        // Paths may hold bytes that aren't valid UTF-8, on which a plain dump throws. The replace
        // handler writes the replacement character instead, so the document still gets its end.
        if (batch != nullptr)
            mOut << ",\n  \"batch\": " << Indented(batch->dump(2, ' ', false, Json::error_handler_t::replace), "  ");
        mOut << (interrupted ? ",\n  \"interrupted\": true" : "") << "\n}\n";
        mOut.flush();
    }

private:
    // The streams and the options are held by reference and must outlive the observer.
    std::ostream& mOut;
    std::ostream& mErr;
    const ToolOptions& mOptions;
    std::string mCommand;
    bool mSections;
    bool mJson;
    // True while the JSON document has a head and no end.
    bool mOpen = false;
    // Counts the sections written, in either form; for JSON it decides between the first separator
    // and the later ones.
    int mScenes = 0;
    std::size_t mToConvert = 0;
    std::size_t mConverted = 0;
    std::size_t mFailed = 0;
    std::size_t mDone = 0;
    std::size_t mTotal = 0;
    // True while a status line stands on the error stream without a newline after it.
    bool mShown = false;
    std::chrono::steady_clock::time_point mStart;

    void ClearProgress() {
        // The test keeps the escape codes out of the error stream when progress is turned off, as
        // nothing was ever shown then.
        if (mShown) {
            mErr << "\r\033[K" << std::flush;
            mShown = false;
        }
    }

    // One status line: files done of all, files a second, time left, failures so far, and the
    // phase of a large file.
    void ShowProgress(const std::string& phase) {
        if (!mOptions.showProgress)
            return;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - mStart).count();
        std::ostringstream line;
        line << "\r\033[K[" << Grouped(static_cast<std::int64_t>(mDone)) << '/'
             << Grouped(static_cast<std::int64_t>(mTotal)) << "]";
        // Until a file has been worked on there is no rate, and the division for the time left
        // would be by zero. With 120 of 300 files done in 60 seconds the rate prints as "2.00
        // files/s", and the 180 left give "about 1m30s left".
        if (mConverted > 0 && seconds > 0) {
            const double rate = static_cast<double>(mConverted) / seconds;
            line.precision(rate < 10 ? 2 : 0);
            line << std::fixed << ' ' << rate << " files/s";
            // Both counts are unsigned, so the difference is taken only when it is positive;
            // otherwise it would wrap to a huge number.
            if (mToConvert > mConverted)
                line << ", about " << Duration(static_cast<double>(mToConvert - mConverted) / rate)
                     << " left";
        }
        line << ", " << mFailed << " failed";
        if (!phase.empty())
            line << "; " << phase;
        mErr << line.str() << std::flush;
        mShown = true;
    }
};

// How the report is rendered, as the options ask: its level (a report file is written at the
// default level under --quiet), its form, and the section each file carries.
struct ReportShape {
    ReportWriter::Level level = ReportWriter::Level::Normal;
    bool json = false;
    bool sections = false;
    std::string sectionFormat = "none";
    std::string sectionLevel = "normal";
};

// Decides level, form and sections once, for a running batch and a finished one alike. Quiet with
// a report file becomes Normal; Quiet without one turns off both JSON and sections. A check has no
// sections, so its JSON report has an empty "scenes" and tells everything in "batch".
ReportShape ShapeOf(const ToolOptions& options, bool check) {
    ReportShape shape;
    shape.level = !options.reportFile.empty() && options.reportLevel == ReportWriter::Level::Quiet
                      ? ReportWriter::Level::Normal
                      : options.reportLevel;
    shape.json = options.reportFormat == ReportWriter::Format::Json &&
                 shape.level != ReportWriter::Level::Quiet;
    shape.sections = !check && shape.level != ReportWriter::Level::Quiet;
    if (shape.sections) {
        shape.sectionFormat = shape.json ? "json" : "text";
        shape.sectionLevel = shape.level == ReportWriter::Level::Summary   ? "summary"
                             : shape.level == ReportWriter::Level::Verbose ? "verbose"
                                                                           : "normal";
    }
    return shape;
}

}  // namespace

// Writes the report of a batch that has already run, through the same observer a running batch
// uses, so both come out in one form. All files count as still to do, and FileDone is called for
// them in the order of run.files.
void WriteFinishedBatchReport(std::ostream& out, std::ostream& err, const ToolOptions& options,
                              const std::string& command, BatchRun& run,
                              const BatchAnswer& answer, const BatchSectionSource& section,
                              const nlohmann::ordered_json& batchMembers) {
    const ReportShape shape = ShapeOf(options, command == "check");
    CommandLineObserver observer(out, err, options, command, shape.sections, shape.json);
    // The finisher refers to the local observer, so it must be taken back before this function
    // returns.
    SetInterruptionFinisher([&observer] { observer.Close(nullptr, true); });
    const std::size_t total = run.files.size();
    observer.Planned(total, total);
    for (std::size_t i = 0; i < total; ++i) {
        BatchFile& file = run.files[i];
        if (shape.sections)
            file.section = section(file, shape.sectionFormat, shape.sectionLevel);
        observer.FileDone(file, i + 1, total);
        // Swapping with an empty string gives the memory back, which clear() need not do. Only one
        // file's section is held at a time, however long the batch.
        std::string().swap(file.section);
    }
    {
        const std::lock_guard<std::timed_mutex> lock(ReportMutex());
        if (shape.json) {
            Json batch = BatchJson(answer, run);
            // A member with a name BatchJson already used replaces that value in its place; a new
            // name goes to the end.
            for (const auto& [key, value] : batchMembers.items())
                batch[key] = value;
            observer.Close(&batch, false);
        } else if (shape.level != ReportWriter::Level::Quiet) {
            // For text this only erases the progress line, so that the answer doesn't start behind
            // it.
            observer.Close(nullptr, false);
            WriteBatchAnswer(out, answer, run, command);
            out.flush();
        }
    }
    SetInterruptionFinisher(nullptr);
}

// A batch option, a file list, a shard or the check command makes a batch by itself. Without them,
// only the three converting commands can become one, through a folder among their scenes.
bool IsBatchRun(const ToolOptions& options) {
    if (options.batch || options.command == "check" || !options.filesFrom.empty() ||
        !options.shard.empty())
        return true;
    if (options.command != "upgrade" && options.command != "lights" && options.command != "convert")
        return false;
    for (const std::string& scene : options.scenes) {
        if (scene != kStandardStream && IsFolderPath(scene))
            return true;
    }
    return false;
}

// One layout for both kinds of run: a check prints the same counts in words of what would happen.
// Two converted files and a skipped one begin with "batch: 3 files: 2 converted, 0 unchanged, 1
// skipped, 0 failed".
void WriteBatchAnswer(std::ostream& out, const BatchAnswer& answer, const BatchRun& run,
                      const std::string& command) {
    const bool check = command == "check";
    out << (check ? "check: " : "batch: ") << Plural(answer.files, "file", "files") << ": "
        << Grouped(answer.converted) << (check ? " to convert, " : " converted, ")
        << Grouped(answer.unchanged) << " unchanged, " << Grouped(answer.skipped) << " skipped, "
        << Grouped(answer.failed) << " failed\n";
    if (answer.resumed > 0) {
        out << "  " << Plural(answer.resumed, "file was", "files were")
            << " done by an earlier run and skipped (";
        if (run.journalsRead.size() > 1) {
            // With several journals read, their folder is named instead of one file. "out/j" gives
            // "out", "/j" gives "/", and a bare "j" gives ".".
            const std::string::size_type slash = run.journal.rfind('/');
            out << "the journals in "
                << (slash == std::string::npos ? std::string(".")
                    : slash == 0                ? std::string("/")
                                                : run.journal.substr(0, slash))
                << " match";
        } else {
            out << "the journal " << run.journal << " matches";
        }
        out << "); --force converts them again\n";
    }
    out << "objects: ";
    for (std::size_t i = 0; i < 5; ++i)
        out << (i == 0 ? "" : ", ") << Grouped(answer.objects[i]) << ' ' << kCountWords[i];
    out << '\n';
    const auto names = [&out](const ReasonTotal& total) {
        out << " (";
        for (std::size_t i = 0; i < total.firstFiles.size(); ++i)
            out << (i == 0 ? "" : ", ") << total.firstFiles[i];
        // firstFiles may hold fewer names than the total counts: five files with three names end
        // in ", ...".
        if (total.files > static_cast<std::int64_t>(total.firstFiles.size()))
            out << ", ...";
        out << ")\n";
    };
    // Nothing is sorted here; the heading relies on the order answer.reasons already has.
    if (!answer.reasons.empty()) {
        out << (check ? "would be left alone" : "left alone") << ", most frequent first:\n";
        for (const ReasonTotal& total : answer.reasons) {
            out << "  " << total.text << (total.code.empty() ? "" : " [" + total.code + "]") << ": "
                << Plural(total.files, "file", "files") << ", "
                << Plural(total.objects, "object", "objects");
            names(total);
        }
    }
    // The pairs hold pointers, so the lists aren't copied. These causes are printed by code alone,
    // with "unknown" where the JSON has null.
    for (const auto& [heading, list] : {std::make_pair("skipped", &answer.skippedBecause),
                                        std::make_pair("failed", &answer.failedBecause)}) {
        if (list->empty())
            continue;
        out << heading << ", by cause:\n";
        for (const ReasonTotal& total : *list) {
            out << "  " << (total.code.empty() ? "unknown" : total.code) << ": "
                << Plural(total.files, "file", "files");
            names(total);
        }
    }
    if (check) {
        // The same two counts make RunBatchCommand return kExitFailure, so the sentence and the
        // exit code must change together.
        out << (answer.convertibleLeftAlone > 0 || answer.failed > 0
                    ? "check: not everything convertible would be converted\n"
                    : "check: everything convertible would be converted\n");
    }
}

// Checks the arguments, collects the inputs, makes sure no report would overwrite something the
// batch needs, and only then runs the batch and writes the reports. Mistakes in the request return
// kExitUsage; a file that fails, or a report that can't be written, gives kExitFailure.
int RunBatchCommand(const ToolOptions& options, std::ostream& out, std::ostream& err) {
    const std::string& command = options.command;
    const std::string who = "quenasset " + command;
    if (command != "upgrade" && command != "lights" && command != "convert" && command != "check") {
        err << who << ": folders, file lists and workers are for upgrade, lights, convert and "
                      "check\n";
        return kExitUsage;
    }
    if (options.scenes.empty() && options.filesFrom.empty()) {
        err << who << ": no scene file or folder given\n";
        return kExitUsage;
    }
    if (options.library.empty()) {
        err << who << ": no library file given (--library LIB)\n";
        return kExitUsage;
    }
    if (options.output == kStandardStream) {
        err << "quenasset: -o -: a batch writes its files into a folder, not to standard output\n";
        return kExitUsage;
    }
    if (!options.dotFile.empty()) {
        err << "quenasset: --dot draws the files of one run, not of a batch; leave it out or "
               "name the scene files\n";
        return kExitUsage;
    }
    if (options.jobs < 0) {
        err << who << ": -j takes a number of workers of 1 or more\n";
        return kExitUsage;
    }
    // Trailing slashes go, so that paths compare and print alike: "out//" becomes "out", while "/"
    // stays. options.output keeps its slash, which is tested below as the sign that a new folder
    // is wanted.
    std::string output = options.output;
    while (output.size() > 1 && output.back() == '/')
        output.pop_back();
    Shard shard;
    if (!options.shard.empty()) {
        std::string problem;
        if (!ParseShard(options.shard, ProcessEnvironment, shard, problem)) {
            err << who << ": " << problem << '\n';
            return kExitUsage;
        }
        if (output.empty()) {
            err << who << ": --shard writes its share into the batch's output folder; give it "
                          "with -o DIR\n";
            return kExitUsage;
        }
    }
    // One scene file with a batch option and `-o out.json`: the one-file command would write the
    // file out.json, so a folder of that name would surprise. A new folder is asked for with a
    // trailing slash.
    if (command != "check" && options.filesFrom.empty() && options.scenes.size() == 1 &&
        options.scenes[0] != kStandardStream && !IsFolderPath(options.scenes[0]) &&
        !output.empty() && options.output.back() != '/') {
        struct stat existing {};
        if (::stat(output.c_str(), &existing) != 0) {
            err << who << ": -o " << output
                << ": a batch option writes into a folder, and none of that name exists; end it"
                   " with / to make one\n";
            return kExitUsage;
        }
    }

    InputSelection selection;
    selection.arguments = options.scenes;
    selection.filesFrom = options.filesFrom;
    selection.include = options.include;
    selection.exclude = options.exclude;
    // The output folder may lie inside an input folder; it is named here so that earlier results
    // aren't taken for new inputs.
    selection.skipFolder = output;
    const InputTree tree = CollectInputs(selection);
    if (!tree.usageError.empty()) {
        err << "quenasset: " << tree.usageError << '\n';
        return kExitUsage;
    }

    // A report file is written in one piece at the end, so its text is gathered in memory until
    // then. Without one the report streams to `out` as files finish.
    std::ostringstream gathered;
    const bool toFile = !options.reportFile.empty();
    std::ostream& reportOut = toFile ? gathered : out;
    const bool check = command == "check";
    const ReportShape shape = ShapeOf(options, check);
    const ReportWriter::Level level = shape.level;
    const bool json = shape.json;

    BatchSettings settings;
    settings.command = command;
    settings.library = options.library;
    settings.standardMaterials = options.standardMaterials;
    settings.strict = options.strict;
    settings.outputFolder = check ? std::string() : output;
    settings.jobs = options.jobs;
    settings.maxMemory = options.maxMemory;
    settings.force = options.force;
    settings.retryFailed = options.retryFailed;
    // The objects' data is asked for only when there is an HTML page to show it.
    settings.objectData = !options.reportHtml.empty();
    settings.shard = shard.index;
    settings.shards = shard.count;
    // Neither report is written over a file the batch reads.
    for (const auto& [option, path] : {std::make_pair("--report-html", &options.reportHtml),
                                       std::make_pair("--report-file", &options.reportFile)}) {
        // A report path that doesn't exist yet can't be one of the inputs. This is tested before
        // the run, since the reports are written after all the work is done.
        struct stat report {};
        if (path->empty() || ::stat(path->c_str(), &report) != 0)
            continue;
        // Compares device and inode instead of names, so that another spelling such as "./a" for
        // "a", or a link, is recognised as the same file.
        const auto same = [&report](const std::string& other) {
            struct stat status {};
            return ::stat(other.c_str(), &status) == 0 && status.st_dev == report.st_dev &&
                   status.st_ino == report.st_ino;
        };
        bool taken = same(options.library);
        for (const BatchInput& input : tree.inputs)
            taken = taken || same(input.path);
        if (taken) {
            err << "quenasset: " << option << ' ' << *path
                << ": is a file this batch reads; the report would be written over it\n";
            return kExitUsage;
        }
    }
    // Nor over the batch's memory.
    for (const auto& [option, path] : {std::make_pair("--report-html", &options.reportHtml),
                                       std::make_pair("--report-file", &options.reportFile)}) {
        // A non-empty kind is the wording for the message. A check passes no output folder on, so
        // it has no records there to compare with.
        const std::string kind = check || path->empty() ? std::string()
                                                        : BatchRecordKind(*path, output);
        if (!kind.empty()) {
            err << "quenasset: " << option << ' ' << *path << ": is " << kind
                << " of the batch; the report would be written over it\n";
            return kExitUsage;
        }
    }
    const bool sections = shape.sections;
    settings.sectionFormat = shape.sectionFormat;
    settings.sectionLevel = shape.sectionLevel;

    CommandLineObserver observer(reportOut, err, options, command, sections, json);
    // Set before the run starts, so that an interrupted JSON report still gets its end. The lambda
    // refers to the local observer; each return after this line must come after the finisher is
    // taken back.
    SetInterruptionFinisher([&observer] { observer.Close(nullptr, true); });
    const BatchRun run = RunBatch(settings, tree, observer);
    if (!run.usageError.empty()) {
        SetInterruptionFinisher(nullptr);
        err << "quenasset: " << run.usageError << '\n';
        return kExitUsage;
    }
    const BatchAnswer answer = Answer(run.files);
    {
        const std::lock_guard<std::timed_mutex> lock(ReportMutex());
        if (json) {
            const Json batch = BatchJson(answer, run);
            observer.Close(&batch, false);
        } else if (level != ReportWriter::Level::Quiet) {
            observer.Close(nullptr, false);
            WriteBatchAnswer(reportOut, answer, run, command);
            reportOut.flush();
        }
    }
    SetInterruptionFinisher(nullptr);
    // run.failure is trouble of the batch as a whole, apart from files that failed one by one;
    // either spoils the exit code.
    bool ok = run.failure.empty() && answer.failed == 0;
    if (!run.failure.empty())
        err << "quenasset: " << run.failure << '\n';
    if (check && answer.convertibleLeftAlone > 0)
        ok = false;
    if (!options.reportHtml.empty()) {
        std::string problem;
        // A page that can't be written only marks the run as failed, so the report file below
        // still gets its turn.
        if (!WriteFileAtomically(options.reportHtml, BatchHtmlPage(answer, run, command), problem)) {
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
