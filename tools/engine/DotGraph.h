// SPDX-License-Identifier: Apache-2.0
#pragma once

/// The scene graph after a conversion as Graphviz DOT, with what changed highlighted.

#include <ostream>
#include <string>

#include "tools/engine/Report.h"

namespace quenasset_tool {

/// Appends `text` to `out` as the inside of a DOT double-quoted string: quotes and backslashes
/// are escaped, line breaks become `\n`, other control bytes are dropped.
void AppendDotEscaped(std::string& out, const std::string& text);

/// What the graph shows.
struct DotGraphOptions {
    /// Only the objects the conversion changed and their direct neighbours (the clusters of
    /// their documents and the legend stay).
    bool changesOnly = false;
};

/// Writes `file`'s scene as one DOT digraph: a box per object of the scene after the conversion
/// (labelled with its name and class; filled green when it replaced a legacy object, yellow when
/// converted, blue when created, white when left alone), a dashed red box per removed or replaced
/// object, a grey ellipse per asset-library object, and an arrow from each source to its
/// destination (labelled with the property on either end; green and bold when made by the
/// conversion, dashed red when undone). A replaced object points at its replacement with a
/// dotted "replaced by" arrow. Each document is a cluster framing its objects (documents held
/// by documents nest), so a connection of an object to its own document is not drawn; a document
/// with other connections is a box inside its cluster too. The objects of each asset library
/// are framed likewise; objects of no document stand outside every cluster. A legend shows
/// every look. Writes an empty graph for a file that failed.
void WriteDotGraph(std::ostream& out, const FileReport& file,
                   const DotGraphOptions& options = DotGraphOptions());

}  // namespace quenasset_tool
