// SPDX-License-Identifier: Apache-2.0
#pragma once

/// Shared pieces of the fuzz targets: a fresh SDK manager with the module registered for each
/// input, the split of a combined input into an asset library and a scene, and the checks that
/// turn a broken invariant into a crash the fuzzer reports.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class KVyxSdkManager;

namespace quenasset_fuzz {

/// An SDK manager with the module's scene processor class registered and the schema-table
/// translation hook installed, for one input. The destructor releases the module, destroys the
/// manager (and every document in it) and then requires the reference ledger to be balanced.
class World {
public:
    World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    ~World();

    KVyxSdkManager& manager() const { return *m_manager; }

private:
    KVyxSdkManager* m_manager;
};

/// The input as text.
inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

/// An input made of asset-library files and a scene file: the parts between zero bytes, every
/// one but the last an asset-library file, the last the scene file (without a zero byte the
/// whole input is the scene). A JSON text holds no raw zero byte, so seeds are simply the files
/// joined with one. Never empty.
std::vector<std::string_view> SplitLibrariesAndScene(std::string_view input);

/// What happens when a check fails: by default the message is printed and the process aborts,
/// which the fuzzer reports as a crash; a test installs a handler that records a failure.
using FailureHandler = void (*)(const std::string& message);
/// Installs `handler` (null: back to the default) and returns the previous one.
FailureHandler SetFailureHandler(FailureHandler handler);

/// Fails (see `SetFailureHandler`), naming the ledger's audit, unless every asset-library
/// reference handed out has been given back and no release was one too many. `when` names the
/// moment checked.
void RequireLedgerBalanced(const char* when);

/// Fails with `what` when `condition` is false.
void Require(bool condition, const std::string& what);

/// The fuzz targets' work on one input, also replayed by the tests.
///
/// Loads `input` as a scene file; a scene that loads must save, and what was saved must load
/// again. True when `input` loaded.
bool RunSceneReader(std::string_view input);
/// Loads `input` as an asset-library file; a library that loads must save, and what was saved
/// must load again; one instance of each of its definitions is made, materialised and
/// translated. True when `input` loaded.
bool RunLibraryReader(std::string_view input);
/// Loads the libraries and the scene of `input` (see `SplitLibrariesAndScene`; the scene may
/// refer to the libraries) and runs material replacement, the light and exposure conversion
/// and the translation of every definition on them; the reference ledger must be balanced
/// afterwards, and the scene saved after each conversion must load again beside the libraries.
/// The input's length chooses the library the processor takes (the first or the last), whether
/// a clone of the processor does the work, the two flags of `Process`, a new image process for
/// a scene that has none, and a stop and start of the module after each scene. True when every
/// part loaded and the conversions ran.
bool RunConversions(std::string_view input);
/// Reads `input` as a program of SDK and asset-library calls that builds an asset library and a
/// scene of any shape, then runs every conversion on them as `RunConversions` does. Every input
/// is a program; one whose first byte has bit 0x10 is an extended program, with more kinds of
/// steps, a second library and a cloned processor, and its scene saved after each conversion
/// must load again. True when the conversions ran.
bool RunSceneProgram(std::string_view input);
/// Reads `input` as a command line of the tool and the files it names (the bytes up to the first
/// zero byte are the words, each part after a zero byte a file: the first "library.json", the
/// others "scene-1.json", ...), writes the files into a folder of its own and runs the tool's
/// command on them in process; the folder and everything in it is removed afterwards. A usage
/// error must have written nothing, no temporary file may be left behind, a JSON report must be
/// one JSON document, and what a successful command wrote must load again. True when the
/// command line was not a usage error.
bool RunToolCommands(std::string_view input);
/// Reads `input` as one kept line of a batch's reports file, as `quenasset merge` reads it; a
/// line that is taken is rendered at every level as text and as JSON (each JSON render one JSON
/// document), and kept again as a line that reads back to the same line. True when the line was
/// taken.
bool RunStoredReport(std::string_view input);

}  // namespace quenasset_fuzz
