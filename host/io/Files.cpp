// SPDX-License-Identifier: Apache-2.0
#include "io/detail/Files.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/detail/Json.h"

namespace quenasset::io::detail {

namespace {

std::string SystemReason(int error) { return std::strerror(error); }

/// Closes a descriptor when the scope ends.
class Descriptor {
public:
    explicit Descriptor(int fd) : mFd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (mFd >= 0)
            ::close(mFd);
    }
    int Get() const { return mFd; }
    /// Closes now; false (with errno set) when closing failed.
    bool Close() {
        const int fd = mFd;
        // Cleared before closing, so the destructor does not close the same number again when
        // another open may have been given it.
        mFd = -1;
        return ::close(fd) == 0;
    }

private:
    int mFd;
};

// "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x".
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// A path that ends in a slash gives an empty name, which AtomicFile::Open refuses.
std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

IoResult ReadWholeFile(const std::string& path, std::string& bytes) {
    return ReadWholeFile(path, bytes, 0);
}

IoResult ReadWholeFile(const std::string& path, std::string& bytes, std::size_t padding) {
    // Emptied first, so a file that cannot be opened gives no old bytes; after a read error it can
    // hold the part read so far.
    bytes.clear();
    if (path.empty())
        return IoResult::Failure("no file name given");
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
        return IoResult::Failure(path + ": cannot open: " + SystemReason(errno));
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) {
        return IoResult::Failure(path + ": cannot read: " + SystemReason(errno));
    }
    // A folder can be opened for reading and fails only at the read, so it is told apart here.
    if (S_ISDIR(info.st_mode))
        return IoResult::Failure(path + ": is a folder, not a file");
    // Refuses a regular file before reading it. Pipes and devices have no such size, and a file
    // can grow meanwhile, so the loop checks the total again.
    if (S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) > kMaxFileSize) {
        return IoResult::Failure(path + ": " + kFileTooLarge);
    }
    if (S_ISREG(info.st_mode))
        bytes.reserve(static_cast<std::size_t>(info.st_size) + padding);
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(fd.Get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return IoResult::Failure(path + ": cannot read: " + SystemReason(errno));
        }
        if (got == 0)
            break;
        if (bytes.size() + static_cast<std::size_t>(got) > kMaxFileSize) {
            bytes.clear();
            return IoResult::Failure(path + ": " + kFileTooLarge);
        }
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
    // Growing and shrinking again leaves room for the padding behind the text, while the size
    // stays that of the file.
    if (padding > 0) {
        const std::size_t size = bytes.size();
        bytes.append(padding, '\0');
        bytes.resize(size);
    }
    return IoResult::Success();
}

IoResult WriteFileAtomically(const std::string& path, const std::string& bytes) {
    AtomicFile file(path);
    if (IoResult opened = file.Open(); !opened)
        return opened;
    // The result can be ignored: a failure is kept in mFailure, and Commit returns it.
    file.Write(bytes.data(), bytes.size());
    return file.Commit();
}

AtomicFile::AtomicFile(std::string path) : mPath(std::move(path)) {}

// Without a successful Commit the target stays as it was and the temporary file is removed.
AtomicFile::~AtomicFile() {
    if (mFd >= 0) {
        ::close(mFd);
        ::unlink(mTemporary.c_str());
    }
}

// Takes the error number as an argument because close and unlink can change errno.
IoResult AtomicFile::Fail(const char* step, int error) {
    if (mFd >= 0) {
        ::close(mFd);
        mFd = -1;
    }
    ::unlink(mTemporary.c_str());
    return IoResult::Failure(mPath + ": cannot " + step + ": " + SystemReason(error));
}

IoResult AtomicFile::Open() {
    if (mPath.empty())
        return IoResult::Failure("no file name given");
    const std::string folder = FolderOf(mPath);
    const std::string name = FileNameOf(mPath);
    if (name.empty())
        return IoResult::Failure(mPath + ": names a folder, not a file");

    // A replaced file keeps its permissions; a new one gets 0666 less the umask (applied by
    // the system when the temporary file is created).
    struct stat existing {};
    if (::stat(mPath.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode))
            return IoResult::Failure(mPath + ": is a folder");
        mReplacing = true;
        mMode = existing.st_mode & 07777;
    }

    static unsigned long counter = 0;
    for (int attempt = 0; attempt < 100 && mFd < 0; ++attempt) {
        // Placed in the target's own folder, since a rename cannot cross file systems. O_EXCL
        // refuses a name in use, and the next attempt takes the next counter value.
        mTemporary = folder + "/." + name + ".tmp-" + std::to_string(::getpid()) + "-" +
                     std::to_string(++counter);
        mFd = ::open(mTemporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (mFd < 0 && errno != EEXIST)
            break;
    }
    if (mFd < 0) {
        return IoResult::Failure(mPath + ": cannot create a temporary file in " + folder + ": " +
                                 SystemReason(errno));
    }
    return IoResult::Success();
}

bool AtomicFile::Write(const char* data, std::size_t size) {
    if (!mFailure.ok || mFd < 0)
        return false;
    std::size_t written = 0;
    while (written < size) {
        // The system may take fewer bytes than offered: when 60 of 100 are taken, the next call
        // offers the 40 that start at offset 60.
        const ssize_t put = ::write(mFd, data + written, size - written);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            // Kept so that later writes stop at once and Commit reports this first failure.
            mFailure = Fail("write", errno);
            return false;
        }
        written += static_cast<std::size_t>(put);
    }
    mWritten += size;
#ifdef SYNC_FILE_RANGE_WRITE
    // The disk starts on what is written while the rest is made, so that the flush at the end
    // has little left to wait for. Only a hint: a failure here changes nothing.
    constexpr std::size_t kWritebackStep = std::size_t(8) << 20;
    // The step is 8 MiB: writes of 5 and 4 MiB pass it at 9, the whole 9 MiB are handed over, and
    // counting starts again from there.
    if (mWritten - mFlushFrom >= kWritebackStep) {
        ::sync_file_range(mFd, static_cast<off_t>(mFlushFrom),
                          static_cast<off_t>(mWritten - mFlushFrom), SYNC_FILE_RANGE_WRITE);
        mFlushFrom = mWritten;
    }
#endif
    return true;
}

IoResult AtomicFile::Commit() {
    if (!mFailure.ok)
        return mFailure;
    if (mFd < 0)
        return IoResult::Failure(mPath + ": cannot write: the file is not open");
    // Set before the rename, so the file never stands under its final name with other permissions.
    if (mReplacing && ::fchmod(mFd, static_cast<mode_t>(mMode)) != 0)
        return Fail("set permissions", errno);
    // The contents must reach the disk before the rename, or a crash could leave the final name on
    // incomplete data.
    if (::fsync(mFd) != 0)
        return Fail("flush", errno);
    const int fd = mFd;
    // From here the destructor must neither close the number again nor delete the temporary name.
    mFd = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(mTemporary.c_str());
        return IoResult::Failure(mPath + ": cannot close: " + SystemReason(error));
    }
    // Replaces the target in one step: a reader opens either the old file or the new one, whole.
    if (::rename(mTemporary.c_str(), mPath.c_str()) != 0) {
        const int error = errno;
        ::unlink(mTemporary.c_str());
        return IoResult::Failure(mPath + ": cannot replace the file: " + SystemReason(error));
    }

    // Make the rename itself durable; a failure here no longer affects the file's contents.
    Descriptor folderFd(::open(FolderOf(mPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.Get() >= 0)
        ::fsync(folderFd.Get());
    return IoResult::Success();
}

// Null for anything but a regular file, as what a pipe has delivered cannot be read a second time.
std::function<bool(std::string& text, std::string& message)> ReadAgainIfPlainFile(
    const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    // Holds its own copy of the path, so it may outlive the caller's string.
    return [path](std::string& text, std::string& message) {
        const IoResult again = ReadWholeFile(path, text, kJsonTextPadding);
        if (!again)
            message = again.message;
        return again.ok;
    };
}

}  // namespace quenasset::io::detail
