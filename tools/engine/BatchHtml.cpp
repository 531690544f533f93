// SPDX-License-Identifier: Apache-2.0
// The batch's report as one HTML page: the totals and a chart of outcomes and reasons, a table
// of files to filter and sort, a file's objects, an object's properties before and after. The
// data is embedded once as JSON in a script element of type application/json, every "<", ">"
// and "&" in it written as a \u escape, so that no text of a scene can end the element; the
// page's script shows every name, path and value as text, never as markup, and its content
// security policy lets it fetch nothing.

#include <string>

#include "tools/engine/Batch.h"
#include "tools/engine/Version.h"

namespace quenasset_tool {

namespace {

using Json = nlohmann::ordered_json;

// The page is cut in two at the point where the data goes: this half ends just inside the open
// data element, and kPageTail begins by closing it. The script finds its places by the ids given
// here, so an id must change in both halves. So must the row height: .row is 24px high here, and
// VirtualTable places rows by its own rowHeight of 24. The policy allows inline style and script
// only, so anything loaded from elsewhere would be blocked. As a raw string it takes no C++
// escapes: the backslashes reach the browser as written.
constexpr const char* kPageHead = R"HTML(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>quenasset: the batch's report</title>
<style>
body { font: 14px/1.4 system-ui, sans-serif; margin: 0 24px 24px; color: #1d2430; background: #f6f7f9; }
h1 { font-size: 20px; margin: 16px 0 8px; }
h2 { font-size: 16px; margin: 20px 0 8px; }
.cards { display: flex; flex-wrap: wrap; gap: 8px; }
.card { background: #fff; border: 1px solid #d8dde5; border-radius: 6px; padding: 8px 12px; min-width: 92px; }
.card .value { font-size: 20px; font-weight: 600; }
.card .label { color: #5a6575; font-size: 12px; }
.card.failed .value { color: #b3261e; }
.card.converted .value { color: #1b7f3b; }
#chart { background: #fff; border: 1px solid #d8dde5; border-radius: 6px; margin-top: 12px; }
#chart text { font: 12px system-ui, sans-serif; fill: #1d2430; }
.controls { display: flex; gap: 8px; align-items: center; margin-bottom: 6px; }
.controls input { flex: 1; max-width: 420px; padding: 4px 6px; }
.table { background: #fff; border: 1px solid #d8dde5; border-radius: 6px; }
.head, .row { display: grid; align-items: center; }
.head { font-weight: 600; border-bottom: 1px solid #d8dde5; background: #eef1f5; }
.head span { padding: 4px 6px; cursor: pointer; user-select: none; }
.head span.sorted::after { content: " \25BE"; }
.head span.sorted.up::after { content: " \25B4"; }
.viewport { position: relative; overflow-y: auto; height: 360px; }
.row { position: absolute; left: 0; right: 0; height: 24px; cursor: pointer; border-bottom: 1px solid #f0f2f5; }
.row:hover { background: #eef5ff; }
.row.chosen { background: #dce9ff; }
.row span { padding: 0 6px; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.outcome-failed { color: #b3261e; font-weight: 600; }
.outcome-skipped { color: #8a5a00; }
.outcome-converted { color: #1b7f3b; }
table.properties { border-collapse: collapse; background: #fff; width: 100%; }
table.properties td, table.properties th { border: 1px solid #d8dde5; padding: 2px 6px; text-align: left; vertical-align: top; font-family: ui-monospace, monospace; font-size: 12px; word-break: break-all; }
.note { color: #5a6575; }
</style>
</head>
<body>
<h1 id="title">quenasset: the batch's report</h1>
<section id="summary">
<div id="totals" class="cards"></div>
<div id="object-totals" class="cards" style="margin-top:8px"></div>
<svg id="chart" width="960" height="120" role="img" aria-label="outcomes and reasons"></svg>
</section>
<section>
<h2>Files</h2>
<div class="controls"><input id="filter" type="search" placeholder="filter by path, outcome or reason">
<select id="outcome"><option value="">every outcome</option><option>converted</option><option>unchanged</option><option>skipped</option><option>failed</option></select>
<span id="shown" class="note"></span></div>
<div class="table"><div class="head" id="files-head"></div><div class="viewport" id="files-viewport"></div></div>
</section>
<section id="file-detail" hidden>
<h2 id="file-title"></h2>
<p id="file-note" class="note"></p>
<div class="table"><div class="head" id="objects-head"></div><div class="viewport" id="objects-viewport"></div></div>
<div id="object-detail"></div>
</section>
<script type="application/json" id="data">)HTML";

// KINDS must match kCountWords in BatchCommand.cpp, since the counts are looked up by those words.
// VirtualTable makes only the rows near the view: with 360px of height and a scroll position of
// 2400 it draws rows 95 to 119. A first click on a heading puts numbers largest first and text in
// ascending order; a second reverses it. Files keep their report as a string until reportOf parses
// it on first opening. The object table gets a copy of the objects, so sorting it doesn't shift
// the positions the hash's object=M refers to.
constexpr const char* kPageTail = R"HTML(</script>
<script>
"use strict";
const data = JSON.parse(document.getElementById("data").textContent);
const el = (tag, text, cls) => { const e = document.createElement(tag); if (text !== undefined) e.textContent = String(text); if (cls) e.className = cls; return e; };
const grouped = (n) => Number(n).toLocaleString("en-US");
const KINDS = ["replaced", "converted", "created", "removed", "left alone"];

document.getElementById("title").textContent = "quenasset " + data.command + ": the batch's report (" + data.toolVersion + ")";
function card(parent, id, value, label, cls) {
  const c = el("div", undefined, "card " + (cls || ""));
  const v = el("div", grouped(value), "value"); v.id = id;
  c.append(v, el("div", label, "label")); parent.append(c);
}
const t = data.batch.totals;
const totals = document.getElementById("totals");
card(totals, "total-files", t.files, "files");
card(totals, "total-converted", t.converted, "converted", "converted");
card(totals, "total-unchanged", t.unchanged, "unchanged");
card(totals, "total-skipped", t.skipped, "skipped");
card(totals, "total-failed", t.failed, "failed", "failed");
card(totals, "total-resumed", t.resumed, "done by an earlier run");
const objectTotals = document.getElementById("object-totals");
for (const kind of KINDS) card(objectTotals, "objects-" + kind.replace(" ", "-"), t.objects[kind], "objects " + kind);

// The chart: files by outcome, then the reasons objects were left alone, most objects first.
(function chart() {
  const svg = document.getElementById("chart");
  const NS = "http://www.w3.org/2000/svg";
  const bars = [];
  const colours = { converted: "#2e9e55", unchanged: "#7d8ca3", skipped: "#d9a21b", failed: "#c8372d" };
  for (const o of ["converted", "unchanged", "skipped", "failed"]) bars.push({ label: o + " files", value: t[o], colour: colours[o] });
  for (const r of data.batch.reasons.slice(0, 8)) bars.push({ label: r.text + " (" + grouped(r.files) + " files)", value: r.objects, colour: "#4a6fd1", objects: true });
  const rowHeight = 20, labelWidth = 420, width = 960;
  svg.setAttribute("height", String(bars.length * rowHeight + 30));
  const maxFiles = Math.max(1, ...bars.filter(b => !b.objects).map(b => b.value));
  const maxObjects = Math.max(1, ...bars.filter(b => b.objects).map(b => b.value));
  bars.forEach((b, i) => {
    const y = 10 + i * rowHeight;
    const label = document.createElementNS(NS, "text");
    label.setAttribute("x", "8"); label.setAttribute("y", String(y + 13));
    label.textContent = b.label.length > 64 ? b.label.slice(0, 63) + "\u2026" : b.label;
    const bar = document.createElementNS(NS, "rect");
    const w = Math.round((width - labelWidth - 120) * b.value / (b.objects ? maxObjects : maxFiles));
    bar.setAttribute("x", String(labelWidth)); bar.setAttribute("y", String(y + 2));
    bar.setAttribute("width", String(Math.max(w, b.value > 0 ? 2 : 0))); bar.setAttribute("height", "14");
    bar.setAttribute("fill", b.colour); bar.setAttribute("class", "bar");
    const value = document.createElementNS(NS, "text");
    value.setAttribute("x", String(labelWidth + w + 6)); value.setAttribute("y", String(y + 13));
    value.textContent = grouped(b.value) + (b.objects ? " objects" : "");
    svg.append(label, bar, value);
  });
})();

// A table of fixed-height rows, only those in view made: a million rows stay quick.
function VirtualTable(head, viewport, columns, onChoose) {
  const rowHeight = 24;
  const template = columns.map(c => c.width || "1fr").join(" ");
  head.style.gridTemplateColumns = template;
  const spacer = el("div"); spacer.style.position = "relative"; viewport.append(spacer);
  let rows = [], sortColumn = -1, up = false, chosen = -1;
  columns.forEach((c, i) => {
    const h = el("span", c.title);
    h.addEventListener("click", () => { up = sortColumn === i ? !up : false; sortColumn = i; sort(); draw(); });
    head.append(h);
  });
  function sort() {
    if (sortColumn < 0) return;
    const key = columns[sortColumn].key, sign = up ? -1 : 1;
    rows.sort((a, b) => { const x = key(a), y = key(b); return (x < y ? 1 : x > y ? -1 : 0) * sign * (typeof x === "number" ? 1 : -1); });
    [...head.children].forEach((h, i) => { h.className = i === sortColumn ? "sorted" + (up ? " up" : "") : ""; });
  }
  function draw() {
    spacer.style.height = (rows.length * rowHeight) + "px";
    const first = Math.max(0, Math.floor(viewport.scrollTop / rowHeight) - 5);
    const last = Math.min(rows.length, first + Math.ceil(viewport.clientHeight / rowHeight) + 10);
    spacer.replaceChildren();
    for (let i = first; i < last; ++i) {
      const row = el("div", undefined, "row" + (rows[i] === chosen ? " chosen" : ""));
      row.style.top = (i * rowHeight) + "px";
      row.style.gridTemplateColumns = template;
      for (const c of columns) { const cell = el("span", c.text(rows[i]), c.cls ? c.cls(rows[i]) : ""); cell.title = cell.textContent; row.append(cell); }
      const item = rows[i];
      row.addEventListener("click", () => { chosen = item; draw(); onChoose(item); });
      spacer.append(row);
    }
  }
  viewport.addEventListener("scroll", draw);
  return { setRows(r) { rows = r; sort(); viewport.scrollTop = 0; draw(); }, choose(item) { chosen = item; draw(); onChoose(item); } };
}

const files = data.batch.files.map((f, i) => Object.assign({ index: i }, f));
const count = (f, kind) => f.counts[kind];
const firstReason = (f) => f.error || (f.reasons.length ? f.reasons[0].text : "");
const fileTable = VirtualTable(document.getElementById("files-head"), document.getElementById("files-viewport"), [
  { title: "file", width: "3fr", key: f => f.input, text: f => f.input },
  { title: "outcome", width: "110px", key: f => f.outcome, text: f => f.outcome + (f.resumed ? " (earlier)" : ""), cls: f => "outcome-" + f.outcome },
  ...KINDS.map(k => ({ title: k, width: "90px", key: f => count(f, k), text: f => grouped(count(f, k)) })),
  { title: "why", width: "3fr", key: f => firstReason(f), text: f => firstReason(f) },
], showFile);

const filter = document.getElementById("filter"), outcome = document.getElementById("outcome");
function applyFilter() {
  const words = filter.value.toLowerCase();
  const wanted = outcome.value;
  const shown = files.filter(f => (!wanted || f.outcome === wanted) &&
    (!words || f.input.toLowerCase().includes(words) || f.outcome.includes(words) ||
     (f.error || "").toLowerCase().includes(words) || f.reasons.some(r => r.text.toLowerCase().includes(words))));
  document.getElementById("shown").textContent = grouped(shown.length) + " of " + grouped(files.length) + " files";
  document.getElementById("shown").dataset.count = String(shown.length);
  fileTable.setRows(shown);
}
filter.addEventListener("input", applyFilter);
outcome.addEventListener("change", applyFilter);

let objectTable = null;
function reportOf(f) {
  if (typeof f.report === "string") f.report = JSON.parse(f.report);
  return f.report;
}
function showFile(f) {
  reportOf(f);
  const section = document.getElementById("file-detail");
  section.hidden = false;
  document.getElementById("file-title").textContent = f.input + (f.output ? " \u2192 " + f.output : "");
  const note = f.error ? f.error : f.resumed ? "done by an earlier run: its objects are in that run's report" : (f.report ? grouped(f.report.objects.length) + " objects" : "");
  document.getElementById("file-note").textContent = note;
  document.getElementById("object-detail").replaceChildren();
  if (!objectTable) {
    objectTable = VirtualTable(document.getElementById("objects-head"), document.getElementById("objects-viewport"), [
      { title: "what happened", width: "120px", key: o => o.change, text: o => o.change },
      { title: "object", width: "2fr", key: o => o.name, text: o => o.name },
      { title: "class", width: "1fr", key: o => o.class, text: o => o.class },
      { title: "why", width: "3fr", key: o => o.reason || "", text: o => o.reason || (o.replaced ? "replaced " + o.replaced.name + " (" + o.replaced.class + ")" : "") },
    ], showObject);
  }
  objectTable.setRows(f.report && f.report.objects ? f.report.objects.slice() : []);
}

function valueText(type, value) { return type === undefined ? "" : type + ": " + (value === null || value === undefined ? "(no value)" : JSON.stringify(value)); }
function showObject(o) {
  const detail = document.getElementById("object-detail");
  detail.replaceChildren();
  detail.append(el("h2", o.change + " " + o.name + " (" + o.class + ")"));
  if (o.reason) detail.append(el("p", "why: " + o.reason + (o.reasonCode ? " [" + o.reasonCode + "]" : ""), "note"));
  if (o.replaced) detail.append(el("p", "replaced " + o.replaced.name + " (" + o.replaced.class + "), " + o.connectionsTakenOver + " of " + o.connectionsOfLegacy + " connections taken over", "note"));
  const table = el("table", undefined, "properties");
  const head = el("tr"); for (const h of ["property", "change", "before", "after"]) head.append(el("th", h));
  table.append(head);
  for (const p of o.properties || []) {
    const row = el("tr");
    row.append(el("td", p.name), el("td", p.change), el("td", valueText(p.typeBefore, p.valueBefore)), el("td", valueText(p.typeAfter, p.valueAfter)));
    table.append(row);
  }
  for (const c of o.connections || []) {
    const row = el("tr");
    row.append(el("td", c.property || "(object)"), el("td", c.change + " " + c.direction), el("td", c.change === "removed" ? (c.peer.name || "") : ""), el("td", c.change === "added" ? (c.peer.name || "") : ""));
    table.append(row);
  }
  detail.append(table);
}

// The hash chooses a filter, a file and an object: #filter=TEXT&file=N&object=M.
const wanted = new URLSearchParams(location.hash.slice(1));
if (wanted.has("filter")) filter.value = wanted.get("filter");
applyFilter();
if (wanted.has("file") && files[Number(wanted.get("file"))]) {
  const f = files[Number(wanted.get("file"))];
  fileTable.choose(f);
  reportOf(f);
  const objects = f.report && f.report.objects ? f.report.objects : [];
  if (wanted.has("object") && objects[Number(wanted.get("object"))]) objectTable.choose(objects[Number(wanted.get("object"))]);
}
</script>
</body>
</html>
)HTML";

// JSON text made safe inside a script element: "<", ">" and "&" (found only inside strings)
// and the line separators JavaScript once refused, as \u escapes.
std::string ScriptSafe(const std::string& json) {
    std::string safe;
    // Room for some escapes beyond the plain length: 1,600,000 bytes reserve 1,700,000. It is only
    // a saving of copies; a text with more escapes makes the string grow as usual.
    safe.reserve(json.size() + json.size() / 16);
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        // The doubled backslash is C++ spelling; one backslash reaches the page. Each of these
        // characters grows from one byte to six.
        if (c == '<') {
            safe += "\\u003c";
        } else if (c == '>') {
            safe += "\\u003e";
        } else if (c == '&') {
            safe += "\\u0026";
        } else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
                   (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
            // U+2028 and U+2029 are the UTF-8 bytes E2 80 A8 and E2 80 A9, so the third byte tells
            // them apart. The length test in the condition keeps the look ahead within the string;
            // other characters that begin with E2 fall through and are copied.
            safe += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            // Together with the loop's own step this passes over all three bytes; without it the
            // last two would be copied behind the escape as broken UTF-8.
            i += 2;
        } else {
            // Other bytes pass unchanged, those of longer UTF-8 characters included, which suits
            // the page's declared charset.
            safe += c;
        }
    }
    return safe;
}

}  // namespace

// For a run that still holds its files' object data in memory: the function handed on returns
// run.files[i].data. It refers to `run`, which is enough because it is used only during this call.
std::string BatchHtmlPage(const BatchAnswer& answer, const BatchRun& run, const std::string& command) {
    return BatchHtmlPage(answer, run, command, [&run](std::size_t i) { return run.files[i].data; });
}

// Puts together the text {"command":...,"toolVersion":...,"batch":{...,"files":[...]}} and sets it
// between the two halves of the page. `data` is called once for each file, in the order of
// run.files, and may fetch the text from anywhere; an empty string means there are no objects to
// show. The files are written one by one, so that each can take its report without all the reports
// standing in one JSON tree as well.
std::string BatchHtmlPage(const BatchAnswer& answer, const BatchRun& run, const std::string& command,
                          const std::function<std::string(std::size_t)>& data) {
    // The same members as in the JSON report, so that the page and the report can't disagree; the
    // script reads its totals, reasons and files by the names given there.
    Json batch = BatchJson(answer, run);
    // Taken out so that the files can be written by hand below, each with its report added.
    Json files = std::move(batch["files"]);
    // Moving the value out leaves the key behind with null. Unless it is erased, "files" would
    // stand twice in the text, once as null and once as the list.
    batch.erase("files");
    // The command and the version go through Json so that they are quoted and escaped as strings;
    // the keys around them are plain text.
    std::string text = "{\"command\":" + Json(command).dump() + ",\"toolVersion\":" +
                       Json(kToolVersion).dump() + ",\"batch\":";
    // An indent of -1 gives the compact form without newlines. The replace handler turns bytes
    // that aren't valid UTF-8, as a path may hold, into the replacement character, where the
    // default would throw.
    std::string head = batch.dump(-1, ' ', false, Json::error_handler_t::replace);
    head.pop_back();  // the closing brace: the files follow
    // The comma can stand without a test because `batch` still has members before it, such as the
    // journal and the totals.
    text += head + ",\"files\":[";
    // BatchJson makes an array even for a run without files, so the loop then does nothing and the
    // text reads "files":[].
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::string item = files[i].dump(-1, ' ', false, Json::error_handler_t::replace);
        // The object is opened again in the same way to take "report" as its last member;
        // BatchJson gives each file members of its own, so the comma that follows is right.
        item.pop_back();
        // The index is that of run.files, as BatchJson lists the files in that order. The text is
        // dumped below as a JSON string, so its quotes and backslashes are escaped once more:
        // {"a":1} is embedded as "{\"a\":1}". The page's first parse gives back the string, and
        // reportOf parses that. An empty text becomes null, which reportOf leaves alone; the file
        // then shows an empty object table.
        const std::string report = data(i);
        // Each file's objects as a JSON text of their own, read when the file is opened: the page
        // reads the batch's table at once however many objects the files hold.
        text += (i == 0 ? "" : ",") + item + ",\"report\":" + (report.empty() ? "null" : Json(report).dump()) + "}";
    }
    // Closes the list of files, the batch object whose brace was taken off above, and the outer
    // object.
    text += "]}}";
    // Only the data is escaped; the two halves of the page are markup and script and must keep
    // their angle brackets. Escaping the whole text at once covers the reports within it too: the
    // escapes are undone by the page's first parse, so the second one sees each report as it was.
    return std::string(kPageHead) + ScriptSafe(text) + kPageTail;
}

}  // namespace quenasset_tool
