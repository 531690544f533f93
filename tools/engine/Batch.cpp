// SPDX-License-Identifier: Apache-2.0
#include "tools/engine/Batch.h"

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "tools/engine/OutputFile.h"
#include "tools/engine/ReasonCodes.h"
#include "tools/engine/Shards.h"
#include "tools/engine/StoredReport.h"
#include "tools/engine/Version.h"
#include "tools/engine/Worker.h"

namespace quenasset_tool {

namespace {

// Converts a tree of scene files through worker processes and keeps a journal beside the outputs,
// so that a later run can skip what still matches. RunBatch refuses colliding outputs first, then
// takes the journal's lock, reads the folder's journals and settles each input as resumed, failed
// or a job for the WorkerPool. Results return by index into `run.files`, and a flag per file with
// one cursor hands them to the observer in batch order. The helpers before it decide where a write
// may land and whether a journal line still fits its input. Answer folds the files into totals and
// ranked reasons.
std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// With a null buffer realpath allocates its result with malloc, so the pointer is released with
// free. An empty string stands for failure, such as a path that does not exist, and callers test
// for it.
std::string RealPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real == nullptr ? std::string() : std::string(real.get());
}

// Compares text, so both paths have to be real paths already, and `root` must not be empty because
// its last character is read. The character after the prefix must be a slash: below "/out",
// "/out/a" passes and "/output/a" does not. The root itself is not under itself.
bool Under(const std::string& root, const std::string& path) {
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
           (root.back() == '/' || path[root.size()] == '/');
}

// Makes the folders of `relative` below `root` (whose real path is `realRoot`), each checked to
// lie below it, so that no write goes through a link out of it. False with `message`.
bool MakeFoldersBelow(const std::string& root, const std::string& realRoot,
                      const std::string& relative, std::string& message) {
    std::string folder = root;
    std::string::size_type start = 0;
    for (;;) {
        // Only parts followed by a slash are made: for "a/b/c" the loop makes "a", then "a/b", and
        // stops at "c", which is the file's own name.
        const std::string::size_type slash = relative.find('/', start);
        if (slash == std::string::npos)
            break;
        folder = Join(folder, relative.substr(start, slash - start));
        start = slash + 1;
        // EEXIST is normal, since another input or an earlier run may have made the folder. A
        // symbolic link of that name gives it too, which is why the real path is checked next.
        if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
            message = folder + ": cannot make the folder: " + std::strerror(errno);
            return false;
        }
        // Checked at each level before going one deeper, so the next mkdir cannot be made through
        // a link that leaves the output folder. A link whose target is still below the root
        // passes.
        const std::string real = RealPath(folder);
        if (real.empty() || !Under(realRoot, real)) {
            message = folder + ": leads outside the output folder " + root +
                      " (a symbolic link or not a folder); nothing is written through it";
            return false;
        }
    }
    return true;
}

// True when the file a write to `path` lands in lies below `realRoot`.
bool LandsBelow(const std::string& path, const std::string& realRoot) {
    std::string target;
    std::string ignored;
    if (!ResolveOutput(path, target, ignored))
        return false;
    // The folder is resolved rather than the file, because the file may not exist yet and realpath
    // would then fail. A target without a slash lies in the current folder; one whose only slash
    // comes first lies in "/".
    const std::string::size_type slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
    const std::string real = RealPath(folder.empty() ? "/" : folder);
    // A file placed directly in the output folder has the root as its folder, which Under alone
    // would reject.
    return !real.empty() && (real == realRoot || Under(realRoot, real));
}

// True when the input at `path` is the one `line` recorded: the same content, or, for a file
// written in place (`inPlace`: its output is its input), the content the conversion wrote.
bool SameContent(const std::string& path, const JournalEntry& line, bool inPlace) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return false;
    // In place, a written file holds what the conversion wrote; one put back as it was before
    // is converted again.
    const bool byOutput = inPlace && !line.outputHash.empty();
    // A different size settles the question without reading the file. The recorded size is that of
    // the input before conversion, so it says nothing about a file since written in place, and
    // that case goes straight to the hash.
    if (!byOutput && static_cast<std::uint64_t>(status.st_size) != line.size)
        return false;
    std::string bytes;
    std::string ignored;
    if (!ReadInput(path, bytes, ignored))
        return false;
    return ContentHash(bytes) == (byOutput ? line.outputHash : line.hash);
}

// Compares device and inode, so two names joined by a symbolic or hard link count as one file. It
// is false when either cannot be examined, as when the output does not exist yet.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Totals are kept per pair of code and text. The map sorts by key, so `order` separately remembers
// which pair was met first, for Ranked to use. Each call counts one file, so a caller passing the
// same pair twice for a file counts it twice.
void AddReason(std::map<std::pair<std::string, std::string>, ReasonTotal>& totals,
               std::vector<std::pair<std::string, std::string>>& order, const std::string& code,
               const std::string& text, std::int64_t objects, const std::string& file) {
    constexpr std::size_t kFirstFiles = 3;
    const auto key = std::make_pair(code, text);
    auto found = totals.find(key);
    if (found == totals.end()) {
        found = totals.emplace(key, ReasonTotal{code, text, 0, 0, {}}).first;
        order.push_back(key);
    }
    ReasonTotal& total = found->second;
    ++total.files;
    total.objects += objects;
    // Only the list of names is capped: a reason met in five files has `files` at 5 and the first
    // three names.
    if (total.firstFiles.size() < kFirstFiles)
        total.firstFiles.push_back(file);
}

// Moves the totals out of the map, so each map can be ranked only once. The stable sort leaves
// equal entries in the order they were first met. With `byObjects`, two reasons of 10 objects each
// are ordered by their files, so 5 files come before 2.
std::vector<ReasonTotal> Ranked(std::map<std::pair<std::string, std::string>, ReasonTotal>& totals,
                                const std::vector<std::pair<std::string, std::string>>& order,
                                bool byObjects) {
    std::vector<ReasonTotal> ranked;
    for (const auto& key : order)
        ranked.push_back(std::move(totals[key]));
    std::stable_sort(ranked.begin(), ranked.end(), [byObjects](const ReasonTotal& a, const ReasonTotal& b) {
        if (byObjects && a.objects != b.objects)
            return a.objects > b.objects;
        return a.files > b.files;
    });
    return ranked;
}

}  // namespace

// Counts the affinity mask instead of the machine's cores, so a process confined to 4 cores of 64
// gets 4. When the mask cannot be read the answer is 1, which keeps the worker count usable.
int AvailableCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof cores, &cores) == 0) {
        const int count = CPU_COUNT(&cores);
        if (count > 0)
            return count;
    }
    return 1;
}

// RunBatch compares this string whole with the one in each journal line, so changing its wording
// or order makes the lines written before stop matching. "check" is written as "convert" because
// both run the same conversion. Example: "convert standard-materials=1 strict=0".
std::string ResultOptions(const BatchSettings& settings) {
    const std::string command = settings.command == "check" ? "convert" : settings.command;
    return command + " standard-materials=" + (settings.standardMaterials ? "1" : "0") +
           " strict=" + (settings.strict ? "1" : "0");
}

// A refused batch returns with `usageError` set and no files. A failure once files are planned
// does not stop the run: the first one is kept in `failure`, journal writing ends, and the jobs
// still go to the pool.
BatchRun RunBatch(const BatchSettings& settings, const InputTree& tree, BatchObserver& observer) {
    BatchRun run;
    const std::string& outputFolder = settings.outputFolder;
    const bool writing = !outputFolder.empty();

    // ---- checks that refuse the batch before any work ----
    std::string libraryBytes;
    std::string message;
    if (!ReadInput(settings.library, libraryBytes, message)) {
        run.usageError = message;
        return run;
    }
    // Part of what a journal line must match, so a changed library causes the files to be
    // converted again.
    const std::string libraryHash = ContentHash(libraryBytes);
    // The bytes were needed only for the hash, as the workers get the library's path. Clearing
    // alone would keep the capacity, hence the request to shrink.
    libraryBytes.clear();
    libraryBytes.shrink_to_fit();
    struct stat folderStatus {};
    const bool folderExists = writing && ::stat(outputFolder.c_str(), &folderStatus) == 0;
    if (folderExists && !S_ISDIR(folderStatus.st_mode)) {
        run.usageError = "-o " + outputFolder + ": a batch writes into a folder, and this is a file";
        return run;
    }
    // `byOutput` finds two inputs mirrored to one name; `inputFiles` finds an output that is
    // really some input under another name. Both hold indexes into `tree.inputs`.
    std::map<std::string, std::size_t> byOutput;
    std::map<std::pair<dev_t, ino_t>, std::size_t> inputFiles;
    for (std::size_t i = 0; i < tree.inputs.size(); ++i) {
        const BatchInput& input = tree.inputs[i];
        struct stat status {};
        if (::stat(input.path.c_str(), &status) == 0)
            inputFiles.emplace(std::make_pair(status.st_dev, status.st_ino), i);
        if (!writing)
            continue;
        // Names kept for the journal and the reports are refused, because a scene written there
        // would replace the record of what is done. The two numbers are outputs of the call that
        // are not used here.
        int journalShard = 0;
        int journalShards = 0;
        if (IsJournalFileName(input.mirrored, journalShard, journalShards)) {
            run.usageError = input.path + ": would be written over the batch's journal " +
                             Join(outputFolder, input.mirrored);
            return run;
        }
        if (IsReportsFileName(input.mirrored)) {
            run.usageError = input.path + ": would be written over the reports the batch keeps, " +
                             Join(outputFolder, input.mirrored);
            return run;
        }
        // emplace leaves an existing entry alone, so on a clash `place` still holds the earlier
        // input and the message can name both.
        const auto [place, fresh] = byOutput.emplace(input.mirrored, i);
        if (!fresh) {
            run.usageError = tree.inputs[place->second].path + " and " + input.path +
                             " would both be written to " + Join(outputFolder, input.mirrored);
            return run;
        }
    }
    if (writing && folderExists) {
        // A second pass, since `inputFiles` has to hold every input first: an output may lead to
        // an input that comes later in the list.
        for (std::size_t i = 0; i < tree.inputs.size(); ++i) {
            struct stat status {};
            const std::string path = Join(outputFolder, tree.inputs[i].mirrored);
            if (::stat(path.c_str(), &status) != 0)
                continue;
            const auto input = inputFiles.find(std::make_pair(status.st_dev, status.st_ino));
            // An output that is its own input is a conversion in place and is allowed. If the
            // output of input 0 is a link to input 1, however, writing it could destroy input 1
            // before it is read, so the batch is refused.
            if (input != inputFiles.end() && input->second != i) {
                run.usageError = path + " is the scene file " + tree.inputs[input->second].path +
                                 ", which this batch reads; " + tree.inputs[i].path +
                                 " would be written over it";
                return run;
            }
        }
    }

    // ---- the output folder, its journal, and the files done before ----
    std::string realRoot;
    OutputLock journalLock;
    JournalWriter journal;
    ReportsWriter reports;
    JournalSet done;
    if (writing) {
        // The folder may have appeared since it was looked up, made by another share starting at
        // the same time, so EEXIST is not an error.
        if (!folderExists && ::mkdir(outputFolder.c_str(), 0777) != 0 && errno != EEXIST) {
            run.failure = outputFolder + ": cannot make the folder: " + std::strerror(errno);
            return run;
        }
        // Taken only now because realpath needs the folder to exist. The later checks of where a
        // write lands compare against this path.
        realRoot = RealPath(outputFolder);
        run.journal = Join(outputFolder, JournalFileName(settings.shard, settings.shards));
        // One batch (or one share of it) at a time writes a journal: a second waits for the
        // first. Every journal of the folder says what is done.
        // Each file's report is kept beside the journal, under its lock, for merge.
        if (!journalLock.Acquire(run.journal, [] {}, message) || !journal.Open(run.journal, message) ||
            !reports.Open(Join(outputFolder, ReportsFileName(settings.shard, settings.shards)),
                          message)) {
            run.failure = message;
            return run;
        }
        // Read after the lock is held, so that lines written by a run this one waited for are seen
        // and their files are not converted twice.
        done = ReadJournals(outputFolder);
        run.journalsRead = done.paths;
    }
    const std::string options = ResultOptions(settings);
    const bool sharded = settings.shards > 0;
    // Each share walks the same tree and meets the same problems. With only the first share
    // reporting them, a batch of 4 shares lists each one once instead of four times.
    const bool reportsProblems = !sharded || settings.shard == 1;
    if (writing) {
        JournalPlan plan;
        plan.shard = settings.shard;
        plan.shards = settings.shards;
        // The count of the whole batch, not of this share, so that a merge can tell how many
        // inputs have no line yet.
        plan.inputs = static_cast<std::int64_t>(tree.inputs.size());
        if (reportsProblems) {
            for (const TreeProblem& problem : tree.problems)
                plan.problems.push_back({problem.path, problem.reason, problem.code, problem.failed});
        }
        if (!journal.AppendPlan(plan, message)) {
            run.failure = message;
            return run;
        }
    }

    // A line of a file with a report matches only while the report it names is still kept (its
    // reports file long enough to hold it; merge checks the bytes), so that every file skipped
    // keeps a report to merge.
    std::map<std::string, std::uint64_t> reportsSizes;
    const auto reportKept = [&](const JournalEntry& line) {
        if (!line.reported)
            return true;
        // The name comes from a journal line, so it must have the form of a reports file before it
        // is joined to the output folder and looked up.
        if (line.report.empty() || !IsReportsFileName(line.report.file))
            return false;
        // Many lines name the same reports file, so its size is looked up once and remembered. A
        // missing file, a link or anything but a regular file counts as size 0, which no report
        // fits into.
        auto known = reportsSizes.find(line.report.file);
        if (known == reportsSizes.end()) {
            struct stat status {};
            const std::string path = Join(outputFolder, line.report.file);
            known = reportsSizes
                        .emplace(line.report.file,
                                 ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)
                                     ? static_cast<std::uint64_t>(status.st_size)
                                     : 0)
                        .first;
        }
        // At least one byte must follow the report: in a file of 100 bytes, a report at offset 60
        // may have 39 bytes but not 40. Testing the offset first keeps the unsigned subtraction
        // from wrapping, and subtracting avoids a sum that could overflow.
        return line.report.offset <= known->second &&
               line.report.size < known->second - line.report.offset;
    };

    // The inputs of this run: its share, in the batch's order.
    std::vector<std::size_t> mine;
    {
        // Shares are worked out over all inputs and numbered from 1. Without sharding the list
        // stays empty and is not indexed, because `!sharded` is tested first.
        const std::vector<int> shares =
            sharded ? AssignShares(tree.inputs, settings.shards) : std::vector<int>();
        for (std::size_t i = 0; i < tree.inputs.size(); ++i) {
            if (!sharded || shares[i] == settings.shard)
                mine.push_back(i);
        }
    }
    run.files.resize(mine.size());
    std::vector<WorkerPool::Job> jobs;
    for (std::size_t i = 0; i < mine.size(); ++i) {
        BatchFile& file = run.files[i];
        file.input = tree.inputs[mine[i]];
        // The position in the whole batch, not in this share: for a share holding inputs 0, 3 and
        // 6, the second file has order 3. Merging shares relies on it to restore the batch's
        // order.
        file.entry.order = static_cast<std::int64_t>(mine[i]);
        file.entry.input = file.input.path;
        file.entry.output = file.input.mirrored;
        file.entry.libraryHash = libraryHash;
        file.entry.toolVersion = kToolVersion;
        file.entry.options = options;
        if (writing) {
            file.outputPath = Join(outputFolder, file.input.mirrored);
            const auto lines = done.entries.find(file.input.mirrored);
            if (lines != done.entries.end() && !settings.force) {
                // Of the journals' lines for the file that still match, the latest.
                const JournalEntry* match = nullptr;
                const bool inPlace = SameFile(file.input.path, file.outputPath);
                for (const JournalEntry& earlier : lines->second) {
                    const bool failed = earlier.outcome == FileOutcome::Failed;
                    const bool written = earlier.outcome == FileOutcome::Converted ||
                                         earlier.outcome == FileOutcome::Unchanged;
                    // Once a line matches, only one that supersedes it is worth examining, which
                    // saves reading and hashing the input for older lines.
                    if (match != nullptr && !Supersedes(earlier, *match))
                        continue;
                    struct stat status {};
                    // The cheap comparisons come first and SameContent, which may read the whole
                    // file, comes last. A converted or unchanged file also needs its output to be
                    // there still, so deleting an output brings its conversion back. Failed lines
                    // match as well unless `retryFailed` is set.
                    if (earlier.libraryHash == libraryHash && earlier.toolVersion == kToolVersion &&
                        earlier.options == options && !(failed && settings.retryFailed) &&
                        (!written || ::stat(file.outputPath.c_str(), &status) == 0) &&
                        reportKept(earlier) && SameContent(file.input.path, earlier, inPlace)) {
                        match = &earlier;
                    }
                }
                if (match != nullptr) {
                    const std::int64_t order = file.entry.order;
                    // The whole line is taken over, results included. The input path and the order
                    // are then put back to this run's values, since the earlier run may have used
                    // another path or another set of inputs.
                    file.entry = *match;
                    file.entry.input = file.input.path;
                    file.entry.order = order;
                    file.resumed = true;
                    // A later line that no longer matches (the file was changed, then put back)
                    // would tell merge the file's state wrongly: the matching line is written
                    // again, as the latest.
                    bool superseded = false;
                    for (const JournalEntry& other : lines->second)
                        superseded = superseded || (&other != match && Supersedes(other, *match));
                    if (superseded) {
                        file.entry.finished = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                  std::chrono::system_clock::now().time_since_epoch())
                                                  .count();
                        std::string problem;
                        if (run.failure.empty() && !journal.Append(file.entry, problem))
                            run.failure = problem;
                    }
                    // No job is made: the file keeps its slot in `run.files`, marked as resumed,
                    // and is reported from its journal line.
                    continue;
                }
            }
            // The folders are made before the landing check, which needs the file's folder to
            // exist. Only MakeFoldersBelow fills `problem`, so an empty one means the second check
            // failed and the message about the link is built here.
            std::string problem;
            if (!MakeFoldersBelow(outputFolder, realRoot, file.input.mirrored, problem) ||
                !LandsBelow(file.outputPath, realRoot)) {
                file.entry.outcome = FileOutcome::Failed;
                file.entry.error = problem.empty() ? file.outputPath +
                                                         ": would be written outside the output "
                                                         "folder " + outputFolder +
                                                         " (a symbolic link); nothing written"
                                                   : problem;
                file.entry.errorCode = reason_code::kOutsideOutput;
                // The file is reported as failed without a worker and without a journal line from
                // this run.
                continue;
            }
        }
        // The id is the index in `run.files`, by which the callbacks find the file again. Without
        // an output folder `outputPath` is empty.
        jobs.push_back(WorkerPool::Job{i, file.input.path, file.input.path, file.outputPath});
    }
    for (const TreeProblem& problem : tree.problems) {
        if (!reportsProblems)
            break;
        BatchFile file;
        file.input.path = problem.path;
        file.treeProblem = true;
        file.entry.input = problem.path;
        file.entry.outcome = problem.failed ? FileOutcome::Failed : FileOutcome::Skipped;
        file.entry.error = problem.path + ": " + problem.reason;
        file.entry.errorCode = problem.code;
        // Added after the inputs, so the ids already given to jobs keep pointing at the right
        // files.
        run.files.push_back(std::move(file));
    }

    // ---- the work, reported in the batch's order ----
    const std::size_t total = run.files.size();
    observer.Planned(total, jobs.size());
    std::vector<bool> finished(total, false);
    // Everything counts as finished except the jobs: resumed files, files refused above and tree
    // problems have nothing to wait for.
    for (std::size_t i = 0; i < total; ++i)
        finished[i] = true;
    for (const WorkerPool::Job& job : jobs)
        finished[job.id] = false;
    std::size_t reported = 0;
    // Advances over finished files and stops at the first one still pending. If jobs 0, 1 and 2
    // finish as 2, 0, 1, the first call reports nothing, the second reports 0, and the third
    // reports 1 and 2.
    const auto report = [&] {
        while (reported < total && finished[reported]) {
            observer.FileDone(run.files[reported], reported + 1, total);
            // A section is rendered once: the batch holds one file's at a time, not the report.
            std::string().swap(run.files[reported].section);
            ++reported;
        }
    };
    // Releases the files ahead of the first job at once; when there are no jobs, this reports the
    // whole batch.
    report();
    WorkerSettings workerSettings;
    workerSettings.command = settings.command == "check" ? "convert" : settings.command;
    workerSettings.library = settings.library;
    workerSettings.libraryHash = libraryHash;
    workerSettings.standardMaterials = settings.standardMaterials;
    workerSettings.strict = settings.strict;
    workerSettings.sectionFormat = settings.sectionFormat;
    workerSettings.sectionLevel = settings.sectionLevel;
    workerSettings.maxMemory = settings.maxMemory;
    workerSettings.objectData = settings.objectData;
    // Reports are stored only beside a journal, so a run that writes nothing does not ask the
    // workers for them.
    workerSettings.storeReports = writing;
    WorkerPool::Callbacks callbacks;
    callbacks.done = [&](std::size_t id, WorkerResult result) {
        BatchFile& file = run.files[id];
        JournalEntry& entry = file.entry;
        // Results are copied field by field because the entry already holds what planning put
        // there: input, output, order, library hash, tool version and options. Assigning the
        // worker's whole entry would replace them.
        entry.outcome = result.entry.outcome;
        entry.size = result.entry.size;
        entry.hash = result.entry.hash;
        std::copy(std::begin(result.entry.counts), std::end(result.entry.counts), entry.counts);
        entry.convertibleLeftAlone = result.entry.convertibleLeftAlone;
        entry.reasons = std::move(result.entry.reasons);
        entry.error = std::move(result.entry.error);
        entry.errorCode = std::move(result.entry.errorCode);
        entry.outputHash = std::move(result.entry.outputHash);
        entry.reported = result.entry.reported;
        entry.finished = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        // Starts empty and is filled by the append below. If it stays empty on a reported file,
        // `reportKept` rejects the line in a later run and the file is converted again.
        entry.report = StoredReportRef();
        file.section = std::move(result.section);
        file.data = std::move(result.data);
        // A file whose worker died is recorded without a content hash: its line never matches,
        // so the next run tries it again. A file's report is on the disk before the line that
        // names it.
        std::string problem;
        // A failed append sets `run.failure`, which also holds back the journal line below, so no
        // line is written for a report that could not be stored.
        if (writing && run.failure.empty() && entry.reported && !result.stored.empty() &&
            !reports.Append(result.stored, entry.report, problem)) {
            run.failure = problem;
        }
        // After the first failure no more lines are written. Files that finish later are still
        // reported now, but have no new line for the next run to match.
        if (writing && run.failure.empty() && !journal.Append(entry, problem))
            run.failure = problem;
        finished[id] = true;
        report();
    };
    callbacks.phase = [&](std::size_t id, const std::string& phase) {
        observer.Phase(run.files[id], phase);
    };
    // With every file settled already, no worker is started.
    if (!jobs.empty()) {
        const int workers = settings.jobs > 0 ? settings.jobs : AvailableCores();
        WorkerPool pool(workerSettings, workers, callbacks);
        // An earlier journal or reports failure is kept in preference to the pool's message, since
        // it came first.
        if (!pool.Run(jobs, message) && run.failure.empty())
            run.failure = message;
    }
    // If the pool stopped early, some jobs never reached `done`. Marking them finished lets the
    // cursor run to the end, so the observer sees as many files as Planned announced.
    for (std::size_t i = 0; i < total; ++i)
        finished[i] = true;
    report();
    return run;
}

// Uses only what the entries hold, so files resumed from a journal and files converted now are
// added up alike. A resumed file counts under its outcome as well as under `resumed`.
BatchAnswer Answer(const std::vector<BatchFile>& files) {
    BatchAnswer answer;
    std::map<std::pair<std::string, std::string>, ReasonTotal> reasons;
    std::map<std::pair<std::string, std::string>, ReasonTotal> skipped;
    std::map<std::pair<std::string, std::string>, ReasonTotal> failed;
    std::vector<std::pair<std::string, std::string>> reasonOrder;
    std::vector<std::pair<std::string, std::string>> skippedOrder;
    std::vector<std::pair<std::string, std::string>> failedOrder;
    for (const BatchFile& file : files) {
        const JournalEntry& entry = file.entry;
        ++answer.files;
        answer.resumed += file.resumed ? 1 : 0;
        switch (entry.outcome) {
            case FileOutcome::Converted:
                ++answer.converted;
                break;
            case FileOutcome::Unchanged:
                ++answer.unchanged;
                break;
            case FileOutcome::Skipped:
                ++answer.skipped;
                // The text is left empty so that files are grouped by code alone; error messages
                // that name their file would give each one a group of its own. Objects are 0, as
                // these lists are ranked by files.
                AddReason(skipped, skippedOrder, entry.errorCode, std::string(), 0, file.input.path);
                break;
            case FileOutcome::Failed:
                ++answer.failed;
                AddReason(failed, failedOrder, entry.errorCode, std::string(), 0, file.input.path);
                break;
        }
        // The five counts keep the order given at `BatchAnswer::objects`.
        for (std::size_t i = 0; i < 5; ++i)
            answer.objects[i] += entry.counts[i];
        answer.convertibleLeftAlone += entry.convertibleLeftAlone;
        // A file adds its own object count to each of its reasons, so one with two reasons appears
        // in both totals.
        for (const ReasonCount& reason : entry.reasons)
            AddReason(reasons, reasonOrder, reason.code, reason.text, reason.objects, file.input.path);
    }
    answer.reasons = Ranked(reasons, reasonOrder, true);
    answer.skippedBecause = Ranked(skipped, skippedOrder, false);
    answer.failedBecause = Ranked(failed, failedOrder, false);
    return answer;
}

// The sign is taken off first so that it does not count as a digit, and is put back at the end:
// -1234 gives "-1,234".
std::string Grouped(std::int64_t count) {
    std::string digits = std::to_string(count < 0 ? -count : count);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits left, itself included, are a multiple of
        // three. In 1234567 that holds at index 1 (6 left) and index 4 (3 left), giving
        // "1,234,567". The test on `i` keeps "123" from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return count < 0 ? "-" + grouped : grouped;
}

}  // namespace quenasset_tool
