// SPDX-License-Identifier: Apache-2.0
// The tool-commands target: the input is a command line and the files it names, written into a
// private folder; the tool's command runs in process on them, as `main` would run it.

#include "support/FuzzSupport.h"

#include "tools/engine/Commands.h"
#include "tools/engine/Report.h"

#include "assets/AssetLibrary.h"
#include "io/LibraryFile.h"
#include "io/SceneFile.h"
#include "vyx/KVyxSdkManager.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace quenasset_fuzz {

namespace fs = std::filesystem;

namespace {

/// A folder of its own for one input, removed with everything in it at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        std::error_code error;
        std::string pattern = (fs::temp_directory_path(error) / "quenasset-fuzz-XXXXXX").string();
        if (error)
            pattern = "/tmp/quenasset-fuzz-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (::mkdtemp(name.data()) != nullptr)
            m_path = name.data();
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        if (m_path.empty())
            return;
        std::error_code error;
        fs::remove_all(m_path, error);
    }

    bool ok() const { return !m_path.empty(); }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

/// A file name of the command line, made safe: only letters, digits, '.', '_' and '-', never
/// starting with '.' (so that it is neither a path out of the folder nor a hidden file), and a
/// trailing '/' when the word had one (the tool then takes it for a folder, which is made).
std::string SafeName(const std::string& word, bool& folder) {
    folder = !word.empty() && word.back() == '/';
    std::string name;
    for (const char c : word) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (plain)
            name += c;
    }
    if (name.empty() || name.front() == '.')
        name.insert(name.begin(), '_');
    return name;
}

void WriteFile(const fs::path& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

/// The names in `folder` and below, relative to it.
std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        names.insert(fs::relative(it->path(), folder, error).string());
    }
    return names;
}

/// True for the name of a temporary file a write makes beside its target.
bool IsTemporaryName(const std::string& name) {
    return name.size() > 1 && name.front() == '.' &&
           (name.find(".tmp-") != std::string::npos || name.rfind(".quenasset-", 0) == 0);
}

bool IsRegularFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

}  // namespace

bool RunToolCommands(std::string_view input) {
    ScratchFolder scratch;
    Require(scratch.ok(), "a scratch folder can be made");
    if (!scratch.ok())
        return false;

    // The command line, then the files: the first is "library.json", the others scene files.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t zero = input.find('\0', start);
        parts.push_back(input.substr(start, zero == std::string_view::npos ? zero : zero - start));
        if (zero == std::string_view::npos)
            break;
        start = zero + 1;
    }
    quenasset_tool::ToolOptions options;
    std::vector<std::string> sceneFiles;
    for (std::size_t index = 1; index < parts.size(); ++index) {
        const std::string name =
            index == 1 ? "library.json" : "scene-" + std::to_string(index - 1) + ".json";
        WriteFile(scratch.path() / name, parts[index]);
        if (index == 1)
            options.library = (scratch.path() / name).string();
        else
            sceneFiles.push_back((scratch.path() / name).string());
    }
    options.scenes = sceneFiles;

    std::istringstream words{std::string(parts.front())};
    std::string word;
    words >> options.command;
    bool clearedScenes = false;
    const auto path = [&](bool& ok) {
        std::string next;
        ok = static_cast<bool>(words >> next);
        bool folder = false;
        const std::string name = SafeName(next, folder);
        const fs::path place = scratch.path() / name;
        if (folder) {
            std::error_code error;
            fs::create_directory(place, error);
            return place.string() + "/";
        }
        return place.string();
    };
    while (words >> word) {
        bool ok = true;
        if (word == "--standard-materials") {
            options.standardMaterials = true;
        } else if (word == "--json") {
            options.reportFormat = quenasset_tool::ReportWriter::Format::Json;
        } else if (word == "-o") {
            options.output = path(ok);
        } else if (word == "--dot") {
            options.dotFile = path(ok);
        } else if (word == "--library") {
            options.library = path(ok);
        } else if (word == "--no-library") {
            options.library.clear();
        } else if (word == "--scene") {
            // The first named scene replaces the files given; later ones are added.
            const std::string scene = path(ok);
            if (!clearedScenes)
                options.scenes.clear();
            clearedScenes = true;
            options.scenes.push_back(scene);
        } else if (word == "--scene-files") {
            options.scenes.insert(options.scenes.end(), sceneFiles.begin(), sceneFiles.end());
        }
        if (!ok)
            break;
    }

    const std::set<std::string> before = Listing(scratch.path());
    std::ostringstream out;
    std::ostringstream err;
    const int code = quenasset_tool::RunCommand(options, out, err);
    RequireLedgerBalanced("after the tool's command");
    Require(code == quenasset_tool::kExitSuccess || code == quenasset_tool::kExitFailure ||
                code == quenasset_tool::kExitUsage,
            "the tool exits with one of its codes, not " + std::to_string(code));

    const std::set<std::string> after = Listing(scratch.path());
    for (const std::string& name : after) {
        Require(!IsTemporaryName(fs::path(name).filename().string()),
                "no temporary file is left behind: " + name);
    }
    if (code == quenasset_tool::kExitUsage) {
        Require(after == before, "a usage error writes nothing");
        Require(out.str().empty(), "a usage error writes no report");
        return false;
    }
    if (options.reportFormat == quenasset_tool::ReportWriter::Format::Json) {
        Require(nlohmann::json::accept(out.str()),
                "the JSON report is one JSON document:\n" + out.str());
    }

    // What a successful command wrote loads again, as a library or (beside the library it was
    // converted with) as a scene.
    if (code != quenasset_tool::kExitSuccess || options.output.empty() ||
        !IsRegularFile(options.output)) {
        return true;
    }
    if (options.command == "translate") {
        World world;
        const quenasset::io::LibraryLoadResult written =
            quenasset::io::LoadLibrary(&world.manager(), options.output);
        Require(written.ok, "a translated library written by the tool loads: " + written.message);
    } else if (options.scenes.size() == 1 && options.command != "demo") {
        World world;
        if (quenasset::io::LoadLibrary(&world.manager(), options.library).ok) {
            const quenasset::io::SceneLoadResult written =
                quenasset::io::LoadScene(&world.manager(), options.output);
            Require(written.ok, "a scene written by the tool loads: " + written.message);
        }
    }
    return true;
}

}  // namespace quenasset_fuzz
