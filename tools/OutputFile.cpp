/*
 * Replaces a file in one step: the bytes go to a temporary file, which is flushed and closed
 * before it is renamed over the destination. The first failure is kept in `error` and skips the
 * steps after it, except the close. One exit then removes the temporary file and reports the
 * reason.
 */
#include "tools/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace quenasset_tool {

namespace {

std::string Failure(const std::string& path, const char* what, int error) {
    return path + ": " + what + ": " + std::strerror(error);
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& message) {
    if (path.empty()) {
        message = "no file name given";
        return false;
    }
    const std::string::size_type slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    // "out/a.json" gives "out/.quenasset-XXXXXX". Staying in the same folder matters because
    // rename cannot move a file across file systems.
    std::string pattern =
        (slash == std::string::npos ? std::string() : folder) + ".quenasset-XXXXXX";
    // mkstemp writes the chosen name over the X's, so it needs a writable buffer ending in a null
    // character.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        message = Failure(path, "cannot create a temporary file beside it", errno);
        return false;
    }
    // mkstemp makes the file private; give it the permissions a new file would get.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, static_cast<mode_t>(0666) & ~mask);

    const char* data = bytes.data();
    std::size_t left = bytes.size();
    int error = 0;
    while (left > 0) {
        // A write may take fewer bytes than asked, so the loop moves on by what was taken and
        // starts again after an interrupting signal.
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    // The descriptor is closed even after an error, but a failing close does not hide the earlier
    // reason.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && std::rename(name.data(), path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(name.data());
        message = Failure(path, "cannot write", error);
        return false;
    }
    return true;
}

}  // namespace quenasset_tool
