// SPDX-License-Identifier: Apache-2.0
#include "tools/engine/OutputFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace quenasset_tool {

namespace {

// Links followed before a chain counts as a loop (the system's own limit).
constexpr int kMaxLinks = 40;
// Standard input is read up to the size a scene file may have.
constexpr std::size_t kMaxInputSize = std::size_t{4} << 30;

/// What the output layer shares with an interruption. Made once and never destroyed, so that an
/// interruption during the process's exit still finds it.
struct OutputState {
    /// Held while the set of temporary files changes and while a temporary is renamed into
    /// place; an interruption takes it and keeps it to the end.
    std::mutex files;
    /// Temporary and lock files made and not yet renamed or released.
    std::set<std::string> temporaries;
    std::timed_mutex report;
    /// Guarded by `report`.
    std::function<void()> finisher;
    std::atomic<std::size_t> done{0};
    std::atomic<std::size_t> total{0};
    std::atomic<unsigned long> counter{0};
    /// Set once a stop request is being handled (`OnInterruption`).
    std::atomic<bool> interrupted{false};
};

OutputState& State() {
    static OutputState* state = new OutputState;
    return *state;
}

std::string Failure(const std::string& path, const std::string& what, int error) {
    return path + ": " + what + ": " + std::strerror(error);
}

// The folder part of `path` with its slash ("" when it has none).
std::string FolderPrefix(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FolderOf(const std::string& path) {
    const std::string prefix = FolderPrefix(path);
    if (prefix.empty())
        return ".";
    return prefix.size() == 1 ? prefix : prefix.substr(0, prefix.size() - 1);
}

std::string BaseName(const std::string& path) { return path.substr(FolderPrefix(path).size()); }

// Writes all of the `size` bytes at `data` to `fd`; 0, or the system's error.
int WriteAll(int fd, const char* data, std::size_t size, bool socket) {
    std::size_t left = size;
    while (left > 0) {
        const ssize_t written =
            socket ? ::send(fd, data, left, MSG_NOSIGNAL) : ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return 0;
}

int WriteAll(int fd, const std::string& bytes, bool socket) {
    return WriteAll(fd, bytes.data(), bytes.size(), socket);
}

// True when `path`, its links followed by the system, names a FIFO, a character device or a
// socket (`status` then describes it).
bool IsStream(const std::string& path, struct stat& status) {
    return ::stat(path.c_str(), &status) == 0 &&
           (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode) || S_ISSOCK(status.st_mode));
}

// A FIFO, a character device or a socket: opened (connected) and written, nothing renamed.
bool WriteThrough(const std::string& path, const std::string& target, const struct stat& status,
                  const std::string& bytes, std::string& message) {
    const bool socket = S_ISSOCK(status.st_mode);
    int fd = -1;
    if (socket) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (target.size() >= sizeof address.sun_path) {
            message = path + ": the socket's name is too long to connect to";
            return false;
        }
        std::memcpy(address.sun_path, target.c_str(), target.size() + 1);
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 &&
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            const int error = errno;
            ::close(fd);
            message = Failure(path, "cannot connect to the socket", error);
            return false;
        }
    } else {
        do {
            fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) {
        message = Failure(path, "cannot open", errno);
        return false;
    }
    int error = WriteAll(fd, bytes, socket);
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    if (error != 0) {
        message = Failure(path, "cannot write", error);
        return false;
    }
    return true;
}

// Forgets `temporary` (and removes it when `remove`), under the state's lock.
void Forget(const std::string& temporary, bool remove) {
    OutputState& state = State();
    const std::lock_guard<std::mutex> lock(state.files);
    if (remove)
        ::unlink(temporary.c_str());
    state.temporaries.erase(temporary);
}

// Creates the temporary file beside `target` (the file `path` names) and records it, for the
// bytes that replace `target`; false with `message` when it cannot be made.
bool CreateTemporary(const std::string& path, const std::string& target, std::string& temporary,
                     int& fd, std::string& message) {
    const std::string name = BaseName(target);
    if (name.empty()) {
        message = path + ": names a folder, not a file";
        return false;
    }
    OutputState& state = State();
    fd = -1;
    int error = 0;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = FolderPrefix(target) + "." + name + ".tmp-" + std::to_string(::getpid()) + "-" +
                    std::to_string(++state.counter);
        // Made and recorded in one step, so that an interruption never misses it, nor removes a
        // file of that name that another process made.
        const std::lock_guard<std::mutex> lock(state.files);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            state.temporaries.insert(temporary);
        } else if (errno != EEXIST) {
            error = errno;
            break;
        }
    }
    if (fd < 0) {
        message = Failure(path, "cannot create a temporary file in " + FolderOf(target),
                          error != 0 ? error : EEXIST);
        return false;
    }
    return true;
}

// Puts the temporary file `temporary` (open as `fd`, its bytes written unless `error` says why
// not) in place of `target`: the owner and permission bits of `existing` (when it replaces a
// file), flushed, closed and renamed over it. On failure it is removed, with `message`.
bool FinishTemporary(const std::string& path, const std::string& target,
                     const std::string& temporary, int fd, const struct stat* existing, int error,
                     std::string& message) {
    OutputState& state = State();
    const char* step = "cannot write";
    if (error == 0 && existing != nullptr) {
        // The replaced file's owner where the run may give it (root, or the owner itself), then
        // its permission bits (after the owner: a change of owner clears set-id bits).
        if (existing->st_uid != ::geteuid() || existing->st_gid != ::getegid()) {
            if (::fchown(fd, existing->st_uid, existing->st_gid) != 0)
                static_cast<void>(::fchown(fd, static_cast<uid_t>(-1), existing->st_gid));
        }
        if (::fchmod(fd, existing->st_mode & 07777) != 0) {
            error = errno;
            step = "cannot set the permissions";
        }
    }
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
        step = "cannot flush";
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
        step = "cannot write";
    }
    if (error == 0) {
        const std::lock_guard<std::mutex> lock(state.files);
        if (std::rename(temporary.c_str(), target.c_str()) == 0) {
            state.temporaries.erase(temporary);
        } else {
            error = errno;
            step = "cannot replace the file";
        }
    }
    if (error != 0) {
        Forget(temporary, true);
        message = Failure(path, step, error);
        return false;
    }
    // Make the rename itself durable; a failure here no longer affects the file's contents.
    const int folderFd = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

// A plain file, new or replaced: a temporary file beside it, flushed and renamed over it.
bool WriteReplacing(const std::string& path, const std::string& target, const struct stat* existing,
                    const std::string& bytes, std::string& message) {
    std::string temporary;
    int fd = -1;
    if (!CreateTemporary(path, target, temporary, fd, message))
        return false;
    const int error = WriteAll(fd, bytes, false);
    return FinishTemporary(path, target, temporary, fd, existing, error, message);
}

void OnInterruption(int signal, const sigset_t& signals) {
    OutputState& state = State();
    state.interrupted.store(true);
    // Kept to the end: nothing is renamed into place once the temporaries are gone.
    state.files.lock();
    for (const std::string& temporary : state.temporaries)
        ::unlink(temporary.c_str());
    char line[96];
    const int length =
        std::snprintf(line, sizeof line, "quenasset: interrupted after %zu of %zu files\n",
                      state.done.load(), state.total.load());
    if (length > 0)
        static_cast<void>(::write(STDERR_FILENO, line, static_cast<std::size_t>(length)));
    // The report is finished once the section being written is complete. Its reader may have
    // stopped reading, so that it never is: a second signal then ends the run at once.
    for (;;) {
        if (state.report.try_lock_for(std::chrono::milliseconds(100))) {
            if (state.finisher) {
                try {
                    state.finisher();
                } catch (...) {
                }
            }
            break;
        }
        const timespec now{0, 0};
        if (::sigtimedwait(&signals, nullptr, &now) > 0)
            break;
    }
    ::_exit(128 + signal);
}

}  // namespace

bool ResolveOutput(const std::string& path, std::string& target, std::string& message) {
    target = path;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        struct stat status {};
        if (::lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return true;
        std::vector<char> text(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) +
                               2);
        const ssize_t got = ::readlink(target.c_str(), text.data(), text.size());
        if (got < 0 || static_cast<std::size_t>(got) >= text.size()) {
            message =
                Failure(path, "cannot read the link " + target, got < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        const std::string link(text.data(), static_cast<std::size_t>(got));
        target = !link.empty() && link[0] == '/' ? link : FolderPrefix(target) + link;
    }
    message = Failure(path, "cannot follow the link", ELOOP);
    return false;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& message) {
    if (path.empty()) {
        message = "no file name given";
        return false;
    }
    if (path == kStandardStream) {
        const int error = WriteAll(STDOUT_FILENO, bytes, false);
        if (error != 0)
            message = Failure("standard output", "cannot write", error);
        return error == 0;
    }
    // A stream reached through a link the system resolves itself (/dev/stdout, whose chain ends
    // in a pipe or a terminal with no name in any folder) is written through that link.
    struct stat status {};
    if (IsStream(path, status))
        return WriteThrough(path, path, status, bytes, message);
    std::string target;
    if (!ResolveOutput(path, target, message))
        return false;
    if (::stat(target.c_str(), &status) != 0)
        return WriteReplacing(path, target, nullptr, bytes, message);
    if (S_ISDIR(status.st_mode)) {
        message = path + ": is a folder";
        return false;
    }
    if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode) || S_ISSOCK(status.st_mode))
        return WriteThrough(path, target, status, bytes, message);
    if (!S_ISREG(status.st_mode)) {
        message = path + ": is a block device or another special file; nothing is written to it";
        return false;
    }
    return WriteReplacing(path, target, &status, bytes, message);
}

OutputWriter::OutputWriter(std::string path) : mPath(std::move(path)) {}

bool OutputWriter::Open(std::string& message) {
    Discard();
    if (mPath.empty()) {
        message = "no file name given";
        return false;
    }
    if (mPath == kStandardStream) {
        mKind = Kind::kStandard;
        return true;
    }
    // As `WriteFileAtomically` decides, in the same order.
    if (IsStream(mPath, mStatus)) {
        mTarget = mPath;
        mKind = Kind::kStream;
        return true;
    }
    if (!ResolveOutput(mPath, mTarget, message))
        return false;
    mReplacing = false;
    if (::stat(mTarget.c_str(), &mStatus) == 0) {
        if (S_ISDIR(mStatus.st_mode)) {
            message = mPath + ": is a folder";
            return false;
        }
        if (S_ISFIFO(mStatus.st_mode) || S_ISCHR(mStatus.st_mode) || S_ISSOCK(mStatus.st_mode)) {
            mKind = Kind::kStream;
            return true;
        }
        if (!S_ISREG(mStatus.st_mode)) {
            message =
                mPath + ": is a block device or another special file; nothing is written to it";
            return false;
        }
        mReplacing = true;
    }
    if (!CreateTemporary(mPath, mTarget, mTemporary, mFd, message))
        return false;
    mError = 0;
    mWritten = 0;
    mFlushFrom = 0;
    mKind = Kind::kFile;
    return true;
}

bool OutputWriter::Write(std::string_view piece) {
    switch (mKind) {
        case Kind::kNone:
            return false;
        case Kind::kStandard:
        case Kind::kStream:
            mHeld.append(piece.data(), piece.size());
            return true;
        case Kind::kFile:
            break;
    }
    if (mFd < 0)
        return false;
    const int error = WriteAll(mFd, piece.data(), piece.size(), false);
    if (error != 0) {
        // The temporary goes at once: a full disk gets its room back while the run goes on.
        mError = error;
        ::close(mFd);
        mFd = -1;
        Forget(mTemporary, true);
        return false;
    }
    mWritten += piece.size();
#ifdef SYNC_FILE_RANGE_WRITE
    // The disk starts on what is written while the rest is made, so that the flush at the end
    // has little left to wait for. Only a hint: a failure here changes nothing.
    constexpr std::size_t kWritebackStep = std::size_t(8) << 20;
    if (mWritten - mFlushFrom >= kWritebackStep) {
        ::sync_file_range(mFd, static_cast<off_t>(mFlushFrom),
                          static_cast<off_t>(mWritten - mFlushFrom), SYNC_FILE_RANGE_WRITE);
        mFlushFrom = mWritten;
    }
#endif
    return true;
}

bool OutputWriter::Commit(std::string& message) {
    const Kind kind = mKind;
    mKind = Kind::kNone;
    std::string held;
    held.swap(mHeld);
    switch (kind) {
        case Kind::kNone:
            message = mPath + ": cannot write: the output is not open";
            return false;
        case Kind::kStandard: {
            const int error = WriteAll(STDOUT_FILENO, held, false);
            if (error != 0)
                message = Failure("standard output", "cannot write", error);
            return error == 0;
        }
        case Kind::kStream:
            return WriteThrough(mPath, mTarget, mStatus, held, message);
        case Kind::kFile:
            break;
    }
    if (mFd < 0) {
        message = Failure(mPath, "cannot write", mError != 0 ? mError : EBADF);
        return false;
    }
    const int fd = mFd;
    mFd = -1;
    return FinishTemporary(mPath, mTarget, mTemporary, fd, mReplacing ? &mStatus : nullptr, 0,
                           message);
}

void OutputWriter::Discard() {
    if (mKind == Kind::kFile && mFd >= 0) {
        ::close(mFd);
        mFd = -1;
        Forget(mTemporary, true);
    }
    mKind = Kind::kNone;
    std::string().swap(mHeld);
}

bool ReadInput(const std::string& path, std::string& bytes, std::string& message) {
    bytes.clear();
    const bool standard = path == kStandardStream;
    const std::string name = standard ? std::string("standard input") : path;
    int fd = STDIN_FILENO;
    if (!standard) {
        do {
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            message = Failure(name, "cannot open", errno);
            return false;
        }
    }
    bool ok = true;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        message = name + ": is a folder, not a file";
        ok = false;
    }
    std::vector<char> buffer(1 << 16);
    while (ok) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            message = Failure(name, "cannot read", errno);
            ok = false;
        } else if (got == 0) {
            break;
        } else if (bytes.size() + static_cast<std::size_t>(got) > kMaxInputSize) {
            message = name + ": file is larger than 4 GiB";
            ok = false;
        } else {
            bytes.append(buffer.data(), static_cast<std::size_t>(got));
        }
    }
    if (!standard)
        ::close(fd);
    if (!ok)
        bytes.clear();
    return ok;
}

bool OutputLock::Acquire(const std::string& path, const std::function<void()>& onWait,
                         std::string& message) {
    Release();
    struct stat status {};
    if (path.empty() || path == kStandardStream || IsStream(path, status))
        return true;
    std::string target;
    if (!ResolveOutput(path, target, message))
        return false;
    if (::stat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        return true;
    const std::string name = BaseName(target);
    if (name.empty())
        return true;
    const std::string lockPath = FolderPrefix(target) + "." + name + ".lock";
    bool waited = false;
    for (;;) {
        const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            // A folder no run may write to needs no lock: the write itself says why it fails.
            if (errno == EACCES || errno == EROFS || errno == EPERM)
                return true;
            message = Failure(path, "cannot make the lock file " + lockPath, errno);
            return false;
        }
        int locked = ::flock(fd, LOCK_EX | LOCK_NB);
        if (locked != 0 && errno == EWOULDBLOCK) {
            if (!waited && onWait)
                onWait();
            waited = true;
            do {
                locked = ::flock(fd, LOCK_EX);
            } while (locked != 0 && errno == EINTR);
        }
        if (locked != 0) {
            const int error = errno;
            ::close(fd);
            message = Failure(path, "cannot lock " + lockPath, error);
            return false;
        }
        // The run that held the lock removes the file on release: lock the file that is there.
        struct stat held {};
        struct stat present {};
        if (::fstat(fd, &held) == 0 && ::lstat(lockPath.c_str(), &present) == 0 &&
            held.st_dev == present.st_dev && held.st_ino == present.st_ino) {
            OutputState& state = State();
            const std::lock_guard<std::mutex> lock(state.files);
            state.temporaries.insert(lockPath);
            mFd = fd;
            mLockPath = lockPath;
            return true;
        }
        ::close(fd);
    }
}

void OutputLock::Release() {
    if (mFd < 0)
        return;
    Forget(mLockPath, true);
    ::close(mFd);
    mFd = -1;
    mLockPath.clear();
}

std::timed_mutex& ReportMutex() { return State().report; }

void SetRunProgress(std::size_t done, std::size_t total) {
    State().done = done;
    State().total = total;
}

void SetInterruptionFinisher(std::function<void()> finisher) {
    OutputState& state = State();
    const std::lock_guard<std::timed_mutex> lock(state.report);
    state.finisher = std::move(finisher);
}

bool AwaitInterruption(std::chrono::milliseconds wait) {
    OutputState& state = State();
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (state.interrupted.load())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void HandleInterruptions() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&signals, signal);
    if (::pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0)
        return;
    std::thread([signals] {
        int signal = 0;
        while (::sigwait(&signals, &signal) != 0) {
        }
        OnInterruption(signal, signals);
    }).detach();
}

}  // namespace quenasset_tool
