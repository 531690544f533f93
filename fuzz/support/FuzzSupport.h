#pragma once

/// Shared pieces of the fuzz targets: a fresh SDK manager with the module registered for each
/// input, the split of a combined input into an asset library and a scene, and the checks that
/// turn a broken invariant into a crash the fuzzer reports.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

/// An input made of an asset library file and a scene file: the bytes before the first zero
/// byte are the library, the bytes after it the scene. Without a zero byte the whole input is
/// the scene and the library is empty. (A JSON text holds no raw zero byte, so seeds are simply
/// the two files joined with one.)
struct LibraryAndScene {
    std::string_view library;
    std::string_view scene;
};
LibraryAndScene SplitLibraryAndScene(std::string_view input);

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

/// The three fuzz targets' work on one input, also replayed by the tests.
///
/// Loads `input` as a scene file; a scene that loads must save, and what was saved must load
/// again. True when `input` loaded.
bool RunSceneReader(std::string_view input);
/// Loads `input` as an asset-library file; a library that loads must save, and what was saved
/// must load again; one instance of each of its definitions is made, materialised and
/// translated. True when `input` loaded.
bool RunLibraryReader(std::string_view input);
/// Loads the library and the scene of `input` (see `SplitLibraryAndScene`) and runs material
/// replacement, the light and exposure conversion and the translation of every definition on
/// them; the reference ledger must be balanced afterwards. True when both parts loaded and the
/// conversions ran.
bool RunConversions(std::string_view input);
/// Reads `input` as a program of SDK and asset-library calls that builds an asset library and a
/// scene of any shape, then runs every conversion on them as `RunConversions` does. Every input
/// is a program; true when the conversions ran.
bool RunSceneProgram(std::string_view input);

}  // namespace quenasset_fuzz
