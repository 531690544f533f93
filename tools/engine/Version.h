// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "quenasset_converters/Version.h"

namespace quenasset_tool {

/// The tool's version: that of the converters module it is built with.
inline constexpr const char* kToolVersion = QUENASSET_VERSION_STRING;

/// The version of the JSON report's layout ("version" in the report, docs/schemas/report.schema.json).
inline constexpr int kReportVersion = 2;

}  // namespace quenasset_tool
