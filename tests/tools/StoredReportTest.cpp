// SPDX-License-Identifier: Apache-2.0
// The reports a batch keeps beside its journal: a report read back from its kept line renders
// to the same bytes as the report it was written from, in every form and at every level; a
// line that is not whole is refused, never rendered; a line is only read through a reference
// whose place and hash it matches.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ToolTestSupport.h"
#include "tools/engine/Report.h"
#include "tools/engine/SceneConversion.h"
#include "tools/engine/SceneDiff.h"
#include "tools/engine/SceneSnapshot.h"
#include "tools/engine/StoredReport.h"
#include "tools/engine/Worker.h"
#include "vyx/vyxsdk.h"

namespace quenasset_tool {
namespace {

using ManagerPtr = std::unique_ptr<KVyxSdkManager, KVyxSdkManagerDeleter>;

// Every rendering of a file's report the batch's report is made of.
std::vector<std::string> Renderings(const FileReport& report) {
    std::vector<std::string> renderings;
    for (const char* level : {"summary", "normal", "verbose"})
        renderings.push_back(BatchSection(report, "text", level));
    renderings.push_back(BatchSection(report, "json", "normal"));
    return renderings;
}

// The sample scene converted as a batch's worker converts it.
FileReport SampleConversion() {
    SceneConversionRequest request;
    request.command = "convert";
    request.name = "archive/rooms/sample.json";
    request.sceneBytes = std::make_shared<const std::string>(tool_test::Embedded("sample_scene.json"));
    request.libraryName = "library.json";
    request.libraryPath = "library.json";
    request.libraryBytes =
        std::make_shared<const std::string>(tool_test::Embedded("default_library.json"));
    return ConvertSceneBytes(request);
}

// A scene changed in code so that the report holds what a reader of the JSON report could not
// give back: values whose text the JSON document normalises (a number past 64-bit integers, a
// text with a byte that is not UTF-8), and the unchanged properties of a converted object, which
// only the verbose text lists.
FileReport ChangedInCode(ManagerPtr& manager) {
    manager.reset(KVyxSdkManager::Create());
    auto pool = std::make_shared<StringPool>();
    KVyxScene* scene = KVyxScene::Create(manager.get(), "Scene");
    KVyxNode* box = KVyxNode::Create(scene, "Box \"é\"");
    scene->GetRootNode()->AddChild(box);
    KVyxMesh* mesh = KVyxMesh::Create(scene, "BoxMesh");
    box->ConnectSrcObject(mesh);
    const double kept = 2.5;
    KVyxProperty::Create(box, DTDouble, "Kept").Set(&kept, eVyxDouble);
    KVyxTexture* texture = KVyxTexture::Create(scene, "Map");
    box->ConnectSrcObject(texture);
    const auto before = std::make_shared<SceneSnapshot>(SceneSnapshot::Take(manager.get(), pool));
    const KString latin("caf\xE9");
    KVyxProperty::Create(box, DTString, "Label").Set(&latin, eVyxString);
    const double large = 123456789012345680000.0;
    KVyxProperty::Create(box, DTDouble, "Large").Set(&large, eVyxDouble);
    box->SetName("Box renamed");
    KVyxEnvironment::Create(scene, "Sky");
    texture->Destroy(false, false);
    FileReport report;
    report.command = "upgrade";
    report.file = "scenes/a b.json";
    report.written = "out/scenes/a b.json";
    report.notes.push_back(Reason{"legacy-scene", "the scene was written by an old version"});
    report.before = before;
    report.after = std::make_shared<SceneSnapshot>(SceneSnapshot::Take(manager.get(), pool));
    report.diff = CompareSnapshots(*report.before, *report.after);
    for (ObjectChange& change : report.diff.changes) {
        if (change.kind == ChangeKind::LeftAlone && report.before->objects[change.before].name == "BoxMesh") {
            change.reason = "no definition \"X\" in the library";
            change.reasonCode = "no-definition";
            change.subject = true;
        }
    }
    return report;
}

TEST(StoredReport, ReadBackItRendersToTheSameBytesInEveryFormAndAtEveryLevel) {
    ManagerPtr manager;
    FileReport failed;
    failed.command = "convert";
    failed.file = "broken.json";
    failed.ok = false;
    failed.error = "broken.json:1:3: syntax error";
    failed.errorCode = "file-syntax";
    std::vector<FileReport> reports;
    reports.push_back(SampleConversion());
    reports.push_back(ChangedInCode(manager));
    reports.push_back(failed);
    ASSERT_TRUE(reports[0].ok) << reports[0].error;
    // The fixtures hold what they are for.
    const std::string verbose = BatchSection(reports[1], "text", "verbose");
    EXPECT_NE(verbose.find("+ Label (String): \"caf\\u00e9\"\n"), std::string::npos) << verbose;
    EXPECT_NE(verbose.find("+ Large (Double): 123456789012345683968\n"), std::string::npos) << verbose;
    EXPECT_NE(verbose.find("= Kept (Double): 2.5\n"), std::string::npos) << verbose;
    EXPECT_NE(BatchSection(reports[0], "text", "verbose").find(" #"), std::string::npos);

    for (const FileReport& report : reports) {
        SCOPED_TRACE(report.file);
        const std::string line = StoredReportLine(report);
        EXPECT_EQ(line.find('\n'), std::string::npos);
        StoredReport stored;
        ASSERT_TRUE(ParseStoredReport(line, stored)) << line.substr(0, 300);
        EXPECT_EQ(Renderings(stored.report), Renderings(report));
        // And written again from what was read, the same line.
        EXPECT_EQ(StoredReportLine(stored.report), line);
    }
}

TEST(StoredReport, ALineThatIsNotWholeOrPointsOutsideItselfIsRefused) {
    ManagerPtr manager;
    const std::string line = StoredReportLine(ChangedInCode(manager));
    StoredReport stored;
    ASSERT_TRUE(ParseStoredReport(line, stored));
    // Cut anywhere.
    for (std::size_t cut = 0; cut < line.size(); cut += 1 + line.size() / 97)
        EXPECT_FALSE(ParseStoredReport(line.substr(0, cut), stored)) << cut;
    // Whole JSON, but numbers that lead outside the names or the objects, or a kind that is none.
    const auto edited = [&line](const std::string& from, const std::string& to) {
        std::string text = line;
        const std::string::size_type at = text.find(from);
        return at == std::string::npos ? std::string() : text.replace(at, from.size(), to);
    };
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"\"changes\":[[", "\"changes\":[[9,"},
             {"\"changes\":[[", "\"changes\":[[0,999999,"},
             {"\"changes\":[[", "\"changes\":[[3,-1,"},
             {"\"before\":[[", "\"before\":[[-1,\"x\",99999,0],["},
             {"\"layout\":1", "\"layout\":2"},
             {"\"names\":[", "\"names\":[7,"},
             {"\"ok\":true", "\"ok\":1"}}) {
        const std::string text = edited(from, to);
        ASSERT_FALSE(text.empty()) << from;
        EXPECT_FALSE(ParseStoredReport(text, stored)) << to;
    }
    EXPECT_FALSE(ParseStoredReport("{\"names\":[],\"report\":[]}", stored));

    // A connection count past an int is refused, not cut down to another number.
    FileReport counted = ChangedInCode(manager);
    ASSERT_FALSE(counted.diff.changes.empty());
    counted.diff.changes[0].connectionsTakenOver = 7654321;
    const std::string countedLine = StoredReportLine(counted);
    ASSERT_TRUE(ParseStoredReport(countedLine, stored));
    EXPECT_EQ(stored.report.diff.changes[0].connectionsTakenOver, 7654321);
    std::string tooMany = countedLine;
    const std::string::size_type at = tooMany.find("7654321");
    ASSERT_NE(at, std::string::npos);
    tooMany.replace(at, 7, "4294967297");
    EXPECT_FALSE(ParseStoredReport(tooMany, stored));
}

class ReportsFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder = tool_test::MakeScratchFolder("reports");
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override { tool_test::RemoveFolder(folder); }

    std::string folder;
};

TEST_F(ReportsFile, ALineIsReadOnlyThroughAReferenceItsPlaceAndHashMatch) {
    const std::string path = folder + "/" + ReportsFileName(2, 3);
    EXPECT_EQ(ReportsFileName(2, 3), "quenasset-reports.2-of-3.jsonl");
    EXPECT_EQ(ReportsFileName(0, 0), "quenasset-reports.jsonl");
    std::string first = "{\"first\":1}";
    std::string second = "{\"second\":2}";
    StoredReportRef one;
    StoredReportRef two;
    {
        ReportsWriter writer;
        std::string message;
        ASSERT_TRUE(writer.Open(path, message)) << message;
        ASSERT_TRUE(writer.Append(first, one, message)) << message;
        ASSERT_TRUE(writer.Append(second, two, message)) << message;
    }
    EXPECT_EQ(first, "{\"first\":1}");
    EXPECT_EQ(one.file, "quenasset-reports.2-of-3.jsonl");
    EXPECT_EQ(two.offset, first.size() + 1);
    // A run stopped part way through a line: the next run ends it and appends whole lines.
    tool_test::WriteFile(path, tool_test::ReadFile(path) + "{\"torn");
    StoredReportRef three;
    {
        ReportsWriter writer;
        std::string message;
        std::string line = "{\"third\":3}";
        ASSERT_TRUE(writer.Open(path, message)) << message;
        ASSERT_TRUE(writer.Append(line, three, message)) << message;
    }
    EXPECT_EQ(tool_test::ReadFile(path), first + "\n" + second + "\n{\"torn\n{\"third\":3}\n");

    std::string line;
    std::string message;
    for (const auto& [where, expected] : {std::make_pair(one, first), std::make_pair(two, second),
                                          std::make_pair(three, std::string("{\"third\":3}"))}) {
        ASSERT_TRUE(ReadStoredReportLine(folder, where, line, message)) << message;
        EXPECT_EQ(line, expected);
    }
    struct Case {
        StoredReportRef where;
        std::string message;
    };
    StoredReportRef stale = two;
    stale.hash = one.hash;
    StoredReportRef beyond = two;
    beyond.offset = 1u << 20;
    StoredReportRef longer = three;
    longer.size += 2;
    StoredReportRef outside = one;
    outside.file = "../" + one.file;
    StoredReportRef journal = one;
    journal.file = "quenasset-journal.2-of-3.jsonl";
    StoredReportRef absent = one;
    absent.file = ReportsFileName(1, 3);
    for (const Case& c : {Case{stale, "holds other bytes"}, Case{beyond, "does not hold the line"},
                          Case{longer, "does not hold the line"},
                          Case{outside, "names no reports file"}, Case{journal, "names no reports file"},
                          Case{absent, "cannot be read"}}) {
        EXPECT_FALSE(ReadStoredReportLine(folder, c.where, line, message)) << c.message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_TRUE(line.empty());
    }
}

TEST_F(ReportsFile, TheBatchsMemoryIsToldByNameOrByLink) {
    tool_test::WriteFile(folder + "/quenasset-journal.jsonl", "");
    tool_test::WriteFile(folder + "/quenasset-reports.1-of-2.jsonl", "");
    tool_test::WriteFile(folder + "/report.txt", "");
    ASSERT_EQ(::symlink((folder + "/quenasset-reports.1-of-2.jsonl").c_str(),
                        (folder + "/alias.txt").c_str()),
              0);
    EXPECT_EQ(BatchRecordKind(folder + "/quenasset-journal.jsonl", folder), "a journal");
    EXPECT_EQ(BatchRecordKind(folder + "/quenasset-reports.3-of-4.jsonl", folder), "a reports file");
    EXPECT_EQ(BatchRecordKind(folder + "/alias.txt", folder), "a reports file");
    EXPECT_EQ(BatchRecordKind(folder + "/report.txt", folder), "");
    EXPECT_EQ(BatchRecordKind("quenasset-journal.jsonl", folder), "");
    EXPECT_FALSE(IsReportsFileName("quenasset-reports.0-of-4.jsonl"));
    EXPECT_FALSE(IsReportsFileName("quenasset-reports.jsonl.tmp"));
    EXPECT_TRUE(IsReportsFileName("quenasset-reports.4-of-4.jsonl"));
}

}  // namespace
}  // namespace quenasset_tool
