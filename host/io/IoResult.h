// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <utility>

namespace quenasset::io {

/// What kind of failure a read met, for callers that sort failures without reading messages.
enum class IoProblem {
    /// No failure, or one the reader does not sort (a save, no manager given).
    None,
    /// The file could not be opened or read (missing, a folder, too large, a read error).
    Unreadable,
    /// The bytes are not JSON (the message gives the line and column).
    Syntax,
    /// The JSON is not a valid file of the format: wrong format or version, unknown or missing
    /// keys, wrong types, inconsistent content (the message gives the JSON pointer).
    Content,
    /// Anything else that stopped the read (out of memory, an unexpected failure).
    Other
};

/// The outcome of reading or writing a scene or asset-library file: success, or failure with one
/// message that names the file, the place (line and column, or JSON pointer) and the problem.
struct IoResult {
    /// True when the operation succeeded.
    bool ok = true;
    /// Empty on success; otherwise the one-line description of the failure, for example
    /// `scene.json: /objects/3/class: unknown class "KVyxFoo"`.
    std::string message;
    /// For a failed read: the kind of failure (`message` is the same whatever it is).
    IoProblem problem = IoProblem::None;

    /// Same as `ok`.
    explicit operator bool() const { return ok; }

    /// A successful result.
    static IoResult Success() { return IoResult{}; }
    /// A failed result carrying `message`.
    static IoResult Failure(std::string message, IoProblem problem = IoProblem::None) {
        return IoResult{false, std::move(message), problem};
    }
};

}  // namespace quenasset::io
