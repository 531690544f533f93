// SPDX-License-Identifier: Apache-2.0
#include "tools/engine/DotGraph.h"

#include <algorithm>
#include <functional>
#include <map>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quenasset_tool {

namespace {

// ---------------------------------------------------------------------------------------------
// The look of the graph. Every style the writer uses stands here, next to the text the legend
// gives it.

// What happened to an object, as a box shows it.
enum class Fate { Replacement, Converted, Created, LeftAlone, Gone, External };

struct FateLook {
    Fate fate;
    // Attributes of an object's node.
    const char* node;
    // Attributes of the cluster of a document (the document's members are drawn inside it).
    const char* cluster;
    // The legend's text.
    const char* legend;
};

const FateLook kFateLooks[] = {
    {Fate::Replacement, "shape=box, style=filled, fillcolor=\"#c8f0c8\"",
     "style=\"rounded,bold\", color=\"#208020\"", "replaced a legacy object"},
    {Fate::Converted, "shape=box, style=filled, fillcolor=\"#fff2b3\"",
     "style=\"rounded\", color=\"#7a7a90\"", "converted"},
    {Fate::Created, "shape=box, style=filled, fillcolor=\"#c8dcf8\"",
     "style=\"rounded,bold\", color=\"#3060b0\"", "created"},
    {Fate::LeftAlone, "shape=box", "style=\"rounded\", color=\"#7a7a90\"", "left alone"},
    {Fate::Gone, "shape=box, style=dashed, color=\"#c03030\", fontcolor=\"#c03030\"",
     "style=\"rounded,dashed\", color=\"#c03030\", fontcolor=\"#c03030\"",
     "removed, or replaced"},
    {Fate::External, "shape=ellipse, style=filled, fillcolor=\"#e6e6e6\", color=\"#909090\"",
     "style=\"rounded,filled\", fillcolor=\"#f4f4f4\", color=\"#b0b0b0\"",
     "asset-library object"},
};

const FateLook& LookOf(Fate fate) {
    for (const FateLook& look : kFateLooks) {
        if (look.fate == fate)
            return look;
    }
    return kFateLooks[0];
}

// What happened to a connection, as an arrow shows it.
enum class Link { Kept, Added, Removed, ReplacedBy };

struct LinkLook {
    Link link;
    // Attributes of the arrow; null for none.
    const char* edge;
    const char* legend;
};

const LinkLook kLinkLooks[] = {
    {Link::Kept, nullptr, "connection: source to destination"},
    {Link::Added, "color=\"#208020\", penwidth=2", "made by the conversion"},
    {Link::Removed, "style=dashed, color=\"#c03030\"", "undone by the conversion"},
    {Link::ReplacedBy, "style=dotted, color=\"#307030\"", "replaced by"},
};

const LinkLook& LookOf(Link link) {
    for (const LinkLook& look : kLinkLooks) {
        if (look.link == link)
            return look;
    }
    return kLinkLooks[0];
}

// The graph as a whole. Left to right, packed closely: a scene of a few hundred objects stays a
// picture of a few thousand pixels a side.
const char* const kGraphAttributes =
    "  rankdir=LR;\n  newrank=true;\n  nodesep=0.12;\n  ranksep=0.35;\n"
    "  labelloc=t;\n  fontname=\"Helvetica\";\n  fontsize=12;\n"
    "  node [fontname=\"Helvetica\", fontsize=10, height=0.3, margin=\"0.08,0.03\"];\n"
    "  edge [fontname=\"Helvetica\", fontsize=8, arrowsize=0.6];\n";
// A document drawn as a node (inside its own cluster) where it has connections of its own.
const char* const kDocumentShape = "shape=folder";
// The cluster of the objects of one asset library.
const char* const kLibraryClusterPrefix = "asset library ";
// The legend's frame, and its points where sample arrows start and end.
const char* const kLegendCluster = "label=\"Legend\", style=\"rounded\", color=\"#b0b0b0\"";
const char* const kLegendPoint = "shape=point, width=0.05";

// A destination with more sources than this has them spread over several ranks (their arrows
// made longer in turn), so that a scene's root node with hundreds of children makes a block of
// boxes rather than one column hundreds of boxes tall.
const std::size_t kWideFanIn = 12;
// Such sources are spread over about the square root of their number of ranks (a square
// block), at most this many.
const std::size_t kMostFanInRanks = 40;

// Unconnected parts of the graph are set out in columns, sized as if a rank were this many
// boxes tall (a box with its gap is about three and a half times as wide as it is tall).
const double kRankInRows = 3.5;
// The invisible point the columns are measured from.
const char* const kLayoutSpine = "layout_spine";
const char* const kInvisible = "style=invis";

// ---------------------------------------------------------------------------------------------

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    AppendDotEscaped(out, text);
    out += '"';
    return out;
}

std::string Label(const ObjectSnapshot& object) {
    std::string out = "\"";
    AppendDotEscaped(out, object.name);
    out += "\\n";
    AppendDotEscaped(out, *object.className);
    out += '"';
    return out;
}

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

// A connection in the numbering of the "after" snapshot: source object and property, destination
// object and property.
struct Connection {
    std::int64_t from;
    const std::string* fromProperty;
    std::int64_t to;
    const std::string* toProperty;
    bool operator==(const Connection& o) const {
        return from == o.from && to == o.to && fromProperty == o.fromProperty &&
               toProperty == o.toProperty;
    }
};

struct ConnectionHash {
    std::size_t operator()(const Connection& e) const {
        return std::hash<std::int64_t>()(e.from) * 1000003U ^ std::hash<std::int64_t>()(e.to) ^
               std::hash<const void*>()(e.fromProperty) * 31U ^
               std::hash<const void*>()(e.toProperty) * 131U;
    }
};

// One box of the graph, or one cluster.
struct Node {
    enum class Kind {
        // An object: a box (or an ellipse).
        Object,
        // A document: a cluster holding its members, and a box inside it where the document
        // has connections of its own.
        Document,
        // An asset library: a cluster holding its objects met by the scene.
        Library
    };
    Kind kind = Kind::Object;
    std::string id;
    // The DOT label, quoted.
    std::string label;
    Fate fate = Fate::LeftAlone;
    // The node (a document or a library) whose cluster holds this one, or -1.
    std::int64_t container = -1;
    // The node is one of the changes (not left alone, not an asset-library object).
    bool changed = false;
    // Shown: all of them, or with changes only, the changes and their direct neighbours.
    bool shown = true;
    // A document with connections of its own, drawn as a box too.
    bool hasEdges = false;
};

struct Arrow {
    std::size_t from;
    std::size_t to;
    std::string label;
    Link link;
    // How many ranks the arrow spans at least (1: the ordinary length).
    int minimumLength = 1;
};

// The graph of one scene file before it is written: nodes, the clusters they sit in, arrows.
class GraphModel {
public:
    GraphModel(const FileReport& file) : mBefore(*file.before), mAfter(*file.after),
                                         mDiff(file.diff) {}

    void Build() {
        AddObjects();
        PlaceInClusters();
        AddArrows();
        SpreadWideFanIns();
    }

    // Keeps the changes and their direct neighbours (along the arrows drawn); the clusters
    // holding them stay, the rest goes.
    void KeepChangesOnly() {
        for (Node& node : mNodes)
            node.shown = false;
        for (std::size_t n = 0; n < mNodes.size(); ++n) {
            if (mNodes[n].changed && (mNodes[n].kind == Node::Kind::Object || mNodes[n].hasEdges))
                mNodes[n].shown = true;
        }
        for (const Arrow& arrow : mArrows) {
            if (mNodes[arrow.from].changed || mNodes[arrow.to].changed) {
                mNodes[arrow.from].shown = true;
                mNodes[arrow.to].shown = true;
            }
        }
        mChangesOnly = true;
    }

    void Write(std::ostream& out, const std::string& fileName) const {
        std::string title = fileName;
        if (mChangesOnly) {
            std::size_t objects = 0;
            std::size_t shown = 0;
            for (const Node& node : mNodes) {
                if (node.kind == Node::Kind::Object) {
                    ++objects;
                    shown += node.shown ? 1U : 0U;
                }
            }
            title += "\nwhat the conversion changed and its direct neighbours: " +
                     std::to_string(shown) + " of " + std::to_string(objects) + " objects";
        }
        out << "  label=" << Quoted(title) << ";\n";
        WriteNodes(out);
        for (const Arrow& arrow : mArrows) {
            if (mNodes[arrow.from].shown && mNodes[arrow.to].shown)
                WriteArrow(out, arrow);
        }
        WriteBlockLayout(out);
        WriteLegend(out);
    }

private:
    bool LivedOn(std::size_t i) const {
        return i < mDiff.beforeToAfter.size() && mDiff.beforeToAfter[i] >= 0 &&
               static_cast<std::size_t>(mDiff.beforeToAfter[i]) < mAfter.objects.size();
    }

    // Where a connection of before object `i` leads after the conversion: the object itself, its
    // replacement, or -1 when it is gone.
    std::int64_t Mapped(std::size_t i) const {
        if (LivedOn(i))
            return mDiff.beforeToAfter[i];
        if (i < mDiff.replacementOf.size() && mDiff.replacementOf[i] >= 0 &&
            static_cast<std::size_t>(mDiff.replacementOf[i]) < mAfter.objects.size())
            return mDiff.replacementOf[i];
        return -1;
    }

    // The node of before object `i`: its node after the conversion when it lived on, its own
    // (dashed) node when it is gone, -1 for an asset-library object that is gone.
    std::int64_t NodeOfBefore(std::size_t i) const {
        if (LivedOn(i))
            return mDiff.beforeToAfter[i];
        return i < mGoneNode.size() ? mGoneNode[i] : -1;
    }

    void AddObjects() {
        std::vector<Fate> fate(mAfter.objects.size(), Fate::LeftAlone);
        for (const ObjectChange& change : mDiff.changes) {
            if (change.after < 0 || static_cast<std::size_t>(change.after) >= fate.size())
                continue;
            Fate chosen = Fate::LeftAlone;
            if (change.kind == ChangeKind::Replaced)
                chosen = Fate::Replacement;
            if (change.kind == ChangeKind::Converted)
                chosen = Fate::Converted;
            if (change.kind == ChangeKind::Created)
                chosen = Fate::Created;
            fate[static_cast<std::size_t>(change.after)] = chosen;
        }
        for (std::size_t j = 0; j < mAfter.objects.size(); ++j) {
            const ObjectSnapshot& object = mAfter.objects[j];
            Node node;
            node.id = "a" + std::to_string(j);
            node.label = Label(object);
            node.fate = object.external ? Fate::External : fate[j];
            node.changed = !object.external && fate[j] != Fate::LeftAlone;
            node.kind = object.isDocument && !object.external ? Node::Kind::Document
                                                               : Node::Kind::Object;
            mNodes.push_back(std::move(node));
        }
        // Objects gone: removed, or replaced.
        mGoneNode.assign(mBefore.objects.size(), -1);
        for (std::size_t i = 0; i < mBefore.objects.size(); ++i) {
            const ObjectSnapshot& object = mBefore.objects[i];
            if (object.external || LivedOn(i))
                continue;
            mGoneNode[i] = static_cast<std::int64_t>(mNodes.size());
            Node node;
            node.id = "b" + std::to_string(i);
            node.label = Label(object);
            node.fate = Fate::Gone;
            node.changed = true;
            node.kind = object.isDocument ? Node::Kind::Document : Node::Kind::Object;
            mNodes.push_back(std::move(node));
        }
    }

    // The document node of `document` (an index into `snapshot`) when it is one, else -1.
    static std::int64_t DocumentIndex(const SceneSnapshot& snapshot, std::int64_t document,
                                      std::size_t self) {
        if (document < 0 || static_cast<std::size_t>(document) >= snapshot.objects.size() ||
            static_cast<std::size_t>(document) == self)
            return -1;
        return snapshot.objects[static_cast<std::size_t>(document)].isDocument ? document : -1;
    }

    void PlaceInClusters() {
        std::map<std::string, std::int64_t> libraries;
        const std::size_t objectNodes = mNodes.size();
        for (std::size_t j = 0; j < mAfter.objects.size(); ++j) {
            const ObjectSnapshot& object = mAfter.objects[j];
            if (object.external) {
                if (object.library.empty())
                    continue;
                const auto found = libraries.find(object.library);
                if (found != libraries.end()) {
                    mNodes[j].container = found->second;
                    continue;
                }
                Node library;
                library.kind = Node::Kind::Library;
                library.id = "lib" + std::to_string(libraries.size());
                library.label = Quoted(kLibraryClusterPrefix + object.library);
                library.fate = Fate::External;
                const auto index = static_cast<std::int64_t>(mNodes.size());
                libraries.emplace(object.library, index);
                mNodes.push_back(std::move(library));
                mNodes[j].container = index;
                continue;
            }
            mNodes[j].container = DocumentIndex(mAfter, object.document, j);
        }
        for (std::size_t i = 0; i < mBefore.objects.size(); ++i) {
            const std::int64_t node = mGoneNode[i];
            if (node < 0)
                continue;
            const std::int64_t document =
                DocumentIndex(mBefore, mBefore.objects[i].document, i);
            if (document >= 0) {
                const std::int64_t holder = NodeOfBefore(static_cast<std::size_t>(document));
                if (holder >= 0 && mNodes[static_cast<std::size_t>(holder)].kind ==
                                       Node::Kind::Document)
                    mNodes[static_cast<std::size_t>(node)].container = holder;
            }
        }
        // Documents held by documents nest; a loop of documents holding each other is cut where
        // it is found, so every cluster has one place.
        for (std::size_t n = 0; n < objectNodes; ++n) {
            std::unordered_set<std::int64_t> seen{static_cast<std::int64_t>(n)};
            for (std::int64_t up = mNodes[n].container; up >= 0;
                 up = mNodes[static_cast<std::size_t>(up)].container) {
                if (!seen.insert(up).second) {
                    if (up == static_cast<std::int64_t>(n))
                        mNodes[n].container = -1;
                    break;
                }
            }
        }
    }

    void AddArrow(std::int64_t from, std::int64_t to, const std::string* fromProperty,
                  const std::string* toProperty, Link link) {
        if (from < 0 || to < 0)
            return;
        const auto a = static_cast<std::size_t>(from);
        const auto b = static_cast<std::size_t>(to);
        // Membership of a document is its cluster, not an arrow.
        if (fromProperty == nullptr && toProperty == nullptr &&
            mNodes[b].kind == Node::Kind::Document && mNodes[a].container == to)
            return;
        if (mNodes[a].kind == Node::Kind::Document)
            mNodes[a].hasEdges = true;
        if (mNodes[b].kind == Node::Kind::Document)
            mNodes[b].hasEdges = true;
        mArrows.push_back(Arrow{a, b, EdgeLabel(fromProperty, toProperty), link});
    }

    void AddArrows() {
        static const std::string kReplacedBy = "replaced by";
        for (std::size_t i = 0; i < mBefore.objects.size(); ++i) {
            if (mGoneNode[i] >= 0 && Mapped(i) >= 0)
                mArrows.push_back(Arrow{static_cast<std::size_t>(mGoneNode[i]),
                                        static_cast<std::size_t>(Mapped(i)), kReplacedBy,
                                        Link::ReplacedBy});
        }
        // The connections as they were, in after numbering where both ends are still there.
        std::unordered_set<Connection, ConnectionHash> earlier;
        ForEachConnection(mBefore, [&](std::uint32_t from, const std::string* fromProperty,
                                       std::uint32_t to, const std::string* toProperty) {
            const std::int64_t a = Mapped(from);
            const std::int64_t b = Mapped(to);
            if (a >= 0 && b >= 0)
                earlier.insert(Connection{a, fromProperty, b, toProperty});
        });
        std::unordered_set<Connection, ConnectionHash> now;
        ForEachConnection(mAfter, [&](std::uint32_t from, const std::string* fromProperty,
                                      std::uint32_t to, const std::string* toProperty) {
            const Connection connection{from, fromProperty, to, toProperty};
            now.insert(connection);
            AddArrow(from, to, fromProperty, toProperty,
                     earlier.count(connection) != 0 ? Link::Kept : Link::Added);
        });
        // Connections undone: those of objects gone, and those between living objects that no
        // longer hold.
        ForEachConnection(mBefore, [&](std::uint32_t from, const std::string* fromProperty,
                                       std::uint32_t to, const std::string* toProperty) {
            const bool fromGone = mGoneNode[from] >= 0;
            const bool toGone = mGoneNode[to] >= 0;
            if (fromGone || toGone) {
                // An end that is neither shown gone nor alive is an asset-library object gone.
                if ((!fromGone && !LivedOn(from)) || (!toGone && !LivedOn(to)))
                    return;
                AddArrow(NodeOfBefore(from), NodeOfBefore(to), fromProperty, toProperty,
                         Link::Removed);
                return;
            }
            if (!LivedOn(from) || !LivedOn(to))
                return;
            const Connection connection{mDiff.beforeToAfter[from], fromProperty,
                                        mDiff.beforeToAfter[to], toProperty};
            if (now.count(connection) == 0)
                AddArrow(connection.from, connection.to, fromProperty, toProperty, Link::Removed);
        });
    }

    void SpreadWideFanIns() {
        std::vector<std::vector<std::size_t>> into(mNodes.size());
        for (std::size_t e = 0; e < mArrows.size(); ++e)
            into[mArrows[e].to].push_back(e);
        for (const std::vector<std::size_t>& arrows : into) {
            if (arrows.size() <= kWideFanIn)
                continue;
            std::size_t ranks = 1;
            while (ranks * ranks < arrows.size() && ranks < kMostFanInRanks)
                ++ranks;
            for (std::size_t k = 0; k < arrows.size(); ++k)
                mArrows[arrows[k]].minimumLength = 1 + static_cast<int>(k % ranks);
        }
    }

    // Drawn as a box: a shown object, or a shown document with connections of its own.
    bool Drawn(std::size_t n) const {
        return mNodes[n].shown && (mNodes[n].kind == Node::Kind::Object || mNodes[n].hasEdges);
    }

    // Graphviz stacks the unconnected parts of a graph in one column (a scene of many parts, or
    // a changes-only graph, becomes a strip thousands of pixels long). The parts are set out in
    // columns instead, about as wide as the whole is tall: an invisible point has an invisible
    // arrow to the first boxes of each part, as long as the columns before the part's are wide.
    void WriteBlockLayout(std::ostream& out) const {
        const std::size_t count = mNodes.size();
        // The parts: boxes joined by arrows drawn.
        std::vector<std::size_t> part(count);
        for (std::size_t n = 0; n < count; ++n)
            part[n] = n;
        const std::function<std::size_t(std::size_t)> root = [&](std::size_t n) {
            while (part[n] != n) {
                part[n] = part[part[n]];
                n = part[n];
            }
            return n;
        };
        std::vector<std::vector<std::pair<std::size_t, int>>> next(count);
        std::vector<std::size_t> incoming(count, 0);
        for (const Arrow& arrow : mArrows) {
            if (!Drawn(arrow.from) || !Drawn(arrow.to))
                continue;
            part[root(arrow.from)] = root(arrow.to);
            next[arrow.from].emplace_back(arrow.to, arrow.minimumLength);
            ++incoming[arrow.to];
        }
        // Each part's boxes in rank order from those without sources, as Graphviz ranks them
        // (roughly: a loop is entered anywhere).
        std::vector<int> rank(count, -1);
        std::vector<std::size_t> order;
        const auto layer = [&](std::size_t start) {
            std::size_t at = order.size();
            rank[start] = 0;
            order.push_back(start);
            for (; at < order.size(); ++at) {
                const std::size_t n = order[at];
                for (const auto& [to, length] : next[n]) {
                    if (rank[to] < 0) {
                        rank[to] = rank[n] + length;
                        order.push_back(to);
                    }
                }
            }
        };
        for (std::size_t n = 0; n < count; ++n) {
            if (Drawn(n) && incoming[n] == 0 && rank[n] < 0)
                layer(n);
        }
        for (std::size_t n = 0; n < count; ++n) {
            if (Drawn(n) && rank[n] < 0)
                layer(n);
        }
        struct Part {
            std::size_t firstBox = 0;
            // A box of the first rank.
            std::size_t anchor = 0;
            int ranks = 0;
            std::size_t rows = 0;
            std::map<int, std::size_t> perRank;
        };
        std::map<std::size_t, Part> parts;
        for (std::size_t n = 0; n < count; ++n) {
            if (!Drawn(n))
                continue;
            const auto place = parts.find(root(n));
            Part& p = place != parts.end() ? place->second : parts[root(n)];
            if (place == parts.end()) {
                p.firstBox = n;
                p.anchor = n;
            }
            if (rank[n] == 0 && rank[p.anchor] != 0)
                p.anchor = n;
            p.ranks = std::max(p.ranks, rank[n] + 1);
            p.rows = std::max(p.rows, ++p.perRank[rank[n]]);
        }
        if (parts.size() < 2)
            return;
        // Parts by cluster, so that a cluster's parts stand together; smaller clusters first, so
        // that they share the first column rather than stand below a large one.
        std::map<std::int64_t, std::size_t> clusterRows;
        for (const auto& entry : parts)
            clusterRows[mNodes[entry.second.firstBox].container] += entry.second.rows;
        std::vector<const Part*> sorted;
        for (const auto& entry : parts)
            sorted.push_back(&entry.second);
        const auto key = [&](const Part* p) {
            const std::int64_t holder = mNodes[p->firstBox].container;
            return std::make_tuple(clusterRows[holder], holder, p->firstBox);
        };
        std::sort(sorted.begin(), sorted.end(),
                  [&](const Part* a, const Part* b) { return key(a) < key(b); });
        double area = 0;
        std::size_t tallest = 0;
        for (const Part* p : sorted) {
            area += static_cast<double>(p->rows) * p->ranks * kRankInRows;
            tallest = std::max(tallest, p->rows);
        }
        std::size_t columnRows = tallest;
        while (static_cast<double>(columnRows) * static_cast<double>(columnRows) < area)
            ++columnRows;
        // Columns filled in turn; each part starts this many ranks to the right. A cluster that
        // took several columns is not shared with the next one (Graphviz would set the two one
        // above the other, each as wide as both).
        std::vector<std::pair<const Part*, int>> offsets;
        int columnStart = 0;
        int columnRanks = 0;
        std::size_t filled = 0;
        std::int64_t cluster = mNodes[sorted.front()->firstBox].container;
        int clusterColumns = 1;
        for (const Part* p : sorted) {
            const std::int64_t holder = mNodes[p->firstBox].container;
            const bool newCluster = holder != cluster;
            if (filled > 0 && (filled + p->rows > columnRows || (newCluster && clusterColumns > 1))) {
                columnStart += columnRanks + 1;
                columnRanks = 0;
                filled = 0;
                ++clusterColumns;
            }
            if (newCluster) {
                cluster = holder;
                clusterColumns = 1;
            }
            filled += p->rows;
            columnRanks = std::max(columnRanks, p->ranks);
            if (columnStart > 0)
                offsets.emplace_back(p, columnStart);
        }
        if (offsets.empty())
            return;
        out << "  " << kLayoutSpine << " [" << kInvisible << ", shape=point, width=0, label=\"\"];\n";
        // One box of each part is held (without weight: the arrow only sets where the part may
        // start, it does not pull the part's other boxes in).
        for (const auto& [p, offset] : offsets) {
            out << "  " << kLayoutSpine << " -> " << mNodes[p->anchor].id << " [" << kInvisible
                << ", weight=0, minlen=" << offset << "];\n";
        }
    }

    void WriteNode(std::ostream& out, const Node& node, const std::string& indent) const {
        out << indent << node.id << " [" << LookOf(node.fate).node;
        if (node.kind == Node::Kind::Document)
            out << ", " << kDocumentShape;
        out << ", label=" << node.label << "];\n";
    }

    // The nodes, each inside the clusters of the documents holding it. A cluster is written
    // when it holds something shown.
    void WriteNodes(std::ostream& out) const {
        std::vector<std::vector<std::size_t>> members(mNodes.size() + 1);
        const std::size_t top = mNodes.size();
        for (std::size_t n = 0; n < mNodes.size(); ++n) {
            const std::int64_t container = mNodes[n].container;
            members[container < 0 ? top : static_cast<std::size_t>(container)].push_back(n);
        }
        // Whether each cluster holds something shown, from the innermost out.
        std::vector<bool> inhabited(mNodes.size(), false);
        for (std::size_t n = 0; n < mNodes.size(); ++n) {
            if (!mNodes[n].shown || (mNodes[n].kind != Node::Kind::Object && !mNodes[n].hasEdges))
                continue;
            inhabited[n] = true;
            for (std::int64_t up = mNodes[n].container;
                 up >= 0 && !inhabited[static_cast<std::size_t>(up)];
                 up = mNodes[static_cast<std::size_t>(up)].container)
                inhabited[static_cast<std::size_t>(up)] = true;
        }
        // Written without recursion: documents may nest deeply.
        struct Frame {
            std::size_t cluster;
            std::size_t next;
        };
        std::vector<Frame> stack{Frame{top, 0}};
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const std::vector<std::size_t>& inside = members[frame.cluster];
            const std::string indent(2 * stack.size(), ' ');
            if (frame.next == inside.size()) {
                stack.pop_back();
                if (!stack.empty())
                    out << std::string(2 * stack.size(), ' ') << "}\n";
                continue;
            }
            const std::size_t n = inside[frame.next++];
            const Node& node = mNodes[n];
            if (node.kind == Node::Kind::Object) {
                if (node.shown)
                    WriteNode(out, node, indent);
                continue;
            }
            if (!inhabited[n])
                continue;
            out << indent << "subgraph cluster_" << node.id << " {\n"
                << indent << "  label=" << node.label << ";\n"
                << indent << "  graph [" << LookOf(node.fate).cluster << "];\n";
            if (node.kind == Node::Kind::Document && node.shown && node.hasEdges)
                WriteNode(out, node, indent + "  ");
            stack.push_back(Frame{n, 0});
        }
    }

    void WriteArrow(std::ostream& out, const Arrow& arrow) const {
        out << "  " << mNodes[arrow.from].id << " -> " << mNodes[arrow.to].id;
        std::vector<std::string> attributes;
        if (!arrow.label.empty())
            attributes.push_back("label=" + Quoted(arrow.label));
        if (const char* look = LookOf(arrow.link).edge)
            attributes.push_back(look);
        if (arrow.minimumLength > 1)
            attributes.push_back("minlen=" + std::to_string(arrow.minimumLength));
        if (!attributes.empty()) {
            out << " [";
            for (std::size_t k = 0; k < attributes.size(); ++k)
                out << (k > 0 ? ", " : "") << attributes[k];
            out << ']';
        }
        out << ";\n";
    }

    // A box of every look and an arrow of every look, each with what it means.
    static void WriteLegend(std::ostream& out) {
        out << "  subgraph cluster_legend {\n    graph [" << kLegendCluster << "];\n";
        int k = 0;
        for (const FateLook& look : kFateLooks) {
            out << "    legend_node" << k++ << " [" << look.node << ", label=" << Quoted(look.legend)
                << "];\n";
        }
        out << "    legend_document [" << LookOf(Fate::LeftAlone).node << ", " << kDocumentShape
            << ", label=\"document, framing its objects\"];\n";
        k = 0;
        for (const LinkLook& look : kLinkLooks) {
            out << "    legend_from" << k << " [" << kLegendPoint << ", label=\"\"];\n"
                << "    legend_to" << k << " [" << kLegendPoint << ", label=\"\"];\n"
                << "    legend_from" << k << " -> legend_to" << k
                << " [label=" << Quoted(look.legend);
            if (look.edge != nullptr)
                out << ", " << look.edge;
            out << "];\n";
            ++k;
        }
        out << "  }\n";
    }

    const SceneSnapshot& mBefore;
    const SceneSnapshot& mAfter;
    const SceneDiff& mDiff;
    std::vector<Node> mNodes;
    std::vector<Arrow> mArrows;
    // For each before object: its node when it is gone, else -1.
    std::vector<std::int64_t> mGoneNode;
    bool mChangesOnly = false;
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
                if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
                    out += c;
        }
    }
}

void WriteDotGraph(std::ostream& out, const FileReport& file, const DotGraphOptions& options) {
    out << "digraph " << Quoted(file.file) << " {\n" << kGraphAttributes;
    if (!file.ok || !file.before || !file.after) {
        out << "}\n";
        return;
    }
    GraphModel graph(file);
    graph.Build();
    if (options.changesOnly)
        graph.KeepChangesOnly();
    graph.Write(out, file.file);
    out << "}\n";
}

}  // namespace quenasset_tool
