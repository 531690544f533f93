// SPDX-License-Identifier: Apache-2.0
// Scene files are read in one pass, plain property lists straight from the parser's events;
// the same text with a byte-order mark before it goes through the documented parser and the
// tree reader instead. Both must make the same scene, or fail with the same message.

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "IoTestSupport.h"
#include "io/detail/Json.h"

namespace {

using namespace io_test;

const std::string kBom = "\xef\xbb\xbf";

/// Loads `text` with the libraries of `librariesOf` (a fixture path, or empty) once as it is and
/// once behind a byte-order mark, and compares the two outcomes.
void ExpectBothReadersAgree(const std::string& text,
                            const std::filesystem::path& librariesOf = {}) {
    // The premise: the one-pass parser leaves a text with a byte-order mark to the documented
    // parser (which defers nothing), and takes the text itself.
    {
        quenasset::io::detail::Json tree;
        quenasset::io::detail::DeferredValues deferred;
        deferred.arrayKey = "objects";
        deferred.key = "properties";
        std::string message;
        if (quenasset::io::detail::ParseJsonDeferring(kBom + text, "f", tree, deferred, message)) {
            ASSERT_TRUE(deferred.lists.empty());
        }
    }
    ManagerPtr onePass = NewManager();
    ManagerPtr documented = NewManager();
    if (!librariesOf.empty()) {
        LoadLibrariesOf(onePass.get(), librariesOf);
        LoadLibrariesOf(documented.get(), librariesOf);
    }
    const auto first = quenasset::io::LoadSceneFromText(onePass.get(), text, "scene.json");
    const auto second =
        quenasset::io::LoadSceneFromText(documented.get(), kBom + text, "scene.json");
    ASSERT_EQ(first.ok, second.ok) << first.message << "\n" << second.message;
    if (!first.ok) {
        EXPECT_EQ(first.message, second.message);
        EXPECT_EQ(onePass->GetObjectCount(), documented->GetObjectCount());
        return;
    }
    EXPECT_EQ(quenasset::io::CompareScenes(onePass.get(), documented.get()), "");
    std::string savedFirst;
    std::string savedSecond;
    ASSERT_TRUE(quenasset::io::SaveSceneToText(onePass.get(), savedFirst).ok);
    ASSERT_TRUE(quenasset::io::SaveSceneToText(documented.get(), savedSecond).ok);
    EXPECT_EQ(savedFirst, savedSecond);

    // From a file, parsed in place: the text behind the mark is read again from the file for the
    // documented parser.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quenasset_one_pass_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "scene.json").string();
    for (const std::string& bytes : {text, kBom + text}) {
        { std::ofstream(file, std::ios::binary) << bytes; }
        ManagerPtr fromFile = NewManager();
        if (!librariesOf.empty())
            LoadLibrariesOf(fromFile.get(), librariesOf);
        const auto loaded = quenasset::io::LoadScene(fromFile.get(), file);
        ASSERT_TRUE(loaded.ok) << loaded.message;
        std::string saved;
        ASSERT_TRUE(quenasset::io::SaveSceneToText(fromFile.get(), saved).ok);
        EXPECT_EQ(saved, savedFirst);
    }
    std::filesystem::remove_all(folder);
}

TEST(OnePassRead, MakesWhatTheTreeReaderMakesOfTheFixtures) {
    for (const auto& fixture : FixturesEndingWith(".scene.json")) {
        SCOPED_TRACE(fixture.string());
        ExpectBothReadersAgree(ReadFileBytes(fixture), fixture);
    }
}

std::string PhongScene(bool complete, const std::string& properties) {
    return std::string(R"({"format": "quenasset-scene", "version": 1, "complete": )") +
           (complete ? "true" : "false") +
           R"(, "objects": [{"id": 1, "class": "KVyxScene", "name": "S", "sources": [2]},)"
           R"( {"id": 2, "class": "KVyxSurfacePhong", "name": "M", "properties": [)" +
           properties + "]}]}";
}

// Plain lists over a class's own properties: kept in order, kept with other values, listed out
// of order or with another data type (made again), left out (kept, or removed in a complete
// file), new ones; values of every kind read without a tree, and the values those refuse.
TEST(OnePassRead, ReadsPlainListsAsTheTreeReaderDoes) {
    const std::vector<std::string> lists = {
        R"({"name": "Emissive", "type": "Color3", "value": [0.5, 0.25, 1]},
           {"name": "Shininess", "type": "Double", "value": 7})",
        R"({"name": "Shininess", "type": "Double", "value": -0.0},
           {"name": "Emissive", "type": "Color3", "value": [1e300, 4.9e-324, -2]})",
        R"({"name": "Emissive", "type": "Double", "value": 2.5},
           {"name": "Diffuse", "type": "Color3"})",
        R"({"name": "extra_f", "type": "Float", "value": 0.1},
           {"name": "extra_b", "type": "Bool", "value": true},
           {"name": "extra_i", "type": "Integer", "value": -2147483648},
           {"name": "extra_u", "type": "ULongLong", "value": 18446744073709551615},
           {"name": "extra_2", "type": "Double2", "value": [1, 2]},
           {"name": "extra_4", "type": "Color4", "value": [0.1, 0.2, 0.3, 0.4]})",
        R"({"name": "extra_f", "type": "Float", "value": 1e39})",
        R"({"name": "extra_f", "type": "Float", "value": -3},
           {"name": "extra_d", "type": "Double", "value": 18446744073709551615},
           {"name": "extra_g", "type": "Double", "value": -7},
           {"name": "extra_i", "type": "Integer", "value": 2147483647},
           {"name": "extra_j", "type": "Integer", "value": 3.0},
           {"name": "extra_b", "type": "Bool", "value": false})",
        R"({"name": "extra_i", "type": "Integer", "value": 2147483648})",
        R"({"name": "extra_i", "type": "Integer", "value": 1.5})",
        R"({"name": "extra_b", "type": "Bool", "value": 1})",
        R"({"name": "Emissive", "type": "Color3", "value": [1, 2]})",
        R"({"name": "Emissive", "type": "Color4", "value": [1, 2, 3]})",
        R"({"name": "Emissive", "type": "Color3", "value": [1, 2, 3]},
           {"name": "Emissive", "type": "Color3", "value": [1, 2, 3]})",
        R"({"name": "Emissive", "type": "NoSuchType", "value": 1})",
        R"({"name": "extra_d", "type": "Double", "value": 1},
           {"name": "extra_e", "type": "Double\u0000", "value": 1})",
        R"({"name": "Shininess", "type": "String", "value": 1})",
        R"({"name": "", "type": "Double", "value": 1})",
        R"({"name": "Emissive|x", "type": "Double", "value": 1})",
        R"({"name": "extra_long_name|x", "type": "Double", "value": 1})",
        R"({"name": "extra_long_name_x\u0000", "type": "Double", "value": 1})",
        R"({"name": "extra_abc_name_1", "type": "Double", "value": 1},
           {"name": "extra_abd_name_1", "type": "Double", "value": 2},
           {"name": "extra_abc_name_1", "type": "Double", "value": 3})",
        R"({"name": "extra_d", "type": "Double", "value": 1, "label": "l"})",
        R"({"name": "extra_s", "type": "String", "value": "a text longer than sixteen bytes"},
           {"name": "extra_e", "type": "String", "value": ""},
           {"name": "extra_q", "type": "String", "value": "\"q\" \\ \u00e9\n"},
           {"name": "extra_u", "type": "String", "value": "\u00e9t\u00e9 \u20ac"})",
        R"({"name": "Shininess", "type": "Double", "value": "7"})",
        R"({"name": "extra_d", "type": "Distance", "value": {"value": 2.5, "unit": "cm"}},
           {"name": "extra_r", "type": "XRefUrl", "value": ["a.png", "", "b c.png"]},
           {"name": "extra_n", "type": "Url", "value": []},
           {"name": "extra_l", "type": "StringList", "value": ["one", ""]},
           {"name": "extra_c", "type": "Color4List", "value": [[1, 0, 0, 1], [0.5, 0.5, 0, 1]]},
           {"name": "extra_m", "type": "Double44",
            "value": [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]]})",
        R"({"name": "extra_d", "type": "Distance", "value": {"value": "x"}})",
        R"({"name": "Emissive", "type": "Color3", "value": [1, 2, 3, 4, 5]})",
        R"({"name": "Emissive", "type": "Color3", "value": [1, 2, "3"]})",
        R"({"name": "Shininess", "type": "Double", "value": [1, 2]})",
        R"({"name": "Shininess", "type": "Double", "value": {"value": 1}})",
        R"({"name": "extra_l", "type": "StringList", "value": ["one", 2]})",
        R"({"name": "extra_b", "type": "Bool", "value": "true"})",
        "",
    };
    for (const std::string& list : lists) {
        for (const bool complete : {false, true}) {
            SCOPED_TRACE(list + (complete ? " (complete)" : ""));
            ExpectBothReadersAgree(PhongScene(complete, list));
        }
    }
}

// Plain lists whose entries have sources: connected in the later phase as from a tree, and the
// sources the reader refuses.
TEST(OnePassRead, ConnectsTheSourcesOfPlainListsAsTheTreeReaderDoes) {
    const std::vector<std::string> lists = {
        R"({"name": "Diffuse", "type": "Color3", "value": [1, 0, 0], "sources": [3]},
           {"name": "Shininess", "type": "Double", "value": 7})",
        R"({"name": "Diffuse", "type": "Color3", "sources": [3, 3]})",
        R"({"name": "extra_a", "type": "Double", "sources": []},
           {"name": "extra_b", "type": "Color3", "value": [1, 2, 3], "sources": [3]})",
        R"({"name": "Diffuse", "type": "Color3", "sources": [9]})",
        R"({"name": "Diffuse", "type": "Color3", "sources": 3})",
        R"({"name": "Diffuse", "type": "Color3", "sources": null})",
        R"({"name": "Diffuse", "type": "Color3", "sources": [{"id": 3}]})",
    };
    for (const std::string& list : lists) {
        for (const bool complete : {false, true}) {
            SCOPED_TRACE(list + (complete ? " (complete)" : ""));
            ExpectBothReadersAgree(
                std::string(R"({"format": "quenasset-scene", "version": 1, "complete": )") +
                (complete ? "true" : "false") +
                R"(, "objects": [{"id": 1, "class": "KVyxScene", "name": "S", "sources": [2, 3]},)"
                R"( {"id": 3, "class": "KVyxTexture", "name": "T"},)"
                R"( {"id": 2, "class": "KVyxSurfacePhong", "name": "M", "properties": [)" +
                list + "]}]}");
        }
    }
}

}  // namespace
