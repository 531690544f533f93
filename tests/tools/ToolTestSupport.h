// SPDX-License-Identifier: Apache-2.0
#pragma once

// What the tests that run the built tool share: files read and written whole, a scratch folder
// per test, and the tool run as a program with its output captured.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "quenasset_embedded/EmbeddedData.h"

namespace tool_test {

/// How a run of the tool ended: its exit code (-1 when it did not exit) and what it printed.
struct ToolResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

/// The bytes of the file at `path` ("" when it cannot be read).
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

/// Writes `bytes` as the whole file at `path`.
inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

/// True when something exists at `path`.
inline bool Exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

/// True when `text` contains `part`.
inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

/// A new empty folder below the test's temporary folder, its name starting with `prefix`; ""
/// (and a test failure) when it cannot be made.
inline std::string MakeScratchFolder(const std::string& prefix) {
    std::string pattern = ::testing::TempDir() + prefix + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a folder like " << pattern;
        return std::string();
    }
    return name.data();
}

/// Removes `folder` and everything in it.
inline void RemoveFolder(const std::string& folder) {
    if (folder.empty())
        return;
    const std::string command = "rm -rf '" + folder + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

/// Runs the program `program` with `arguments` (no shell in between), in `workingFolder` when it
/// is not empty; standard output and error are captured in `.stdout` and `.stderr` of
/// `captureFolder`.
inline ToolResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& workingFolder, const std::string& captureFolder) {
    const std::string outPath = captureFolder + "/.stdout";
    const std::string errPath = captureFolder + "/.stderr";
    const pid_t child = ::fork();
    if (child == 0) {
        if (!workingFolder.empty() && ::chdir(workingFolder.c_str()) != 0)
            ::_exit(126);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        std::vector<std::string> copies = arguments;
        std::string name = program;
        std::vector<char*> argv;
        argv.push_back(name.data());
        for (std::string& argument : copies)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        ::execv(name.c_str(), argv.data());
        ::_exit(127);
    }
    ToolResult run;
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    return run;
}

/// The text of the file `name` compiled into the tool ("" when the tool was built without it).
inline std::string Embedded(const char* name) {
    const quenasset_embedded::EmbeddedFile* file = quenasset_embedded::FindEmbeddedFile(name);
    return file != nullptr ? std::string(file->data, file->size) : std::string();
}

#ifdef QUENASSET_TOOL
/// A scratch folder of its own for each test, named after `prefix`, holding the default library
/// (`library`) and the sample scene (`sample`) as files, and the built tool run on them with its
/// output captured in that folder.
class SampleFilesTest : public ::testing::Test {
protected:
    explicit SampleFilesTest(const char* prefix) : mPrefix(prefix) {}

    void SetUp() override {
        folder = MakeScratchFolder(mPrefix);
        ASSERT_FALSE(folder.empty());
        library = Path("library.json");
        sample = Path("sample.json");
        WriteFile(library, Embedded("default_library.json"));
        WriteFile(sample, Embedded("sample_scene.json"));
    }
    void TearDown() override { RemoveFolder(folder); }

    std::string Path(const std::string& name) const { return folder + "/" + name; }

    /// Runs the tool with `arguments` (in the scratch folder when `inFolder`).
    ToolResult Tool(const std::vector<std::string>& arguments, bool inFolder = false) const {
        return RunProgram(QUENASSET_TOOL, arguments, inFolder ? folder : std::string(), folder);
    }

    std::string folder;
    std::string library;
    std::string sample;

private:
    const char* mPrefix;
};
#endif

}  // namespace tool_test
