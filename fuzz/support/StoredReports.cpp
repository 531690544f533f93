// SPDX-License-Identifier: Apache-2.0
// The stored-report target: the input is one kept line of a batch's reports file, read as
// `quenasset merge` reads it; a line that is taken is rendered by every section renderer a
// batch's report uses and kept again.

#include "support/FuzzSupport.h"

#include "tools/engine/SceneConversion.h"
#include "tools/engine/StoredReport.h"
#include "tools/engine/Worker.h"

#include <nlohmann/json.hpp>

#include <string>

namespace quenasset_fuzz {

namespace {

/// True when `text` is one JSON document.
bool IsJson(const std::string& text) {
    return nlohmann::json::accept(text);
}

}  // namespace

bool RunStoredReport(std::string_view input) {
    quenasset_tool::StoredReport stored;
    if (!quenasset_tool::ParseStoredReport(input, stored))
        return false;
    const quenasset_tool::FileReport& report = stored.report;
    for (const char* level : {"summary", "normal", "verbose"}) {
        (void)quenasset_tool::BatchSection(report, "text", level);
        const std::string json = quenasset_tool::BatchSection(report, "json", level);
        Require(json.empty() || IsJson(json),
                std::string("a read report's JSON section at level ") + level + " is one JSON document");
    }
    Require(IsJson(quenasset_tool::FileReportJson(report)),
            "a read report's JSON object is one JSON document");

    // What was read is kept again as a line that reads back to the same line.
    const std::string again = quenasset_tool::StoredReportLine(report);
    quenasset_tool::StoredReport reread;
    Require(quenasset_tool::ParseStoredReport(again, reread), "a read report kept again reads back");
    Require(quenasset_tool::StoredReportLine(reread.report) == again,
            "a read report kept again reads back the same");
    return true;
}

}  // namespace quenasset_fuzz
