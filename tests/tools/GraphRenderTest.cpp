// SPDX-License-Identifier: Apache-2.0
// The scene graph (--dot) as Graphviz draws it: documents as clusters, the legend, the
// changes-only graph, and pictures that stay readable for scenes of hundreds of objects.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "quenasset_embedded/EmbeddedData.h"

#include "ToolTestSupport.h"

#ifdef QUENASSET_TOOL

namespace {

using namespace tool_test;

#define EXPECT_CONTAINS(text, part) EXPECT_TRUE(Contains(text, part)) << "missing: " << (part)

// Graphviz's dot program, looked up along PATH ("" when it is not installed).
std::string DotProgram() {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = folder + "/dot";
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::string();
}

struct Picture {
    unsigned width = 0;
    unsigned height = 0;
};

// Width and height of the PNG file at `path` (zero when it is not a PNG).
Picture PngSize(const std::string& path) {
    const std::string bytes = ReadFile(path);
    Picture picture;
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0)
        return picture;
    const auto word = [&](std::size_t at) {
        unsigned value = 0;
        for (std::size_t k = 0; k < 4; ++k)
            value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
        return value;
    };
    picture.width = word(16);
    picture.height = word(20);
    return picture;
}

// How large a graph's picture may be. Graphviz draws the 10-point labels at 96 pixels per inch,
// so a label is legible at full size; a side of 6,000 pixels is three screens scrolled, and a
// picture no more than two and a half times as long as it is wide can be read zoomed out to fit
// its width. Before the graph framed documents, the sample scene drew as 1804 x 4534 pixels and
// a scene of 300 objects as a strip of 1540 x 26077.
const unsigned kMostPixelsASide = 6000;
const double kMostAspect = 2.5;

// Lines of `dot` that are arrows into the node `id`.
int ArrowsInto(const std::string& dot, const std::string& id) {
    int arrows = 0;
    std::istringstream lines(dot);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t at = line.find(" -> " + id);
        if (at == std::string::npos)
            continue;
        const char after = at + 4 + id.size() < line.size() ? line[at + 4 + id.size()] : ';';
        arrows += after == ';' || after == ' ' ? 1 : 0;
    }
    return arrows;
}

class GraphRender : public SampleFilesTest {
protected:
    GraphRender() : SampleFilesTest("quenasset-graph") {}

    void SetUp() override {
        SampleFilesTest::SetUp();
        dot = DotProgram();
        ASSERT_FALSE(dot.empty()) << "Graphviz (dot) is not installed: run scripts/setup";
    }

    // Converts `scene` with the default library, writing the graph to `graph`, and returns the
    // graph's text.
    std::string Graph(const std::string& scene, const std::string& graph, bool changesOnly) {
        std::vector<std::string> arguments = {"convert", scene, "--library", library, "--dot",
                                              graph};
        if (changesOnly)
            arguments.push_back("--dot-changes-only");
        const ToolResult run = Tool(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return ReadFile(graph);
    }

    // Draws the graph file `graph` as a PNG with Graphviz and checks it is readable.
    Picture Render(const std::string& graph) {
        const std::string png = graph + ".png";
        const ToolResult run = RunProgram(dot, {"-Tpng", graph, "-o", png}, "", folder);
        EXPECT_EQ(run.exitCode, 0) << graph << ": " << run.err;
        EXPECT_TRUE(run.err.empty()) << graph << ": " << run.err;
        const Picture picture = PngSize(png);
        EXPECT_GT(picture.width, 0U) << graph;
        EXPECT_GT(picture.height, 0U) << graph;
        EXPECT_LE(picture.width, kMostPixelsASide) << graph;
        EXPECT_LE(picture.height, kMostPixelsASide) << graph;
        const double longer = std::max(picture.width, picture.height);
        const double shorter = std::max(1U, std::min(picture.width, picture.height));
        EXPECT_LE(longer / shorter, kMostAspect)
            << graph << ": " << picture.width << " x " << picture.height;
        return picture;
    }

    std::string dot;
};

// A scene of 300 objects: 72 nodes, each with a mesh and a Phong material that refers to a
// "QUENLibrary" material and has a bitmap texture on its diffuse colour; the scene's name is
// one no DOT file could hold unescaped.
std::string ThreeHundredObjectScene() {
    const char* const libraryMaterials[] = {"Red Brick", "Car Paint", "Oak Floor", "Clear Glass",
                                            "Kitchen Tiles"};
    const int groups = 72;
    std::ostringstream objects;
    std::ostringstream sceneSources;
    std::ostringstream children;
    int id = 13;
    for (int g = 0; g < groups; ++g) {
        const int texture = id++, material = id++, mesh = id++, node = id++;
        const std::string n = std::to_string(g);
        objects << ",\n{ \"id\": " << texture << ", \"class\": \"KVyxTexture\", \"name\": \"Map "
                << n << "\", \"reference\": 10, \"properties\": [ { \"name\": \"bitmap_Bitmap\", "
                << "\"type\": \"Url\", \"value\": [\"textures/map" << n << ".png\"] } ] }"
                << ",\n{ \"id\": " << material
                << ", \"class\": \"KVyxSurfacePhong\", \"name\": \"Material " << n
                << "\", \"reference\": " << 5 + g % 5
                << ", \"properties\": [ { \"name\": \"generic_diffuse\", \"type\": \"Color4\", "
                << "\"value\": [0.5, 0.5, 0.5, 1.0], \"sources\": [" << texture << "] } ] }"
                << ",\n{ \"id\": " << mesh << ", \"class\": \"KVyxMesh\", \"name\": \"Mesh " << n
                << "\" }"
                << ",\n{ \"id\": " << node << ", \"class\": \"KVyxNode\", \"name\": \"Node " << n
                << "\", \"sources\": [" << mesh << ", " << material << "] }";
        sceneSources << ", " << texture << ", " << material << ", " << mesh << ", " << node;
        children << (g > 0 ? ", " : "") << node;
    }
    std::ostringstream file;
    file << "{ \"format\": \"quenasset-scene\", \"version\": 1, \"objects\": [\n"
         << "{ \"id\": 1, \"class\": \"KVyxScene\", "
         << "\"name\": \"Big \\\"<b>Scene</b>\\\" \\\\ \\n}; digraph x {\", \"rootNode\": 3, "
         << "\"sources\": [3, 12" << sceneSources.str() << "] },\n"
         << "{ \"id\": 2, \"class\": \"KVyxLibrary\", \"name\": \"QUENLibrary\", "
         << "\"sources\": [4, 5, 6, 7, 8, 9, 10, 11] },\n"
         << "{ \"id\": 3, \"class\": \"KVyxNode\", \"name\": \"RootNode\", \"sources\": ["
         << children.str() << "] },\n"
         << "{ \"id\": 4, \"class\": \"KVyxDocumentInfo\", \"name\": \"QUENLibrary info\" }";
    for (int k = 0; k < 5; ++k) {
        file << ",\n{ \"id\": " << 5 + k << ", \"class\": \"KVyxSurfaceMaterial\", \"name\": \""
             << libraryMaterials[k] << "\" }";
    }
    file << ",\n{ \"id\": 10, \"class\": \"KVyxTexture\", \"name\": \"Bitmap\" }"
         << ",\n{ \"id\": 11, \"class\": \"KVyxTexture\", \"name\": \"Checker\" }"
         << ",\n{ \"id\": 12, \"class\": \"KVyxEnvironment\", \"name\": \"Environment\" }"
         << objects.str() << "\n] }\n";
    return file.str();
}

TEST_F(GraphRender, SampleSceneDocumentsAreClustersAndThePictureStaysReadable) {
    const std::string graph = Graph(Path("sample.json"), Path("sample.dot"), false);
    // The scene document (the first object) frames its objects instead of drawing an arrow
    // from each; "QUENLibrary" and the asset library frame theirs.
    EXPECT_CONTAINS(graph, "subgraph cluster_a0 {\n    label=\"Sample Scene\\nKVyxScene\";");
    EXPECT_CONTAINS(graph, "label=\"QUENLibrary\\nKVyxLibrary\";");
    EXPECT_CONTAINS(graph, "label=\"asset library Default Assets\";");
    EXPECT_EQ(ArrowsInto(graph, "a0"), 0) << graph;
    EXPECT_EQ(graph.find("a0 ["), std::string::npos) << "the scene has no box of its own";
    // The legend shows each look with its meaning.
    for (const char* meaning : {"replaced a legacy object", "converted", "created", "left alone",
                                "removed, or replaced", "asset-library object",
                                "made by the conversion", "undone by the conversion",
                                "replaced by"}) {
        EXPECT_CONTAINS(graph, std::string("label=\"") + meaning + "\"");
    }
    EXPECT_CONTAINS(graph, "subgraph cluster_legend {");
    // Connections between objects are arrows as before.
    EXPECT_CONTAINS(graph, "label=\"generic_diffuse\"");
    EXPECT_CONTAINS(graph, "label=\"Wall Mesh\\nKVyxMesh\"");
    Render(Path("sample.dot"));

    // Changes only: the changed objects and their direct neighbours ("Wall" holds the replaced
    // "Wall Brick"); a mesh of an unchanged node is not drawn.
    const std::string changes = Graph(Path("sample.json"), Path("changes.dot"), true);
    EXPECT_CONTAINS(changes, "label=\"Wall Brick\\nKVyxSurfaceMaterial\"");
    EXPECT_CONTAINS(changes, "label=\"Wall\\nKVyxNode\"");
    EXPECT_FALSE(Contains(changes, "label=\"Wall Mesh\\nKVyxMesh\"")) << changes;
    EXPECT_CONTAINS(changes, "what the conversion changed and its direct neighbours: ");
    EXPECT_CONTAINS(changes, "subgraph cluster_legend {");
    EXPECT_LT(changes.size(), graph.size());
    Render(Path("changes.dot"));
}

TEST_F(GraphRender, ThreeHundredObjectSceneStaysReadable) {
    const std::string scene = ThreeHundredObjectScene();
    WriteFile(Path("big.json"), scene);
    std::size_t objects = 0;
    for (std::size_t at = scene.find("\"class\""); at != std::string::npos;
         at = scene.find("\"class\"", at + 1))
        ++objects;
    ASSERT_EQ(objects, 300U);

    const std::string graph = Graph(Path("big.json"), Path("big.dot"), false);
    // The scene's name is one label, escaped: its quotes, backslash, line break and braces
    // neither end the string nor start a graph.
    EXPECT_CONTAINS(graph,
                    "label=\"Big \\\"<b>Scene</b>\\\" \\\\ \\n}; digraph x {\\nKVyxScene\";");
    EXPECT_EQ(ArrowsInto(graph, "a0"), 0);
    const Picture full = Render(Path("big.dot"));
    Graph(Path("big.json"), Path("changes.dot"), true);
    const Picture changes = Render(Path("changes.dot"));
    std::cout << "[ picture  ] 300 objects: " << full.width << " x " << full.height
              << ", changes only " << changes.width << " x " << changes.height << '\n';
}

// Documents held by documents draw nested; documents that hold each other (a file may say so)
// still give a graph Graphviz reads, each document framed once.
TEST_F(GraphRender, NestedAndLoopingDocuments) {
    WriteFile(Path("nested.json"),
              "{ \"format\": \"quenasset-scene\", \"version\": 1, \"objects\": [\n"
              "{ \"id\": 1, \"class\": \"KVyxScene\", \"name\": \"Scene\", \"rootNode\": 3, "
              "\"sources\": [2, 3, 4] },\n"
              "{ \"id\": 2, \"class\": \"KVyxDocument\", \"name\": \"Inner\", \"sources\": [5] },\n"
              "{ \"id\": 3, \"class\": \"KVyxNode\", \"name\": \"RootNode\" },\n"
              "{ \"id\": 4, \"class\": \"KVyxNode\", \"name\": \"Outer Box\" },\n"
              "{ \"id\": 5, \"class\": \"KVyxNode\", \"name\": \"Inner Box\" },\n"
              "{ \"id\": 6, \"class\": \"KVyxDocument\", \"name\": \"Loop A\", "
              "\"sources\": [7, 8] },\n"
              "{ \"id\": 7, \"class\": \"KVyxNode\", \"name\": \"A Box\" },\n"
              "{ \"id\": 8, \"class\": \"KVyxDocument\", \"name\": \"Loop B\", "
              "\"sources\": [6, 9] },\n"
              "{ \"id\": 9, \"class\": \"KVyxNode\", \"name\": \"B Box\" }\n"
              "] }\n");
    const std::string graph = Graph(Path("nested.json"), Path("nested.dot"), false);
    for (const char* document : {"Scene\\nKVyxScene", "Inner\\nKVyxDocument",
                                 "Loop A\\nKVyxDocument", "Loop B\\nKVyxDocument"}) {
        std::size_t frames = 0;
        const std::string label = std::string("label=\"") + document + "\";";
        for (std::size_t at = graph.find(label); at != std::string::npos;
             at = graph.find(label, at + 1))
            ++frames;
        EXPECT_EQ(frames, 1U) << document << "\n" << graph;
    }
    // "Inner Box" stands inside "Inner", which stands inside "Scene".
    const std::size_t scene = graph.find("label=\"Scene\\nKVyxScene\";");
    const std::size_t inner = graph.find("label=\"Inner\\nKVyxDocument\";");
    const std::size_t innerBox = graph.find("label=\"Inner Box\\nKVyxNode\"");
    ASSERT_NE(innerBox, std::string::npos) << graph;
    EXPECT_LT(scene, inner);
    EXPECT_LT(inner, innerBox);
    const ToolResult run = RunProgram(dot, {"-Tcanon", Path("nested.dot"), "-o", Path("c.dot")},
                                      "", folder);
    EXPECT_EQ(run.exitCode, 0) << run.err << graph;
}

TEST_F(GraphRender, ChangesOnlyNeedsAGraph) {
    const ToolResult run =
        Tool({"convert", Path("sample.json"), "--library", library, "--dot-changes-only"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_CONTAINS(run.err, "--dot-changes-only requires --dot");
    EXPECT_TRUE(run.out.empty()) << run.out;
    const ToolResult help = Tool({"demo", "--help"});
    EXPECT_CONTAINS(help.out, "--dot-changes-only");
}

}  // namespace

#endif  // QUENASSET_TOOL
