// SPDX-License-Identifier: Apache-2.0
#pragma once

/// The batch's worker processes: the tool started again in worker mode (`quenasset
/// __batch-worker`), each with its own SDK manager and the library read once, converting one
/// file at a time as the parent asks. Parent and worker talk in JSON lines over a socket pair
/// that is the worker's standard input and output: first the settings, then one job per file;
/// the worker answers each job with its result.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/engine/Journal.h"

namespace quenasset_tool {

/// The hidden command word that starts the worker mode.
inline constexpr const char* kWorkerCommand = "__batch-worker";

/// Test hook, inert unless set: a worker about to convert a file whose name (the last part of
/// its path) equals this variable's value kills itself with SIGKILL, as a crash would.
inline constexpr const char* kKillWorkerOnVariable = "QUENASSET_TEST_KILL_WORKER_ON";

/// Test hook, inert unless set: a worker about to convert a file whose name equals this
/// variable's value stops there and waits until it is ended by a signal, as a file that takes
/// for ever would; the run it belongs to is then stopped part way by whoever stops it.
inline constexpr const char* kStallWorkerOnVariable = "QUENASSET_TEST_STALL_WORKER_ON";

/// The settings every worker of a batch gets.
struct WorkerSettings {
    /// "upgrade", "lights" or "convert".
    std::string command;
    std::string library;
    /// The library's content hash as the parent read it: a worker that reads other bytes fails.
    std::string libraryHash;
    bool standardMaterials = false;
    bool strict = false;
    /// The report section each result carries: "text" or "json"; "none" for none.
    std::string sectionFormat = "none";
    /// "summary", "normal" or "verbose" (text sections).
    std::string sectionLevel = "normal";
    /// The worker's address-space limit in bytes; 0: none.
    std::uint64_t maxMemory = 0;
    /// Each result also carries the file's JSON report object (for the HTML page).
    bool objectData = false;
    /// Each result of a file with a report also carries the report's kept line
    /// (StoredReport.h), for the reports file beside the journal.
    bool storeReports = false;
};

/// The result of one job.
struct WorkerResult {
    /// The outcome, counts, reasons, size, hash and error, as the journal keeps them (the input,
    /// output and settings fields are the parent's to fill).
    JournalEntry entry;
    /// The file written, or empty.
    std::string written;
    /// The report's section for the file, rendered by the worker.
    std::string section;
    /// The file's JSON report object, when asked for.
    std::string data;
    /// The report's kept line, when asked for.
    std::string stored;
};

/// The program the batch starts its workers from: by default this process's own (the tool); a
/// face that is not the tool (the Python module) names the tool's program here. An empty path
/// puts back the default.
void SetWorkerProgram(const std::string& path);

struct FileReport;

/// A file's section of the batch's report: for `format` "text" its text (`level` "summary": its
/// summary line; "normal" or "verbose": its section), for "json" its object of "scenes", for
/// "none" nothing.
std::string BatchSection(const FileReport& report, const std::string& format,
                         const std::string& level);

/// The worker mode's main loop, on standard input and output; returns the exit code.
int RunWorker();

/// The parent's side: a set of workers started on demand, each converting one file at a time.
class WorkerPool {
public:
    /// What the pool reports: a job's result (`died` when its worker died on it, with the cause
    /// in the entry's error), and a job's phase ("reading", "converting").
    struct Callbacks {
        std::function<void(std::size_t job, WorkerResult result)> done;
        std::function<void(std::size_t job, const std::string& phase)> phase;
    };

    /// One job: the input to read, the name to give it, and where to write (empty: not written).
    struct Job {
        std::size_t id = 0;
        std::string input;
        std::string name;
        std::string output;
    };

    WorkerPool(WorkerSettings settings, int workers, Callbacks callbacks);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    /// Ends the workers still running (their input closed, then waited for).
    ~WorkerPool();

    /// Runs every job of `jobs`, `workers` at once; returns once each has reported. False with
    /// `message` when no worker could be started at all.
    bool Run(const std::vector<Job>& jobs, std::string& message);

private:
    struct Process {
        pid_t pid = -1;
        int fd = -1;
        std::string buffer;
        long job = -1;
        bool jobDone = false;
    };

    WorkerSettings mSettings;
    int mWorkers;
    Callbacks mCallbacks;
    std::vector<Process> mProcesses;

    bool Start(Process& process, std::string& message);
    void Stop(Process& process);
    std::string Cause(int status) const;
};

}  // namespace quenasset_tool
