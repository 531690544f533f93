// SPDX-License-Identifier: Apache-2.0
#include "tools/engine/ReportValue.h"

#include <sys/stat.h>

#include "tools/engine/OutputFile.h"
#include "tools/engine/Version.h"

namespace quenasset_tool {

namespace {

using Json = nlohmann::ordered_json;

// Runs one batch request and turns its outcome into a JSON report document. RunBatchRequest checks
// the request, collects the inputs and runs the batch with a SectionKeeper between the batch and
// the caller's observer. The keeper passes the events on and gathers the sections of finished
// files, which go under `scenes` after the run. A refused request or batch returns with usageError
// set and no document filled in. Keys keep the order in which they are added, so the fields of
// Head come first.
Json Head(const std::string& command) {
    Json document;
    document["format"] = "quenasset-report";
    document["version"] = kReportVersion;
    document["toolVersion"] = kToolVersion;
    document["command"] = command;
    return document;
}

// Passes the batch on to the face's observer, and keeps each file's report section, which the
// batch lets go once the file is reported.
class SectionKeeper : public BatchObserver {
public:
    explicit SectionKeeper(BatchObserver& face) : mFace(face) {}

    void Planned(std::size_t files, std::size_t toConvert) override {
        mFace.Planned(files, toConvert);
    }
    // Parsing is done without exceptions: a section that is empty or does not parse is left out of
    // the report, and the face still hears that the file is done.
    void FileDone(const BatchFile& file, std::size_t done, std::size_t total) override {
        if (!file.section.empty()) {
            Json section = Json::parse(file.section, nullptr, false);
            if (!section.is_discarded())
                mSections.push_back(std::move(section));
        }
        mFace.FileDone(file, done, total);
    }
    void Phase(const BatchFile& file, const std::string& phase) override {
        mFace.Phase(file, phase);
    }

    // Moves the sections out, so it is to be called once, after the batch has ended.
    Json Sections() { return std::move(mSections); }

private:
    BatchObserver& mFace;
    Json mSections = Json::array();
};

}  // namespace

// The first check that fails is the one reported, and the checks of the request itself come before
// any input is collected.
BatchResult RunBatchRequest(const BatchRequest& request, BatchObserver& observer) {
    BatchResult result;
    const std::string& command = request.command;
    const std::string who = "quenasset " + command;
    if (command != "upgrade" && command != "lights" && command != "convert" && command != "check") {
        result.usageError = who + ": a batch runs upgrade, lights, convert or check";
        return result;
    }
    if (request.inputs.empty()) {
        result.usageError = who + ": no scene file or folder given";
        return result;
    }
    if (request.library.empty()) {
        result.usageError = who + ": no library file given";
        return result;
    }
    if (request.jobs < 0) {
        result.usageError = who + ": -j takes a number of workers of 1 or more";
        return result;
    }
    if (request.force && request.retryFailed) {
        result.usageError = who + ": --force and --retry-failed exclude each other";
        return result;
    }
    std::string output = request.output;
    // `out//` becomes `out`, while `/` keeps its slash. The size test also keeps back() from being
    // called on an empty path.
    while (output.size() > 1 && output.back() == '/')
        output.pop_back();

    InputSelection selection;
    selection.arguments = request.inputs;
    selection.include = request.include;
    selection.exclude = request.exclude;
    selection.skipFolder = output;
    const InputTree tree = CollectInputs(selection);
    if (!tree.usageError.empty()) {
        result.usageError = tree.usageError;
        return result;
    }

    BatchSettings settings;
    settings.command = command;
    settings.library = request.library;
    settings.standardMaterials = request.standardMaterials;
    settings.strict = request.strict;
    settings.outputFolder = command == "check" ? std::string() : output;
    settings.jobs = request.jobs;
    settings.force = request.force;
    settings.retryFailed = request.retryFailed;
    // For a check no section format is set here, and no output folder above.
    const bool sections = command != "check";
    if (sections) {
        settings.sectionFormat = "json";
        settings.sectionLevel = "normal";
    }
    SectionKeeper keeper(observer);
    result.run = RunBatch(settings, tree, keeper);
    if (!result.run.usageError.empty()) {
        result.usageError = result.run.usageError;
        return result;
    }
    // Worked out before the document is built, because BatchJson takes it for the `batch` part.
    result.answer = Answer(result.run.files);
    Json document = Head(command);
    document["scenes"] = keeper.Sections();
    document["libraries"] = Json::array();
    document["batch"] = BatchJson(result.answer, result.run);
    result.document = std::move(document);
    return result;
}

}  // namespace quenasset_tool
