// SPDX-License-Identifier: Apache-2.0
// A batch split into shares: the shares themselves (every input in exactly one, balanced by size,
// the same whatever order the inputs come in), `--shard`'s value and the job array's variables,
// the journals' names, and the tool run share by share: the merged report equal to one
// machine's, resume across the shares' journals, and what merge says of a batch not finished.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "ToolTestSupport.h"
#include "tools/engine/Journal.h"
#include "tools/engine/Shards.h"

namespace {

using Json = nlohmann::json;
using namespace tool_test;
using quenasset_tool::AssignShares;

// Runs share assignment over made-up batches, then checks the result's range, balance and spread,
// and its independence of input order. The cases take in an empty batch, a single share, as many
// shares as inputs, and fewer inputs than shares, where some shares must stay empty.
TEST(ShardShares, CoverEveryInputOnceBalancedAndTheSameInAnyOrder) {
    struct Case {
        std::size_t inputs;
        int count;
    };
    for (const Case& c : {Case{0, 3}, Case{1, 4}, Case{7, 1}, Case{10, 10}, Case{5, 8},
                          Case{1000, 4}, Case{997, 13}}) {
        SCOPED_TRACE(std::to_string(c.inputs) + " inputs in " + std::to_string(c.count));
        std::vector<std::string> keys;
        std::vector<std::uint64_t> sizes;
        std::uint64_t seed = 12345;
        for (std::size_t i = 0; i < c.inputs; ++i) {
            // The fixed seed and the wrapping unsigned arithmetic give the same sizes on every
            // run, so a failure can be repeated. The roll is taken from the high bits because the
            // low bits of such a generator repeat after short periods.
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            keys.push_back("folder" + std::to_string(i % 7) + "/scene" + std::to_string(i) + ".json");
            // Mostly small files, a few large ones, some of one size.
            const std::uint64_t roll = seed >> 33;
            // A roll of 20 gives 1000020 bytes, 9 gives 4096 and 11 gives 11. No size here is
            // zero, since a roll divisible by 20000 is also divisible by 10 and takes the first
            // branch. The check that every share gets a file counts on this.
            sizes.push_back(roll % 10 == 0 ? 1000000 + roll % 5000000 : roll % 3 == 0 ? 4096 : roll % 20000);
        }
        const std::vector<int> shares = AssignShares(keys, sizes, c.count);
        ASSERT_EQ(shares.size(), c.inputs);
        std::vector<std::uint64_t> bytes(static_cast<std::size_t>(c.count), 0);
        std::vector<std::size_t> files(static_cast<std::size_t>(c.count), 0);
        for (std::size_t i = 0; i < c.inputs; ++i) {
            // Shares are numbered from 1, so the tallies below subtract 1. These two checks must
            // stop the test on failure, because a share outside 1 to count would index past the
            // vectors.
            ASSERT_GE(shares[i], 1);
            ASSERT_LE(shares[i], c.count);
            bytes[static_cast<std::size_t>(shares[i] - 1)] += sizes[i];
            ++files[static_cast<std::size_t>(shares[i] - 1)];
        }
        // Largest first onto the lightest: no share is heavier than the lightest by more than
        // one file's size.
        if (c.inputs > 0) {
            // The guard keeps an empty batch away from this line, where max_element would return
            // the end iterator and reading it would be undefined.
            const std::uint64_t largest = *std::max_element(sizes.begin(), sizes.end());
            const auto [light, heavy] = std::minmax_element(bytes.begin(), bytes.end());
            EXPECT_LE(*heavy - *light, largest);
        }
        // With sizes above zero and at least as many inputs as shares, placing each file on the
        // lightest share fills every empty share before any gets a second file. The cases with
        // fewer inputs than shares cannot meet this, so they are left out.
        if (c.inputs >= static_cast<std::size_t>(c.count)) {
            for (const std::size_t count : files)
                EXPECT_GT(count, 0u);
        }
        // The inputs given in another order get the same shares.
        std::vector<std::size_t> order(c.inputs);
        // Reversing and then rotating by a third moves the inputs well away from their places
        // without randomness. For 10 inputs the order becomes 6 5 4 3 2 1 0 9 8 7.
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::reverse(order.begin(), order.end());
        std::rotate(order.begin(), order.begin() + static_cast<long>(c.inputs / 3), order.end());
        std::vector<std::string> shuffledKeys;
        std::vector<std::uint64_t> shuffledSizes;
        for (const std::size_t i : order) {
            shuffledKeys.push_back(keys[i]);
            shuffledSizes.push_back(sizes[i]);
        }
        const std::vector<int> again = AssignShares(shuffledKeys, shuffledSizes, c.count);
        // Position j of the second call holds the input that was at order[j] in the first. Many
        // files share the size 4096, so this holds only if ties between equal sizes are settled by
        // something that travels with the input, such as its unique key, and not by its position.
        for (std::size_t j = 0; j < c.inputs; ++j)
            EXPECT_EQ(again[j], shares[order[j]]) << keys[order[j]];
    }
}

// Empty files add nothing to a share's bytes, so byte totals alone would leave all shares tied
// forever and could pile every file onto the first one. The expected result needs the tie to move
// on from share to share.
TEST(ShardShares, EmptyFilesAreSpreadAndTheLargestGoFirstToTheLowestShare) {
    const std::vector<int> empty = AssignShares({"a", "b", "c", "d", "e", "f"}, {0, 0, 0, 0, 0, 0}, 3);
    EXPECT_EQ(empty, (std::vector<int>{1, 2, 3, 1, 2, 3}));
    // 9 to share 1, 8 to 2, 7 to 3, then the lightest: 3 (7) takes 5, 2 (8) takes 1.
    const std::vector<int> shares = AssignShares({"e", "d", "c", "b", "a"}, {1, 5, 7, 8, 9}, 3);
    // The answer is in the order of the inputs, not of the sizes: e, d, c, b, a. The shares end
    // with 9, 8 + 1 = 9 and 7 + 5 = 12 bytes.
    EXPECT_EQ(shares, (std::vector<int>{2, 3, 3, 2, 1}));
}

TEST(ShardValue, KOfNAndTheJobArraysVariables) {
    struct Case {
        std::string text;
        std::map<std::string, std::string> environment;
        int index;  // 0: refused
        int count;
        std::string message;
    };
    const std::map<std::string, std::string> none;
    // K/N is read strictly: signs, blanks, leading zeros, extra parts and numbers too large are
    // refused as malformed, while 5/4 is well formed and gets its own message. For slurm the share
    // is (id - min) / step + 1, with a step of 1 when none is set: id 14, min 10 and step 2 give 4
    // / 2 + 1 = 3. A maximum that does not fit the count is refused too, as with 3 tasks from 1 to
    // 7 and no step.
    const std::vector<Case> cases = {
        {"1/1", none, 1, 1, ""},
        {"3/8", none, 3, 8, ""},
        {"8/8", none, 8, 8, ""},
        {"0/4", none, 0, 0, "give the share as K/N"},
        {"5/4", none, 0, 0, "share 5 of 4 does not exist"},
        {"1/0", none, 0, 0, "give the share as K/N"},
        {"-1/4", none, 0, 0, "give the share as K/N"},
        {"+1/4", none, 0, 0, "give the share as K/N"},
        {"01/4", none, 0, 0, "give the share as K/N"},
        {"1/4/2", none, 0, 0, "give the share as K/N"},
        {"1 /4", none, 0, 0, "give the share as K/N"},
        {"1", none, 0, 0, "give the share as K/N"},
        {"a/b", none, 0, 0, "give the share as K/N"},
        {"99999999999/99999999999", none, 0, 0, "give the share as K/N"},
        {"slurm", none, 0, 0, "are not all set"},
        {"slurm", {{"SLURM_ARRAY_TASK_ID", "3"}, {"SLURM_ARRAY_TASK_MIN", "1"}}, 0, 0, "are not all set"},
        {"slurm", {{"SLURM_ARRAY_TASK_ID", "3"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, 3, 4, ""},
        {"slurm", {{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_MIN", "0"}, {"SLURM_ARRAY_TASK_COUNT", "2"}, {"SLURM_ARRAY_TASK_MAX", "1"}}, 1, 2, ""},
        {"slurm", {{"SLURM_ARRAY_TASK_ID", "14"}, {"SLURM_ARRAY_TASK_MIN", "10"}, {"SLURM_ARRAY_TASK_COUNT", "3"}, {"SLURM_ARRAY_TASK_STEP", "2"}, {"SLURM_ARRAY_TASK_MAX", "14"}}, 3, 3, ""},
        {"slurm", {{"SLURM_ARRAY_TASK_ID", "5"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, 0, 0, "not one of a range"},
        {"slurm", {{"SLURM_ARRAY_TASK_ID", "7"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_COUNT", "3"}, {"SLURM_ARRAY_TASK_MAX", "7"}}, 0, 0, "not one of a range"},
        {"slurm", {{"SLURM_ARRAY_TASK_ID", "x"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, 0, 0, "not whole numbers"},
        {"slurm", {{"SLURM_ARRAY_TASK_ID", "2"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_COUNT", "0"}}, 0, 0, "not whole numbers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " with " + std::to_string(c.environment.size()) + " variables");
        quenasset_tool::Shard shard;
        std::string message;
        // The variables come through a lookup function, so the cases never touch the process's
        // real environment and cannot disturb one another. A variable missing from the map is
        // handed over as an empty string, which the parser has to treat as not set.
        const bool ok = quenasset_tool::ParseShard(
            c.text,
            [&c](const char* name) {
                const auto found = c.environment.find(name);
                return found == c.environment.end() ? std::string() : found->second;
            },
            shard, message);
        EXPECT_EQ(ok, c.index > 0) << message;
        if (ok) {
            EXPECT_EQ(shard.index, c.index);
            EXPECT_EQ(shard.count, c.count);
        } else {
            EXPECT_TRUE(Contains(message, c.message)) << message;
        }
    }
}

// Share 0 of 0 stands for the whole batch, whose journal carries no share in its name. Reading a
// name back must give the same numbers that writing it took.
TEST(ShardJournals, NamesOfTheWholeBatchAndOfEachShare) {
    EXPECT_EQ(quenasset_tool::JournalFileName(0, 0), "quenasset-journal.jsonl");
    EXPECT_EQ(quenasset_tool::JournalFileName(3, 12), "quenasset-journal.3-of-12.jsonl");
    struct Case {
        std::string name;
        bool journal;
        int shard;
        int shards;
    };
    // The refused names are near misses: a share above the count, share 0, a leading zero, a
    // trailing .tmp, a letter for a number, an empty middle and another prefix. Accepting one
    // would let a stray file in the output folder count as a journal.
    for (const Case& c : {Case{"quenasset-journal.jsonl", true, 0, 0},
                          Case{"quenasset-journal.3-of-12.jsonl", true, 3, 12},
                          Case{"quenasset-journal.1-of-1.jsonl", true, 1, 1},
                          Case{"quenasset-journal.5-of-4.jsonl", false, 0, 0},
                          Case{"quenasset-journal.0-of-4.jsonl", false, 0, 0},
                          Case{"quenasset-journal.01-of-4.jsonl", false, 0, 0},
                          Case{"quenasset-journal.1-of-4.jsonl.tmp", false, 0, 0},
                          Case{"quenasset-journal.a-of-4.jsonl", false, 0, 0},
                          Case{"quenasset-journal..jsonl", false, 0, 0},
                          Case{"journal.1-of-4.jsonl", false, 0, 0}}) {
        // Both start at -1, a value no case expects, so a reader that accepts the whole batch's
        // name without setting them to 0 is caught. After a refusal their values are not checked.
        int shard = -1;
        int shards = -1;
        EXPECT_EQ(quenasset_tool::IsJournalFileName(c.name, shard, shards), c.journal) << c.name;
        if (c.journal) {
            EXPECT_EQ(shard, c.shard) << c.name;
            EXPECT_EQ(shards, c.shards) << c.name;
        }
    }
}

// A journal holds plan lines and file lines together, so each reader must turn down the other's
// kind. Otherwise a plan would be counted as a converted file.
TEST(ShardJournals, PlanLinesReadBackAndAreNotFileLines) {
    quenasset_tool::JournalPlan plan;
    plan.shard = 2;
    plan.shards = 5;
    plan.inputs = 1234;
    plan.problems.push_back({"archive/x/up", "a link back into its own tree", "link-loop", false});
    const std::string line = quenasset_tool::PlanLine(plan);
    quenasset_tool::JournalPlan read;
    ASSERT_TRUE(quenasset_tool::ParsePlanLine(line, read));
    EXPECT_EQ(read.shard, 2);
    EXPECT_EQ(read.shards, 5);
    EXPECT_EQ(read.inputs, 1234);
    ASSERT_EQ(read.problems.size(), 1u);
    EXPECT_EQ(read.problems[0].code, "link-loop");
    quenasset_tool::JournalEntry entry;
    EXPECT_FALSE(quenasset_tool::ParseJournalLine(line, entry));
    // Half a line stands for one whose writing was cut short. It must be refused as a whole, not
    // read as a plan with some members absent.
    EXPECT_FALSE(quenasset_tool::ParsePlanLine(line.substr(0, line.size() / 2), read));
    EXPECT_FALSE(quenasset_tool::ParsePlanLine(R"({"plan":{"shard":"6/5","inputs":3},"problems":[]})", read));
}

#ifdef QUENASSET_TOOL

// The journal lines of every journal in `folder`, by output path, counting each path's lines.
std::map<std::string, int> LinesOfEveryJournal(const std::string& folder) {
    std::map<std::string, int> lines;
    for (const std::string& path : quenasset_tool::JournalFiles(folder)) {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            // Parsing without exceptions turns a damaged line into a discarded value, which is
            // passed over. Lines with no output member, such as plan lines, are not counted
            // either.
            const Json entry = Json::parse(line, nullptr, false);
            if (!entry.is_discarded() && entry.contains("output"))
                ++lines[entry["output"].get<std::string>()];
        }
    }
    return lines;
}

// Runs the built tool on an archive made for each test. The tests compare a plain run over the
// whole archive with runs share by share, then read the journals and outputs left in the out
// folder.
class ShardRunTest : public SampleFilesTest {
protected:
    ShardRunTest() : SampleFilesTest("shard") {}

    // An archive of `count` scenes of mixed sizes (the sample scene with blank space after it),
    // a file that is not a scene, one that is broken JSON and a link loop.
    void Archive(int count) {
        const std::string scene = Embedded("sample_scene.json");
        // A failed ASSERT leaves only this helper, not the test that called it, so the test would
        // run on with an incomplete archive. ASSERT also requires the helper to return void.
        ASSERT_EQ(std::system(("mkdir -p '" + Path("archive/s0") + "' '" + Path("archive/s1") +
                               "' '" + Path("archive/s2") + "'").c_str()), 0);
        // Blank space after a JSON document does not change its meaning, so every file is the same
        // scene at a different size. The padding is 0 for scene 0, 7919 for scene 1 and 31676 -
        // 30000 = 1676 for scene 4. Scenes go round the three folders in turn.
        for (int i = 0; i < count; ++i) {
            const std::string sub = "archive/s" + std::to_string(i % 3);
            WriteFile(Path(sub + "/scene" + std::to_string(i) + ".json"),
                      scene + std::string(static_cast<std::size_t>((i * 7919) % 30000), ' '));
        }
        // These extras fix the totals the tests expect. An archive of n scenes has n + 2 inputs,
        // counting this file and the broken one, and n + 3 files in the batch line, which also
        // counts the link loop. This file and the loop are counted as skipped, the broken one as
        // failed.
        WriteFile(Path("archive/notes.json"), "[\"not a scene\"]");
        WriteFile(Path("archive/s1/broken.json"), "{ not json");
        // A relative target is resolved from the link's own folder, so up leads from archive/s2
        // back to archive, and following it would never end.
        ASSERT_EQ(::symlink("..", Path("archive/s2/up").c_str()), 0);
    }

    // Every call writes into the same out folder, so a later call in a test finds the earlier
    // journals and skips what they record as done. A test that needs a fresh conversion must pass
    // --force or remove the folder first.
    ToolResult Convert(std::vector<std::string> more) {
        std::vector<std::string> arguments = {"convert", "archive", "--library", "library.json",
                                              "-o", "out"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return Tool(arguments, true);
    }

    // The outputs below `root` (journals, kept reports and hidden files left out), each with its
    // bytes.
    std::map<std::string, std::string> Outputs(const std::string& root) const {
        // An empty map is also what a failed listing returns, so a caller should check the number
        // of outputs before comparing two maps. The list is written to the test's folder, not
        // below out, so it does not list itself.
        std::map<std::string, std::string> found;
        const std::string list = Path(".list");
        if (std::system(("cd '" + root + "' && find . -type f | sed 's|^\\./||' > '" + list + "'").c_str()) != 0)
            return found;
        std::ifstream in(list);
        std::string line;
        while (std::getline(in, line)) {
            // For a file directly in the root, rfind returns npos, and npos + 1 wraps to 0, so the
            // whole line is the name. The name decides what is left out, while the map is keyed by
            // the path below the root.
            const std::string name = line.substr(line.rfind('/') + 1);
            if (name.rfind("quenasset-journal", 0) != 0 && name.rfind("quenasset-reports", 0) != 0 &&
                name.front() != '.')
                found[line] = ReadFile(root + "/" + line);
        }
        return found;
    }
};

// A report with the names of the journals made alike: the journal it names (one machine keeps
// one, a split batch one per share) emptied, and merge's own members, the last of the batch,
// left out. Everything else stays byte for byte.
std::string JournalsLeftOut(std::string report) {
    // The two keys cover the indented and the compact spelling. Each ends with the value's opening
    // quote, so the search for the next quote finds the closing one and only the text between them
    // goes: "journal": "out/a.jsonl" becomes "journal": "".
    for (const std::string key : {"\"journal\": \"", "\"journal\":\""}) {
        const std::string::size_type at = report.find(key);
        if (at == std::string::npos)
            continue;
        const std::string::size_type end = report.find('"', at + key.size());
        if (end != std::string::npos)
            report.erase(at + key.size(), end - at - key.size());
    }
    // This relies on the report's indentation: members of the batch object stand at four spaces
    // and its closing brace at two. Everything from the comma before journals up to that brace is
    // cut, so any member placed after journals also drops out of the comparison. A report without
    // journals is left as it is.
    const std::string::size_type own = report.find(",\n    \"journals\": [");
    const std::string::size_type close = report.find("\n  }", own);
    if (own != std::string::npos && close != std::string::npos)
        report.erase(own, close - own);
    return report;
}

// First one machine runs every form and its output is kept, then the output folder is removed,
// three shares convert the same archive, and merge runs once per form. All 24 outputs and every
// printed form must match.
TEST_F(ShardRunTest, TheMergedReportOfTheSharesIsTheOneMachineReport) {
    Archive(24);
    // Every level and form of the report, as one machine's -j run prints it (and the file it
    // writes the report to, if any).
    struct Form {
        std::vector<std::string> arguments;
        std::string file;
    };
    const std::vector<Form> forms = {
        {{}, ""},
        {{"--summary"}, ""},
        {{"--verbose"}, ""},
        {{"-q"}, ""},
        {{"--report", "json"}, ""},
        {{"--verbose", "--report", "json"}, ""},
        {{"-q", "--report-html", "page.html"}, "page.html"},
        {{"--summary", "--report-file", "report.txt"}, "report.txt"}};
    std::vector<ToolResult> one;
    std::vector<std::string> files;
    for (const Form& form : forms) {
        // Without --force every form after the first would find the files already done and skip
        // them, and its report would have no sections to compare with merge's.
        std::vector<std::string> arguments = {"-j", "4", "--force"};
        arguments.insert(arguments.end(), form.arguments.begin(), form.arguments.end());
        one.push_back(Convert(arguments));
        ASSERT_EQ(one.back().exitCode, 1) << one.back().err;  // the broken file fails
        // The report file is read at once because merge later writes to the same path, which would
        // replace the one machine's copy.
        files.push_back(form.file.empty() ? std::string() : ReadFile(Path(form.file)));
    }
    // Shows that the baseline really has sections and ids to compare. Two reports that were both
    // empty would otherwise match. The indexes 0 and 2 are places in the list of forms, so
    // reordering the forms means changing them here.
    ASSERT_TRUE(Contains(one[0].out, "== convert: archive/s0/scene0.json -> out/s0/scene0.json\n"))
        << one[0].out.substr(0, 300);
    ASSERT_TRUE(Contains(one[2].out, " #")) << "verbose names the objects' ids";
    const std::map<std::string, std::string> outputs = Outputs(Path("out"));
    ASSERT_EQ(outputs.size(), 24u);
    // The journals go with the folder. Had they stayed, the shares would skip every file and there
    // would be nothing to merge.
    RemoveFolder(Path("out"));

    std::set<std::string> reported;
    for (int k = 1; k <= 3; ++k) {
        // Only the share holding the broken file exits with 1 and the others with 0, so both are
        // accepted. An exit code of 2 would be a usage error.
        const ToolResult share = Convert({"-j", "2", "--shard", std::to_string(k) + "/3", "--summary"});
        EXPECT_LE(share.exitCode, 1) << share.err;
        EXPECT_TRUE(Exists(Path("out/quenasset-journal." + std::to_string(k) + "-of-3.jsonl")));
        EXPECT_TRUE(Exists(Path("out/quenasset-reports." + std::to_string(k) + "-of-3.jsonl")));
        // Each share converts a third or so, and the link loop is the first share's to report.
        EXPECT_TRUE(Contains(share.out, "link-loop") == (k == 1)) << share.out;
        for (const auto& [output, count] : LinesOfEveryJournal(Path("out")))
            reported.insert(output);
    }
    EXPECT_FALSE(Exists(Path("out/quenasset-journal.jsonl")));
    EXPECT_FALSE(Exists(Path("out/quenasset-reports.jsonl")));
    EXPECT_EQ(Outputs(Path("out")), outputs);
    for (const auto& [output, count] : LinesOfEveryJournal(Path("out")))
        EXPECT_EQ(count, 1) << output << " converted by more than one share";
    EXPECT_EQ(reported.size(), 26u);  // 24 scenes, the broken one and the one that is not a scene

    // merge prints what one machine printed, on both streams, at every level and in every form.
    for (std::size_t i = 0; i < forms.size(); ++i) {
        // The folder is given with and without a trailing slash in turn, and the output must be
        // the same, so merge may not let the slash into the paths it prints.
        std::vector<std::string> arguments = {"merge", i % 2 == 0 ? "out" : "out/"};
        arguments.insert(arguments.end(), forms[i].arguments.begin(), forms[i].arguments.end());
        const ToolResult merged = Tool(arguments, true);
        std::string form;
        for (const std::string& argument : forms[i].arguments)
            form += argument + " ";
        SCOPED_TRACE("merge " + form);
        EXPECT_EQ(merged.exitCode, 1);
        EXPECT_EQ(JournalsLeftOut(merged.out), JournalsLeftOut(one[i].out));
        EXPECT_EQ(merged.err, one[i].err);
        if (!forms[i].file.empty()) {
            EXPECT_EQ(JournalsLeftOut(ReadFile(Path(forms[i].file))), JournalsLeftOut(files[i]));
        }
    }
    const ToolResult json = Tool({"merge", "out", "--report", "json"}, true);
    const Json document = Json::parse(json.out, nullptr, false);
    ASSERT_FALSE(document.is_discarded());
    EXPECT_EQ(document["command"], "convert");
    EXPECT_EQ(document["batch"]["journal"], "out/quenasset-journal.1-of-3.jsonl");
    EXPECT_EQ(document["batch"]["journals"].size(), 3u);
    EXPECT_EQ(document["batch"]["missing"], 0);
    EXPECT_EQ(document["scenes"].size(), 25u);  // the broken file's failure has a section too
}

// The reports a run keeps beside its journal serve merge after the run is over. The test checks
// that they outlive runs that skip everything, that losing them leads to a new conversion of just
// the files concerned, and that altered ones are refused.
TEST_F(ShardRunTest, ASkippedFileKeepsItsReportAndOneWhoseReportIsLostIsConvertedAgain) {
    Archive(6);
    const ToolResult one = Convert({"-j", "2"});
    ASSERT_EQ(one.exitCode, 1) << one.err;
    RemoveFolder(Path("out"));
    ASSERT_LE(Convert({"-q", "--shard", "1/2"}).exitCode, 1);
    ASSERT_LE(Convert({"-q", "--shard", "2/2"}).exitCode, 1);
    // Run again, a share and the whole batch skip every file, and merge still has every report.
    const ToolResult again = Convert({"--shard", "1/2"});
    EXPECT_TRUE(Contains(again.out, "were done by an earlier run")) << again.out;
    EXPECT_FALSE(Contains(again.out, "== convert:")) << "a skipped file has no section of the run's own";
    const ToolResult plain = Convert({"--summary"});
    EXPECT_TRUE(Contains(plain.out, "8 files were done by an earlier run")) << plain.out;
    EXPECT_EQ(Tool({"merge", "out"}, true).out, one.out);

    // Share 2's reports lost: merge says which files go without, and fails; share 2 run again
    // converts those files, and only those, and merge is whole again.
    const std::map<std::string, int> before = LinesOfEveryJournal(Path("out"));
    // Emptied, not removed: the journal of share 2 still records its files as done and names
    // reports that can no longer be read.
    WriteFile(Path("out/quenasset-reports.2-of-2.jsonl"), "");
    const ToolResult lost = Tool({"merge", "out"}, true);
    EXPECT_EQ(lost.exitCode, 1);
    EXPECT_TRUE(Contains(lost.err, ": its report cannot be read (")) << lost.err;
    EXPECT_NE(lost.out, one.out);
    EXPECT_TRUE(Contains(lost.out, "batch: 9 files:")) << "the answer stands on the journals";
    const ToolResult quiet = Tool({"merge", "out", "-q"}, true);
    EXPECT_EQ(quiet.err, one.err) << "at --quiet no report is needed";
    const ToolResult redo = Convert({"-q", "--shard", "2/2"});
    EXPECT_LE(redo.exitCode, 1);
    const std::map<std::string, int> after = LinesOfEveryJournal(Path("out"));
    // Both maps count journal lines per output, so the difference is the number of files converted
    // again. It must be above 0 and below 8, the number of inputs, since the reports of share 1
    // are intact. The at() lookup also fails the test if an output appears that was not there
    // before.
    int redone = 0;
    for (const auto& [output, count] : after) {
        EXPECT_LE(count - before.at(output), 1) << output;
        redone += count - before.at(output);
    }
    EXPECT_GT(redone, 0);
    EXPECT_LT(redone, 8);
    const ToolResult whole = Tool({"merge", "out"}, true);
    EXPECT_EQ(whole.out, one.out);
    EXPECT_EQ(whole.exitCode, 1) << "the broken file still fails";
    EXPECT_EQ(whole.err, one.err);

    // A reports file written over (same length, other bytes) is never read as reports.
    std::string kept = ReadFile(Path("out/quenasset-reports.1-of-2.jsonl"));
    ASSERT_GT(kept.size(), 100u);
    // The new byte is sure to differ from the old one, and the length stays the same, so a check
    // of sizes or offsets alone would not notice the change.
    kept[kept.size() / 2] = kept[kept.size() / 2] == 'x' ? 'y' : 'x';
    WriteFile(Path("out/quenasset-reports.1-of-2.jsonl"), kept);
    const ToolResult tampered = Tool({"merge", "out", "--report", "json"}, true);
    EXPECT_EQ(tampered.exitCode, 1);
    EXPECT_TRUE(Contains(tampered.err, "holds other bytes than the line the journal names"))
        << tampered.err;
    const Json document = Json::parse(tampered.out, nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << tampered.out.substr(0, 300);
    // A complete report has 7 sections, 6 scenes and the broken file. Fewer means the altered
    // report was dropped while the rest still form a valid document.
    EXPECT_LT(document["scenes"].size(), 7u);
}

TEST_F(ShardRunTest, SharesAndPlainRunsSkipWhatAnyJournalSaysIsDone) {
    Archive(12);
    // Which share gets the broken file follows from the sizes and names in the archive. Changing
    // what Archive writes can move it, and then the exit codes expected for both shares below
    // change too.
    ASSERT_EQ(Convert({"-q", "--shard", "1/2"}).exitCode, 1);  // the broken file is in share 1
    const std::map<std::string, int> first = LinesOfEveryJournal(Path("out"));
    ASSERT_FALSE(first.empty());

    // Share 2 not run yet: merge says so, and fails.
    const ToolResult unfinished = Tool({"merge", "out", "--summary"}, true);
    EXPECT_EQ(unfinished.exitCode, 1);
    EXPECT_TRUE(Contains(unfinished.err, "the batch is not finished: " +
                                             std::to_string(14 - first.size()) + " of its 14 inputs "
                                             "have no line in any journal; no journal of share 2/2"))
        << unfinished.err;

    // A plain run converts the rest only, and says where the rest came from.
    const ToolResult plain = Convert({"--summary"});
    // The broken file is among those skipped here, yet the run still exits with 1: a failure
    // recorded in an earlier journal counts until the file is mended.
    EXPECT_EQ(plain.exitCode, 1) << plain.err;
    EXPECT_TRUE(Contains(plain.out, std::to_string(first.size()) + " files were done by an "
                                    "earlier run and skipped (the journals in out match)"))
        << plain.out;
    EXPECT_TRUE(Contains(plain.out, "batch: 15 files:")) << plain.out;
    // Share 2 re-submitted finds its files done by the plain run; --retry-failed in share 1
    // tries the broken file again and nothing else.
    const ToolResult second = Convert({"--shard", "2/2", "--summary"});
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_TRUE(Contains(second.out, "were done by an earlier run")) << second.out;
    const ToolResult retry = Convert({"--shard", "1/2", "--retry-failed", "--summary"});
    EXPECT_EQ(retry.exitCode, 1);
    EXPECT_TRUE(Contains(retry.out, "convert: archive/s1/broken.json: failed:")) << retry.out;

    std::map<std::string, int> lines = LinesOfEveryJournal(Path("out"));
    EXPECT_EQ(lines.size(), 14u);
    // Only the broken file may have more than one line, as share 1 failed on it and --retry-failed
    // tried it again. The key is the output path below out, without the archive folder.
    lines.erase("s1/broken.json");
    for (const auto& [output, count] : lines)
        EXPECT_EQ(count, 1) << output << " converted twice";
    const ToolResult merged = Tool({"merge", "out"}, true);
    EXPECT_EQ(merged.exitCode, 1) << merged.err;  // the broken file still fails
    EXPECT_TRUE(Contains(merged.out, "batch: 15 files: 12 converted, 0 unchanged, 2 skipped, 1 failed"))
        << merged.out;
    EXPECT_FALSE(Contains(merged.err, "not finished")) << merged.err;
}

// The latest line is first in the share's journal and later in the whole batch's. No fixed order
// of reading the journals could satisfy both halves, so merge must compare the lines themselves.
TEST_F(ShardRunTest, MergeTakesEachFilesLatestLineWhicheverJournalHoldsIt) {
    Archive(3);
    ASSERT_EQ(Convert({"-q"}).exitCode, 1);
    // Converted by the whole batch's run, then broken and failed by a share's: the share's line
    // is the later one, though its journal is read after.
    WriteFile(Path("archive/s0/scene0.json"), "{ broken");
    // Share 1 of 1 covers the whole batch but keeps a journal of its own, which gives the folder a
    // second journal without splitting the work. Only the changed scene needs converting again.
    ASSERT_EQ(Convert({"-q", "--shard", "1/1"}).exitCode, 1);
    const ToolResult merged = Tool({"merge", "out", "--report", "json"}, true);
    EXPECT_EQ(merged.exitCode, 1);
    const Json report = Json::parse(merged.out, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << merged.out;
    std::map<std::string, std::string> outcomes;
    for (const Json& file : report["batch"]["files"])
        outcomes[file["input"].get<std::string>()] = file["outcome"].get<std::string>();
    EXPECT_EQ(outcomes["archive/s0/scene0.json"], "failed");
    EXPECT_EQ(outcomes["archive/s1/scene1.json"], "converted");
    // Mended and converted again by the whole batch's run: converted once more.
    WriteFile(Path("archive/s0/scene0.json"), Embedded("sample_scene.json"));
    ASSERT_EQ(Convert({"-q"}).exitCode, 1);  // the broken file of the archive still fails
    const ToolResult again = Tool({"merge", "out"}, true);
    EXPECT_TRUE(Contains(again.out, "batch: 6 files: 3 converted, 0 unchanged, 2 skipped, 1 failed"))
        << again.out;
}

TEST_F(ShardRunTest, UsageErrors) {
    Archive(2);
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    ASSERT_EQ(std::system(("mkdir -p '" + Path("empty") + "'").c_str()), 0);
    // Nothing is made or written for a usage error.
    for (const std::vector<std::string>& refused :
         {std::vector<std::string>{"convert", "archive", "--library", "library.json", "--shard", "1/2"},
          std::vector<std::string>{"convert", "archive", "--library", "library.json", "-o", "out", "--shard", "0/2"}}) {
        EXPECT_EQ(Tool(refused, true).exitCode, 2);
        EXPECT_FALSE(Exists(Path("out")));
    }
    // Gives the merge cases below a real journal and reports file to name as report targets.
    // Without them merge would stop earlier, for want of a journal.
    ASSERT_LE(Convert({"-q", "--shard", "1/2"}).exitCode, 1);
    // Its output path would be out/quenasset-reports.jsonl, the very file where a whole batch
    // keeps its reports. It becomes an input only when --include names *.jsonl.
    WriteFile(Path("archive/quenasset-reports.jsonl"), "");
    for (const Case& c : std::vector<Case>{
             {{"convert", "archive", "--library", "library.json", "--shard", "1/2"},
              "quenasset convert: --shard writes its share into the batch's output folder"},
             {{"convert", "archive", "--library", "library.json", "-o", "out", "--shard", "3/2"},
              "quenasset convert: --shard 3/2: share 3 of 2 does not exist"},
             {{"convert", "archive", "--library", "library.json", "-o", "out", "--shard", "slurm"},
              "quenasset convert: --shard slurm: SLURM_ARRAY_TASK_ID"},
             {{"merge", "library.json"}, "quenasset merge: library.json: not a folder"},
             {{"merge", "empty"}, "quenasset merge: empty: holds no journal"},
             {{"merge"}, "quenasset merge: folder is required"},
             {{"merge", "out", "--report-file", "out/quenasset-journal.1-of-2.jsonl"},
              "quenasset: --report-file out/quenasset-journal.1-of-2.jsonl: is a journal merge reads"},
             {{"merge", "out", "--report-html", "out/quenasset-reports.1-of-2.jsonl"},
              "quenasset: --report-html out/quenasset-reports.1-of-2.jsonl: is a reports file merge reads"},
             {{"convert", "archive", "--library", "library.json", "-o", "out", "--report-file", "out/quenasset-reports.jsonl"},
              "quenasset: --report-file out/quenasset-reports.jsonl: is a reports file of the batch"},
             {{"convert", "archive", "--library", "library.json", "-o", "out", "--include", "*.jsonl"},
              "quenasset: archive/quenasset-reports.jsonl: would be written over the reports the batch keeps"},
         }) {
        const ToolResult run = Tool(c.arguments, true);
        EXPECT_EQ(run.exitCode, 2) << c.message;
        // Only the start of the error is compared, so the text after it may change freely, but
        // nothing may be printed before it.
        EXPECT_EQ(run.err.substr(0, c.message.size()), c.message) << run.err;
    }
    // One case above named this journal as its report file. The plan line still being there shows
    // that the refusal came before the file was opened for writing.
    const std::string journal = ReadFile(Path("out/quenasset-journal.1-of-2.jsonl"));
    EXPECT_TRUE(Contains(journal, "\"plan\"")) << journal;
}

#endif

}  // namespace
