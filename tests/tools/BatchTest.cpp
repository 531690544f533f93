// SPDX-License-Identifier: Apache-2.0
// The tool run over whole folders: the tree walked and mirrored, what is not a scene skipped,
// paths from outside kept inside the output folder, workers in parallel and dying, the journal
// and resume, the batch's one answer, and check.

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ToolTestSupport.h"

#ifdef QUENASSET_TOOL

namespace {

using Json = nlohmann::json;
using namespace tool_test;

// Runs the built tool as a separate process over scene trees in a scratch folder, then judges it
// by exit code, output files, JSON report and journal. Most tests go through `Tool` or `JsonRun`;
// `FilesOf` indexes the report by input path and `JournalLines` indexes the journal by output
// path. Tests that need to signal the tool or give it a terminal fork and exec it themselves, and
// two of them poll the journal to learn how far it has come. Runs into the same output folder
// share its journal, so the order of runs within a test matters.
#define EXPECT_CONTAINS(text, part) EXPECT_TRUE(Contains(text, part)) << "missing: " << (part)

// A scene holding nothing but its scene object, so there is nothing to convert: `check` counts it
// as unchanged, while `convert` still writes an output for it.
constexpr const char* kEmptyScene =
    R"({"format":"quenasset-scene","version":1,"objects":[{"id":1,"class":"KVyxScene","name":"Scene"}]})";

// The shell gets the path in single quotes, so it must not contain one. The assertion returns from
// this helper alone; the calling test carries on after a failure.
void MakeFolders(const std::string& path) {
    const std::string command = "mkdir -p '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

// The journal's lines that are whole, by output path, counting each path's lines.
std::map<std::string, int> JournalLines(const std::string& journal,
                                        std::map<std::string, Json>* last = nullptr) {
    // A journal that does not exist yet gives an empty map, which lets callers poll for it while
    // the tool is still starting.
    std::map<std::string, int> lines;
    std::ifstream in(journal);
    std::string line;
    while (std::getline(in, line)) {
        // Parsing without exceptions turns a half-written line into a discarded value, which is
        // then passed over. This matters because the journal is read while the tool writes it and
        // after it was killed.
        const Json entry = Json::parse(line, nullptr, false);
        if (entry.is_discarded() || !entry.contains("output"))
            continue;
        // Lines are counted per output, so a file journaled twice shows as 2. `last` is
        // overwritten on the way and ends up with the newest entry of each output.
        ++lines[entry["output"].get<std::string>()];
        if (last != nullptr)
            (*last)[entry["output"].get<std::string>()] = entry;
    }
    return lines;
}

// The batch part of a JSON report, each file's entry by input path.
std::map<std::string, Json> FilesOf(const Json& report) {
    // Keyed by the input path as the report spells it, for example `archive/rooms/b.json`,
    // including the folder named on the command line.
    std::map<std::string, Json> files;
    for (const Json& file : report["batch"]["files"])
        files[file["input"].get<std::string>()] = file;
    return files;
}

// Adds scene trees, a listing of outputs and a run with a parsed report to the sample-files
// fixture. The scenes made here have identical content, so tests can compare one output with
// another instead of with a stored result.
class BatchTest : public SampleFilesTest {
protected:
    BatchTest() : SampleFilesTest("batch") {}

    // A tree of scenes below `root` (relative to the scratch folder): the sample at each path.
    void Scenes(const std::vector<std::string>& paths) {
        for (const std::string& path : paths) {
            // The folder is made first: for `tree/b/c.json` the part before the last slash ends in
            // `tree/b`.
            const std::string full = Path(path);
            MakeFolders(full.substr(0, full.rfind('/')));
            WriteFile(full, Embedded("sample_scene.json"));
        }
    }

    // The files below `root`, relative to it, journal, kept reports and lock files left out.
    std::set<std::string> FilesBelow(const std::string& root) const {
        // A root that does not exist makes `cd` fail and gives an empty set. `find -type f`
        // neither lists symbolic links nor walks through them, so a link back up the tree cannot
        // repeat files here.
        std::set<std::string> found;
        // The list needs its full path because the command changes folder first. Its leading dot
        // keeps it out of the result when `root` is the scratch folder itself.
        const std::string list = Path(".list");
        const std::string command =
            "cd '" + root + "' && find . -type f | sed 's|^\\./||' > '" + list + "'";
        if (std::system(command.c_str()) != 0)
            return found;
        std::ifstream in(list);
        std::string line;
        while (std::getline(in, line)) {
            // Takes the last path component. Without a slash `rfind` gives `npos`, and adding 1
            // wraps to 0, so `a.json` is taken whole.
            const std::string name = line.substr(line.rfind('/') + 1);
            if (name != "quenasset-journal.jsonl" && name != "quenasset-reports.jsonl" &&
                name.front() != '.')
                found.insert(line);
        }
        return found;
    }

    // Runs the tool with a JSON report and checks its exit code. Failures are recorded with EXPECT
    // because ASSERT cannot be used in a function that returns a value; output that is not JSON is
    // recorded too and yields an empty object.
    Json JsonRun(std::vector<std::string> arguments, int expectedExit) {
        arguments.push_back("--report");
        arguments.push_back("json");
        const ToolResult run = Tool(arguments, true);
        EXPECT_EQ(run.exitCode, expectedExit) << run.err;
        const Json report = Json::parse(run.out, nullptr, false);
        EXPECT_FALSE(report.is_discarded()) << run.out.substr(0, 400) << run.err;
        return report.is_discarded() ? Json::object() : report;
    }
};

TEST_F(BatchTest, AFolderIsWalkedAndMirroredAndWhatIsNotASceneIsSkippedWithItsReason) {
    Scenes({"archive/a.json", "archive/rooms/b.json", "archive/rooms/deep/c.json"});
    WriteFile(Path("archive/rooms/notes.txt"), "not a scene");
    WriteFile(Path("archive/rooms/broken.json"), "garbage");
    WriteFile(Path("archive/library.json"), Embedded("default_library.json"));
    ASSERT_EQ(::symlink("..", Path("archive/rooms/deep/up").c_str()), 0);

    // Skipped files do not fail a batch, so the expected exit code is 0 in spite of the broken
    // file, the library and the link.
    const Json report =
        JsonRun({"convert", "archive", "--library", "library.json", "-o", "out", "-j", "2"}, 0);
    // Outputs are mirrored relative to the folder given: `archive/rooms/b.json` becomes
    // `rooms/b.json`, without `archive`.
    EXPECT_EQ(FilesBelow(Path("out")),
              (std::set<std::string>{"a.json", "rooms/b.json", "rooms/deep/c.json"}));
    const std::map<std::string, Json> files = FilesOf(report);
    EXPECT_EQ(files.at("archive/rooms/broken.json")["outcome"], "skipped");
    EXPECT_EQ(files.at("archive/rooms/broken.json")["errorCode"], "not-scene-file");
    EXPECT_EQ(files.at("archive/library.json")["outcome"], "skipped");
    EXPECT_CONTAINS(files.at("archive/library.json")["error"].get<std::string>(),
                    "not a scene file");
    // `up` points from `archive/rooms/deep` to `archive/rooms`, a folder the walk is already
    // inside, so following it would not end.
    EXPECT_EQ(files.at("archive/rooms/deep/up")["errorCode"], "link-loop");
    // A file whose name does not fit the default pattern is not reported at all, unlike
    // `broken.json`, which fits by name and is skipped for its content.
    EXPECT_EQ(files.count("archive/rooms/notes.txt"), 0u);
    const Json& totals = report["batch"]["totals"];
    EXPECT_EQ(totals["converted"], 3);
    // The three are `broken.json`, `library.json` and the link `up`.
    EXPECT_EQ(totals["skipped"], 3);
    EXPECT_EQ(totals["failed"], 0);
    // The report keeps the batch's order: the folder's entries sorted by name.
    ASSERT_EQ(report["scenes"].size(), 3u);
    EXPECT_EQ(report["scenes"][0]["file"], "archive/a.json");
    EXPECT_EQ(report["scenes"][2]["file"], "archive/rooms/deep/c.json");
}

TEST_F(BatchTest, GlobsChooseTheFilesOfAFolder) {
    Scenes({"tree/a.json", "tree/old/b.json", "tree/new/c.scene", "tree/new/d.json"});
    struct Case {
        std::vector<std::string> options;
        std::set<std::string> taken;
    };
    const Case cases[] = {
        {{}, {"tree/a.json", "tree/old/b.json", "tree/new/d.json"}},
        {{"--exclude", "old"}, {"tree/a.json", "tree/new/d.json"}},
        {{"--exclude", "new/*"}, {"tree/a.json", "tree/old/b.json"}},
        {{"--include", "*.scene"}, {"tree/new/c.scene"}},
        {{"--include", "new/*", "--exclude", "*.json"}, {"tree/new/c.scene"}},
        {{"--include", "*.json", "--include", "*.scene", "--exclude", "a.json"},
         {"tree/old/b.json", "tree/new/c.scene", "tree/new/d.json"}},
    };
    for (const Case& test : cases) {
        std::vector<std::string> arguments{"check", "tree", "--library", "library.json"};
        arguments.insert(arguments.end(), test.options.begin(), test.options.end());
        // The exit code is 1 in each case because at least one sample scene is taken, and the
        // sample holds objects that the library has no definition for.
        const Json report = JsonRun(arguments, 1);
        std::set<std::string> taken;
        for (const auto& [input, file] : FilesOf(report))
            taken.insert(input);
        EXPECT_EQ(taken, test.taken) << ::testing::PrintToString(test.options);
    }
}

TEST_F(BatchTest, PathsFromAFileListNeverLeadOutsideTheOutputFolder) {
    Scenes({"work/inner/a.json", "elsewhere/b.json", "c.json"});
    // Four lines: a relative path, an absolute one, one that goes through `..`, and an empty one
    // that must be passed over.
    WriteFile(Path("list.txt"), "work/inner/a.json\n" + Path("elsewhere/b.json") +
                                    "\n./work/../c.json\n\n");
    const ToolResult run =
        Tool({"convert", "--files-from", "list.txt", "--library", "library.json", "-o",
              "work/out"},
             true);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // A relative path is mirrored as it is; an absolute one or one through .. by its name.
    EXPECT_EQ(FilesBelow(Path("work/out")),
              (std::set<std::string>{"work/inner/a.json", "b.json", "c.json"}));
    // The output folder lies inside `work`, so an output that climbed out of it by one level would
    // show up in this listing.
    EXPECT_EQ(FilesBelow(Path("work")),
              (std::set<std::string>{"inner/a.json", "out/work/inner/a.json", "out/b.json",
                                     "out/c.json"}));

    // An output folder's subfolder that is a link out of it is not written through.
    MakeFolders(Path("outside"));
    MakeFolders(Path("out2"));
    ASSERT_EQ(::symlink(Path("outside").c_str(), Path("out2/work").c_str()), 0);
    // The link stands exactly where `work/inner/a.json` would be mirrored. That file must fail,
    // hence the exit code 1, while `c.json` in the same run is still written.
    const ToolResult linked = Tool(
        {"convert", "work/inner/a.json", "c.json", "--library", "library.json", "-o", "out2", "-j",
         "1"},
        true);
    EXPECT_EQ(linked.exitCode, 1);
    EXPECT_CONTAINS(linked.err, "leads outside the output folder");
    EXPECT_TRUE(FilesBelow(Path("outside")).empty());
    EXPECT_TRUE(Exists(Path("out2/c.json")));
}

TEST_F(BatchTest, OutputsOverEachOtherOrOverInputsAreRefusedBeforeAnyWork) {
    Scenes({"one/room.json", "two/room.json", "two/other.json"});
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // In the first case both folders are mirrored from their own root, so each `room.json` maps to
    // `out/room.json`. The next two aim a report at an input scene and at the library, and the
    // fourth names an existing file as the output folder.
    const Case cases[] = {
        {{"convert", "one", "two", "--library", "library.json", "-o", "out"},
         "one/room.json and two/room.json would both be written to out/room.json"},
        {{"convert", "two", "--library", "library.json", "-o", "out", "--report-file",
          "two/other.json"},
         "--report-file two/other.json: is a file this batch reads"},
        {{"convert", "two", "--library", "library.json", "-o", "out", "--report-html",
          "library.json"},
         "--report-html library.json: is a file this batch reads"},
        {{"convert", "two", "--library", "library.json", "-o", "two/other.json"},
         "a batch writes into a folder, and this is a file"},
        // One file with a batch option: `-o out` would be the file the one-file command writes.
        {{"convert", "two/room.json", "--library", "library.json", "-o", "out", "--report-html",
          "page.html"},
         "-o out: a batch option writes into a folder, and none of that name exists"},
    };
    for (const Case& test : cases) {
        const ToolResult run = Tool(test.arguments, true);
        EXPECT_EQ(run.exitCode, 2) << test.message;
        EXPECT_CONTAINS(run.err, test.message);
        // Checked after each case: a refused batch must not even have created its output folder.
        EXPECT_FALSE(Exists(Path("out")));
    }
    // Two cases pointed an output at this input, so its content shows that the refusal came before
    // the file was opened for writing.
    EXPECT_EQ(ReadFile(Path("two/other.json")), Embedded("sample_scene.json"));
    EXPECT_FALSE(Exists(Path("page.html")));
    // Asked for with a trailing slash, the folder is made.
    const ToolResult slash = Tool({"convert", "two/room.json", "--library", "library.json", "-o",
                                   "out/", "--report-html", "page.html"},
                                  true);
    EXPECT_EQ(slash.exitCode, 0) << slash.err;
    // A file named on the command line keeps its relative path, `two/` included, whereas a
    // folder's files are mirrored from inside that folder.
    EXPECT_TRUE(Exists(Path("out/two/room.json")));
}

TEST_F(BatchTest, OutputsWithManyWorkersAreByteIdenticalToOneWorker) {
    Scenes({"tree/a.json", "tree/b/b.json", "tree/b/c.json", "tree/d/e/f.json", "tree/g.json"});
    WriteFile(Path("tree/empty.json"), kEmptyScene);
    // One output folder per worker count, `out1` and `out3`; a shared folder would let the second
    // run resume from the first one's journal.
    for (const char* jobs : {"1", "3"}) {
        const ToolResult run = Tool({"convert", "tree", "--library", "library.json", "-o",
                                     std::string("out") + jobs, "-j", jobs, "-q"},
                                    true);
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    const std::set<std::string> files = FilesBelow(Path("out1"));
    // Five samples and the empty scene. Fixing the number first keeps the comparison below from
    // passing on two empty folders.
    ASSERT_EQ(files.size(), 6u);
    EXPECT_EQ(FilesBelow(Path("out3")), files);
    for (const std::string& file : files)
        EXPECT_EQ(ReadFile(Path("out1/" + file)), ReadFile(Path("out3/" + file))) << file;
}

TEST_F(BatchTest, AWorkerKilledMidFileFailsThatFileAloneAndTheNextRunRetriesIt) {
    Scenes({"tree/a.json", "tree/b.json", "tree/c.json", "tree/d.json"});
    // The test hook: a worker about to convert b.json kills itself.
    ASSERT_EQ(::setenv("QUENASSET_TEST_KILL_WORKER_ON", "b.json", 1), 0);
    // The hook travels through the environment, which the tool and its workers inherit. It is
    // unset right after this run, or the retry below and later tests in this process would lose
    // their worker too.
    const Json report =
        JsonRun({"convert", "tree", "--library", "library.json", "-o", "out", "-j", "2"}, 1);
    ::unsetenv("QUENASSET_TEST_KILL_WORKER_ON");
    const std::map<std::string, Json> files = FilesOf(report);
    EXPECT_EQ(files.at("tree/b.json")["outcome"], "failed");
    EXPECT_EQ(files.at("tree/b.json")["errorCode"], "worker-died");
    EXPECT_CONTAINS(files.at("tree/b.json")["error"].get<std::string>(), "killed by signal 9");
    EXPECT_EQ(report["batch"]["totals"]["converted"], 3);
    // The dead worker must leave no partial `b.json`, and its loss must not cost the three other
    // files.
    EXPECT_EQ(FilesBelow(Path("out")), (std::set<std::string>{"a.json", "c.json", "d.json"}));

    const Json again =
        JsonRun({"convert", "tree", "--library", "library.json", "-o", "out", "-j", "2"}, 0);
    // The three finished files come from the journal. `b.json` is tried again without
    // `--retry-failed`, unlike a scene that cannot be parsed, whose failure is kept until that
    // option is given.
    EXPECT_EQ(again["batch"]["totals"]["resumed"], 3);
    EXPECT_FALSE(FilesOf(again).at("tree/b.json")["resumed"].get<bool>());
    EXPECT_EQ(ReadFile(Path("out/b.json")), ReadFile(Path("out/a.json")));
}

TEST_F(BatchTest, AnInterruptedBatchResumesWithEveryFileConvertedExactlyOnce) {
    std::vector<std::string> scenes;
    // Names run from `f100` to `f139`; equal width makes the sorted order the numeric order, so
    // `f139` is the last file of the batch.
    for (int i = 0; i < 40; ++i)
        scenes.push_back("tree/f" + std::to_string(100 + i) + ".json");
    Scenes(scenes);
    const std::string journal = Path("out/quenasset-journal.jsonl");

    const pid_t child = ::fork();
    // The child must not return into the test framework, so it ends in `_exit` when the exec
    // fails. Its output goes to /dev/null to keep it out of the test log.
    if (child == 0) {
        ::chdir(folder.c_str());
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execl(QUENASSET_TOOL, QUENASSET_TOOL, "convert", "tree", "--library", "library.json",
                "-o", "out", "-j", "2", "-q", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits for five journaled files, so the kill lands in the middle of the batch; the deadline
    // keeps a tool that makes no progress from hanging the test.
    while (JournalLines(journal).size() < 5 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Counted again once the tool is reaped, because more files may have been journaled between
    // the last poll and the kill. The resumed run must report exactly this number.
    const std::size_t before = JournalLines(journal).size();
    ASSERT_GE(before, 5u);
    // With 40 of 40 journaled there is nothing left to resume, so the test has no case to check.
    if (before == scenes.size())
        GTEST_SKIP() << "the batch finished before it could be stopped";
    // A power cut in the middle of a line.
    {
        std::ofstream torn(journal, std::ios::app);
        // The text stops inside a key and has no newline, so whatever is appended next without
        // care would join the same line.
        torn << R"({"input":"tree/f139.json","output":"f139.json","si)";
    }

    const ToolResult resumed =
        Tool({"convert", "tree", "--library", "library.json", "-o", "out", "-j", "2", "--summary"},
             true);
    EXPECT_EQ(resumed.exitCode, 0) << resumed.err;
    EXPECT_CONTAINS(resumed.out, std::to_string(before) + " files were done by an earlier run");
    std::map<std::string, Json> last;
    const std::map<std::string, int> lines = JournalLines(journal, &last);
    // An entry glued to the torn text would not parse and its path would be missing here, so
    // finding all 40 also shows that the broken tail did not swallow a new line.
    ASSERT_EQ(lines.size(), scenes.size());
    for (const auto& [output, count] : lines) {
        // Two lines would mean that a file finished before the kill was converted again by the
        // resumed run.
        EXPECT_EQ(count, 1) << output << " is in the journal more than once";
        EXPECT_EQ(last[output]["outcome"], "converted") << output;
        EXPECT_EQ(ReadFile(Path("out/" + output)), ReadFile(Path("out/f100.json"))) << output;
    }
    // No temporary file of the stopped run's workers is left behind.
    const std::string temporaries = Path(".temporaries");
    ASSERT_EQ(std::system(("find '" + Path("out") + "' -name '*.tmp-*' > '" + temporaries + "'").c_str()), 0);
    EXPECT_EQ(ReadFile(temporaries), "");
    // Run again once finished: everything skipped, nothing converted.
    const Json third = JsonRun({"convert", "tree", "--library", "library.json", "-o", "out"}, 0);
    // The 40 now include the files of both earlier runs. Resumed files have an entry in the batch
    // part but no scene section.
    EXPECT_EQ(third["batch"]["totals"]["resumed"], 40);
    EXPECT_TRUE(third["scenes"].empty());
}

// The processes whose parent is `pid`.
std::vector<pid_t> ChildrenOf(pid_t pid) {
    // The kernel lists here the children started by the process's main thread, separated by
    // spaces. A process that has ended gives an empty list. The result is a snapshot: a listed
    // process may be gone by the time it is used.
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> children;
    for (pid_t child = 0; in >> child;)
        children.push_back(child);
    return children;
}

// Works for direct children of this test process alone; for another pid `waitid` fails and the
// answer is false.
bool Running(pid_t pid) {
    siginfo_t info{};
    // WNOWAIT leaves an ended child to be reaped, so the test's own `waitpid` still gets its
    // status. With WNOHANG the call also succeeds while the child runs and then leaves `si_pid` at
    // 0, which is how the two are told apart.
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

// The worker of `tool` (not `other`) held by the stall hook: one whose file's process has stood
// for a while once `journal` has `lines` lines; -1 once `deadline` has passed or `tool` ended.
pid_t HeldWorker(pid_t tool, const std::string& journal, std::size_t lines,
                 std::chrono::steady_clock::time_point deadline, pid_t other = -1) {
    // The worker and its file's process are watched as a pair. A worker that makes progress gets a
    // new process for its next file, which changes the pair and restarts the clock; a stalled one
    // keeps the same pair.
    pid_t candidate = -1;
    pid_t file = -1;
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline && Running(tool)) {
        pid_t worker = -1;
        pid_t process = -1;
        // The line count says which file is in hand: with one worker and `a.json` journaled, the
        // next file is `b.json`.
        if (JournalLines(journal).size() >= lines) {
            for (const pid_t child : ChildrenOf(tool)) {
                const std::vector<pid_t> files = ChildrenOf(child);
                // A worker between files has no child and is not a candidate. `other` is left out
                // because a worker that was just signalled may still be listed for a moment.
                if (child != other && files.size() == 1) {
                    worker = child;
                    process = files.front();
                }
            }
        }
        if (worker != candidate || process != file) {
            candidate = worker;
            file = process;
            since = std::chrono::steady_clock::now();
        } else if (candidate > 0 &&
                   std::chrono::steady_clock::now() - since > std::chrono::milliseconds(300)) {
            return candidate;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

TEST_F(BatchTest, AWorkerStoppedBySigtermLeavesItsFileForTheNextRunNotFailed) {
    // A scheduler cancelling a job sends SIGTERM to each of its processes, the workers among them,
    // in no set order: a worker may end before the tool has its own signal.
    Scenes({"tree/a.json", "tree/b.json", "tree/c.json"});
    const std::string journal = Path("out/quenasset-journal.jsonl");
    const pid_t tool = ::fork();
    // The child puts itself into a process group of its own, so that the signal to `-tool` reaches
    // the tool and its workers but not this test. The stall hook is set in the child alone, so the
    // later resumed run is not held.
    if (tool == 0) {
        ::setpgid(0, 0);
        ::chdir(folder.c_str());
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::setenv("QUENASSET_TEST_STALL_WORKER_ON", "b.json", 1);
        ::execl(QUENASSET_TOOL, QUENASSET_TOOL, "convert", "tree", "--library", "library.json",
                "-o", "out", "-j", "1", "-q", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The group is set from this side as well: whichever process runs first, the group exists
    // before a signal is sent to it.
    ASSERT_GT(tool, 0);
    ::setpgid(tool, tool);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const pid_t held = HeldWorker(tool, journal, 1, deadline);
    // The assertion below returns from the test, so a tool still running has to be stopped first.
    if (held < 0)
        ::kill(tool, SIGKILL);
    ASSERT_GT(held, 0) << "no worker was held on b.json";
    // The worker and its file's process stopped, the tool not (yet): b.json goes to a new worker.
    for (const pid_t process : ChildrenOf(held))
        ::kill(process, SIGTERM);
    ::kill(held, SIGTERM);
    // The result is checked only after the tool has been signalled and reaped, so a failure here
    // leaves no process behind.
    const pid_t heldAgain = HeldWorker(tool, journal, 1, deadline, held);
    // Then the whole job, as a cancel stops it.
    ::kill(-tool, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(tool, &status, 0), tool);
    EXPECT_GT(heldAgain, 0) << "b.json was not given to a new worker";
    // The tool must catch the signal and exit by itself with 128 + 15 = 143; being killed by the
    // signal would make WIFEXITED false.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
    // Neither of the two stopped attempts at `b.json` may be journaled, since a failed entry would
    // be kept and the next run would not convert it.
    EXPECT_EQ(JournalLines(journal), (std::map<std::string, int>{{"a.json", 1}}));

    const ToolResult resumed =
        Tool({"convert", "tree", "--library", "library.json", "-o", "out", "-q"}, true);
    EXPECT_EQ(resumed.exitCode, 0) << resumed.err;
    std::map<std::string, Json> last;
    EXPECT_EQ(JournalLines(journal, &last),
              (std::map<std::string, int>{{"a.json", 1}, {"b.json", 1}, {"c.json", 1}}));
    EXPECT_EQ(last["b.json"]["outcome"], "converted");
    EXPECT_EQ(ReadFile(Path("out/b.json")), ReadFile(Path("out/a.json")));
}

TEST_F(BatchTest, AChangedInputLibraryOrOptionInvalidatesJournalLines) {
    Scenes({"tree/a.json", "tree/b.json"});
    // This file counts as failed, not skipped, so each run below exits with 1 even when the
    // samples are fine.
    WriteFile(Path("tree/broken.json"), "{ not json");
    const std::vector<std::string> base{"convert", "tree", "--library", "library.json", "-o",
                                        "out"};
    JsonRun(base, 1);
    // The inputs whose result was taken from the journal; what is missing from the set was worked
    // on again.
    const auto resumedOf = [](const Json& report) {
        std::set<std::string> resumed;
        for (const auto& [input, file] : FilesOf(report)) {
            if (file["resumed"].get<bool>())
                resumed.insert(input);
        }
        return resumed;
    };
    const std::set<std::string> all{"tree/a.json", "tree/b.json", "tree/broken.json"};
    // A recorded failure is reused like a success as long as nothing has changed.
    EXPECT_EQ(resumedOf(JsonRun(base, 1)), all);

    // --retry-failed redoes the failed file only; --force redoes every file.
    std::vector<std::string> retry = base;
    retry.push_back("--retry-failed");
    EXPECT_EQ(resumedOf(JsonRun(retry, 1)), (std::set<std::string>{"tree/a.json", "tree/b.json"}));
    std::vector<std::string> force = base;
    force.push_back("--force");
    EXPECT_TRUE(resumedOf(JsonRun(force, 1)).empty());

    // A changed input is converted again, the others not.
    WriteFile(Path("tree/b.json"), Embedded("sample_scene.json") + "\n");
    // The added newline leaves the scene's meaning alone, yet the file is redone: changed text is
    // enough.
    EXPECT_EQ(resumedOf(JsonRun(base, 1)),
              (std::set<std::string>{"tree/a.json", "tree/broken.json"}));
    // An option that changes the result, and a changed library, redo everything.
    std::vector<std::string> standard = base;
    standard.push_back("--standard-materials");
    EXPECT_TRUE(resumedOf(JsonRun(standard, 1)).empty());
    WriteFile(library, Embedded("default_library.json") + " ");
    // The extra space changes the library's text but not its JSON value, and still each file is
    // redone.
    EXPECT_TRUE(resumedOf(JsonRun(standard, 1)).empty());
    // The same command once more, to show that the journal has taken over the new option and
    // library and does not redo everything for good.
    EXPECT_EQ(resumedOf(JsonRun(standard, 1)), all);
    // A removed output is written again.
    ASSERT_EQ(::unlink(Path("out/a.json").c_str()), 0);
    // The journal line of `a.json` still fits its input, but a line counts only while its output
    // exists.
    EXPECT_EQ(resumedOf(JsonRun(standard, 1)),
              (std::set<std::string>{"tree/b.json", "tree/broken.json"}));
}

TEST_F(BatchTest, AFolderConvertedInPlaceIsSkippedWhenRunAgainAndRedoneWhenChanged) {
    Scenes({"tree/a.json", "tree/sub/b.json"});
    const std::vector<std::string> inPlace{"convert", "tree", "--library", "library.json", "-o",
                                           "tree"};
    // The first run replaces each input with its own output, so the file no longer holds what was
    // read when the journal line was written.
    const Json first = JsonRun(inPlace, 0);
    EXPECT_EQ(first["batch"]["totals"]["converted"], 2);
    EXPECT_NE(ReadFile(Path("tree/a.json")), Embedded("sample_scene.json"));
    // The tool must recognise its own output as an input already done; otherwise each run would
    // convert converted scenes again.
    EXPECT_EQ(JsonRun(inPlace, 0)["batch"]["totals"]["resumed"], 2);
    // Putting the original scene back is a change against the converted file, so `a.json` is
    // redone and `b.json` is not.
    WriteFile(Path("tree/a.json"), Embedded("sample_scene.json"));
    const std::map<std::string, Json> files = FilesOf(JsonRun(inPlace, 0));
    EXPECT_FALSE(files.at("tree/a.json")["resumed"].get<bool>());
    EXPECT_TRUE(files.at("tree/sub/b.json")["resumed"].get<bool>());
}

TEST_F(BatchTest, TheAnswerAggregatesReasonsAcrossFilesMostFrequentFirst) {
    Scenes({"tree/a.json", "tree/b.json", "tree/c/d.json"});
    WriteFile(Path("tree/empty.json"), kEmptyScene);
    const ToolResult run = Tool({"check", "tree", "--library", "library.json"}, true);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_CONTAINS(run.out, "check: 4 files: 3 to convert, 1 unchanged, 0 skipped, 0 failed");
    // Each of the three samples has two objects with this reason, so 3 files give 6 objects.
    EXPECT_CONTAINS(run.out, "no definition \"Travertine\" in the library [no-definition]: 3 "
                             "files, 6 objects (tree/a.json, tree/b.json, tree/c/d.json)");

    const Json report = JsonRun({"check", "tree", "--library", "library.json"}, 1);
    const Json& reasons = report["batch"]["reasons"];
    ASSERT_GE(reasons.size(), 2u);
    // The order goes by the number of objects; equal counts may stand in either order.
    for (std::size_t i = 1; i < reasons.size(); ++i)
        EXPECT_GE(reasons[i - 1]["objects"], reasons[i]["objects"]);
    bool found = false;
    for (const Json& reason : reasons) {
        if (reason["code"] == "no-definition") {
            found = true;
            EXPECT_EQ(reason["files"], 3);
            EXPECT_EQ(reason["objects"], 6);
        }
    }
    EXPECT_TRUE(found);
    // The same 3 × 2 objects: in these scenes the missing definition accounts for everything
    // convertible that was left alone.
    EXPECT_EQ(report["batch"]["totals"]["convertibleLeftAlone"], 6);
}

TEST_F(BatchTest, CheckWritesNothingAndExitsOneOnlyWhenSomethingConvertibleIsLeftAlone) {
    Scenes({"left/a.json"});
    MakeFolders(Path("clean/sub"));
    WriteFile(Path("clean/sub/empty.json"), kEmptyScene);
    // Taken before the first run and compared at the end, so it covers the refused commands as
    // well.
    const std::set<std::string> before = FilesBelow(folder);
    struct Case {
        std::vector<std::string> arguments;
        int exit;
    };
    // The exit codes are 0 when nothing convertible is left, 1 when something is, even if another
    // folder has nothing to convert, and 2 when the command itself is wrong: no library, or an
    // output folder given to `check`.
    const Case cases[] = {
        {{"check", "clean", "--library", "library.json"}, 0},
        {{"check", "left", "clean", "--library", "library.json"}, 1},
        {{"check", "clean"}, 2},
        {{"check", "clean", "--library", "library.json", "-o", "out"}, 2},
    };
    for (const Case& test : cases) {
        const ToolResult run = Tool(test.arguments, true);
        EXPECT_EQ(run.exitCode, test.exit) << ::testing::PrintToString(test.arguments) << run.err;
    }
    // A scene that fails to be read fails the check too.
    WriteFile(Path("clean/torn.json"), "{\"format\": \"quenasset-scene\", \"objects\": [");
    EXPECT_EQ(Tool({"check", "clean", "--library", "library.json"}, true).exitCode, 1);
    std::set<std::string> after = FilesBelow(folder);
    after.erase("clean/torn.json");
    EXPECT_EQ(after, before);
}

TEST_F(BatchTest, ProgressIsOneStatusLineOnATerminalAndNothingElsewhere) {
    Scenes({"tree/a.json", "tree/b.json", "tree/c.json"});
    int terminal = -1;
    // The child gets a new terminal as its standard streams. It then sends standard output to a
    // file, so what is read from the terminal is what the tool writes to standard error.
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        ::chdir(folder.c_str());
        const int out = ::open(".report", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, STDOUT_FILENO);
        ::execl(QUENASSET_TOOL, QUENASSET_TOOL, "convert", "tree", "--library", "library.json",
                "-o", "out", "-j", "2", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    std::string screen;
    char chunk[4096];
    for (;;) {
        // Reading comes before `waitpid`, or the tool could block on a full terminal buffer while
        // the test waits for it to end. On Linux the read fails with an error once the other end
        // is closed, so a negative result is the usual end here.
        const ssize_t got = ::read(terminal, chunk, sizeof chunk);
        if (got <= 0)
            break;
        screen.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(terminal);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen;
    // A carriage return and the erase-to-end-of-line sequence come before the count, so each
    // update overwrites the one before on the same line.
    EXPECT_CONTAINS(screen, "\r\033[K[3/3]");
    EXPECT_CONTAINS(screen, "files/s");
    EXPECT_CONTAINS(screen, "0 failed");
    EXPECT_CONTAINS(ReadFile(Path(".report")), "batch: 3 files: 3 converted");

    // Standard error that is a file gets no status line.
    const ToolResult run =
        Tool({"convert", "tree", "--library", "library.json", "-o", "out2", "-j", "2"}, true);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
// Clang answers through `__has_feature`. The question stands in a nested `#if` because a compiler
// without that macro could not parse it in the same condition.
#define QUENASSET_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// GCC announces its address sanitizer with this macro. If both branches apply, the two definitions
// are identical, which the preprocessor accepts.
#define QUENASSET_SANITIZED 1
#endif

TEST_F(BatchTest, AFileTooBigForMaxMemoryFailsAloneWithAClearMessage) {
#ifdef QUENASSET_SANITIZED
    GTEST_SKIP() << "a sanitizer's own reservations do not fit in an address-space limit";
#endif
    Scenes({"tree/small.json"});
    Json big = Json::parse(Embedded("sample_scene.json"));
    // Ends one above the highest id in the sample, so the added nodes cannot clash with existing
    // objects.
    long long next = 0;
    for (const Json& object : big["objects"])
        next = std::max(next, object["id"].get<long long>() + 1);
    Json& objects = big["objects"];
    // Starts at the array's size as the mark for "not found", which the assertion below checks.
    std::size_t scene = objects.size();
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]["class"] == "KVyxScene")
            scene = i;
    }
    ASSERT_LT(scene, objects.size());
    Json nodes = Json::array();
    // The 100000 nodes are listed as sources of the scene object, so they belong to the scene and
    // are not loose entries.
    for (int i = 0; i < 100000; ++i, ++next) {
        nodes.push_back({{"id", next}, {"class", "KVyxNode"}, {"name", "N" + std::to_string(i)}});
        objects[scene]["sources"].push_back(next);
    }
    for (Json& node : nodes)
        objects.push_back(std::move(node));
    WriteFile(Path("tree/big.json"), big.dump());
    // `small.json` goes through the same run under the same 64 MiB limit, which shows that the
    // limit costs the big file alone; that one failure makes the exit code 1.
    const Json report = JsonRun(
        {"convert", "tree", "--library", "library.json", "-o", "out", "--max-memory", "64M"}, 1);
    const std::map<std::string, Json> files = FilesOf(report);
    EXPECT_EQ(files.at("tree/big.json")["errorCode"], "out-of-memory");
    EXPECT_CONTAINS(files.at("tree/big.json")["error"].get<std::string>(),
                    "ran out of memory (it needs more than --max-memory 64 MiB)");
    EXPECT_EQ(files.at("tree/small.json")["outcome"], "converted");
    EXPECT_EQ(FilesBelow(Path("out")), (std::set<std::string>{"small.json"}));
}

}  // namespace

#endif
