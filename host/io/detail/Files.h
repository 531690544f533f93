#pragma once

// Private to the file readers and writers: whole-file reads and atomic writes.

#include <cstddef>
#include <string>

#include "io/IoResult.h"

namespace quenasset::io::detail {

/// Reads the whole file at `path` into `bytes`. Fails (naming the path and the system's reason)
/// when the file cannot be opened or read, is a folder, or is larger than `kMaxFileSize`.
IoResult ReadWholeFile(const std::string& path, std::string& bytes);

/// As `ReadWholeFile`, with `padding` zero bytes past the end of `bytes` (in its capacity, so
/// that readers which scan a block at a time may read them); they stay while `bytes` is not
/// changed.
IoResult ReadWholeFile(const std::string& path, std::string& bytes, std::size_t padding);

/// Writes `bytes` to `path` atomically: into a new temporary file in the same folder, flushed to
/// disk, then renamed over `path`. On any failure the temporary file is removed and whatever was
/// at `path` stays untouched. A new file gets the permissions the process's umask allows; a
/// replaced file keeps its permissions.
IoResult WriteFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace quenasset::io::detail
