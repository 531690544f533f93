// SPDX-License-Identifier: Apache-2.0
#pragma once

/// The tool's output layer: every file the tool writes (converted scenes, translated libraries,
/// graphs, report files) goes through here, so that no run loses or half-writes a file whatever
/// the output names:
///
/// - a plain file (or a new one) is written to a temporary file `.NAME.tmp-PID-N` in its folder,
///   flushed and renamed over it; a replaced file keeps its permission bits and owner;
/// - a symbolic link is followed to its final target, which is written as above in the target's
///   folder; the link stays a link;
/// - a FIFO, a character device or a socket is written straight through, never renamed over or
///   removed;
/// - `-` is standard output.
///
/// The temporary files a run has made are known here, so that an interruption (SIGINT, SIGTERM,
/// SIGHUP, see `HandleInterruptions`) removes them before the tool exits.

#include <cstddef>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace quenasset_tool {

/// The output (and scene input) name that stands for standard output (standard input).
inline constexpr const char* kStandardStream = "-";

/// Writes `bytes` as the whole output `path`, as described above. Returns true on success;
/// otherwise false with `message` naming `path` and the system's reason, and whatever `path`
/// named left as it was (a stream may have received part of the bytes).
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& message);

/// An output written in pieces, by the rules above, that need never be held whole: `Open` works
/// out what `path` names, `Write` takes the pieces, and `Commit` puts them in place.
///
/// A plain file's pieces go into its temporary file as they come (`Open` creates it), and
/// `Commit` flushes it and renames it over the file; a writer never committed (destroyed, or
/// `Discard`ed) removes its temporary, leaving the file as it was. What cannot be taken back once
/// written (standard output, a FIFO, a device, a socket) is held by the writer instead and written
/// through by `Commit` alone, so that a writer never committed writes nothing there either.
/// The messages are those of `WriteFileAtomically`.
class OutputWriter {
public:
    explicit OutputWriter(std::string path);
    ~OutputWriter() { Discard(); }
    OutputWriter(const OutputWriter&) = delete;
    OutputWriter& operator=(const OutputWriter&) = delete;

    /// Works out what `path` names and creates a plain file's temporary. False with `message`
    /// when it cannot be written to; `Write` then takes nothing.
    bool Open(std::string& message);
    /// Appends `piece`; false once a write has failed or when not open (the failure is reported
    /// by `Commit`). A plain file whose write failed has its temporary removed at once.
    bool Write(std::string_view piece);
    /// Puts what was written in place; false with `message` (naming `path` and the system's
    /// reason) when that, or an earlier write, failed: `path` is then as it was (a stream may
    /// have received part of the bytes).
    bool Commit(std::string& message);
    /// Forgets what was written: a temporary file is removed. Does nothing once committed.
    void Discard();

private:
    enum class Kind { kNone, kStandard, kStream, kFile };

    std::string mPath;
    Kind mKind = Kind::kNone;
    std::string mTarget;
    struct stat mStatus {};
    bool mReplacing = false;
    std::string mHeld;
    std::string mTemporary;
    int mFd = -1;
    int mError = 0;
    std::size_t mWritten = 0;
    std::size_t mFlushFrom = 0;
};

/// The file a write to `path` lands in: `path` itself, or, when it is a symbolic link, the end of
/// its chain of links (relative targets taken against the link's folder). False with `message`
/// for a chain that does not end (a loop).
bool ResolveOutput(const std::string& path, std::string& target, std::string& message);

/// Reads the whole input `path` into `bytes`: the file, or standard input for `-`. False with
/// `message` naming it and the system's reason when it cannot be read, is a folder or is larger
/// than 4 GiB.
bool ReadInput(const std::string& path, std::string& bytes, std::string& message);

/// An advisory lock (flock) on an output, so that two runs writing one file take turns: held on
/// `.NAME.lock` beside the output's final target from before its input is read until it is
/// written, and the lock file removed on release. Standard output and streams (FIFOs, devices,
/// sockets) are not locked.
class OutputLock {
public:
    OutputLock() = default;
    OutputLock(const OutputLock&) = delete;
    OutputLock& operator=(const OutputLock&) = delete;
    ~OutputLock() { Release(); }

    /// Takes the lock for `path`, waiting while another run holds it; `onWait` is called once
    /// before waiting. False with `message` when the lock file cannot be made.
    bool Acquire(const std::string& path, const std::function<void()>& onWait,
                 std::string& message);
    /// Removes the lock file and lets the lock go; does nothing when none is held.
    void Release();

private:
    int mFd = -1;
    std::string mLockPath;
};

// ---- interruptions --------------------------------------------------------------------------

/// Held while a section of the report is written: an interruption waits for it, so the report
/// it finishes never holds half a section.
std::timed_mutex& ReportMutex();

/// How many of the run's files are done, for the interruption's message.
void SetRunProgress(std::size_t done, std::size_t total);

/// What an interruption does, under `ReportMutex`, once the temporary files are removed and
/// before the tool exits: finish the report written so far. An empty function sets none.
void SetInterruptionFinisher(std::function<void()> finisher);

/// True once the tool is handling a stop request (see `HandleInterruptions`), waiting up to
/// `wait` for one: a scheduler cancelling a job signals the tool and each of its workers in no
/// fixed order, so a worker may be seen ended by the request before the tool handles its own.
/// The tool exits soon after this answers true.
bool AwaitInterruption(std::chrono::milliseconds wait);

/// For `main` only: blocks SIGINT, SIGTERM and SIGHUP in every thread and waits for them on a
/// thread of its own. One arriving removes the run's temporary files, prints
/// "interrupted after N of M files", runs the finisher and exits with 128 + the signal number.
/// Every output is then as it was or complete: a temporary is renamed over its output, or
/// removed, never both nor half.
void HandleInterruptions();

}  // namespace quenasset_tool
