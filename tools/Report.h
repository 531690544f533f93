#pragma once

/// What a run of the tool did, and its two renderings: text for people, JSON for scripts.

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tools/SceneDiff.h"
#include "tools/SceneSnapshot.h"

namespace quenasset_tool {

/// The conversion of one scene file.
struct FileReport {
    /// The conversion run on it ("upgrade", "lights" or "convert").
    std::string command;
    /// The scene file as named on the command line (or the embedded file's name).
    std::string file;
    /// True when the file was read and converted (and written, when asked).
    bool ok = true;
    /// Why it failed: one line naming the file, the place and the problem.
    std::string error;
    /// The file written, or empty for a dry run.
    std::string written;
    /// Remarks about the scene as a whole.
    std::vector<std::string> notes;
    /// The scene before and after the conversion (null when the file failed to load).
    std::shared_ptr<const SceneSnapshot> before;
    std::shared_ptr<const SceneSnapshot> after;
    /// Their difference, left-alone reasons included.
    SceneDiff diff;
};

/// One material definition of a library translated to "Generic".
struct TranslationEntry {
    /// The definition's name and its schema's name.
    std::string definition;
    std::string schema;
    /// True when a "Generic" instance was made.
    bool translated = false;
    /// Why not, when it was not.
    std::string reason;
    /// The translated instance's properties that differ from the "Generic" definition's defaults
    /// (as changes from the default), and those the definition does not have (as added).
    std::vector<PropertyChange> properties;
};

/// The translation of one library file.
struct TranslationReport {
    std::string file;
    bool ok = true;
    std::string error;
    std::string written;
    std::vector<TranslationEntry> entries;
    /// Names the property changes point to.
    std::shared_ptr<StringPool> pool;
};

/// Everything a run did.
struct RunReport {
    /// The sub-command ("upgrade", "lights", "convert", "translate", "demo").
    std::string command;
    /// The scene files, in the order they were converted.
    std::vector<FileReport> files;
    /// The library translations (translate, demo).
    std::vector<TranslationReport> translations;
};

/// Writes the human-readable report: per scene file the replaced, converted, created, removed and
/// left-alone objects with their property values before and after; per library the translated
/// materials; a summary line each.
void WriteTextReport(std::ostream& out, const RunReport& report);

/// Writes the same as one JSON document (see docs/tool.md for its keys).
void WriteJsonReport(std::ostream& out, const RunReport& report);

}  // namespace quenasset_tool
