// SPDX-License-Identifier: Apache-2.0
#pragma once

/// The inputs of a batch: scene arguments that may be folders (walked recursively), filtered by
/// include and exclude globs, and file lists; each input with the path under the output folder
/// that mirrors it.

#include <string>
#include <vector>

namespace quenasset_tool {

/// One file of a batch.
struct BatchInput {
    /// The path the file is read from, as found (the argument, the list's line, or the folder
    /// argument joined with the names walked).
    std::string path;
    /// Where it lands below the output folder: a relative path of plain names, never absolute,
    /// never holding `.` or `..`.
    std::string mirrored;
    /// True when it was named directly (an argument or a list's line), not found in a folder.
    bool named = false;
};

/// Something of the tree that was not taken: a symbolic-link loop, a folder that cannot be read,
/// an entry that is neither file nor folder. `failed` when files may have been missed.
struct TreeProblem {
    std::string path;
    std::string reason;
    std::string code;
    bool failed = false;
};

/// What to walk and how to filter it.
struct InputSelection {
    /// Scene arguments: files or folders.
    std::vector<std::string> arguments;
    /// A file of paths, one a line (`-`: standard input); empty for none.
    std::string filesFrom;
    /// Globs matched against a found file's path relative to the folder given (a glob without a
    /// `/` also against its name); empty `include` means `*.json`.
    std::vector<std::string> include;
    std::vector<std::string> exclude;
    /// A folder never walked into (the output folder, when it lies among the inputs); empty for
    /// none.
    std::string skipFolder;
};

/// The walk's result: the inputs in a stable order (the arguments in their order, each folder's
/// entries sorted by name), the problems met, and a usage error (a file list that cannot be
/// read, an argument that does not exist, a path that has no place below the output folder).
struct InputTree {
    std::vector<BatchInput> inputs;
    std::vector<TreeProblem> problems;
    std::string usageError;
};

InputTree CollectInputs(const InputSelection& selection);

/// True when `glob` matches `relative` (see `InputSelection`).
bool GlobMatches(const std::string& glob, const std::string& relative);

/// `path` as a relative path of plain names (`./` and repeated slashes dropped); empty when it is
/// absolute, holds `..`, or names no file.
std::string PlainRelativePath(const std::string& path);

}  // namespace quenasset_tool
