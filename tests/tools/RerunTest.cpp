// SPDX-License-Identifier: Apache-2.0
// The tool run again on what it wrote, and run to finish what a run with a smaller library left:
// a second run changes nothing, a partial upgrade finished by a later one ends as a one-run
// upgrade does, and --strict refuses a scene left alone for want of a definition.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "assets/IAssetLibrary.h"
#include "io/LibraryFile.h"
#include "io/SceneCompare.h"
#include "io/SceneFile.h"
#include "quenasset_embedded/EmbeddedData.h"
#include "vyx/vyxsdk.h"

#include "ToolTestSupport.h"

#ifdef QUENASSET_TOOL

namespace {

using Json = nlohmann::json;
using namespace tool_test;

#define EXPECT_CONTAINS(text, part) EXPECT_TRUE(Contains(text, part)) << "missing: " << (part)

// The library file `text` without the definitions `names`, and without what only they hold: their
// implementations and binding tables (their sources) and the instances made for them.
std::string LibraryWithout(const std::string& text, const std::set<std::string>& names) {
    Json library = Json::parse(text);
    Json& objects = library["objects"];
    std::set<long long> gone;
    for (const Json& object : objects) {
        if (object.contains("definition") && names.count(object["definition"]) != 0)
            gone.insert(object["id"].get<long long>());
    }
    for (bool grew = true; grew;) {
        grew = false;
        for (const Json& object : objects) {
            const long long id = object["id"].get<long long>();
            const bool instanceOfGone =
                object.contains("instance") && gone.count(object["instance"].get<long long>()) != 0;
            if (instanceOfGone && gone.insert(id).second)
                grew = true;
            if (gone.count(id) == 0 || !object.contains("sources"))
                continue;
            for (const Json& source : object["sources"])
                grew = gone.insert(source.get<long long>()).second || grew;
        }
    }
    Json kept = Json::array();
    for (Json object : objects) {
        if (gone.count(object["id"].get<long long>()) != 0)
            continue;
        for (Json& property : object["properties"]) {
            if (!property.contains("sources"))
                continue;
            Json sources = Json::array();
            for (const Json& source : property["sources"]) {
                if (gone.count(source.get<long long>()) == 0)
                    sources.push_back(source);
            }
            property["sources"] = sources;
        }
        kept.push_back(object);
    }
    objects = kept;
    return library.dump(2);
}

// The default library with a definition for "Travertine" too (a copy of "Red Brick"): with it,
// and with the scene's own materials replaced as well, an upgrade of the sample scene leaves
// nothing to convert.
std::string FullerLibrary() {
    Json library = Json::parse(Embedded("default_library.json"));
    long long last = 0;
    Json travertine;
    for (const Json& object : library["objects"]) {
        last = std::max(last, object["id"].get<long long>());
        if (object.value("definition", "") == "Red Brick")
            travertine = object;
    }
    travertine["id"] = last + 1;
    travertine["definition"] = "Travertine";
    library["objects"].push_back(travertine);
    return library.dump(2);
}

// Puts the objects of each scene document of `manager` in the order of their class and name, so
// that two upgrades that replaced the same objects, in another order, compare equal.
void SortDocumentMembers(KVyxSdkManager& manager) {
    for (int i = 0; i < manager.GetDocumentCount(); ++i) {
        KVyxDocument* document = manager.GetDocument(i);
        if (dynamic_cast<const morvane::platform::assets::IAssetLibrary*>(document) != nullptr)
            continue;
        std::vector<KVyxObject*> members;
        for (int m = 0; m < document->GetMemberCount(); ++m)
            members.push_back(document->GetMember(m));
        std::stable_sort(members.begin(), members.end(), [](KVyxObject* a, KVyxObject* b) {
            const int byClass = std::string(a->GetTypeName()).compare(b->GetTypeName());
            return byClass != 0 ? byClass < 0 : std::string(a->GetName()) < b->GetName();
        });
        ASSERT_TRUE(document->RootProperty.SetSrcObjectOrder(members));
    }
}

using ManagerPtr = std::unique_ptr<KVyxSdkManager, KVyxSdkManagerDeleter>;

// A manager holding the library file `library` and the scene file `scene`, its documents' objects
// sorted by `SortDocumentMembers`.
ManagerPtr LoadSorted(const std::string& library, const std::string& scene) {
    ManagerPtr manager(KVyxSdkManager::Create());
    const auto loadedLibrary = quenasset::io::LoadLibrary(manager.get(), library);
    EXPECT_TRUE(loadedLibrary.ok) << loadedLibrary.message;
    const auto loadedScene = quenasset::io::LoadScene(manager.get(), scene);
    EXPECT_TRUE(loadedScene.ok) << loadedScene.message;
    SortDocumentMembers(*manager);
    return manager;
}

class Rerun : public SampleFilesTest {
protected:
    Rerun() : SampleFilesTest("quenasset-rerun") {}
};

// Each command run on what it wrote converts nothing again and writes back the very same bytes
// (a second `lights` used to add another copy of the light definitions' implementations).
TEST_F(Rerun, EachCommandRunOnItsOwnOutputWritesBackTheSameFile) {
    for (const char* command : {"convert", "lights", "upgrade"}) {
        SCOPED_TRACE(command);
        const std::string first = Path(std::string(command) + "1.json");
        const std::string second = Path(std::string(command) + "2.json");
        const ToolResult once = Tool({command, sample, "--library", library, "-o", first});
        ASSERT_EQ(once.exitCode, 0) << once.err;
        EXPECT_FALSE(Contains(once.out, "summary: 0 replaced, 0 converted, "));

        const ToolResult twice = Tool({command, first, "--library", library, "-o", second});
        ASSERT_EQ(twice.exitCode, 0) << twice.err;
        EXPECT_CONTAINS(twice.out, "summary: 0 replaced, 0 converted, 0 created, 0 removed, ");
        EXPECT_EQ(ReadFile(second), ReadFile(first));
    }
}

TEST_F(Rerun, SecondRunSaysWhyItLeavesWhatTheFirstConverted) {
    const std::string first = Path("first.json");
    ASSERT_EQ(Tool({"convert", sample, "--library", library, "-o", first}).exitCode, 0);

    const ToolResult upgrade = Tool({"upgrade", first, "--library", library});
    // The library document still holds "Travertine", which the library lacks.
    EXPECT_CONTAINS(upgrade.out, "note: the \"QUENLibrary\" document still holds objects to "
                                 "convert: its replacements carry \"quenasset_replacement\"");
    EXPECT_CONTAINS(upgrade.out, "    8 objects, replaced by an earlier upgrade: "
                                 "5 KVyxSurfaceMaterial, 3 KVyxTexture\n");
    const ToolResult lights = Tool({"lights", first, "--library", library});
    EXPECT_CONTAINS(lights.out, "    4 objects, converted by an earlier conversion: it carries "
                                "the \"GenericPhotometricLight\" implementation: 4 KVyxLight\n");
    EXPECT_CONTAINS(lights.out, "    1 object, converted by an earlier conversion: it carries "
                                "the \"DaylightPortal\" implementation: 1 KVyxLight\n");
}

// A partial upgrade (a library lacking some definitions) finished by an upgrade with the fuller
// library ends with the objects, values and connections of one upgrade with the fuller library.
TEST_F(Rerun, PartialUpgradeFinishedLaterEndsAsAnUpgradeWithTheFullerLibrary) {
    struct Story {
        const char* name;
        std::string partial;
        std::string fuller;
        // The options of every upgrade of the story.
        std::vector<std::string> options;
        // Whether the fuller library leaves nothing to convert: the library document is then
        // marked as the base asset library and the replacements carry no marker.
        bool complete;
    };
    const std::string defaults = Embedded("default_library.json");
    const Story stories[] = {
        {"the default library", LibraryWithout(defaults, {"Oak Floor", "Checker", "UnifiedBitmap"}),
         defaults, {}, false},
        // With --standard-materials a Phong material whose definition is missing is replaced by
        // "Generic", as asked: this partial library lacks a texture only ("UnifiedBitmap" would
        // take the grain texture instance of "Oak Floor" with it).
        {"a library with every definition", LibraryWithout(FullerLibrary(), {"Checker"}),
         FullerLibrary(), {"--standard-materials"}, true},
    };
    for (const Story& story : stories) {
        SCOPED_TRACE(story.name);
        const std::string partial = Path("partial.json");
        WriteFile(partial, story.partial);
        const std::string fuller = Path("fuller.json");
        WriteFile(fuller, story.fuller);
        const auto upgrade = [&](const std::string& scene, const std::string& withLibrary,
                                 const std::string& output) {
            std::vector<std::string> arguments = {"upgrade", scene, "--library", withLibrary,
                                                  "-o", output};
            arguments.insert(arguments.end(), story.options.begin(), story.options.end());
            return Tool(arguments);
        };

        const ToolResult oneRun = upgrade(sample, fuller, Path("one-run.json"));
        ASSERT_EQ(oneRun.exitCode, 0) << oneRun.err;
        const ToolResult first = upgrade(sample, partial, Path("first.json"));
        ASSERT_EQ(first.exitCode, 0) << first.err;
        EXPECT_CONTAINS(first.out, "    \"Checker\" (KVyxTexture): no definition \"Checker\" in "
                                   "the library\n");
        EXPECT_FALSE(Contains(ReadFile(Path("first.json")), "assetlibrary_base.quenlib"))
            << "the partial upgrade left the scene upgradable";
        const ToolResult second = upgrade(Path("first.json"), fuller, Path("second.json"));
        ASSERT_EQ(second.exitCode, 0) << second.err;
        // What the first left, and only that: "Checker" (in the first story also "Oak Floor" and
        // the bitmaps) of the library document and the scene objects made from them.
        EXPECT_CONTAINS(second.out, "replaced \"Checker\" (KVyxTexture) by");
        EXPECT_CONTAINS(second.out, "replaced \"Tile Checker\" (KVyxTexture) by");
        EXPECT_FALSE(Contains(second.out, "replaced \"Red Brick\""));
        EXPECT_EQ(Contains(second.out, "objects, replaced by an earlier upgrade: "),
                  !story.complete);
        EXPECT_EQ(Contains(second.out, "now names the base asset library"), story.complete);

        const std::string written = ReadFile(Path("second.json"));
        EXPECT_EQ(Contains(written, "assetlibrary_base.quenlib"), story.complete);
        EXPECT_EQ(Contains(written, "quenasset_replacement"), !story.complete);
        const ManagerPtr finished = LoadSorted(fuller, Path("second.json"));
        const ManagerPtr inOneRun = LoadSorted(fuller, Path("one-run.json"));
        EXPECT_EQ(quenasset::io::CompareScenes(finished.get(), inOneRun.get()), "");
    }
}

// --strict: a scene left alone for want of a definition fails, names what was left and why, and
// nothing is written for it; one that lacks nothing is converted and written as without it.
TEST_F(Rerun, StrictRefusesASceneLeftAloneForWantOfADefinition) {
    const std::string noPortal = Path("no-portal.json");
    WriteFile(noPortal, LibraryWithout(Embedded("default_library.json"), {"DaylightPortal"}));
    const std::string fuller = Path("fuller.json");
    WriteFile(fuller, FullerLibrary());
    struct Case {
        std::vector<std::string> arguments;
        // Empty: the scene converts and is written.
        std::string left;
    };
    const Case cases[] = {
        {{"upgrade", sample, "--library", library},
         "2 objects left alone for want of a definition: \"Hearth Stone\" (no definition "
         "\"Travertine\" in the library), \"Travertine\" (no definition \"Travertine\" in the "
         "library); nothing written"},
        {{"convert", sample, "--library", library}, "2 objects left alone for want of a definition"},
        {{"lights", sample, "--library", noPortal},
         "1 object left alone for want of a definition: \"Window Portal Light\" (no definition "
         "\"DaylightPortal\" of asset type \"lightappearance\" in the library)"},
        {{"lights", sample, "--library", library}, ""},
        {{"convert", sample, "--library", fuller, "--standard-materials"}, ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.arguments.front() + " with " + row.arguments[3]);
        const std::string output = Path("out.json");
        WriteFile(output, "old");
        std::vector<std::string> arguments = row.arguments;
        for (const char* more : {"--strict", "-o"})
            arguments.push_back(more);
        arguments.push_back(output);

        const ToolResult run = Tool(arguments);
        if (row.left.empty()) {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_NE(ReadFile(output), "old");
            continue;
        }
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(ReadFile(output), "old") << "nothing written";
        EXPECT_CONTAINS(run.err, sample + ": --strict: " + row.left);
        EXPECT_CONTAINS(run.out, "error: " + sample + ": --strict: " + row.left);
    }

    // The JSON report says so too.
    const ToolResult json = Tool({"upgrade", sample, "--library", library, "--strict",
                                  "--report", "json"});
    EXPECT_EQ(json.exitCode, 1);
    const Json report = Json::parse(json.out);
    ASSERT_EQ(report["scenes"].size(), 1U) << json.out;
    EXPECT_FALSE(report["scenes"][0]["ok"].get<bool>());
    EXPECT_TRUE(Contains(report["scenes"][0]["error"].get<std::string>(), "\"Hearth Stone\""));
}

}  // namespace

#endif  // QUENASSET_TOOL
