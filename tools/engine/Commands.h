// SPDX-License-Identifier: Apache-2.0
#pragma once

/// The sub-commands of the tool, without the command-line parsing: what `main` runs once the
/// arguments are understood. Tests run them directly too.

#include <ostream>
#include <string>
#include <vector>

#include "tools/engine/Report.h"

namespace quenasset_tool {

/// The tool's exit codes.
enum ExitCode : int {
    /// Every file was converted (and written, when asked).
    kExitSuccess = 0,
    /// At least one file could not be read, converted or written.
    kExitFailure = 1,
    /// The command line was wrong; nothing was done.
    kExitUsage = 2
};

/// What to run, as the command line gave it.
struct ToolOptions {
    /// "upgrade", "lights", "convert", "check", "translate", "demo" or "merge" (whose output
    /// folder is `output`).
    std::string command;
    /// Scene files (upgrade, lights, convert).
    std::vector<std::string> scenes;
    /// The asset library file (upgrade, lights, convert: the library the scenes are converted
    /// with; translate: the library translated).
    std::string library;
    /// Also replace the scenes' own Phong and Lambert materials (upgrade, convert, demo).
    bool standardMaterials = false;
    /// Where to write: the converted scene file, or with several scene files (or a name ending
    /// with `/`) a folder that receives each under its own file name; for translate, the
    /// translated library; `-` for standard output. Empty: dry run, nothing is written.
    std::string output;
    /// The report's form.
    ReportWriter::Format reportFormat = ReportWriter::Format::Text;
    /// How much the report says. `Quiet` writes no report on `out` (problems still go to
    /// `err`); with `reportFile` the file still receives the report at the normal level.
    ReportWriter::Level reportLevel = ReportWriter::Level::Normal;
    /// Where to write the report instead of `out`: a file, written whole at the end of the run
    /// (as the other outputs, never half). Empty: `out`.
    std::string reportFile;
    /// Where to write the scene graph (Graphviz DOT), `-` for standard output; empty: nowhere.
    std::string dotFile;
    /// The graph shows only what the conversion changed and its direct neighbours.
    bool dotChangesOnly = false;
    /// Show a progress line on the error stream (when it is a terminal).
    bool showProgress = false;
    /// Count a scene in which the conversion left an object alone for want of a definition in
    /// the library as failed: nothing is written for it (upgrade, lights, convert).
    bool strict = false;
    /// The run is the last thing the process does: what the last scene's conversion holds at the
    /// end (its scene manager with the scene and the library, its snapshots and comparison) is
    /// left to the process's exit instead of being taken apart piece by piece. The command line
    /// sets it; a caller that goes on after the run (and checks what the run gave back) leaves
    /// it false.
    bool processEndsWithRun = false;

    // ---- batches (Batch.h): folders, file lists, workers, the journal ----
    /// Run as a batch even when no scene argument is a folder (a batch option was given, or the
    /// command is `check`).
    bool batch = false;
    /// Globs a found file's path must match (default `*.json`), and globs that leave it out.
    std::vector<std::string> include;
    std::vector<std::string> exclude;
    /// A file of scene paths, one a line; `-` for standard input.
    std::string filesFrom;
    /// Worker processes; 0: as many as the cores the process may use.
    int jobs = 0;
    /// The address-space limit of each worker in bytes; 0: none.
    unsigned long long maxMemory = 0;
    /// Convert again the files the journal says are done.
    bool force = false;
    /// Convert again the files the journal says failed.
    bool retryFailed = false;
    /// Where to write the batch's report as one self-contained HTML page; empty: nowhere.
    std::string reportHtml;
    /// Convert one share of the batch: "K/N", or "slurm" for the job array task's (Shards.h);
    /// empty: all of it.
    std::string shard;
};

/// Runs `options.command`: writes the report to `out` (to `err` when a result goes to standard
/// output, or gathered into `reportFile`), progress and problems to `err`, and returns the exit
/// code. Every file is written through the output layer (OutputFile.h). An unknown command, a
/// missing scene or library argument, outputs that would collide (two scene files of one name
/// into one folder), an output over a file read (`-o` naming the library or another scene of
/// the run; `--dot` or `--report-file` naming the library, a scene file, the `-o` file or each
/// other), several scenes to standard output, or a `--library` file that cannot be read give
/// `kExitUsage`, once, before anything is written.
int RunCommand(const ToolOptions& options, std::ostream& out, std::ostream& err);

}  // namespace quenasset_tool
