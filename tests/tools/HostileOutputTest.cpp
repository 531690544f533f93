// SPDX-License-Identifier: Apache-2.0
// The built tool writing where a pipeline may point it: links, streams, devices, folders it may
// not write to, a full disk, signals mid-run, a second run on the same output, outputs that are
// inputs. Each case asserts that nothing was lost or half written and that no temporary or lock
// file is left behind.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <dirent.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "io/LibraryFile.h"
#include "io/SceneCompare.h"
#include "io/SceneFile.h"
#include "quenasset_converters/ModuleConverters.h"
#include "quenasset_embedded/EmbeddedData.h"
#include "vyx/KVyxSdkManager.h"

#include "ToolTestSupport.h"

#ifdef QUENASSET_TOOL

namespace {

using Json = nlohmann::json;
using namespace tool_test;

#define EXPECT_CONTAINS(text, part) EXPECT_TRUE(Contains(text, part)) << "missing: " << (part)

// The scene of the file text `text`, read with the default library, in a manager of its own.
struct ReadScene {
    std::unique_ptr<KVyxSdkManager, KVyxSdkManagerDeleter> manager{KVyxSdkManager::Create()};
    std::string problem;

    explicit ReadScene(const std::string& text) {
        quenasset_converters::Module_ConvertersInit(manager.get());
        const auto library = quenasset::io::LoadLibraryFromText(
            manager.get(), Embedded("default_library.json"), "default_library.json");
        const auto scene = quenasset::io::LoadSceneFromText(manager.get(), text, "written");
        problem = !library.ok ? library.message : !scene.ok ? scene.message : std::string();
    }
    ~ReadScene() { quenasset_converters::Module_ConvertersRelease(manager.get()); }
};

// The objects of the scene file text `text` as comparable entries: class, name and properties
// (their connections left out), sorted. New objects are numbered in the order the conversion
// met them, which follows their addresses, so two runs may number them differently.
std::vector<std::string> ObjectEntries(const std::string& text) {
    std::vector<std::string> entries;
    const Json file = Json::parse(text, nullptr, false);
    if (file.is_discarded() || !file.contains("objects"))
        return entries;
    for (const Json& object : file["objects"]) {
        Json properties = object.value("properties", Json::array());
        for (Json& property : properties)
            property.erase("sources");
        entries.push_back(object.value("class", "") + "|" + object.value("name", "") + "|" +
                          properties.dump());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Empty when `actual` is a complete scene file (it reads) holding the objects and values of
// `expected`, else what is wrong.
std::string SceneDifference(const std::string& actual, const std::string& expected) {
    const ReadScene read(actual);
    if (!read.problem.empty())
        return "not a complete scene file: " + read.problem;
    const std::vector<std::string> got = ObjectEntries(actual);
    const std::vector<std::string> want = ObjectEntries(expected);
    if (want.empty())
        return "the expected scene holds no objects";
    if (got != want)
        return "other objects or values (" + std::to_string(got.size()) + " objects, expected " +
               std::to_string(want.size()) + ")";
    return std::string();
}

#define EXPECT_SAME_SCENE(actual, expected) EXPECT_EQ(SceneDifference(actual, expected), "")

/// How a run is started beyond its arguments.
struct Launch {
    /// The file standard input reads (none: /dev/null).
    std::string input;
    /// Run as the user "nobody" (only when the test runs as root).
    bool asNobody = false;
    /// A limit on the size of any file the run writes (0: none).
    rlim_t fileSizeLimit = 0;
};

/// A tool run started in the background; its output captured in `capture`.out and .err.
struct Started {
    pid_t pid = -1;
    std::string capture;
};

Started StartTool(const std::vector<std::string>& arguments, const std::string& capture,
                  const Launch& launch = Launch()) {
    Started started;
    started.capture = capture;
    const std::string outPath = capture + ".out";
    const std::string errPath = capture + ".err";
    std::vector<std::string> copies = arguments;
    std::string program = QUENASSET_TOOL;
    std::vector<char*> argv;
    argv.push_back(program.data());
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    started.pid = ::fork();
    if (started.pid == 0) {
        const int in = ::open(launch.input.empty() ? "/dev/null" : launch.input.c_str(), O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (in < 0 || out < 0 || err < 0)
            ::_exit(126);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        if (launch.fileSizeLimit > 0) {
            // Past the limit a write fails (EFBIG) instead of killing the run.
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{launch.fileSizeLimit, launch.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (launch.asNobody && ::geteuid() == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(126);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return started;
}

/// Waits for `run` to end: its exit code (-1 when it did not exit) and what it printed.
ToolResult Finish(const Started& run) {
    ToolResult result;
    int status = 0;
    if (run.pid > 0 && ::waitpid(run.pid, &status, 0) == run.pid && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    result.out = ReadFile(run.capture + ".out");
    result.err = ReadFile(run.capture + ".err");
    return result;
}

/// True once `run` has ended (it is then reaped: call `Finish` no more).
bool Ended(const Started& run, int& status) {
    return ::waitpid(run.pid, &status, WNOHANG) == run.pid;
}

/// Temporary and lock files in `folder`: what a run must never leave behind.
std::vector<std::string> Debris(const std::string& folder) {
    std::vector<std::string> found;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (Contains(name, ".tmp-") ||
                (name.size() > 5 && name.substr(name.size() - 5) == ".lock"))
                found.push_back(name);
        }
        ::closedir(dir);
    }
    return found;
}

bool IsLink(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

mode_t TypeOf(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? (status.st_mode & S_IFMT) : 0;
}

mode_t PermissionsOf(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

/// Reads `fd` until end of file (or an error such as a hung-up terminal) or `want` bytes.
std::string ReadAll(int fd, std::size_t want = std::string::npos) {
    std::string bytes;
    char buffer[65536];
    while (bytes.size() < want) {
        pollfd ready{fd, POLLIN, 0};
        // A run that never writes must not hang the test: a generous bound.
        if (::poll(&ready, 1, 60000) <= 0)
            break;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

// A scratch folder with a work folder (the files the tool reads and writes) and a folder of its
// own for the runs' captured output, so that the work folder holds only what the tool made.
class HostileOutput : public ::testing::Test {
public:
    void SetUp() override {
        scratch = MakeScratchFolder("quenasset-hostile");
        ASSERT_FALSE(scratch.empty());
        // Readable by the user "nobody" for the run that drops to it.
        ASSERT_EQ(::chmod(scratch.c_str(), 0755), 0);
        work = scratch + "/work";
        ASSERT_EQ(::mkdir(work.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((scratch + "/capture").c_str(), 0755), 0);
        library = Path("library.json");
        sample = Path("sample.json");
        WriteFile(library, Embedded("default_library.json"));
        WriteFile(sample, Embedded("sample_scene.json"));
    }

    void TearDown() override {
        for (const std::string& mount : mounts)
            ::umount2(mount.c_str(), MNT_DETACH);
        RemoveFolder(scratch);
    }

    std::string Path(const std::string& name) const { return work + "/" + name; }

    ToolResult Tool(const std::vector<std::string>& arguments, const Launch& launch = Launch()) {
        return Finish(Start(arguments, launch));
    }

    Started Start(const std::vector<std::string>& arguments, const Launch& launch = Launch()) {
        return StartTool(arguments, scratch + "/capture/run" + std::to_string(++runs), launch);
    }

    // The sample scene upgraded, as one plain run writes it.
    const std::string& Upgraded() {
        if (upgraded.empty()) {
            const std::string reference = scratch + "/capture/reference.json";
            const ToolResult run = Tool({"upgrade", sample, "--library", library, "-o", reference});
            EXPECT_EQ(run.exitCode, 0) << run.err;
            upgraded = ReadFile(reference);
            EXPECT_FALSE(upgraded.empty());
        }
        return upgraded;
    }

    std::string scratch;
    std::string work;
    std::string library;
    std::string sample;
    std::vector<std::string> mounts;
    std::string upgraded;
    int runs = 0;
};

// ---- the table ----------------------------------------------------------------------------------

struct HostileCase {
    const char* name;
    std::function<void(HostileOutput&)> run;
};

void PrintTo(const HostileCase& row, std::ostream* out) { *out << row.name; }

void SymbolicLink(HostileOutput& t) {
    const std::string target = t.Path("real.json");
    const std::string link = t.Path("link.json");
    WriteFile(target, "old contents");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("real.json", link.c_str()), 0);
    const ToolResult run = t.Tool({"upgrade", t.sample, "--library", t.library, "-o", link});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(IsLink(link));
    EXPECT_SAME_SCENE(ReadFile(target), t.Upgraded());
    EXPECT_EQ(PermissionsOf(target), 0600U);
    EXPECT_EQ(Debris(t.work), std::vector<std::string>());
}

void LinkToALink(HostileOutput& t) {
    const std::string elsewhere = t.Path("elsewhere");
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0755), 0);
    const std::string target = elsewhere + "/real.json";
    WriteFile(target, "old contents");
    ASSERT_EQ(::symlink("elsewhere/real.json", t.Path("first.json").c_str()), 0);
    ASSERT_EQ(::symlink((t.work + "/first.json").c_str(), t.Path("second.json").c_str()), 0);
    const ToolResult run =
        t.Tool({"upgrade", t.sample, "--library", t.library, "-o", t.Path("second.json")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(IsLink(t.Path("first.json")));
    EXPECT_TRUE(IsLink(t.Path("second.json")));
    EXPECT_SAME_SCENE(ReadFile(target), t.Upgraded());
    EXPECT_EQ(Debris(t.work), std::vector<std::string>());
    EXPECT_EQ(Debris(elsewhere), std::vector<std::string>());

    // A loop of links is refused with the reason, and left as it was.
    ASSERT_EQ(::symlink("loop-b", t.Path("loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", t.Path("loop-b").c_str()), 0);
    const ToolResult loop =
        t.Tool({"upgrade", t.sample, "--library", t.library, "-o", t.Path("loop-a")});
    EXPECT_EQ(loop.exitCode, 1);
    EXPECT_CONTAINS(loop.err, "loop-a: cannot follow the link: ");
    EXPECT_TRUE(IsLink(t.Path("loop-a")));
}

void FifoWithAReader(HostileOutput& t) {
    const std::string fifo = t.Path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::string received;
    std::thread reader([&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        if (fd >= 0) {
            received = ReadAll(fd);
            ::close(fd);
        }
    });
    const ToolResult run = t.Tool({"upgrade", t.sample, "--library", t.library, "-o", fifo});
    reader.join();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_SAME_SCENE(received, t.Upgraded());
    EXPECT_EQ(TypeOf(fifo), static_cast<mode_t>(S_IFIFO));
    EXPECT_EQ(Debris(t.work), std::vector<std::string>());
}

void Socket(HostileOutput& t) {
    const std::string path = t.Path("socket");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    std::string received;
    std::thread reader([&] {
        pollfd ready{listener, POLLIN, 0};
        if (::poll(&ready, 1, 60000) <= 0)
            return;
        const int connection = ::accept(listener, nullptr, nullptr);
        if (connection >= 0) {
            received = ReadAll(connection);
            ::close(connection);
        }
    });
    const ToolResult run = t.Tool({"upgrade", t.sample, "--library", t.library, "-o", path});
    reader.join();
    ::close(listener);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_SAME_SCENE(received, t.Upgraded());
    EXPECT_EQ(TypeOf(path), static_cast<mode_t>(S_IFSOCK));
    EXPECT_EQ(Debris(t.work), std::vector<std::string>());
}

// A pseudo-terminal the test opens (its /dev/pts entry: a file system that holds no other
// files, so nothing could be renamed over it), and a device node the test makes in its own
// scratch folder (the null device's numbers): both written through, both still devices.
void CharacterDevice(HostileOutput& t) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const char* name = ::ptsname(master);
    ASSERT_NE(name, nullptr);
    const std::string terminal = name;
    const int slave = ::open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    // Raw, so that the terminal passes the bytes on unchanged.
    termios mode{};
    ASSERT_EQ(::tcgetattr(slave, &mode), 0);
    ::cfmakeraw(&mode);
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &mode), 0);
    const std::size_t expected = t.Upgraded().size();
    std::string received;
    std::thread reader([&] { received = ReadAll(master, expected); });
    const ToolResult run = t.Tool({"upgrade", t.sample, "--library", t.library, "-o", terminal});
    reader.join();
    EXPECT_EQ(TypeOf(terminal), static_cast<mode_t>(S_IFCHR));
    ::close(slave);
    ::close(master);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_SAME_SCENE(received, t.Upgraded());

    const std::string node = t.Path("null");
    if (::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node here";
    const ToolResult discarded = t.Tool({"upgrade", t.sample, "--library", t.library, "-o", node});
    EXPECT_EQ(discarded.exitCode, 0) << discarded.err;
    EXPECT_EQ(TypeOf(node), static_cast<mode_t>(S_IFCHR));
    EXPECT_EQ(Debris(t.work), std::vector<std::string>());
}

void ReadOnlyFolder(HostileOutput& t) {
    const std::string folder = t.Path("locked");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string out = folder + "/out.json";
    WriteFile(out, "old contents");
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    Launch launch;
    launch.asNobody = true;  // root writes anywhere
    const ToolResult run = t.Tool({"upgrade", t.sample, "--library", t.library, "-o", out}, launch);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_CONTAINS(run.err,
                    out + ": cannot create a temporary file in " + folder + ": Permission denied");
    EXPECT_EQ(ReadFile(out), "old contents");
    EXPECT_EQ(Debris(folder), std::vector<std::string>());
}

void FullDisk(HostileOutput& t) {
    const std::string small = t.Path("small");
    ASSERT_EQ(::mkdir(small.c_str(), 0755), 0);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small filesystem here (the file size limit case stands)";
    t.mounts.push_back(small);
    const std::string out = small + "/out.json";
    const std::string old(40000, 'o');
    WriteFile(out, old);
    ASSERT_EQ(ReadFile(out), old);
    const ToolResult run = t.Tool({"upgrade", t.sample, "--library", t.library, "-o", out});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_CONTAINS(run.err, out + ": cannot write: No space left on device");
    EXPECT_EQ(ReadFile(out), old);
    EXPECT_EQ(Debris(small), std::vector<std::string>());
}

void WriteFailure(HostileOutput& t) {
    const std::string out = t.Path("out.json");
    WriteFile(out, "old contents");
    Launch launch;
    launch.fileSizeLimit = 4096;
    const ToolResult run = t.Tool({"upgrade", t.sample, "--library", t.library, "-o", out}, launch);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_CONTAINS(run.err, out + ": cannot write: File too large");
    EXPECT_EQ(ReadFile(out), "old contents");
    EXPECT_EQ(Debris(t.work), std::vector<std::string>());
}

// The sample scene with 30,000 nodes more: its converted file takes many of the pieces a file
// is written in, and writing it takes a while. Empty when the sample cannot be extended.
std::string LargeScene() {
    Json scene = Json::parse(Embedded("sample_scene.json"));
    Json* root = nullptr;
    long next = 0;
    for (Json& object : scene["objects"]) {
        next = std::max(next, object["id"].get<long>());
        if (object["class"] == "KVyxScene")
            root = &object;
    }
    if (root == nullptr)
        return std::string();
    Json& sources = (*root)["sources"];
    Json& objects = scene["objects"];
    for (int i = 0; i < 30000; ++i) {
        objects.push_back(
            {{"id", ++next}, {"class", "KVyxNode"}, {"name", "Extra " + std::to_string(i)}});
        sources.push_back(next);
    }
    return scene.dump(1);
}

// --strict refusing a scene writes nothing anywhere: the temporary the converted scene went into
// is removed, the old file kept, no new file made, and standard output receives nothing.
void StrictRefusalWritesNothing(HostileOutput& t) {
    const std::string out = t.Path("out.json");
    WriteFile(out, "old contents");
    const std::string fresh = t.Path("fresh.json");
    for (const std::string& target : {out, fresh}) {
        SCOPED_TRACE(target);
        const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, t.work.c_str(), IN_CREATE), 0);
        const ToolResult run =
            t.Tool({"upgrade", t.sample, "--library", t.library, "--strict", "-o", target});
        bool temporaryMade = false;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                temporaryMade = temporaryMade || (event->len > 0 && Contains(event->name, ".tmp-"));
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        ::close(watch);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_CONTAINS(run.err, ": --strict: 2 objects left alone for want of a definition");
        EXPECT_CONTAINS(run.err, "; nothing written");
        EXPECT_TRUE(temporaryMade) << "the scene was not written as it was made";
        EXPECT_EQ(Debris(t.work), std::vector<std::string>());
    }
    EXPECT_EQ(ReadFile(out), "old contents");
    EXPECT_FALSE(Exists(fresh));

    const ToolResult toStandard =
        t.Tool({"upgrade", t.sample, "--library", t.library, "--strict", "-o", "-"});
    EXPECT_EQ(toStandard.exitCode, 1);
    EXPECT_EQ(toStandard.out, "");
}

// A scene of many pieces comes out byte for byte the same in a file (written as it is made),
// on standard output and through a FIFO (both handed the whole text at the end).
void LargeSceneAlike(HostileOutput& t) {
    const std::string scene = t.Path("large.json");
    WriteFile(scene, LargeScene());
    const std::string out = t.Path("out.json");
    WriteFile(out, "old contents");
    const ToolResult toFile = t.Tool({"upgrade", scene, "--library", t.library, "-o", out});
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
    const std::string written = ReadFile(out);
    EXPECT_GT(written.size(), std::size_t(1) << 20);
    EXPECT_EQ(ReadScene(written).problem, "");

    const ToolResult toStandard = t.Tool({"upgrade", scene, "--library", t.library, "-o", "-"});
    ASSERT_EQ(toStandard.exitCode, 0) << toStandard.err;
    EXPECT_TRUE(toStandard.out == written) << "standard output differs from the file";

    const std::string fifo = t.Path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::string received;
    std::thread reader([&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        if (fd >= 0) {
            received = ReadAll(fd);
            ::close(fd);
        }
    });
    const ToolResult toFifo = t.Tool({"upgrade", scene, "--library", t.library, "-o", fifo});
    reader.join();
    ASSERT_EQ(toFifo.exitCode, 0) << toFifo.err;
    EXPECT_TRUE(received == written) << "the FIFO received other bytes than the file";
    EXPECT_EQ(Debris(t.work), std::vector<std::string>());
}

// A write failing after the first pieces of a large scene went out: the old file stays and the
// temporary goes.
void LargeSceneFailingHalfway(HostileOutput& t) {
    const std::string scene = t.Path("large.json");
    WriteFile(scene, LargeScene());
    const std::string out = t.Path("out.json");
    WriteFile(out, "old contents");
    Launch launch;
    launch.fileSizeLimit = std::size_t(512) << 10;
    const ToolResult run =
        t.Tool({"upgrade", scene, "--library", t.library, "-o", out}, launch);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_CONTAINS(run.err, out + ": cannot write: File too large");
    EXPECT_EQ(ReadFile(out), "old contents");
    EXPECT_EQ(Debris(t.work), std::vector<std::string>());
}

// The second scene is a FIFO that is opened but never written: the run is stopped while it reads
// it, its first output written, the second one's lock held.
void SignalWhileReading(HostileOutput& t, int signal) {
    const std::string fifo = t.Path("slow.json");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string out = t.Path("out");
    const Started run =
        t.Start({"upgrade", t.sample, fifo, "--library", t.library, "-o", out, "--report", "json"});
    int writer = -1;
    int status = 0;
    while (writer < 0 && !Ended(run, status)) {
        writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer < 0)
            ::usleep(10000);
    }
    ASSERT_GE(writer, 0) << "the run ended before it read the second scene";
    ASSERT_EQ(::kill(run.pid, signal), 0);
    const ToolResult result = Finish(run);
    ::close(writer);
    EXPECT_EQ(result.exitCode, 128 + signal) << result.err;
    EXPECT_CONTAINS(result.err, "interrupted after 1 of 2 files\n");
    const Json report = Json::parse(result.out, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << result.out;
    EXPECT_EQ(report["interrupted"], true);
    ASSERT_EQ(report["scenes"].size(), 1U);
    EXPECT_EQ(report["scenes"][0]["written"], out + "/sample.json");
    EXPECT_SAME_SCENE(ReadFile(out + "/sample.json"), t.Upgraded());
    EXPECT_FALSE(Exists(out + "/slow.json"));
    EXPECT_EQ(Debris(out), std::vector<std::string>());
}

// Scenes large enough that writing one takes a while, over older outputs; the signal sent the
// moment the first temporary file appears. Every output is then the old file or the complete
// new one, and no temporary file is left.
void SignalWhileWriting(HostileOutput& t, int signal) {
    const std::string text = LargeScene();
    ASSERT_FALSE(text.empty());
    const std::string out = t.Path("out");
    ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
    std::vector<std::string> arguments = {"upgrade"};
    for (const char* name : {"a.json", "b.json", "c.json"}) {
        WriteFile(t.Path(name), text);
        WriteFile(out + "/" + name, "old contents");
        arguments.push_back(t.Path(name));
    }
    // What a whole run writes for each.
    const std::string reference = t.scratch + "/capture/big.json";
    const ToolResult whole =
        t.Tool({"upgrade", t.Path("a.json"), "--library", t.library, "-o", reference});
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    const std::string complete = ReadFile(reference);

    for (const char* part : {"--library", t.library.c_str(), "-o", out.c_str(), "--report", "json"})
        arguments.push_back(part);
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, out.c_str(), IN_CREATE), 0);
    const Started run = t.Start(arguments);
    bool sent = false;
    int status = 0;
    while (!sent && !Ended(run, status)) {
        pollfd ready{watch, POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0)
            continue;
        alignas(inotify_event) char buffer[4096];
        const ssize_t got = ::read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < got && !sent;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && Contains(event->name, ".tmp-"))
                sent = ::kill(run.pid, signal) == 0;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    ASSERT_TRUE(sent) << "the run ended before it wrote";
    const ToolResult result = Finish(run);
    EXPECT_EQ(result.exitCode, 128 + signal) << result.err;
    EXPECT_CONTAINS(result.err, "interrupted after ");
    EXPECT_CONTAINS(result.err, " of 3 files\n");
    const Json report = Json::parse(result.out, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << result.out;
    EXPECT_EQ(report["interrupted"], true);
    EXPECT_LT(report["scenes"].size(), 3U);
    for (const char* name : {"a.json", "b.json", "c.json"}) {
        const std::string now = ReadFile(out + "/" + name);
        if (now != "old contents") {
            EXPECT_SAME_SCENE(now, complete) << name << " is neither old nor complete";
        }
    }
    EXPECT_EQ(Debris(out), std::vector<std::string>());
}

// Another run holds the output's lock: the run says it waits, writes nothing meanwhile, and
// writes once the lock is let go.
void WaitsForTheOtherWriter(HostileOutput& t) {
    const std::string out = t.Path("out.json");
    WriteFile(out, "old contents");
    const std::string lockPath = t.Path(".out.json.lock");
    // Not inherited by the run: a lock held through its copy would be its own.
    const int held = ::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const Started run = t.Start({"upgrade", t.sample, "--library", t.library, "-o", out});
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 6000 && !(ended = Ended(run, status)); ++i) {
        if (Contains(ReadFile(run.capture + ".err"), "waiting for another run writing " + out))
            break;
        ::usleep(10000);
    }
    ASSERT_FALSE(ended) << ReadFile(run.capture + ".err");
    EXPECT_EQ(ReadFile(out), "old contents");
    // The other run is done: it removes its lock file and lets go.
    ::unlink(lockPath.c_str());
    ::close(held);
    const ToolResult result = Finish(run);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_SAME_SCENE(ReadFile(out), t.Upgraded());
    EXPECT_EQ(Debris(t.work), std::vector<std::string>());
}

// Two runs upgrading one file in place at once: one converts it, the other then reads the
// converted file and changes nothing. Neither result is lost.
void TwoConcurrentWriters(HostileOutput& t) {
    const std::string scene = t.Path("room.json");
    WriteFile(scene, Embedded("sample_scene.json"));
    const Started first = t.Start({"upgrade", scene, "--library", t.library, "-o", scene});
    const Started second = t.Start({"upgrade", scene, "--library", t.library, "-o", scene});
    const ToolResult one = Finish(first);
    const ToolResult two = Finish(second);
    ASSERT_EQ(one.exitCode, 0) << one.err;
    ASSERT_EQ(two.exitCode, 0) << two.err;
    const bool firstConverted = Contains(one.out, "summary: 16 replaced, ");
    const bool secondConverted = Contains(two.out, "summary: 16 replaced, ");
    EXPECT_NE(firstConverted, secondConverted) << one.out << "\n----\n" << two.out;
    EXPECT_CONTAINS((firstConverted ? two : one).out, "summary: 0 replaced, 0 converted, ");
    EXPECT_SAME_SCENE(ReadFile(scene), t.Upgraded());
    EXPECT_EQ(Debris(t.work), std::vector<std::string>());
}

void OutputNamesAnInput(HostileOutput& t) {
    // The scene written back over itself: an upgrade in place, its permissions kept.
    const std::string scene = t.Path("room.json");
    WriteFile(scene, Embedded("sample_scene.json"));
    ASSERT_EQ(::chmod(scene.c_str(), 0640), 0);
    const ToolResult inPlace = t.Tool({"upgrade", scene, "--library", t.library, "-o", scene});
    ASSERT_EQ(inPlace.exitCode, 0) << inPlace.err;
    EXPECT_SAME_SCENE(ReadFile(scene), t.Upgraded());
    EXPECT_EQ(PermissionsOf(scene), 0640U);

    // Over the library, or (through a link in the output folder) over another scene of the run:
    // refused before anything is read or written.
    const std::string libraryBytes = ReadFile(t.library);
    const ToolResult overLibrary =
        t.Tool({"upgrade", t.sample, "--library", t.library, "-o", t.library});
    EXPECT_EQ(overLibrary.exitCode, 2);
    EXPECT_CONTAINS(overLibrary.err, "is the library file");
    EXPECT_EQ(ReadFile(t.library), libraryBytes);

    const std::string out = t.Path("out");
    ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
    ASSERT_EQ(::symlink("../sample.json", (out + "/room.json").c_str()), 0);
    const ToolResult overOther =
        t.Tool({"upgrade", scene, t.sample, "--library", t.library, "-o", out});
    EXPECT_EQ(overOther.exitCode, 2);
    EXPECT_CONTAINS(overOther.err, "is the scene file " + t.sample + ", which this run reads");
    EXPECT_EQ(ReadFile(t.sample), Embedded("sample_scene.json"));
    EXPECT_EQ(Debris(t.work), std::vector<std::string>());
}

void SameSceneTwice(HostileOutput& t) {
    const std::string out = t.Path("out");
    const ToolResult written =
        t.Tool({"upgrade", t.sample, t.sample, "--library", t.library, "-o", out});
    EXPECT_EQ(written.exitCode, 2);
    EXPECT_CONTAINS(written.err, "would both be written to " + out + "/sample.json");
    EXPECT_FALSE(Exists(out));

    const ToolResult fromInput = t.Tool({"upgrade", "-", "-", "--library", t.library});
    EXPECT_EQ(fromInput.exitCode, 2);
    EXPECT_CONTAINS(fromInput.err, "standard input (-) is read once");

    // Without -o both are converted and reported.
    const ToolResult dry = t.Tool({"upgrade", t.sample, t.sample, "--library", t.library});
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    const std::string heading = "== upgrade: " + t.sample + " (dry run, nothing written)\n";
    const std::size_t first = dry.out.find(heading);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(dry.out.find(heading, first + 1), std::string::npos);
}

const HostileCase kHostileCases[] = {
    {"SymbolicLink", SymbolicLink},
    {"LinkToALink", LinkToALink},
    {"FifoWithAReader", FifoWithAReader},
    {"CharacterDevice", CharacterDevice},
    {"Socket", Socket},
    {"ReadOnlyFolder", ReadOnlyFolder},
    {"FullDisk", FullDisk},
    {"WriteFailure", WriteFailure},
    {"StrictRefusalWritesNothing", StrictRefusalWritesNothing},
    {"LargeSceneAlike", LargeSceneAlike},
    {"LargeSceneFailingHalfway", LargeSceneFailingHalfway},
    {"SigintWhileReading", [](HostileOutput& t) { SignalWhileReading(t, SIGINT); }},
    {"SigtermWhileReading", [](HostileOutput& t) { SignalWhileReading(t, SIGTERM); }},
    {"SighupWhileReading", [](HostileOutput& t) { SignalWhileReading(t, SIGHUP); }},
    {"SigintWhileWriting", [](HostileOutput& t) { SignalWhileWriting(t, SIGINT); }},
    {"SigtermWhileWriting", [](HostileOutput& t) { SignalWhileWriting(t, SIGTERM); }},
    {"SighupWhileWriting", [](HostileOutput& t) { SignalWhileWriting(t, SIGHUP); }},
    {"WaitsForTheOtherWriter", WaitsForTheOtherWriter},
    {"TwoConcurrentWriters", TwoConcurrentWriters},
    {"OutputNamesAnInput", OutputNamesAnInput},
    {"SameSceneTwice", SameSceneTwice},
};

class HostileOutputCase : public HostileOutput,
                          public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileOutputCase, NothingIsLostOrHalfWritten) { GetParam().run(*this); }

INSTANTIATE_TEST_SUITE_P(Table, HostileOutputCase, ::testing::ValuesIn(kHostileCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- standard streams and names -----------------------------------------------------------------

TEST_F(HostileOutput, DashIsStandardOutputAndStandardInput) {
    // -o -: the scene on standard output, the report on standard error.
    const ToolResult out = Tool({"upgrade", sample, "--library", library, "-o", "-"});
    ASSERT_EQ(out.exitCode, 0) << out.err;
    EXPECT_SAME_SCENE(out.out, Upgraded());
    EXPECT_CONTAINS(out.err, "== upgrade: " + sample + " -> -\n");
    EXPECT_CONTAINS(out.err, "summary: 16 replaced, ");

    // A scene argument - reads standard input.
    Launch launch;
    launch.input = sample;
    const ToolResult in = Tool({"upgrade", "-", "--library", library, "-o", "-"}, launch);
    ASSERT_EQ(in.exitCode, 0) << in.err;
    EXPECT_SAME_SCENE(in.out, Upgraded());
    EXPECT_CONTAINS(in.err, "== upgrade: - -> -\n");

    // Several scenes to standard output, or a scene from standard input into a folder, or the
    // graph and the scene both on standard output: usage errors.
    const std::vector<std::vector<std::string>> refused = {
        {"upgrade", sample, sample, "--library", library, "-o", "-"},
        {"upgrade", "-", "--library", library, "-o", work + "/"},
        {"convert", sample, "--library", library, "-o", "-", "--dot", "-"},
    };
    for (const auto& arguments : refused) {
        const ToolResult run = Tool(arguments);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    EXPECT_EQ(Debris(work), std::vector<std::string>());
}

// `-o /dev/stdout` with standard output a pipe: the chain of links ends in the kernel's name of
// the pipe, which no folder holds. The scene goes down the pipe, nothing is made beside it.
// (A link of the test's own to /proc/self/fd/1 stands for /dev/stdout, which is the machine's.)
TEST_F(HostileOutput, LinkToStandardOutputThatIsAPipe) {
    const std::string link = Path("stdout-link");
    ASSERT_EQ(::symlink("/proc/self/fd/1", link.c_str()), 0);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const std::string errPath = scratch + "/capture/pipe-run.err";
    const pid_t child = ::fork();
    if (child == 0) {
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::close(pipeEnds[0]);
        ::execl(QUENASSET_TOOL, QUENASSET_TOOL, "upgrade", sample.c_str(), "--library",
                library.c_str(), "-o", link.c_str(), "--quiet", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    std::string received;
    char buffer[65536];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        ASSERT_GT(got, 0);
        received.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(errPath);
    EXPECT_SAME_SCENE(received, Upgraded());
    struct stat linkStatus {};
    ASSERT_EQ(::lstat(link.c_str(), &linkStatus), 0);
    EXPECT_TRUE(S_ISLNK(linkStatus.st_mode));
    EXPECT_EQ(Debris(work), std::vector<std::string>());
}

TEST_F(HostileOutput, EmptyNamesAreUsageErrorsAndATrailingSlashNamesAFolder) {
    for (const char* option : {"-o", "--dot"}) {
        const ToolResult run = Tool({"upgrade", sample, "--library", library, option, ""});
        EXPECT_EQ(run.exitCode, 2) << option;
        EXPECT_CONTAINS(run.err, "an empty name names no file");
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    const std::string folder = Path("newdir/");
    const ToolResult run = Tool({"upgrade", sample, "--library", library, "-o", folder});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_SAME_SCENE(ReadFile(folder + "sample.json"), Upgraded());
    // A file where the slash names a folder: refused.
    WriteFile(Path("plain"), "a file");
    const ToolResult onFile = Tool({"upgrade", sample, "--library", library, "-o", Path("plain/")});
    EXPECT_EQ(onFile.exitCode, 2);
    EXPECT_EQ(ReadFile(Path("plain")), "a file");
}

TEST_F(HostileOutput, RewrittenFilesKeepTheirPermissionsAndOwner) {
    const std::string dot = Path("graph.dot");
    const std::string library2 = Path("translated.json");
    WriteFile(dot, "old graph");
    WriteFile(library2, "old library");
    ASSERT_EQ(::chmod(dot.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(library2.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(dot.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(library2.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(Tool({"demo", "--dot", dot}).exitCode, 0);
    ASSERT_EQ(Tool({"translate", library, "-o", library2}).exitCode, 0);
    EXPECT_NE(ReadFile(dot), "old graph");
    EXPECT_NE(ReadFile(library2), "old library");
    EXPECT_EQ(PermissionsOf(dot), 0600U);
    EXPECT_EQ(PermissionsOf(library2), 0640U);
    if (root) {
        struct stat status {};
        ASSERT_EQ(::stat(dot.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, 65534U);
        EXPECT_EQ(status.st_gid, 65534U);
    }
    EXPECT_EQ(Debris(work), std::vector<std::string>());
}

// A library that cannot be read is said once, as a usage error, and no folder is made.
TEST_F(HostileOutput, UnreadableLibraryIsOneUsageError) {
    const std::string out = Path("out");
    WriteFile(Path("broken.json"), "{ \"format\": ");
    WriteFile(Path("other.json"), Embedded("sample_scene.json"));
    for (const std::string& bad : {Path("missing.json"), Path("broken.json")}) {
        const ToolResult run =
            Tool({"upgrade", sample, Path("other.json"), "--library", bad, "-o", out});
        EXPECT_EQ(run.exitCode, 2) << run.err;
        const std::string name = bad.substr(bad.rfind('/') + 1);
        const std::size_t first = run.err.find(name);
        ASSERT_NE(first, std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(name, first + 1), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_FALSE(Exists(out));
    }
}

}  // namespace

#endif  // QUENASSET_TOOL
