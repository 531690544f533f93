#pragma once

#include <string>
#include <utility>

namespace quenasset::io {

/// The outcome of reading or writing a scene or asset-library file: success, or failure with one
/// message that names the file, the place (line and column, or JSON pointer) and the problem.
struct IoResult {
    /// True when the operation succeeded.
    bool ok = true;
    /// Empty on success; otherwise the one-line description of the failure, for example
    /// `scene.json: /objects/3/class: unknown class "KVyxFoo"`.
    std::string message;

    /// Same as `ok`.
    explicit operator bool() const { return ok; }

    /// A successful result.
    static IoResult Success() { return IoResult{}; }
    /// A failed result carrying `message`.
    static IoResult Failure(std::string message) { return IoResult{false, std::move(message)}; }
};

}  // namespace quenasset::io
