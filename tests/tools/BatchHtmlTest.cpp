// SPDX-License-Identifier: Apache-2.0
// The batch's HTML page in a real headless browser (Debian's chromium, started in a network
// namespace of its own so that nothing it does leaves the machine): it loads with no console
// message, shows the totals of the JSON report, narrows its table by a filter, shows a scene's
// hostile names as text and runs none of them, and its screenshot shows the chart.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "ToolTestSupport.h"

#ifdef QUENASSET_TOOL

namespace {

using Json = nlohmann::json;
using namespace tool_test;

#define EXPECT_CONTAINS(text, part) EXPECT_TRUE(Contains(text, part)) << "missing: " << (part)

constexpr const char* kScriptName = "</script><script>document.title='pwned'</script>";
constexpr const char* kImageName = "<img src=x onerror=\"document.title='pwned'\">";

// Counts the pixels of a PNG (8-bit RGB or RGBA) that are not the page's background, and those of
// the chart's green and blue bars; prints "<other> <green> <blue>".
constexpr const char* kPixelCount = R"PY(
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n"
pos, idat = 8, b""
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    if kind == b"IHDR":
        width, height, depth, colour = struct.unpack(">IIBB", body[:10])
    elif kind == b"IDAT":
        idat += body
    pos += 12 + length
assert depth == 8 and colour in (2, 6)
step = 3 if colour == 2 else 4
raw = zlib.decompress(idat)
stride = width * step
rows, previous, at = [], bytearray(stride), 0
for _ in range(height):
    kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
    at += 1 + stride
    for i in range(stride):
        a = line[i - step] if i >= step else 0
        b = previous[i]
        c = previous[i - step] if i >= step else 0
        if kind == 1: line[i] = (line[i] + a) & 255
        elif kind == 2: line[i] = (line[i] + b) & 255
        elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif kind == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line)
    previous = line
other = green = blue = 0
for line in rows:
    for i in range(0, stride, step):
        pixel = (line[i], line[i + 1], line[i + 2])
        if pixel != (246, 247, 249) and pixel != (255, 255, 255):
            other += 1
        if pixel == (46, 158, 85):
            green += 1
        if pixel == (74, 111, 209):
            blue += 1
print(other, green, blue)
)PY";

class BatchHtmlTest : public SampleFilesTest {
protected:
    BatchHtmlTest() : SampleFilesTest("batch-html") {}

    void SetUp() override {
        SampleFilesTest::SetUp();
        if (!Exists("/usr/bin/chromium") || !Exists("/usr/bin/unshare") || !Exists("/usr/bin/timeout"))
            GTEST_SKIP() << "chromium (scripts/setup installs it) or unshare is missing";
        // The browser runs in a network namespace of its own; where the machine refuses one
        // (no CAP_SYS_ADMIN in a container), the page cannot be shown without a way out.
        if (RunProgram("/usr/bin/unshare", {"--net", "/bin/true"}, std::string(), folder).exitCode != 0)
            GTEST_SKIP() << "this machine gives no network namespace (unshare --net fails), so "
                            "the browser could not be kept off the network";
    }

    // Chromium on `url` with `arguments`, in a network namespace with no way out, any proxy and
    // name lookup pointed at nothing.
    ToolResult Browser(const std::vector<std::string>& arguments, const std::string& url) const {
        std::vector<std::string> line{"60", "/usr/bin/unshare", "--net", "/usr/bin/chromium",
                                      "--headless", "--no-sandbox", "--disable-gpu",
                                      "--disable-background-networking",
                                      "--disable-component-update", "--disable-sync",
                                      "--no-first-run", "--disable-extensions",
                                      "--proxy-server=http://127.0.0.1:1",
                                      "--host-resolver-rules=MAP * ~NOTFOUND",
                                      "--user-data-dir=" + Path("profile"),
                                      "--enable-logging=stderr", "--v=0"};
        line.insert(line.end(), arguments.begin(), arguments.end());
        line.push_back(url);
        return RunProgram("/usr/bin/timeout", line, std::string(), folder);
    }

    static std::string ConsoleLines(const std::string& log) {
        std::string found;
        std::string::size_type start = 0;
        while (start < log.size()) {
            std::string::size_type end = log.find('\n', start);
            if (end == std::string::npos)
                end = log.size();
            const std::string line = log.substr(start, end - start);
            if (Contains(line, ":CONSOLE"))
                found += line + "\n";
            start = end + 1;
        }
        return found;
    }
};

TEST_F(BatchHtmlTest, ThePageShowsTheBatchAndRunsNothingAScenesNamesHold) {
    Json scene = Json::parse(Embedded("sample_scene.json"));
    bool named = false;
    for (Json& object : scene["objects"]) {
        if (object["name"] == "Hearth Stone") {
            object["name"] = kScriptName;
            named = true;
        } else if (object["name"] == "Wall") {
            object["name"] = kImageName;
        }
    }
    ASSERT_TRUE(named);
    const std::string command = "mkdir -p '" + Path("tree") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    WriteFile(Path("tree/a.json"), Embedded("sample_scene.json"));
    WriteFile(Path("tree/hostile.json"), scene.dump());
    WriteFile(Path("tree/notes.json"), "not a scene");
    // A file's name is the scene's too: markup in it stays text.
    WriteFile(Path(std::string("tree/") + kImageName + ".json"), Embedded("sample_scene.json"));

    const ToolResult run = Tool({"convert", "tree", "--library", "library.json", "-o", "out",
                                 "--report-html", "page.html", "--report", "json"},
                                true);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Json report = Json::parse(run.out);
    const std::string page = ReadFile(Path("page.html"));
    ASSERT_FALSE(page.empty());
    // The data is embedded once, and no scene's text ends its script element.
    EXPECT_EQ(page.find("</script><script>document"), std::string::npos);
    EXPECT_EQ(page.find("<img"), std::string::npos);

    std::size_t file = 0;
    const Json& files = report["batch"]["files"];
    while (file < files.size() && files[file]["input"] != "tree/hostile.json")
        ++file;
    ASSERT_LT(file, files.size());
    std::size_t object = 0;
    const Json* objects = nullptr;
    for (const Json& section : report["scenes"]) {
        if (section["file"] == "tree/hostile.json")
            objects = &section["objects"];
    }
    ASSERT_NE(objects, nullptr);
    while (object < objects->size() && (*objects)[object]["name"] != kScriptName)
        ++object;
    ASSERT_LT(object, objects->size());

    const std::string url = "file://" + Path("page.html");
    const ToolResult dom = Browser(
        {"--dump-dom"}, url + "#file=" + std::to_string(file) + "&object=" + std::to_string(object));
    ASSERT_EQ(dom.exitCode, 0) << dom.err;
    EXPECT_EQ(ConsoleLines(dom.err), "");
    EXPECT_CONTAINS(dom.out, "<title>quenasset: the batch's report</title>");
    EXPECT_FALSE(Contains(dom.out, "pwned</title>"));
    EXPECT_FALSE(Contains(dom.out, "<img"));
    EXPECT_CONTAINS(dom.out, "&lt;/script&gt;&lt;script&gt;document.title='pwned'&lt;/script&gt;");
    EXPECT_CONTAINS(dom.out, "&lt;img src=x onerror=\"document.title='pwned'\"&gt;");
    const Json& totals = report["batch"]["totals"];
    for (const char* name : {"files", "converted", "unchanged", "skipped", "failed", "resumed"}) {
        EXPECT_CONTAINS(dom.out, std::string("id=\"total-") + name + "\">" +
                                     std::to_string(totals[name].get<long long>()) + "<");
    }
    EXPECT_CONTAINS(dom.out, "id=\"objects-replaced\">" +
                                 std::to_string(totals["objects"]["replaced"].get<long long>()) + "<");
    EXPECT_CONTAINS(dom.out, "data-count=\"4\"");

    const ToolResult filtered = Browser({"--dump-dom"}, url + "#filter=hostile");
    EXPECT_CONTAINS(filtered.out, "data-count=\"1\"");
    EXPECT_CONTAINS(filtered.out, "1 of 4 files");

    const ToolResult shot =
        Browser({"--screenshot=" + Path("summary.png"), "--window-size=1200,800", "--hide-scrollbars"}, url);
    ASSERT_TRUE(Exists(Path("summary.png"))) << shot.err;
    WriteFile(Path("pixels.py"), kPixelCount);
    const ToolResult pixels =
        RunProgram("/usr/bin/python3", {Path("pixels.py"), Path("summary.png")}, std::string(), folder);
    ASSERT_EQ(pixels.exitCode, 0) << pixels.err;
    long long other = 0, green = 0, blue = 0;
    std::istringstream counts(pixels.out);
    counts >> other >> green >> blue;
    EXPECT_GT(other, 1200 * 800 / 50) << "the summary is blank";
    EXPECT_GT(green, 500) << "no bar of converted files";
    EXPECT_GT(blue, 500) << "no bar of reasons";
}

}  // namespace

#endif
