#pragma once

/// Writing the tool's own output files (graphs) so that an interrupted run never leaves half a
/// file: into a temporary file in the destination's folder, then renamed over it.

#include <string>

namespace quenasset_tool {

/// Writes `bytes` to `path` through a temporary file in the same folder that is flushed to disk
/// and renamed over `path`. Returns true on success; otherwise false with `message` naming the
/// path and the system's reason, the temporary file removed and `path` untouched.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& message);

}  // namespace quenasset_tool
