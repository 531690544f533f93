// SPDX-License-Identifier: Apache-2.0
#include "tools/engine/InputTree.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <utility>

#include "tools/engine/ReasonCodes.h"

namespace quenasset_tool {

namespace {

using FileKey = std::pair<dev_t, ino_t>;

// Puts one slash between the two parts whether or not `folder` already ends in one: "in" and "in/"
// with "a.json" both give "in/a.json". An empty folder gives the bare name, since a leading slash
// would make the path absolute.
std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The last name of a path, ignoring trailing slashes: "a/b/" gives "b". The trimming stops at one
// character, so "/" stays whole and then yields an empty name, as nothing follows its slash.
std::string NameOf(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const std::string::size_type slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// Turns arguments into entries of the tree. One walker serves every argument of a batch, so a
// folder reached from two arguments is noticed. It holds references only; the selection and the
// tree must outlive it.
class Walker {
public:
    Walker(const InputSelection& selection, InputTree& tree) : mSelection(selection), mTree(tree) {
        struct stat status {};
        // The folder to skip is remembered by device and inode, so it is recognised under another
        // spelling or through a link. When it does not exist yet, there is nothing to skip.
        if (!selection.skipFolder.empty() && ::stat(selection.skipFolder.c_str(), &status) == 0) {
            mSkip = FileKey{status.st_dev, status.st_ino};
            mHasSkip = true;
        }
    }

    // Adds one argument: a folder is walked with the globs applied, anything else becomes a single
    // input that the globs do not filter.
    void Take(const std::string& argument) {
        struct stat status {};
        if (argument != "-" && ::stat(argument.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
            std::set<FileKey> ancestors;
            // The empty relative path marks the folder given itself; paths found below it are
            // mirrored without the argument's own name.
            Walk(argument, std::string(), status, ancestors);
            return;
        }
        BatchInput input;
        input.path = argument;
        input.named = true;
        // "./a//b.json" is mirrored as "a/b.json"; "/data/b.json" and "../b.json" give an empty
        // result and fall back to the last name, "b.json".
        input.mirrored = PlainRelativePath(argument);
        if (input.mirrored.empty()) {
            const std::string name = NameOf(argument);
            if (argument == "-" || name.empty() || name == "." || name == ".." || name == "/") {
                mTree.usageError = argument + ": has no file name to be written under in the "
                                              "output folder";
                return;
            }
            // An absolute path or one through `..` lands under its own name, never through
            // the folders it names.
            input.mirrored = name;
        }
        mTree.inputs.push_back(std::move(input));
    }

private:
    const InputSelection& mSelection;
    InputTree& mTree;
    // Folders walked so far, over all arguments; unlike the ancestors, entries are not taken out
    // again.
    std::set<FileKey> mWalked;
    FileKey mSkip{};
    bool mHasSkip = false;

    // Any include glob lets a path in, and any exclude glob then keeps it out, so exclusion wins
    // when both match.
    bool Included(const std::string& relative) const {
        bool included = mSelection.include.empty() ? GlobMatches("*.json", relative) : false;
        for (const std::string& glob : mSelection.include)
            included = included || GlobMatches(glob, relative);
        if (!included)
            return false;
        for (const std::string& glob : mSelection.exclude) {
            if (GlobMatches(glob, relative))
                return false;
        }
        return true;
    }

    bool FolderExcluded(const std::string& relative) const {
        for (const std::string& glob : mSelection.exclude) {
            if (GlobMatches(glob, relative) || GlobMatches(glob, relative + "/"))
                return true;
        }
        return false;
    }

    void Problem(const std::string& path, std::string reason, const char* code, bool failed) {
        mTree.problems.push_back(TreeProblem{path, std::move(reason), code, failed});
    }

    // Walks the folder `path` (found at `relative` below the folder given), whose status is
    // `status`; `ancestors` are the folders it lies in, to tell a link loop.
    void Walk(const std::string& path, const std::string& relative, const struct stat& status,
              std::set<FileKey>& ancestors) {
        // Device and inode identify a folder however it was reached, which comparing paths could
        // not do once links are followed.
        const FileKey key{status.st_dev, status.st_ino};
        // The output folder, below a folder given, is where the batch writes, not what it reads
        // (a folder given as its own output is converted in place).
        if (mHasSkip && key == mSkip && !relative.empty())
            return;
        // This test must come before the one on `mWalked`: an ancestor is in both sets, and would
        // otherwise be reported as a mere second visit.
        if (ancestors.count(key) > 0) {
            Problem(path, "a symbolic-link loop: it leads back to a folder it lies in; not followed",
                    reason_code::kLinkLoop, false);
            return;
        }
        if (!mWalked.insert(key).second) {
            Problem(path, "a folder already walked through another path; walked once",
                    reason_code::kLinkLoop, false);
            return;
        }
        DIR* folder = ::opendir(path.c_str());
        if (folder == nullptr) {
            Problem(path, std::string("cannot read the folder: ") + std::strerror(errno),
                    reason_code::kFolderUnreadable, true);
            return;
        }
        std::vector<std::string> names;
        // `readdir` returns null both at the end and on an error, and only an error sets `errno`,
        // so it is cleared first.
        errno = 0;
        while (const dirent* entry = ::readdir(folder)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        // Kept before `closedir`, which may change `errno`.
        const int readError = errno;
        ::closedir(folder);
        // The names read before the error are still walked below; the problem is marked failed
        // because others may have been missed.
        if (readError != 0) {
            Problem(path, std::string("cannot read the folder: ") + std::strerror(readError),
                    reason_code::kFolderUnreadable, true);
        }
        // `readdir` gives no particular order; sorting makes the order of the inputs repeatable.
        std::sort(names.begin(), names.end());
        // One set is shared by the whole recursion and used like a stack: the folder is added
        // before its children are walked and removed after them, so siblings do not see each other
        // as ancestors.
        ancestors.insert(key);
        for (const std::string& name : names) {
            const std::string child = Join(path, name);
            const std::string childRelative = relative.empty() ? name : relative + "/" + name;
            struct stat own {};
            if (::lstat(child.c_str(), &own) != 0)
                continue;  // gone since the folder was read
            // For anything but a link, `target` is the entry itself; for a link, `stat` replaces
            // it with what the link leads to, so links to files and folders are followed.
            struct stat target = own;
            if (S_ISLNK(own.st_mode) && ::stat(child.c_str(), &target) != 0) {
                // Reported only when the globs would have taken the path, so unrelated dangling
                // links stay silent.
                if (Included(childRelative)) {
                    Problem(child, "a symbolic link to nothing (or a link loop); not followed",
                            reason_code::kLinkLoop, false);
                }
                continue;
            }
            if (S_ISDIR(target.st_mode)) {
                if (!FolderExcluded(childRelative))
                    Walk(child, childRelative, target, ancestors);
                continue;
            }
            if (!Included(childRelative))
                continue;
            // Tested after the globs, so only a special file whose name was wanted is reported.
            if (!S_ISREG(target.st_mode)) {
                Problem(child, "not a regular file (a FIFO, a device or a socket); not read",
                        reason_code::kNotSceneFile, false);
                continue;
            }
            mTree.inputs.push_back(BatchInput{child, childRelative, false});
        }
        ancestors.erase(key);
    }
};

// Appends the list's paths to `lines`, keeping what is there. On failure `message` holds the usage
// error.
bool ReadList(const std::string& list, std::vector<std::string>& lines, std::string& message) {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (list != "-") {
        struct stat status {};
        // Checked first because opening a folder for reading can succeed on POSIX systems, with
        // only the reads failing; it would then pass for an empty list.
        if (::stat(list.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
            message = "--files-from " + list + ": is a folder, not a file list";
            return false;
        }
        file.open(list);
        if (!file) {
            message = "--files-from " + list + ": cannot be read: " + std::strerror(errno);
            return false;
        }
        in = &file;
    }
    std::string line;
    while (std::getline(*in, line)) {
        // Lets lists with CRLF line ends work: the carriage return would otherwise be part of the
        // path.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    return true;
}

}  // namespace

bool GlobMatches(const std::string& glob, const std::string& relative) {
    if (::fnmatch(glob.c_str(), relative.c_str(), 0) == 0)
        return true;
    if (glob.find('/') != std::string::npos)
        return false;
    return ::fnmatch(glob.c_str(), NameOf(relative).c_str(), 0) == 0;
}

std::string PlainRelativePath(const std::string& path) {
    if (path.empty() || path.front() == '/')
        return std::string();
    std::string result;
    std::string::size_type start = 0;
    // The bound is inclusive so that a trailing slash ends in one last empty part, which is
    // dropped; after the final part `start` is one past the size and the loop stops.
    while (start <= path.size()) {
        std::string::size_type end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..")
            return std::string();
        if (!part.empty() && part != ".")
            result += (result.empty() ? "" : "/") + part;
        start = end + 1;
    }
    // A path that ends with a slash or a dot names a folder, not a file.
    if (path.back() == '/' || NameOf(path) == "." )
        return std::string();
    return result;
}

InputTree CollectInputs(const InputSelection& selection) {
    InputTree tree;
    // A copy, because the lines of the file list are appended after the arguments; both then go
    // through the same steps, so a listed folder is walked too.
    std::vector<std::string> arguments = selection.arguments;
    if (!selection.filesFrom.empty() &&
        !ReadList(selection.filesFrom, arguments, tree.usageError)) {
        return tree;
    }
    Walker walker(selection, tree);
    for (const std::string& argument : arguments) {
        walker.Take(argument);
        // The first usage error ends the collection; inputs gathered before it remain in the tree,
        // so `usageError` has to be looked at first.
        if (!tree.usageError.empty())
            return tree;
    }
    return tree;
}

}  // namespace quenasset_tool
