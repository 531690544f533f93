/*
 * Writes the comparison of a file before and after conversion as a Graphviz digraph. Objects
 * present afterwards become nodes named by their after index, and lost ones become dashed nodes
 * named by their before index. Connections are compared in after numbering, which needs three
 * passes in order: collect the earlier ones, write the present ones while collecting them, then
 * write those undone. The helpers at the top build labels and edges, and text from the scene goes
 * through the escaping function before it reaches the output.
 */
#include "tools/DotGraph.h"

#include <functional>
#include <unordered_set>
#include <vector>

namespace quenasset_tool {

namespace {

// These attribute lists are pasted into the brackets as they are. The color values carry their own
// quotes because DOT does not accept a bare # in an identifier.
const char* const kReplacementStyle = "shape=box, style=filled, fillcolor=\"#c8f0c8\"";
const char* const kConvertedStyle = "shape=box, style=filled, fillcolor=\"#fff2b3\"";
const char* const kCreatedStyle = "shape=box, style=filled, fillcolor=\"#c8dcf8\"";
const char* const kLeftAloneStyle = "shape=box";
const char* const kGoneStyle = "shape=box, style=dashed, color=\"#c03030\", fontcolor=\"#c03030\"";
const char* const kExternalStyle =
    "shape=ellipse, style=filled, fillcolor=\"#e6e6e6\", color=\"#909090\"";
// A connection that was there before gets null in place of these and is drawn in the default look.
const char* const kAddedEdge = "color=\"#208020\", penwidth=2";
const char* const kRemovedEdge = "style=dashed, color=\"#c03030\"";
const char* const kReplacedByEdge = "style=dotted, color=\"#307030\"";

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    AppendDotEscaped(out, text);
    out += '"';
    return out;
}

// The line break between name and class is added after escaping, since escaping it would double
// its backslash and show it as text. The class name pointer must not be null.
std::string Label(const ObjectSnapshot& object) {
    std::string out = "\"";
    AppendDotEscaped(out, object.name);
    out += "\\n";
    AppendDotEscaped(out, *object.className);
    out += '"';
    return out;
}

// Either side may be null, for a connection to the object itself. With "out" and "in" the label is
// "out -> in", with one side just that name, with none it is empty and WriteEdge leaves it out.
std::string EdgeLabel(const std::string* sourceProperty, const std::string* property) {
    std::string label;
    if (sourceProperty != nullptr)
        label += *sourceProperty;
    if (property != nullptr) {
        if (!label.empty())
            label += " -> ";
        label += *property;
    }
    return label;
}

// The two ids are written without quotes, so they must be plain ones such as a3 or b7. With no
// label and null attributes the brackets are dropped as well, giving "a3 -> a7;".
void WriteEdge(std::ostream& out, const std::string& from, const std::string& to,
               const std::string& label, const char* attributes) {
    out << "  " << from << " -> " << to;
    const bool hasLabel = !label.empty();
    if (hasLabel || attributes != nullptr) {
        out << " [";
        if (hasLabel)
            out << "label=" << Quoted(label);
        if (attributes != nullptr)
            out << (hasLabel ? ", " : "") << attributes;
        out << ']';
    }
    out << ";\n";
}

// A connection in the numbering of the "after" snapshot: source object and property, destination
// object and property.
struct Edge {
    std::int64_t from;
    // Property names are compared by address, not by text. Edges from the two snapshots can match
    // only when both point to the same string object, or both are null.
    const std::string* fromProperty;
    std::int64_t to;
    const std::string* toProperty;
    bool operator==(const Edge& o) const {
        return from == o.from && to == o.to && fromProperty == o.fromProperty &&
               toProperty == o.toProperty;
    }
};

// Uses the same four fields as the comparison, with the names again by address, so equal edges
// hash alike. The factors help to keep a connection and its reverse apart.
struct EdgeHash {
    std::size_t operator()(const Edge& e) const {
        return std::hash<std::int64_t>()(e.from) * 1000003U ^ std::hash<std::int64_t>()(e.to) ^
               std::hash<const void*>()(e.fromProperty) * 31U ^
               std::hash<const void*>()(e.toProperty) * 131U;
    }
};

}  // namespace

void AppendDotEscaped(std::string& out, const std::string& text) {
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                // Other control characters are dropped. Where char is signed, bytes from 0x80 up
                // are negative, and without the cast the non-ASCII parts of UTF-8 names would be
                // lost.
                if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
                    out += c;
        }
    }
}

void WriteDotGraph(std::ostream& out, const FileReport& file) {
    out << "digraph " << Quoted(file.file) << " {\n";
    out << "  rankdir=LR;\n  node [fontname=\"Helvetica\", fontsize=10];\n"
           "  edge [fontname=\"Helvetica\", fontsize=9];\n";
    // A file that failed or lacks a snapshot still yields a complete graph, only without nodes.
    if (!file.ok || !file.before || !file.after) {
        out << "}\n";
        return;
    }
    const SceneSnapshot& before = *file.before;
    const SceneSnapshot& after = *file.after;
    const SceneDiff& diff = file.diff;
    // The prefixes keep the two numberings apart: object 3 before is b3, object 3 after is a3, and
    // they may be unrelated.
    const auto afterId = [](std::int64_t index) { return "a" + std::to_string(index); };
    const auto beforeId = [](std::int64_t index) { return "b" + std::to_string(index); };
    // An index beyond the table counts as not living on, just like a negative entry.
    const auto livedOn = [&](std::size_t i) {
        return i < diff.beforeToAfter.size() && diff.beforeToAfter[i] >= 0;
    };
    // Where a connection of before object `i` leads after the conversion: the object itself, its
    // replacement, or -1 when it is gone.
    const auto mapped = [&](std::size_t i) -> std::int64_t {
        if (livedOn(i))
            return diff.beforeToAfter[i];
        if (i < diff.replacementOf.size())
            return diff.replacementOf[i];
        return -1;
    };

    // Objects after the conversion, styled by what happened to them.
    std::vector<const char*> style(after.objects.size(), kLeftAloneStyle);
    for (const ObjectChange& change : diff.changes) {
        // A change without an after index has no node here, and the negative value turned into an
        // unsigned index would write far outside the style list.
        if (change.after < 0)
            continue;
        const char* chosen = kLeftAloneStyle;
        if (change.kind == ChangeKind::Replaced)
            chosen = kReplacementStyle;
        if (change.kind == ChangeKind::Converted)
            chosen = kConvertedStyle;
        if (change.kind == ChangeKind::Created)
            chosen = kCreatedStyle;
        style[static_cast<std::size_t>(change.after)] = chosen;
    }
    for (std::size_t j = 0; j < after.objects.size(); ++j) {
        const ObjectSnapshot& object = after.objects[j];
        // The external style wins over whatever the changes chose. Nodes are identified by index,
        // so objects with equal names stay separate.
        out << "  " << afterId(static_cast<std::int64_t>(j)) << " ["
            << (object.external ? kExternalStyle : style[j]) << ", label=" << Label(object)
            << "];\n";
    }
    // Objects gone: removed, or replaced (pointing at their replacement).
    std::vector<bool> shownGone(before.objects.size(), false);
    for (std::size_t i = 0; i < before.objects.size(); ++i) {
        const ObjectSnapshot& object = before.objects[i];
        // External objects that are gone get no node, which the last pass has to respect when it
        // draws edges.
        if (object.external || livedOn(i))
            continue;
        shownGone[i] = true;
        const auto index = static_cast<std::int64_t>(i);
        out << "  " << beforeId(index) << " [" << kGoneStyle << ", label=" << Label(object)
            << "];\n";
        // The replacement's node has already been written by the loop above.
        if (mapped(i) >= 0) {
            WriteEdge(out, beforeId(index), afterId(mapped(i)), "replaced by", kReplacedByEdge);
        }
    }

    // The connections as they were, in after numbering where both ends are still there.
    std::unordered_set<Edge, EdgeHash> earlier;
    ForEachConnection(before, [&](std::uint32_t from, const std::string* fromProperty,
                                  std::uint32_t to, const std::string* toProperty) {
        const std::int64_t a = mapped(from);
        const std::int64_t b = mapped(to);
        // Ends go through their replacements. If before object 2 was replaced by after object 5
        // and was connected to an object now numbered 0, the entry is 5 to 0, and the same
        // connection afterwards does not count as added.
        if (a >= 0 && b >= 0)
            earlier.insert(Edge{a, fromProperty, b, toProperty});
    });
    std::unordered_set<Edge, EdgeHash> now;
    ForEachConnection(after, [&](std::uint32_t from, const std::string* fromProperty,
                                 std::uint32_t to, const std::string* toProperty) {
        const Edge edge{from, fromProperty, to, toProperty};
        // The set must be complete before the last pass asks it which connections are missing. It
        // does not filter the output: a connection reported twice is drawn twice.
        now.insert(edge);
        WriteEdge(out, afterId(from), afterId(to), EdgeLabel(fromProperty, toProperty),
                  earlier.count(edge) != 0 ? nullptr : kAddedEdge);
    });
    // Connections undone: those of objects gone, and those between living objects that no
    // longer hold.
    ForEachConnection(before, [&](std::uint32_t from, const std::string* fromProperty,
                                  std::uint32_t to, const std::string* toProperty) {
        const bool fromGone = shownGone[from];
        const bool toGone = shownGone[to];
        // A replaced object counts as gone here, so its old connections are drawn at its dashed
        // node even when the replacement has taken them over.
        if (fromGone || toGone) {
            if (!fromGone && !livedOn(from))
                return;  // an asset-library object gone too
            if (!toGone && !livedOn(to))
                return;
            // The checks above guarantee that an end not shown as gone has a valid after index, so
            // the table can be read directly.
            WriteEdge(out, fromGone ? beforeId(from) : afterId(diff.beforeToAfter[from]),
                      toGone ? beforeId(to) : afterId(diff.beforeToAfter[to]),
                      EdgeLabel(fromProperty, toProperty), kRemovedEdge);
            return;
        }
        // Neither end has a dashed node, yet one may be an external object that vanished, and then
        // there is no node to draw to.
        if (!livedOn(from) || !livedOn(to))
            return;
        const Edge edge{diff.beforeToAfter[from], fromProperty, diff.beforeToAfter[to], toProperty};
        // Both ends live on, so the connection is undone only if the after snapshot did not report
        // it with the same properties.
        if (now.count(edge) == 0) {
            WriteEdge(out, afterId(edge.from), afterId(edge.to),
                      EdgeLabel(fromProperty, toProperty), kRemovedEdge);
        }
    });
    out << "}\n";
}

}  // namespace quenasset_tool
