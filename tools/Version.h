#pragma once

namespace quenasset_tool {

/// The tool's version, that of the project.
inline constexpr const char* kToolVersion = "0.1.0";

}  // namespace quenasset_tool
