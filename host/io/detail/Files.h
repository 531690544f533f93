// SPDX-License-Identifier: Apache-2.0
#pragma once

// Private to the file readers and writers: whole-file reads and atomic writes.

#include <cstddef>
#include <functional>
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

/// How a parser that must read the file `path` a second time reads it again, with the padding
/// `ParseJsonDeferringInSitu` needs: empty unless `path` is a plain file, since what streams
/// through a pipe or a device cannot be read twice.
std::function<bool(std::string& text, std::string& message)> ReadAgainIfPlainFile(
    const std::string& path);

/// Writes `bytes` to `path` atomically: into a new temporary file in the same folder, flushed to
/// disk, then renamed over `path`. On any failure the temporary file is removed and whatever was
/// at `path` stays untouched. A new file gets the permissions the process's umask allows; a
/// replaced file keeps its permissions.
IoResult WriteFileAtomically(const std::string& path, const std::string& bytes);

/// A file written in pieces that replaces `path` only once it is complete, as
/// `WriteFileAtomically` writes a whole one: the pieces go into a new temporary file in the same
/// folder, handed to the system as they come (the file never needs to be held whole), and
/// `Commit` flushes it to disk and renames it over `path`. A writer not committed removes its
/// temporary file, leaving whatever was at `path` untouched. The messages are those of
/// `WriteFileAtomically`.
class AtomicFile {
public:
    explicit AtomicFile(std::string path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    /// Checks the path and creates the temporary file.
    IoResult Open();
    /// Appends `size` bytes; false once a write has failed (`Failure` says why).
    bool Write(const char* data, std::size_t size);
    /// The first failure of `Write`.
    const IoResult& Failure() const { return mFailure; }
    /// Sets the permissions, flushes the file to disk and renames it over `path`; after a failed
    /// `Write`, reports that failure.
    IoResult Commit();

private:
    IoResult Fail(const char* step, int error);

    std::string mPath;
    std::string mTemporary;
    int mFd = -1;
    bool mReplacing = false;
    unsigned int mMode = 0;
    std::size_t mWritten = 0;    ///< bytes handed to the system
    std::size_t mFlushFrom = 0;  ///< where the writeback not yet started begins
    IoResult mFailure = IoResult::Success();
};

}  // namespace quenasset::io::detail
