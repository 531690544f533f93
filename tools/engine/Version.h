#pragma once

namespace quenasset_tool {

/// The tool's version, that of the project.
inline constexpr const char* kToolVersion = "0.1.0";

/// The version of the JSON report's layout ("version" in the report, docs/schemas/report.schema.json).
inline constexpr int kReportVersion = 2;

}  // namespace quenasset_tool
