// SPDX-License-Identifier: Apache-2.0
// Malformed and inconsistent files: one clear message each (file, place, problem), and a
// manager left exactly as it was.

#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "IoTestSupport.h"
#include "assets/AssetDefinition.h"
#include "assets/AssetLibrary.h"
#include "assets/ReferenceLedger.h"
#include "io/detail/Json.h"
#include "vyx/vyxsdk.h"

namespace {

using namespace io_test;

// One bad file and what is said of it. The tests compare the message in full, so any change to a
// reader's wording shows up as a failing case.
struct ErrorCase {
    // Becomes the last part of the test's name, so it must be letters and digits and unique within
    // its table. The two tables may share a name, as they do WrongFormat.
    const char* name;
    // The whole contents of the file, used byte for byte; it may be empty or hold bytes that are
    // not UTF-8.
    std::string text;
    // Starts with the bare file name, which must match the source name the test gives the text
    // reader and, for scenes, the name of the file it writes.
    std::string message;
};

/// Test output names a case by its name (not by the raw bytes of the struct).
void PrintTo(const ErrorCase& error, std::ostream* out) { *out << error.name; }

/// The kind of failure a message says: a syntax error names the line and column after the file
/// name (`scene.json:2:16: ...`), a content error a JSON pointer.
quenasset::io::IoProblem ProblemOf(const std::string& message) {
    // The six characters of ".json:" are skipped to reach the one after the colon. In
    // "scene.json:2:16:" the match is at 5 and index 11 holds the 2, so it is a syntax error; in
    // "scene.json: /format" index 11 holds a space, so it is a content error.
    const std::string::size_type colon = message.find(".json:");
    // The length test keeps the index inside a message that ends at the colon. The cast is needed
    // because isdigit is undefined for negative char values.
    const bool syntax = colon != std::string::npos && colon + 6 < message.size() &&
                        std::isdigit(static_cast<unsigned char>(message[colon + 6])) != 0;
    return syntax ? quenasset::io::IoProblem::Syntax : quenasset::io::IoProblem::Content;
}

// Ends in a comma and a space, so what is joined to it must begin with a key and close the outer
// brace. It is 44 characters long, which puts the next key at column 45; changing it moves the
// columns expected by the syntax cases built on it. It must stay above the table, since the
// strings of one source file are built in the order of their definitions.
const std::string kHead = R"({"format": "quenasset-scene", "version": 1, )";

/// A scene file with `objects` as its objects.
std::string Scene(const std::string& objects) { return kHead + "\"objects\": [" + objects + "]}"; }

/// A node whose 21 sources (the nodes with ids 2 to 21, then 5 again) name one twice, past the
/// first sixteen.
std::string SourceTwiceInALongList() {
    // Ids 2 to 21 fill places 0 to 19, with the first 5 at place 3, so the closing 5 lands at
    // place 20, the one the expected message names.
    std::string sources;
    std::string nodes;
    for (int id = 2; id <= 21; ++id) {
        sources += std::to_string(id) + ", ";
        // Each node brings its own leading comma because the nodes are joined on after node 1.
        // Every id listed needs its node, or the load could be refused for a missing object
        // instead of the repeated one.
        nodes += R"(, {"id": )" + std::to_string(id) + R"(, "class": "KVyxNode"})";
    }
    return Scene(R"({"id": 1, "class": "KVyxNode", "sources": [)" + sources + "5]}" + nodes);
}

/// A node whose 13 sources are the nodes with ids 2 to 13 with `bad` put in at the eleventh
/// place: the items of a long list are looked at ahead of their turn, but judged in it.
std::string LongSourceListWith(const std::string& bad) {
    // Ids 2 to 11 take places 0 to 9, the bad item takes place 10, and ids 12 and 13 follow at 11
    // and 12, so the message must name /sources/10.
    std::string sources;
    std::string nodes;
    for (int id = 2; id <= 13; ++id) {
        // The bad item goes in as raw JSON, so a caller who wants a string passes its quotes too.
        // The last id gets no comma, since a trailing one would turn the case into a syntax error.
        sources += (id == 12 ? bad + ", " : "") + std::to_string(id) + (id < 13 ? ", " : "");
        // Node 7 is among those made here, so the text "7" is refused for being a string and not
        // for naming an unknown object.
        nodes += R"(, {"id": )" + std::to_string(id) + R"(, "class": "KVyxNode"})";
    }
    return Scene(R"({"id": 1, "class": "KVyxNode", "sources": [)" + sources + "]}" + nodes);
}

const ErrorCase kSceneErrors[] = {
    // Syntax: line and column.
    {"NotJson", "{\"format\": \"quenasset-scene\",\n  \"version\": 1,,\n}",
     "scene.json:2:16: syntax error while parsing object key - unexpected ','; expected string "
     "literal"},
    {"Truncated", kHead + "\"objects\": [{\"id\": 1, \"class\": \"KVyxNode\"",
     "scene.json:1:86: syntax error while parsing object - unexpected end of input; expected '}'"},
    {"Empty", "",
     "scene.json:1:1: syntax error while parsing value - unexpected end of input; "
     "expected '[', '{', or a literal"},
    {"HugeNumber", R"({"format": "quenasset-scene", "version": 1e400})",
     "scene.json:1:46: number 1e400 is out of range"},
    {"DuplicateKey", R"({"format": "quenasset-scene", "version": 1, "version": 1})",
     "scene.json:1:45: key \"version\" appears twice in one object"},
    {"TooDeep", std::string(300, '['), "scene.json:1:257: JSON nested deeper than 256 levels"},
    {"BadUtf8", kHead + "\"objects\": [{\"id\": 1, \"class\": \"KVyxNode\", \"name\": \"\xff\"}]}",
     "scene.json:1:97: syntax error while parsing value - invalid string: ill-formed UTF-8 "
     "byte; last read: '\"\xff'"},
    // Syntax inside the objects' property lists, which are read object by object: the place
    // in the file all the same, and found before anything is made.
    {"DuplicateKeyInAProperty",
     Scene(R"({"id": 1, "class": "KVyxNode", "properties": [{"name": "a", "type": "Bool",)"
           "\n"
           R"( "type": "Bool"}]})"),
     "scene.json:2:2: key \"type\" appears twice in one object"},
    {"TooDeepInAProperty",
     Scene(R"({"id": 1, "class": "KVyxNode", "properties": [{"name": "a", "value": )" +
           std::string(300, '[')),
     "scene.json:1:377: JSON nested deeper than 256 levels"},
    {"TruncatedInAProperty",
     kHead + R"("objects": [{"id": 1, "class": "KVyxNode", "properties": [{"name": "a]\"")",
     "scene.json:1:118: syntax error while parsing object - unexpected end of input; expected '}'"},
    {"SyntaxAfterABadProperty",
     kHead + R"("objects": [{"id": 1, "class": "KVyxNode", "properties": [{"name": "c", )"
             R"("type": "Colour3"}]},)"
             "\n"
             R"( {"id": 2, "class": "KVyxNode", "properties": [{"name": "b" "type": "Bool"}]}]})",
     "scene.json:2:66: syntax error while parsing object - unexpected string literal; expected "
     "'}'"},
    // The top level.
    {"TopLevelArray", "[]",
     "scene.json: not a scene file: the top level must be an object, not an array"},
    {"NoFormat", R"({"version": 1})", "scene.json: not a scene file: \"format\" is missing"},
    {"WrongFormat", R"({"format": "quenasset-library", "version": 1})",
     "scene.json: /format: not a scene file: format is \"quenasset-library\", expected "
     "\"quenasset-scene\""},
    {"WrongVersion", R"({"format": "quenasset-scene", "version": 2})",
     "scene.json: /version: version 2 is not supported (this program reads version 1)"},
    {"UnknownTopKey", kHead + "\"objetcs\": []}", "scene.json: /objetcs: unknown key \"objetcs\""},
    // Objects.
    {"UnknownClass", Scene(R"({"id": 1, "class": "KVyxFoo"})"),
     "scene.json: /objects/0/class: unknown class \"KVyxFoo\""},
    {"NoId", Scene(R"({"class": "KVyxNode"})"),
     "scene.json: /objects/0: the object entry needs an \"id\""},
    {"DuplicateId", Scene(R"({"id": 1, "class": "KVyxNode"}, {"id": 1, "class": "KVyxNode"})"),
     "scene.json: /objects/1/id: id 1 is used twice (first at /objects/0)"},
    {"NegativeId", Scene(R"({"id": -4, "class": "KVyxNode"})"),
     "scene.json: /objects/0/id: the id -4 is out of range (0 to 9223372036854775807)"},
    {"UnknownObjectKey", Scene(R"({"id": 1, "class": "KVyxNode", "colour": 1})"),
     "scene.json: /objects/0/colour: unknown key \"colour\""},
    {"MissingSource", Scene(R"({"id": 1, "class": "KVyxNode", "sources": [99]})"),
     "scene.json: /objects/0/sources/0: no object has id 99"},
    {"SourceTwice",
     Scene(R"({"id": 1, "class": "KVyxNode", "sources": [2, 2]}, {"id": 2, "class": "KVyxNode"})"),
     "scene.json: /objects/0/sources/1: this source is listed twice"},
    {"SourceTwiceInALongList", SourceTwiceInALongList(),
     "scene.json: /objects/0/sources/20: this source is listed twice"},
    {"MissingSourceInALongList", LongSourceListWith("99"),
     "scene.json: /objects/0/sources/10: no object has id 99"},
    {"TextSourceInALongList", LongSourceListWith("\"7\""),
     "scene.json: /objects/0/sources/10: a reference must be an object id or an object, not a "
     "string"},
    {"NegativeSourceInALongList", LongSourceListWith("-7"),
     "scene.json: /objects/0/sources/10: an object id -7 is out of range (0 to "
     "9223372036854775807)"},
    {"SelfSource", Scene(R"({"id": 1, "class": "KVyxNode", "sources": [1]})"),
     "scene.json: /objects/0/sources/0: this connection is refused: a plug cannot be its own "
     "source"},
    {"SourceAsString", Scene(R"({"id": 1, "class": "KVyxNode", "sources": ["2"]})"),
     "scene.json: /objects/0/sources/0: a reference must be an object id or an object, not a "
     "string"},
    {"MissingProperty",
     Scene(
         R"({"id": 1, "class": "KVyxNode", "sources": [{"object": 2, "property": "Diffuse"}]}, {"id": 2, "class": "KVyxNode"})"),
     "scene.json: /objects/0/sources/0/property: object \"\" has no property \"Diffuse\""},
    {"LibraryNotLoaded",
     Scene(
         R"({"id": 1, "class": "KVyxNode", "reference": {"library": "Default", "definition": "Brick"}})"),
     "scene.json: /objects/0/reference/library: no asset library named \"Default\" is loaded"},
    {"ReferenceToProperty",
     Scene(
         R"({"id": 1, "class": "KVyxNode", "reference": {"object": 1, "property": "x"}, "properties": [{"name": "x", "type": "Bool"}]})"),
     "scene.json: /objects/0/reference: a reference names an object, not a property"},
    {"RootNodeNotANode",
     Scene(R"({"id": 1, "class": "KVyxScene", "rootNode": 2}, {"id": 2, "class": "KVyxMesh"})"),
     "scene.json: /objects/0/rootNode: the root node must be an object of class \"KVyxNode\""},
    {"RootNodeOfANode", Scene(R"({"id": 1, "class": "KVyxNode", "rootNode": 1})"),
     "scene.json: /objects/0/rootNode: only scenes have a root node"},
    {"ReferencedByIncomplete",
     Scene(
         R"({"id": 1, "class": "KVyxNode", "referencedBy": [2]}, {"id": 2, "class": "KVyxNode", "reference": 1}, {"id": 3, "class": "KVyxNode", "reference": 1})"),
     "scene.json: /objects/0/referencedBy: referencedBy must list every object of the file that "
     "refers to this one (2 do)"},
    {"DestinationOrderIncomplete",
     Scene(
         R"({"id": 1, "class": "KVyxNode", "sources": [3]}, {"id": 2, "class": "KVyxNode", "sources": [3]}, {"id": 3, "class": "KVyxNode", "destinationOrder": [2]})"),
     "scene.json: /objects/2/destinationOrder: destinationOrder must list every destination "
     "exactly "
     "once (there are 2 objects and 0 properties)"},
    // Properties and values.
    {"PropertiesNotAList", Scene(R"({"id": 1, "class": "KVyxNode", "properties": "a"})"),
     "scene.json: /objects/0/properties: \"properties\" must be an array, not a string"},
    {"BadValueInALaterObject",
     Scene(
         R"({"id": 1, "class": "KVyxNode", "properties": [{"name": "a", "type": "Bool", "value": true}]}, )"
         R"({"id": 2, "class": "KVyxNode", "sources": [1], "properties": [{"name": "b", "type": "Bool"}, )"
         R"({"name": "c", "type": "Bool", "value": 1}]})"),
     "scene.json: /objects/1/properties/1/value: value of data type \"Bool\" must be true or "
     "false, not an integer"},
    {"PropertySourceMissing",
     Scene(R"({"id": 1, "class": "KVyxNode", "properties": [{"name": "a", "type": "Bool"}, )"
           R"({"name": "b", "type": "Double", "sources": [{"object": 1, "property": "a"}, 7]}]})"),
     "scene.json: /objects/0/properties/1/sources/1: no object has id 7"},
    {"UnknownDataType",
     Scene(R"({"id": 1, "class": "KVyxNode", "properties": [{"name": "c", "type": "Colour3"}]})"),
     "scene.json: /objects/0/properties/0/type: unknown data type \"Colour3\""},
    {"IntegerTooLarge",
     Scene(
         R"({"id": 1, "class": "KVyxNode", "properties": [{"name": "n", "type": "Integer", "value": 3000000000}]})"),
     "scene.json: /objects/0/properties/0/value: value 3000000000 does not fit data type "
     "\"Integer\" (whole numbers from -2147483648 to 2147483647)"},
    {"IntegerWithFraction",
     Scene(
         R"({"id": 1, "class": "KVyxNode", "properties": [{"name": "n", "type": "Integer", "value": 2.5}]})"),
     "scene.json: /objects/0/properties/0/value: value 2.5 does not fit data type \"Integer\" "
     "(whole numbers from -2147483648 to 2147483647)"},
    {"FloatTooLarge",
     Scene(
         R"({"id": 1, "class": "KVyxNode", "properties": [{"name": "f", "type": "Float", "value": 1e39}]})"),
     "scene.json: /objects/0/properties/0/value: value 1e+39 does not fit data type \"Float\" "
     "(numbers up to 3.40282e+38 in magnitude)"},
    {"ColourTooShort",
     Scene(
         R"({"id": 1, "class": "KVyxNode", "properties": [{"name": "c", "type": "Color3", "value": [1, 0]}]})"),
     "scene.json: /objects/0/properties/0/value: value of data type \"Color3\" must be an array "
     "of 3 numbers"},
    {"BoolAsNumber",
     Scene(
         R"({"id": 1, "class": "KVyxNode", "properties": [{"name": "b", "type": "Bool", "value": 1}]})"),
     "scene.json: /objects/0/properties/0/value: value of data type \"Bool\" must be true or "
     "false, not an integer"},
    {"StringAsNumber",
     Scene(
         R"({"id": 1, "class": "KVyxNode", "properties": [{"name": "s", "type": "String", "value": 7}]})"),
     "scene.json: /objects/0/properties/0/value: value of data type \"String\" must be a string "
     "or {\"base64\": \"...\"}, not an integer"},
    {"BadBlob",
     Scene(
         R"({"id": 1, "class": "KVyxNode", "properties": [{"name": "b", "type": "Blob", "value": "abc"}]})"),
     "scene.json: /objects/0/properties/0/value: value of data type \"Blob\" is not valid base64"},
    {"ValueOfCompound",
     Scene(
         R"({"id": 1, "class": "KVyxNode", "properties": [{"name": "g", "type": "Compound", "value": 1}]})"),
     "scene.json: /objects/0/properties/0/value: data type \"Compound\" holds no value"},
    {"MissingParent",
     Scene(R"({"id": 1, "class": "KVyxNode", "properties": [{"name": "a|b", "type": "Bool"}]})"),
     "scene.json: /objects/0/properties/0/name: the parent \"a\" of property \"a|b\" must be "
     "listed before it"},
    {"PropertyTwice",
     Scene(
         R"({"id": 1, "class": "KVyxNode", "properties": [{"name": "a", "type": "Bool"}, {"name": "a", "type": "Bool"}]})"),
     "scene.json: /objects/0/properties/1/name: property \"a\" is listed twice"},
    {"UnknownFlag",
     Scene(
         R"({"id": 1, "class": "KVyxNode", "properties": [{"name": "a", "type": "Bool", "flags": ["Visible"]}]})"),
     "scene.json: /objects/0/properties/0/flags/0: unknown flag \"Visible\""},
    {"ZeroInName", Scene(R"({"id": 1, "class": "KVyxNode", "name": "a\u0000b"})"),
     "scene.json: /objects/0/name: the name may not contain the zero character"},
    {"LayersOnANode", Scene(R"({"id": 1, "class": "KVyxNode", "layers": [{}]})"),
     "scene.json: /objects/0/layers: only layer containers have layer elements and layers"},
    {"UnknownMapping",
     Scene(
         R"({"id": 1, "class": "KVyxMesh", "elements": [{"kind": "Material", "mapping": "ByFace"}]})"),
     "scene.json: /objects/0/elements/0/mapping: unknown mapping mode \"ByFace\" (one of None, "
     "ByControlPoint, ByPolygonVertex, ByPolygon, ByEdge, AllSame)"},
};

// Empty, as it only carries the parameter type; the test body makes what it needs. Being a class
// apart from the library one, it keeps the names of the two tables from clashing.
class SceneErrors : public ::testing::TestWithParam<ErrorCase> {};

// From text and from a file (whose bytes the reader frees part way): the same message, naming
// the file.
TEST_P(SceneErrors, GiveOneMessageAndLeaveTheManagerAsItWas) {
    const ErrorCase& error = GetParam();
    // The process id keeps test programs that run side by side out of each other's folder. The
    // cases of one process use the same folder in turn, each making it and removing it.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("quenasset_io_errors_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // The table fixes this name: its messages start with scene.json, and the check below only puts
    // the folder in front.
    const std::string file = (folder / "scene.json").string();
    { std::ofstream(file, std::ios::binary) << error.text; }
    for (const bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "from a file" : "from text");
        // A new manager for each pass, so that nothing left by the first load can blur the counts
        // of the second.
        ManagerPtr manager = NewManager();
        // Something has to be there before the load for harm to it to show; with an empty manager,
        // a clean-up that removed too much would pass unseen.
        KVyxScene* existing = KVyxScene::Create(manager.get(), "Existing");
        KVyxNode::Create(existing, "kept");
        // Taken once the existing scene and its node are made, so the same number after the load
        // means that whatever the reader made on the way is gone again.
        const int objects = manager->GetObjectCount();
        const auto loaded =
            fromFile ? quenasset::io::LoadScene(manager.get(), file)
                     : quenasset::io::LoadSceneFromText(manager.get(), error.text, "scene.json");
        EXPECT_FALSE(loaded.ok);
        // From a file the reader names the path it was given, so "scene.json:1:1: ..." in the
        // table is expected with the folder and a slash before it. From text, the source name
        // passed above comes back as it is.
        EXPECT_EQ(loaded.message, fromFile ? folder.string() + "/" + error.message : error.message);
        // Judged from the table's own message, so the folder's name has no part in it.
        EXPECT_EQ(loaded.problem, ProblemOf(error.message));
        EXPECT_TRUE(loaded.documents.empty());
        EXPECT_EQ(manager->GetObjectCount(), objects);
        // The one document is the scene made above; a scene left over from the refused file would
        // make it 2.
        EXPECT_EQ(manager->GetDocumentCount(), 1);
        // Looks at the old scene itself: the manager's total alone would not show a loaded node
        // left attached here if some other object had gone missing.
        EXPECT_EQ(existing->GetMemberCount(), 2);
    }
    // The checks above are EXPECTs, which carry on after a failure, so this line is still reached
    // and the next case finds no old file. An ASSERT would return past it.
    std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Files, SceneErrors, ::testing::ValuesIn(kSceneErrors),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) {
                             // Without this function the cases would be numbered by their place in
                             // the table, and inserting one would rename those after it.
                             return info.param.name;
                         });

// A failure found late, after objects were made and connected to an asset library, undoes all
// of it: the library's definition lists its destinations as before and no reference is left out.
TEST(SceneErrorUndo, ConnectionsToALibraryAreUndone) {
    ManagerPtr manager = NewManager();
    // The library goes into the same manager as the scene, because the text below names it and its
    // definition and they must be found for the load to get as far as object 3.
    const auto library =
        quenasset::io::LoadLibrary(manager.get(), Fixture("library-objects.library.json"));
    // An ASSERT, since the next line goes through the library pointer, which is null after a
    // failed load.
    ASSERT_TRUE(library.ok) << library.message;
    // The counts below bear on the undo only as long as the first definition of the fixture is the
    // Brick of Materials that the text names.
    KVyxObject* definition = library.library->definitionAt(0);
    // Taken after the library is loaded and before the scene is, so the library's own links are
    // part of the numbers that must come back.
    const int destinations = definition->GetDstObjectCount();
    const int referrers = definition->GetReferencedByCount();
    const int objects = manager->GetObjectCount();
    // Object 2 is tied to the definition in three ways: it refers to it, has it as a source, and
    // has it as a destination. The fault sits in the last entry, where object 3 names an id 9 that
    // no entry has.
    const std::string text = Scene(
        R"({"id": 1, "class": "KVyxScene", "sources": [2]},
           {"id": 2, "class": "KVyxSurfacePhong", "reference": {"library": "Materials", "definition": "Brick"},
            "sources": [{"library": "Materials", "definition": "Brick"}],
            "externalDestinations": [{"library": "Materials", "definition": "Brick"}]},
           {"id": 3, "class": "KVyxNode", "referencedBy": [9]})");
    const auto loaded = quenasset::io::LoadSceneFromText(manager.get(), text, "scene.json");
    // Pins the failure to object 3. An earlier refusal, say of the library's name, would leave
    // nothing to undo, and the checks below would then pass without testing anything.
    EXPECT_EQ(loaded.message, "scene.json: /objects/2/referencedBy/0: no object has id 9");
    EXPECT_EQ(manager->GetObjectCount(), objects);
    // The definition outlives the failed load, so a link left on it would not change the object
    // total above; its own counts have to be compared.
    EXPECT_EQ(definition->GetDstObjectCount(), destinations);
    EXPECT_EQ(definition->GetReferencedByCount(), referrers);
    // Checked while the library is still loaded, so the balance cannot come from tearing down the
    // manager.
    EXPECT_TRUE(morvane::platform::assets::GetReferenceLedger().isBalanced());
}

TEST(SceneErrorFiles, MissingAndFolderPathsAreReported) {
    ManagerPtr manager = NewManager();
    // The path is repeated as it was given, followed by the system's own words for the error, so
    // this expectation depends on the platform's text.
    EXPECT_EQ(quenasset::io::LoadScene(manager.get(), "/nonexistent/scene.json").message,
              "/nonexistent/scene.json: cannot open: No such file or directory");
    // A folder does exist, so it gets a message of its own instead of a system error.
    EXPECT_EQ(quenasset::io::LoadScene(manager.get(), FixtureFolder().string()).message,
              FixtureFolder().string() + ": is a folder, not a file");
    // With an empty name there is no path to put in front, so the message stands alone.
    EXPECT_EQ(quenasset::io::LoadLibrary(manager.get(), "").message, "no file name given");
}

// A file past the size limit is refused before it is read (the file is sparse: it takes no disk
// space).
TEST(SceneErrorFiles, FilesPastFourGiBAreRefusedUnread) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quenasset_io_size_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // The file has to exist before it can be resized, so the block below creates it empty and
    // closes it at once.
    const std::string huge = (folder / "huge.json").string();
    { std::ofstream create(huge); }
    // 4 x 2^30 + 1 = 4294967297 bytes, one more than the limit, so the case sits right at the
    // edge. The shift is done in uintmax_t because 4 << 30 does not fit a 32-bit int.
    std::filesystem::resize_file(huge, (std::uintmax_t{4} << 30) + 1);
    ManagerPtr manager = NewManager();
    const int objects = manager->GetObjectCount();
    EXPECT_EQ(quenasset::io::LoadScene(manager.get(), huge).message,
              huge + ": file is larger than 4 GiB");
    // Both readers have to keep the limit, and with the same words.
    EXPECT_EQ(quenasset::io::LoadLibrary(manager.get(), huge).message,
              huge + ": file is larger than 4 GiB");
    // One comparison after both loads covers the two of them, as neither may add an object.
    EXPECT_EQ(manager->GetObjectCount(), objects);
    std::filesystem::remove_all(folder);
}

// ---- libraries ----------------------------------------------------------------------------------

const std::string kLibraryHead = R"({"format": "quenasset-library", "version": 1, "name": "L", )";

// Every message here has a space after the file name and no line number, so ProblemOf calls each
// case a content error. SchemaLoop and SchemaParentLater differ in one thing: in both, A names a
// parent listed after it, but only when B leads back to A is the chain spelled out. The table is
// also read by the file test at the end, so a new entry must be refused from a file with the same
// message.
const ErrorCase kLibraryErrors[] = {
    {"SchemaLoop",
     kLibraryHead + R"("schemas": [{"name": "A", "parent": "B"}, {"name": "B", "parent": "A"}]})",
     "library.json: /schemas/0/parent: the parent chain of schema \"A\" loops: \"A\" -> \"B\" -> "
     "\"A\""},
    {"SchemaOwnParent", kLibraryHead + R"("schemas": [{"name": "A", "parent": "A"}]})",
     "library.json: /schemas/0/parent: the parent chain of schema \"A\" loops: \"A\" -> \"A\""},
    {"SchemaParentLater",
     kLibraryHead + R"("schemas": [{"name": "A", "parent": "B"}, {"name": "B"}]})",
     "library.json: /schemas/0/parent: the parent schema must be listed before schema \"A\""},
    {"UnknownSchema",
     kLibraryHead + R"("objects": [{"id": 1, "definition": "D", "schema": "Nope"}]})",
     "library.json: /objects/0/schema: no schema is named \"Nope\""},
    {"UnknownKind",
     kLibraryHead +
         R"("objects": [{"id": 1, "definition": "D", "properties": [{"name": "p", "kind": "colour"}]}]})",
     "library.json: /objects/0/properties/0/kind: unknown kind \"colour\""},
    {"KindValueMismatch",
     kLibraryHead +
         R"("objects": [{"id": 1, "definition": "D", "properties": [{"name": "p", "kind": "color", "value": [1, 2]}]}]})",
     "library.json: /objects/0/properties/0/value: value of data type \"Color4\" must be an array "
     "of 4 numbers"},
    {"ScalarOfFiveElements",
     kLibraryHead +
         R"("objects": [{"id": 1, "definition": "D", "properties": [{"name": "p", "kind": "scalar", "value": [1, 2, 3, 4, 5]}]}]})",
     "library.json: /objects/0/properties/0: an asset property of kind \"scalar\" cannot hold this "
     "value"},
    {"UnitOnAColour",
     kLibraryHead +
         R"("objects": [{"id": 1, "definition": "D", "properties": [{"name": "p", "kind": "color", "unit": 8193}]}]})",
     "library.json: /objects/0/properties/0/unit: only scalar properties have a unit"},
    {"InstanceOfANonDefinition",
     kLibraryHead + R"("objects": [{"id": 1, "class": "KVyxNode"}, {"id": 2, "instance": 1}]})",
     "library.json: /objects/1/instance: the instance's definition 1 must be a definition listed "
     "before it"},
    {"TwoIdentities",
     kLibraryHead + R"("objects": [{"id": 1, "class": "KVyxNode", "definition": "D"}]})",
     "library.json: /objects/0: an object entry has exactly one of \"class\", \"definition\" and "
     "\"instance\""},
    {"LibraryReference",
     kLibraryHead +
         R"("objects": [{"id": 1, "class": "KVyxNode", "sources": [{"library": "Other"}]}]})",
     "library.json: /objects/0/sources/0: a library file names no object of another file"},
    {"WrongFormat", R"({"format": "quenasset-scene", "version": 1})",
     "library.json: /format: not an asset-library file: format is \"quenasset-scene\", expected "
     "\"quenasset-library\""},
    {"DocumentPropertyConnected",
     kLibraryHead + R"("properties": [{"name": "p", "type": "Bool", "sources": [1]}]})",
     "library.json: /properties/0/sources: the library document's properties carry no connections"},
    {"MemberMissing", kLibraryHead + R"("members": [4]})",
     "library.json: /members/0: no object has id 4"},
};

// Shares the case type with the scene errors but not their table. Its cases run from text only;
// the file side is covered by the last test.
class LibraryErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(LibraryErrors, GiveOneMessageAndAddNothing) {
    const ErrorCase& error = GetParam();
    ManagerPtr manager = NewManager();
    // Compared with the count of the new manager and not with zero, so the test holds even if a
    // manager starts out with objects of its own.
    const int objects = manager->GetObjectCount();
    const auto loaded =
        quenasset::io::LoadLibraryFromText(manager.get(), error.text, "library.json");
    EXPECT_FALSE(loaded.ok);
    EXPECT_EQ(loaded.message, error.message);
    EXPECT_EQ(loaded.problem, ProblemOf(error.message));
    // A refused library must not be handed out, as nothing of it may remain in the manager.
    EXPECT_EQ(loaded.library, nullptr);
    EXPECT_EQ(manager->GetObjectCount(), objects);
    // Zero, unlike the scene test's one, because no document is made here before the load.
    EXPECT_EQ(manager->GetDocumentCount(), 0);
    // Even a load that stops half way has to give back the references it took.
    EXPECT_TRUE(morvane::platform::assets::GetReferenceLedger().isBalanced());
}

INSTANTIATE_TEST_SUITE_P(Files, LibraryErrors, ::testing::ValuesIn(kLibraryErrors),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) {
                             // As for the scenes, the case's name has to be unique in its table,
                             // because two tests of one suite may not share a name.
                             return info.param.name;
                         });

}  // namespace

// A library file is parsed in place and its bytes freed once parsed: what it refuses, it refuses
// with the message the text reader gives, the file's path in place of the source name, and a
// text that is not JSON with the documented parser's line and column.
TEST(LibraryErrorFiles, FilesGiveTheMessagesOfTheTextReader) {
    // The prefix differs from those of the other tests, so that removing this folder at the end
    // cannot take away one that they use.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quenasset_io_libfile_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "library.json").string();
    // The table's cases are all well-formed JSON with bad contents; the four texts added after
    // them are bad as JSON, which brings in line and column messages.
    std::vector<std::string> texts;
    for (const ErrorCase& error : kLibraryErrors)
        texts.push_back(error.text);
    // A good property put ahead of the fault in three of the added texts, so the parser is already
    // past one whole entry when it meets the trouble.
    const std::string property = R"({"name": "p", "kind": "scalar", "value": 1})";
    // The second property has the key "name" twice, with another key between the two.
    texts.push_back(kLibraryHead + R"("objects": [{"id": 1, "definition": "D", "properties": [)" +
                    property + ", {\"name\": \"q\", \"kind\": \"uri\", \"name\": \"r\"}]}]}");
    texts.push_back(kLibraryHead + R"("objects": [{"id": 1, "definition": "D", "properties": [)" +
                    property + ",\n  {\"name\": \"q\" \"kind\": \"uri\"}]}]}");
    // The brackets are closed again, so depth is the only fault. The list is already four levels
    // deep, so the 253rd bracket is the first past 256.
    texts.push_back(kLibraryHead + R"("objects": [{"id": 1, "definition": "D", "properties": [)" +
                    std::string(300, '[') + std::string(300, ']') + "]}]}");
    // The brace that closes the whole file is left out, so the text ends too early.
    texts.push_back(kLibraryHead + R"("objects": [{"id": 1, "definition": "D", "properties": [)" +
                    property + "]}]");
    for (const std::string& text : texts) {
        { std::ofstream(file, std::ios::binary) << text; }
        // Text and file are loaded into separate managers, so the second load cannot run into
        // anything from the first.
        ManagerPtr fromText = NewManager();
        // The path is passed as the source name, so both readers should give the same message to
        // the letter and no prefix has to be added. The text reader's own wording is checked
        // against the table in the test above.
        const auto expected = quenasset::io::LoadLibraryFromText(fromText.get(), text, file);
        ManagerPtr fromFile = NewManager();
        // Taken before the file is loaded, since that manager alone is checked for leftovers.
        const int objects = fromFile->GetObjectCount();
        const auto loaded = quenasset::io::LoadLibrary(fromFile.get(), file);
        EXPECT_FALSE(loaded.ok) << text;
        // The text is printed on a failure because the loop has no case names to tell which one it
        // was.
        EXPECT_EQ(loaded.message, expected.message) << text;
        EXPECT_EQ(loaded.problem, expected.problem) << text;
        EXPECT_EQ(fromFile->GetObjectCount(), objects) << text;
        quenasset::io::detail::Json tree;
        std::string message;
        // For the table's cases the parse succeeds and nothing more is compared. For the four
        // added texts it fails, and the loader must then give the parser's message unchanged, line
        // and column included.
        if (!quenasset::io::detail::ParseJson(text, file, tree, message)) {
            EXPECT_EQ(loaded.message, message) << text;
        }
    }
    // Asked once after the loop, so an imbalance shows that some load kept a reference but not
    // which one.
    EXPECT_TRUE(morvane::platform::assets::GetReferenceLedger().isBalanced());
    // The loop uses EXPECTs only, so a mismatch does not return early and leave the folder behind.
    std::filesystem::remove_all(folder);
}
