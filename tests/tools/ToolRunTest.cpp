// SPDX-License-Identifier: Apache-2.0
// The built tool run as a program, as a user runs it: exit codes, reports, written files.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "assets/AssetDefinition.h"
#include "assets/AssetLibrary.h"
#include "assets/AssetSchema.h"
#include "io/LibraryFile.h"
#include "io/SceneFile.h"
#include "quenasset_converters/ModuleConverters.h"
#include "quenasset_embedded/EmbeddedData.h"
#include "vyx/vyxsdk.h"

#include "ToolTestSupport.h"

// QUENASSET_TOOL names the built program; without the tool (QUENASSET_BUILD_TOOLS off) there is
// nothing to run here.
#ifdef QUENASSET_TOOL

namespace {

using Json = nlohmann::json;

using namespace tool_test;

// Each test gets a folder of its own holding the default library and the sample scene as files.
class ToolRun : public SampleFilesTest {
protected:
    // Hands the base fixture the label for these tests; the tests below take their library and
    // sample paths, and the Path helper, from that base.
    ToolRun() : SampleFilesTest("quenasset-tool") {}
};

// A missing part is noted and the test goes on, so one run can list several missing lines. The
// part is evaluated again when the check fails, to fill the message, so it must have no side
// effects.
#define EXPECT_CONTAINS(text, part) EXPECT_TRUE(Contains(text, part)) << "missing: " << (part)

// A manager holding the default library and the scene file at `path`, as a host reads them.
struct LoadedScene {
    // Declared before the scene result so that it is built first and destroyed last: the result
    // holds plain pointers to documents loaded through this manager.
    std::unique_ptr<KVyxSdkManager, KVyxSdkManagerDeleter> manager{KVyxSdkManager::Create()};
    quenasset::io::SceneLoadResult scene;

    // The order matters: the library goes into the manager before the scene is read, as a host
    // would do it. A constructor cannot use the ASSERT macros, which return from the function, so
    // a failed load is only recorded here and a caller that depends on it has to check scene.ok
    // itself.
    LoadedScene(const std::string& libraryPath, const std::string& scenePath) {
        quenasset_converters::Module_ConvertersInit(manager.get());
        const auto library = quenasset::io::LoadLibrary(manager.get(), libraryPath);
        EXPECT_TRUE(library.ok) << library.message;
        scene = quenasset::io::LoadScene(manager.get(), scenePath);
        EXPECT_TRUE(scene.ok) << scene.message;
    }
    // The destructor body runs before the members are destroyed, so the manager is still alive
    // when the converters are released from it.
    ~LoadedScene() { quenasset_converters::Module_ConvertersRelease(manager.get()); }

    // Looks through the documents in load order and returns the first member whose name matches
    // exactly, or null when there is none. Names need not be unique, so a second object of the
    // same name is never reached. The pointer is borrowed and must not outlive this LoadedScene.
    KVyxObject* Find(const char* name) const {
        for (KVyxDocument* document : scene.documents) {
            for (int i = 0; i < document->GetMemberCount(); ++i) {
                KVyxObject* member = document->GetMember(i);
                if (std::string(member->GetName()) == name)
                    return member;
            }
        }
        return nullptr;
    }
};

// The command takes no file arguments. Expected parts that end in a newline pin the end of a
// report line as well; those without one leave the rest of the line open.
TEST_F(ToolRun, DemoPrintsTheReportOfTheSampleConversionAndTheLibraryTranslation) {
    const ToolResult run = Tool({"demo"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string& report = run.out;
    EXPECT_CONTAINS(report, "== convert: sample_scene.json (dry run, nothing written)\n");
    // Legacy library materials and textures replaced, their values carried over.
    EXPECT_CONTAINS(report,
                    "replaced \"Wall Brick\" (KVyxSurfacePhong) by \"Wall Brick\" "
                    "(KVyxSurfaceMaterial), 4 of 4 connections taken over\n");
    // An equals sign marks a property whose value came through the replacement unchanged; the JSON
    // test below finds the same property reported as "kept".
    EXPECT_CONTAINS(report, "    = generic_diffuse (Color4): [0.7, 0.3, 0.22, 1]\n");
    EXPECT_CONTAINS(report,
                    "replaced \"Brick Diffuse\" (KVyxTexture) by \"Brick Diffuse\" "
                    "(KVyxTexture)");
    // The class is KVyxTexture before and after, so the class name cannot show the replacement.
    // The properties do: the same path leaves under the old name and type here and returns under
    // the new ones in the next check.
    EXPECT_CONTAINS(report, "    - bitmap_Bitmap (Url): [\"textures/red_brick.png\"]\n");
    EXPECT_CONTAINS(report, "    + unifiedbitmap_Bitmap (XRefUrl): [\"textures/red_brick.png\"]\n");
    // Lights converted, exposure control turned into a tone mapper, the daylight system removed.
    EXPECT_CONTAINS(report, "converted \"Spot Lamp Light\" (KVyxLight)\n");
    // The cone angle is in radians: 30 degrees times pi / 180 gives 0.5235988.
    EXPECT_CONTAINS(report, "    + hotSpot (Float): 0.5235988\n");
    EXPECT_CONTAINS(report,
                    "created \"Photographic Exposure Control\" "
                    "(KVyxImageProcessSimpleToneMapper)\n");
    EXPECT_CONTAINS(report, "removed \"Compass001\" (KVyxNode)\n");
    // Left alone, with the reasons.
    EXPECT_CONTAINS(report,
                    "    \"Hearth Stone\" (KVyxSurfacePhong): no definition \"Travertine\" "
                    "in the library\n");
    // Objects left alone for the same reason share one line, with the total first and then a count
    // for each class, here 2 = 1 + 1. "Hearth Stone" above is named on its own line instead.
    EXPECT_CONTAINS(report,
                    "    2 objects, a standard material of the scene's own (see "
                    "--standard-materials): 1 KVyxSurfaceLambert, 1 KVyxSurfacePhong\n");
    EXPECT_CONTAINS(report, "not a legacy class: ");
    // Stops after the second count on purpose, so the created, removed and left alone counts can
    // move without breaking this test.
    EXPECT_CONTAINS(report, "summary: 16 replaced, 8 converted, ");
    // The library translated to Generic.
    EXPECT_CONTAINS(report, "== translate: default_library.json (dry run, nothing written)\n");
    EXPECT_CONTAINS(report, "translated \"Kitchen Tiles\" (Ceramic) to Generic\n");
    EXPECT_CONTAINS(report,
                    "    ~ generic_diffuse (Color4): [0.8, 0.8, 0.8, 1] -> [0.9, 0.9, 0.86, 1]\n");
    // The number translated is left open, so the library can gain materials. The comma and space
    // before the zero still force the other count to be exactly 0; "10 left alone" would not
    // match.
    EXPECT_CONTAINS(report, " translated, 0 left alone\n");
}

// Runs the same command in both forms, so that the counts of the JSON report can be held against
// the text a person reads.
TEST_F(ToolRun, JsonReportSaysTheSameForScripts) {
    const ToolResult text = Tool({"demo"});
    const ToolResult run = Tool({"demo", "--report", "json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The whole of standard output has to be one JSON document. A stray line before or after it
    // makes parse throw, which fails the test.
    const Json report = Json::parse(run.out);
    EXPECT_EQ(report["format"], "quenasset-report");
    EXPECT_EQ(report["command"], "demo");
    // Has to stop the test when it fails: indexing a const JSON array past its end is not checked
    // by the library, and the next line takes element 0.
    ASSERT_EQ(report["scenes"].size(), 1U);
    const Json& scene = report["scenes"][0];
    EXPECT_EQ(scene["file"], "sample_scene.json");
    EXPECT_TRUE(scene["written"].is_null());
    EXPECT_EQ(scene["summary"]["replaced"], 16);
    // Rebuilds the text report's summary line from the JSON counts and looks for it in the other
    // run's output. This catches the two forms disagreeing, whatever the counts are; note that the
    // last key is "left alone", with a space.
    const std::string summary =
        "summary: " + std::to_string(scene["summary"]["replaced"].get<int>()) + " replaced, " +
        std::to_string(scene["summary"]["converted"].get<int>()) + " converted, " +
        std::to_string(scene["summary"]["created"].get<int>()) + " created, " +
        std::to_string(scene["summary"]["removed"].get<int>()) + " removed, " +
        std::to_string(scene["summary"]["left alone"].get<int>()) + " left alone";
    EXPECT_CONTAINS(text.out, summary);

    // The checks in the loop run just for objects that are found, so without these flags a report
    // lacking either object would pass.
    bool sawWallBrick = false;
    bool sawHearthStone = false;
    for (const Json& object : scene["objects"]) {
        // Matches on the change as well as the name, because a replacement keeps the name of what
        // it replaced. The entry describes the new object, and its "replaced" member describes the
        // old one.
        if (object["name"] == "Wall Brick" && object["change"] == "replaced") {
            sawWallBrick = true;
            EXPECT_EQ(object["class"], "KVyxSurfaceMaterial");
            EXPECT_EQ(object["replaced"]["class"], "KVyxSurfacePhong");
            for (const Json& property : object["properties"]) {
                if (property["name"] != "generic_diffuse")
                    continue;
                // "kept" refers to the property's value, although the object holding it is a new
                // one of another class.
                EXPECT_EQ(property["change"], "kept");
                EXPECT_EQ(property["typeAfter"], "Color4");
                // Compared as parsed numbers, not as text, so spacing and number formatting play
                // no part.
                EXPECT_EQ(property["valueAfter"], Json::parse("[0.7, 0.3, 0.22, 1]"));
            }
        }
        if (object["name"] == "Hearth Stone") {
            sawHearthStone = true;
            EXPECT_EQ(object["change"], "left alone");
            EXPECT_EQ(object["reason"], "no definition \"Travertine\" in the library");
            EXPECT_TRUE(object["subject"].get<bool>());
        }
    }
    EXPECT_TRUE(sawWallBrick);
    EXPECT_TRUE(sawHearthStone);
    ASSERT_EQ(report["libraries"].size(), 1U);
    EXPECT_EQ(report["libraries"][0]["summary"]["left alone"], 0);
}

// Checks the written file by loading it again instead of relying on the report, so a change that
// was reported but not saved would show up here.
TEST_F(ToolRun, ConvertedSceneWrittenWithOutputReadsBackConverted) {
    const std::string converted = Path("converted.json");
    const ToolResult run = Tool({"convert", sample, "--library", library, "-o", converted});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_CONTAINS(run.out, "== convert: " + sample + " -> " + converted + "\n");

    const LoadedScene scene(library, converted);
    // The constructor could only note a failed load; this ends the test before anything is looked
    // up in a scene that was not read.
    ASSERT_TRUE(scene.scene.ok);
    // The material replaced by an asset object that carried its colour over.
    KVyxObject* wall = scene.Find("Wall Brick");
    ASSERT_NE(wall, nullptr);
    EXPECT_STREQ(wall->GetTypeName(), "KVyxSurfaceMaterial");
    // The type code passed to Get has to fit the buffer: eVyxDouble4 goes with four doubles here,
    // and eVyxFloat with the single float further down.
    double diffuse[4] = {};
    ASSERT_TRUE(wall->FindProperty("generic_diffuse").Get(diffuse, eVyxDouble4));
    // Red and blue differ (0.7 and 0.22), so swapped channels would be noticed.
    EXPECT_DOUBLE_EQ(diffuse[0], 0.7);
    EXPECT_DOUBLE_EQ(diffuse[2], 0.22);
    // The spot lamp's cone in radians.
    KVyxObject* spot = scene.Find("Spot Lamp Light");
    ASSERT_NE(spot, nullptr);
    float hotSpot = 0.0F;
    ASSERT_TRUE(spot->FindProperty("hotSpot").Get(&hotSpot, eVyxFloat));
    // The expected value is rounded to seven digits, hence a tolerance instead of an exact
    // comparison.
    EXPECT_NEAR(hotSpot, 0.5235988F, 1e-6F);
    // The exposure control's settings on a tone mapper; the daylight system gone.
    EXPECT_NE(scene.Find("Photographic Exposure Control"), nullptr);
    // These two belonged to the daylight system, so null is the wanted result.
    EXPECT_EQ(scene.Find("Compass001"), nullptr);
    EXPECT_EQ(scene.Find("Sun001"), nullptr);
}

// The first run's output is the second run's input. Comparing bytes at the end also requires that
// loading loses nothing and that writing the same scene twice gives the same text.
TEST_F(ToolRun, UpgradeOfAnUpgradedSceneChangesNothingAndWritesBackTheSameFile) {
    const std::string first = Path("first.json");
    const std::string second = Path("second.json");
    const ToolResult once = Tool({"upgrade", sample, "--library", library, "-o", first});
    ASSERT_EQ(once.exitCode, 0) << once.err;
    EXPECT_CONTAINS(once.out, "summary: 16 replaced, ");
    // "Travertine" is left (the library lacks it): the library document is not marked as the
    // base asset library, its replacements are.
    EXPECT_FALSE(Contains(once.out, "now names the base asset library"));
    EXPECT_CONTAINS(once.out, "    + quenasset_replacement (Bool): true\n");

    const ToolResult twice = Tool({"upgrade", first, "--library", library, "-o", second});
    ASSERT_EQ(twice.exitCode, 0) << twice.err;
    // The four counts of actual changes must be zero; the number left alone follows and is not
    // fixed.
    EXPECT_CONTAINS(twice.out, "summary: 0 replaced, 0 converted, 0 created, 0 removed, ");
    // Nothing converted: the file written back is the file read.
    EXPECT_EQ(ReadFile(second), ReadFile(first));
}

// An upgrade that finds no definition for any legacy object leaves the library document
// unmarked, so the written scene is still converted by a later upgrade with a fuller library.
TEST_F(ToolRun, UpgradeThatReplacesNothingLeavesTheSceneUpgradable) {
    // A well-formed library that happens to be empty. It has to be readable, because a library
    // that cannot be read ends the run with exit code 2 before any scene is handled.
    const std::string empty = Path("empty.json");
    WriteFile(empty, R"({"format": "quenasset-library", "version": 1, "name": "Empty",
                         "schemas": [], "objects": []})");
    const std::string first = Path("first.json");
    const ToolResult none = Tool({"upgrade", sample, "--library", empty, "-o", first});
    ASSERT_EQ(none.exitCode, 0) << none.err;
    EXPECT_CONTAINS(none.out, "summary: 0 replaced, ");
    EXPECT_FALSE(Contains(none.out, "now names the base asset library"));
    // Looks in the saved file as well as in the report, since the file is what the later upgrade
    // reads.
    EXPECT_FALSE(Contains(ReadFile(first), "assetlibrary_base.quenlib"));

    const ToolResult later = Tool({"upgrade", first, "--library", library});
    ASSERT_EQ(later.exitCode, 0) << later.err;
    // The same 16 replacements as when the sample is upgraded directly, so the fruitless first
    // pass cost the scene nothing.
    EXPECT_CONTAINS(later.out, "summary: 16 replaced, ");
}

// Load and save without any conversion: the sample scene written, read and written again gives
// the same bytes, and the same scene as the embedded file.
TEST(SampleScene, LoadAndSaveWithNoConversionWritesBackTheSameFile) {
    // Works on the reader and writer inside this process, without starting the tool, which is why
    // it does not use the ToolRun fixture.
    const std::string text = Embedded("sample_scene.json");
    std::unique_ptr<KVyxSdkManager, KVyxSdkManagerDeleter> original(KVyxSdkManager::Create());
    ASSERT_TRUE(quenasset::io::LoadLibraryFromText(original.get(), Embedded("default_library.json"),
                                                   "default_library.json")
                    .ok);
    const auto loaded = quenasset::io::LoadSceneFromText(original.get(), text, "sample_scene.json");
    ASSERT_TRUE(loaded.ok) << loaded.message;
    std::string written;
    ASSERT_TRUE(quenasset::io::SaveSceneToText(original.get(), written).ok);

    // A fresh manager, so that nothing left over from the first load can stand in for data the
    // written text failed to carry.
    std::unique_ptr<KVyxSdkManager, KVyxSdkManagerDeleter> again(KVyxSdkManager::Create());
    ASSERT_TRUE(quenasset::io::LoadLibraryFromText(again.get(), Embedded("default_library.json"),
                                                   "default_library.json")
                    .ok);
    const auto reloaded = quenasset::io::LoadSceneFromText(again.get(), written, "written.json");
    ASSERT_TRUE(reloaded.ok) << reloaded.message;
    std::string rewritten;
    ASSERT_TRUE(quenasset::io::SaveSceneToText(again.get(), rewritten).ok);
    // Compares the two written texts with each other, so the layout of the embedded text does not
    // matter.
    EXPECT_EQ(rewritten, written);
}

// The bad file is given between two good ones, so finding the third file converted proves that the
// run went on after the failure.
TEST_F(ToolRun, OneBadFileIsReportedAndTheOthersStillConverted) {
    const std::string good = Path("good.json");
    const std::string bad = Path("bad.json");
    const std::string other = Path("other.json");
    WriteFile(good, Embedded("sample_scene.json"));
    WriteFile(other, Embedded("sample_scene.json"));
    // Cut off inside the objects array, so the failure comes from the JSON syntax itself.
    WriteFile(bad, "{\n  \"format\": \"quenasset-scene\",\n  \"version\": 1,\n  \"objects\": [\n");
    // With several inputs, -o names a folder and each result keeps its input's file name. The test
    // does not create the folder.
    const std::string out = Path("out");

    const ToolResult run = Tool({"upgrade", good, bad, other, "--library", library, "-o", out});
    // Exit code 1 means that at least one file failed although the command was valid; 2 is kept
    // for usage errors.
    EXPECT_EQ(run.exitCode, 1);
    // The bad file named, with its place and the problem, on the error stream and in the report.
    EXPECT_CONTAINS(run.err, bad + ":");
    EXPECT_CONTAINS(run.out, "== upgrade: " + bad + "\nerror: " + bad + ":");
    EXPECT_FALSE(Exists(out + "/bad.json"));
    // The good ones converted and written into the folder under their own names.
    EXPECT_CONTAINS(run.out, "== upgrade: " + good + " -> " + out + "/good.json\n");
    EXPECT_CONTAINS(run.out, "== upgrade: " + other + " -> " + out + "/other.json\n");
    const LoadedScene converted(library, out + "/other.json");
    ASSERT_NE(converted.Find("Wall Brick"), nullptr);
    EXPECT_STREQ(converted.Find("Wall Brick")->GetTypeName(), "KVyxSurfaceMaterial");
    // No progress line: the error stream is not a terminal here.
    EXPECT_FALSE(Contains(run.err, "[1/3]"));
}

TEST_F(ToolRun, NothingIsWrittenForAFileThatFails) {
    const std::string bad = Path("bad.json");
    // Valid JSON with an unknown class, so this file fails later than one with broken syntax
    // would.
    WriteFile(bad,
              "{ \"format\": \"quenasset-scene\", \"version\": 1, \"objects\": "
              "[ { \"id\": 1, \"class\": \"KVyxNoSuchClass\" } ] }");
    const std::string out = Path("out.json");
    const std::string dot = Path("graph.dot");
    // Asks for two outputs, the scene and the graph, because a failure must leave neither behind.
    ToolResult run = Tool({"convert", bad, "--library", library, "-o", out, "--dot", dot});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_CONTAINS(run.err, "KVyxNoSuchClass");
    EXPECT_FALSE(Exists(out));
    EXPECT_FALSE(Exists(dot));

    // A library that cannot be read is a usage error, and an existing output stays as it was.
    WriteFile(out, "earlier contents");
    run = Tool({"upgrade", sample, "--library", Path("missing.json"), "-o", out});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_CONTAINS(run.err, "missing.json");
    EXPECT_EQ(ReadFile(out), "earlier contents");
}

TEST_F(ToolRun, UsageErrorsExitWithTwoAndDoNothing) {
    WriteFile(Path("file"), "not a folder");
    const std::string otherSample = Path("sub");
    // The subfolder gives a second input with the same file name as the sample, for the last case
    // below.
    ASSERT_EQ(::mkdir(otherSample.c_str(), 0755), 0);
    WriteFile(otherSample + "/sample.json", Embedded("sample_scene.json"));
    // In order: no command, an unknown command, no library, no scene, an option the lights command
    // does not take, an unknown report format, no library to translate, several inputs with -o
    // naming an existing plain file, and two inputs that would both be written to o/sample.json.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"upgrade", sample},
        {"upgrade", "--library", library},
        {"lights", sample, "--library", library, "--standard-materials"},
        {"convert", sample, "--library", library, "--report", "xml"},
        {"translate"},
        {"upgrade", sample, sample, "--library", library, "-o", Path("file")},
        {"upgrade", sample, otherSample + "/sample.json", "--library", library, "-o", Path("o")},
    };
    for (const auto& arguments : cases) {
        // Joined purely for the failure message, to tell which case went wrong.
        std::string line;
        for (const std::string& argument : arguments)
            line += argument + " ";
        const ToolResult run = Tool(arguments);
        EXPECT_EQ(run.exitCode, 2) << line << "\n" << run.err;
        EXPECT_FALSE(run.err.empty()) << line;
        // Complaints belong on the error stream; standard output stays empty so that a script
        // reading a report from it never receives an error text.
        EXPECT_TRUE(run.out.empty()) << line << "\n" << run.out;
    }
    EXPECT_FALSE(Exists(Path("o/sample.json")));
    EXPECT_EQ(ReadFile(Path("file")), "not a folder");
}

TEST_F(ToolRun, HelpAndVersion) {
    // Help that was asked for is a success, unlike the empty command line in the usage errors,
    // which exits with 2.
    const ToolResult help = Tool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* command : {"upgrade", "lights", "convert", "translate", "demo"}) {
        EXPECT_CONTAINS(help.out, command);
    }
    const ToolResult upgradeHelp = Tool({"upgrade", "--help"});
    EXPECT_EQ(upgradeHelp.exitCode, 0);
    EXPECT_CONTAINS(upgradeHelp.out, "--standard-materials");
    EXPECT_CONTAINS(upgradeHelp.out, "--dot FILE");
    const ToolResult version = Tool({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // Compares the complete output with the version the build defines, so extra text would fail
    // too.
    EXPECT_EQ(version.out, std::string("quenasset ") + QUENASSET_PROJECT_VERSION + "\n");
}

TEST_F(ToolRun, GraphOfTheConvertedSceneWithWhatChangedHighlighted) {
    const std::string dot = Path("sample.dot");
    const ToolResult run = Tool({"demo", "--dot", dot});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string graph = ReadFile(dot);
    // rfind with a start position of 0 can match nowhere but at the beginning, so this is a
    // "starts with" check.
    EXPECT_EQ(graph.rfind("digraph \"sample_scene.json\" {\n", 0), 0U);
    // The doubled backslash leaves a backslash and an n in the file, which Graphviz draws as a
    // line break inside the label.
    EXPECT_CONTAINS(graph, "fillcolor=\"#c8f0c8\", label=\"Wall Brick\\nKVyxSurfaceMaterial\"");
    // A removed object is no longer in the converted scene but is still drawn, dashed and in red,
    // so the graph shows what went away.
    EXPECT_CONTAINS(graph,
                    "style=dashed, color=\"#c03030\", fontcolor=\"#c03030\", "
                    "label=\"Compass001\\nKVyxNode\"");
    EXPECT_CONTAINS(graph, "[label=\"replaced by\", style=dotted");
    // The closing brace at the very end shows that the graph was written out completely.
    EXPECT_EQ(graph.substr(graph.size() - 2), "}\n");

    // Where Graphviz is installed, it reads the graph.
    if (std::system("command -v dot > /dev/null 2>&1") == 0) {
        // Single quotes keep a path with spaces as one shell word. The picture is thrown away;
        // just the exit status counts, and it is zero if Graphviz accepted the file.
        const std::string render = "dot -Tsvg '" + dot + "' -o /dev/null";
        EXPECT_EQ(std::system(render.c_str()), 0);
    }
}

// A scene file written by hand (a room with a painted wall and a lamp), converted.
TEST_F(ToolRun, HandWrittenSceneConverts) {
    const std::string out = Path("my_room.converted.json");
    // The examples macro must expand to a string literal, since it is joined to the file name by
    // literal concatenation. The result goes to the test's own folder, so the example stays
    // untouched.
    const ToolResult run = Tool({"convert", QUENASSET_TOOL_EXAMPLES "/my_room.scene.json",
                                 "--library", library, "-o", out});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_CONTAINS(run.out,
                    "replaced \"Wall Paint\" (KVyxSurfacePhong) by \"Wall Paint\" "
                    "(KVyxSurfaceMaterial), 3 of 3 connections taken over\n");
    EXPECT_CONTAINS(run.out, "    + unifiedbitmap_Bitmap (XRefUrl): [\"textures/plaster.png\"]\n");
    EXPECT_CONTAINS(run.out, "    + texture_WAngle (Double): 90\n");
    EXPECT_CONTAINS(run.out, "converted \"Lamp Light\" (KVyxLight)\n");
    EXPECT_CONTAINS(run.out, "    + intensityValue (Double): 1200\n");
    EXPECT_CONTAINS(run.out,
                    "summary: 4 replaced, 3 converted, 1 created, 0 removed, 5 left alone\n");
    const LoadedScene converted(library, out);
    EXPECT_NE(converted.Find("Wall Paint"), nullptr);
}

// Having nothing to convert is not an error: the exit code is 0 and the reason appears once as a
// note and once with the objects. No -o is given, so this is a dry run.
TEST_F(ToolRun, SceneWithoutLegacyLibraryIsLeftAloneWithTheReason) {
    const std::string plain = Path("plain.json");
    WriteFile(plain, R"({ "format": "quenasset-scene", "version": 1, "objects": [
        { "id": 1, "class": "KVyxScene", "name": "Plain", "rootNode": 2, "sources": [2, 3, 4] },
        { "id": 2, "class": "KVyxNode", "name": "RootNode", "sources": [3] },
        { "id": 3, "class": "KVyxNode", "name": "Table", "sources": [4] },
        { "id": 4, "class": "KVyxSurfacePhong", "name": "Varnish" } ] })");
    const ToolResult run = Tool({"upgrade", plain, "--library", library});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_CONTAINS(run.out, "note: the scene refers to no \"QUENLibrary\" document\n");
    // All four objects share one reason and are counted by class: the root node and "Table" make 2
    // KVyxNode, plus one scene and one material.
    EXPECT_CONTAINS(run.out,
                    "    4 objects, the scene refers to no \"QUENLibrary\" document: "
                    "2 KVyxNode, 1 KVyxScene, 1 KVyxSurfacePhong\n");
    EXPECT_CONTAINS(run.out,
                    "summary: 0 replaced, 0 converted, 0 created, 0 removed, 4 left alone\n");
}

}  // namespace

namespace {

// `translate -o` writes the library with each translated material as a "Generic" definition of
// the same name holding the translated values.
TEST_F(ToolRun, TranslatedLibraryHoldsGenericDefinitionsOfTheSameNames) {
    // Cuts the default library down to two schemas and one object for each, so the counts and
    // values expected below are known exactly.
    const Json defaults = Json::parse(Embedded("default_library.json"));
    Json small = {{"format", "quenasset-library"}, {"version", 1}, {"name", "Small"}};
    small["schemas"] = Json::array();
    for (const Json& schema : defaults["schemas"]) {
        if (schema["name"] == "Generic" || schema["name"] == "Ceramic")
            small["schemas"].push_back(schema);
    }
    small["objects"] = Json::array();
    // Taken by value because the Ceramic object is edited before it is stored, while the parsed
    // defaults are const.
    for (Json object : defaults["objects"]) {
        if (!object.contains("definition"))
            continue;
        if (object["definition"] == "Generic")
            small["objects"].push_back(object);
        if (object["definition"] == "Ceramic") {
            object["id"] = 2;
            // Gives the definition a name different from its schema's. The report and the written
            // library are both expected to use this name.
            object["definition"] = "Kitchen Tiles";
            // The new colour differs from generic_diffuse's 0.8 default, so finding 0.2, 0.4, 0.6
            // after the translation proves it came from ceramic_color.
            for (Json& property : object["properties"]) {
                if (property["name"] == "ceramic_color")
                    property["value"] = {0.2, 0.4, 0.6, 1.0};
            }
            small["objects"].push_back(object);
        }
    }
    // Stops here if the default library no longer supplies exactly one object of each kind,
    // instead of failing later with a puzzling count.
    ASSERT_EQ(small["objects"].size(), 2U);
    const std::string input = Path("small.json");
    WriteFile(input, small.dump(2));
    const std::string output = Path("small.generic.json");

    const ToolResult run = Tool({"translate", input, "-o", output});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_CONTAINS(run.out, "== translate: " + input + " -> " + output + "\n");
    EXPECT_CONTAINS(run.out, "translated \"Kitchen Tiles\" (Ceramic) to Generic\n");
    EXPECT_CONTAINS(run.out,
                    "    ~ generic_diffuse (Color4): [0.8, 0.8, 0.8, 1] -> [0.2, 0.4, 0.6, 1]\n");
    // The plain "Generic" definition is counted as well as "Kitchen Tiles", which makes 2.
    EXPECT_CONTAINS(run.out, "summary: 2 translated, 0 left alone\n");

    std::unique_ptr<KVyxSdkManager, KVyxSdkManagerDeleter> manager(KVyxSdkManager::Create());
    const auto loaded = quenasset::io::LoadLibrary(manager.get(), output);
    ASSERT_TRUE(loaded.ok) << loaded.message;
    const morvane::platform::assets::AssetDefinition* tiles = nullptr;
    // Searches by name, since the order of definitions in the written file is not assumed.
    for (int i = 0; i < loaded.library->definitionCount(); ++i) {
        const auto* definition = loaded.library->definitionAt(i);
        if (definition->name() == "Kitchen Tiles")
            tiles = definition;
    }
    ASSERT_NE(tiles, nullptr);
    ASSERT_NE(tiles->schema(), nullptr);
    EXPECT_EQ(tiles->schema()->name(), "Generic");
    double diffuse[4] = {};
    ASSERT_TRUE(tiles->FindProperty("generic_diffuse").Get(diffuse, eVyxDouble4));
    EXPECT_DOUBLE_EQ(diffuse[0], 0.2);
    EXPECT_DOUBLE_EQ(diffuse[2], 0.6);
    // The source property must be gone: the result is a true Generic definition, not a Ceramic one
    // with generic properties added.
    EXPECT_FALSE(tiles->FindProperty("ceramic_color").IsValid());
}

// The exit code is 1 here because the library is the input file being processed. For upgrade a
// missing library makes the command itself unusable, which gives 2.
TEST_F(ToolRun, TranslateOfAMissingLibraryFails) {
    const std::string output = Path("out.json");
    const ToolResult run = Tool({"translate", Path("nowhere.json"), "-o", output});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_CONTAINS(run.err, "nowhere.json");
    EXPECT_FALSE(Exists(output));
}

}  // namespace

namespace {

// Uses a second translation as a probe: its report prints each material's current schema in
// parentheses, which shows what the first run wrote. The second run has no -o, so it changes no
// file.
TEST_F(ToolRun, TranslatedDefaultLibraryHoldsOnlyGenericMaterials) {
    const std::string output = Path("generic_library.json");
    const ToolResult run = Tool({"translate", library, "-o", output});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Translating the written library again finds every material already "Generic".
    const ToolResult again = Tool({"translate", output});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_CONTAINS(again.out, "translated \"Kitchen Tiles\" (Generic) to Generic\n");
    EXPECT_CONTAINS(again.out, "translated \"Oak Floor\" (Generic) to Generic\n");
    // The default library's Ceramic and Hardwood materials must no longer appear under those
    // schemas anywhere in the second report.
    EXPECT_FALSE(Contains(again.out, "(Ceramic)"));
    EXPECT_FALSE(Contains(again.out, "(Hardwood)"));
}

}  // namespace

#endif  // QUENASSET_TOOL
