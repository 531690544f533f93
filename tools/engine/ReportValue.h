// SPDX-License-Identifier: Apache-2.0
#pragma once

/// Reports as values, for faces that hand them on rather than print them (the Python module):
/// the same JSON document the command line prints with `--report json`, and the batch run as one
/// call that returns its files, its answer and that document.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/engine/Batch.h"
#include "tools/engine/Report.h"

namespace quenasset_tool {

/// The JSON report of a run of `command` over `files` and `translations`, as `ReportWriter`
/// writes it in `Format::Json` at the normal level.
nlohmann::ordered_json ReportDocument(const std::string& command,
                                      const std::vector<const FileReport*>& files,
                                      const std::vector<const TranslationReport*>& translations);

/// A batch as a face asks for it: the command line's batch options, without the rendering.
struct BatchRequest {
    /// "upgrade", "lights", "convert" or "check".
    std::string command = "convert";
    /// Scene files and folders.
    std::vector<std::string> inputs;
    /// The library file (the workers read it).
    std::string library;
    /// The output folder; empty: nothing written.
    std::string output;
    /// Workers; 0: the cores the process may use.
    int jobs = 0;
    std::vector<std::string> include;
    std::vector<std::string> exclude;
    bool standardMaterials = false;
    bool strict = false;
    bool force = false;
    bool retryFailed = false;
};

/// What a batch request gave.
struct BatchResult {
    /// Not empty: the request was refused before any work, with the command line's message.
    std::string usageError;
    BatchRun run;
    BatchAnswer answer;
    /// The JSON report the command line prints for the batch with `--report json`.
    nlohmann::ordered_json document;
};

/// Runs the batch `request` asks for, as the command line runs it (the same walk, workers,
/// journal and resume), telling `observer` of each file.
BatchResult RunBatchRequest(const BatchRequest& request, BatchObserver& observer);

}  // namespace quenasset_tool
