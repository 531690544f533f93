// SPDX-License-Identifier: Apache-2.0
#pragma once

/// What a run of the tool did, and its two renderings: text for people, JSON for scripts.

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tools/engine/ReasonCodes.h"
#include "tools/engine/SceneDiff.h"
#include "tools/engine/SceneSnapshot.h"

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
    /// The failure's stable code (tools/engine/ReasonCodes.h).
    std::string errorCode;
    /// The file written, or empty for a dry run.
    std::string written;
    /// Remarks about the scene as a whole.
    std::vector<Reason> notes;
    /// The scene before and after the conversion (null when the file failed to load).
    std::shared_ptr<const SceneSnapshot> before;
    std::shared_ptr<const SceneSnapshot> after;
    /// Their difference, left-alone reasons included.
    SceneDiff diff;
};

/// The change report of one scene as data, as the tool prints it: `diff` lists the replaced,
/// converted, created, removed and left-alone objects with their property and connection
/// changes and reason codes; `before` and `after` name each object by its id in the file read
/// (`ObjectSnapshot::fileId`), never by an address.
using Report = FileReport;

/// One material definition of a library translated to "Generic".
struct TranslationEntry {
    /// The definition's name and its schema's name.
    std::string definition;
    std::string schema;
    /// True when a "Generic" instance was made.
    bool translated = false;
    /// Why not, when it was not, and the reason's stable code.
    std::string reason;
    std::string reasonCode;
    /// The translated instance's properties that differ from the "Generic" definition's defaults
    /// (as changes from the default), and those the definition does not have (as added).
    std::vector<PropertyChange> properties;
};

/// The translation of one library file.
struct TranslationReport {
    std::string file;
    bool ok = true;
    std::string error;
    std::string errorCode;
    std::string written;
    std::vector<TranslationEntry> entries;
    /// Names the property changes point to.
    std::shared_ptr<StringPool> pool;
};

/// What a run's files add up to, for the total line of the text report.
struct ReportTotals {
    int files = 0;
    int failed = 0;
    int scenes = 0;
    int libraries = 0;
    /// Objects by `ChangeKind`, over the scene files converted.
    int changes[5] = {0, 0, 0, 0, 0};
    /// Materials translated and left alone, over the libraries translated.
    int translated = 0;
    int notTranslated = 0;

    void Add(const FileReport& file);
    void Add(const TranslationReport& translation);
};

/// The report of a run, written as the run goes: one section per scene file or library, in the
/// order they are added.
class ReportWriter {
public:
    enum class Format {
        /// For people: per scene file the replaced, converted, created, removed and left-alone
        /// objects with their property values before and after; per library the translated
        /// materials; a summary line each.
        Text,
        /// The same as one JSON document (keys described in docs/tool.md).
        Json
    };

    /// How much the text report says (the JSON report is whole at every level but `Quiet`).
    enum class Level {
        /// Nothing at all, in either form.
        Quiet,
        /// One line per scene file or library, and a total line.
        Summary,
        /// Each file's section (see `Format::Text`).
        Normal,
        /// Each file's section with the objects' ids in the file read, the reasons' codes,
        /// every left-alone object on a line of its own, the unchanged properties of converted
        /// objects, and a total line.
        Verbose
    };

    /// A writer onto `out` (borrowed; must outlive the writer) for the sub-command `command`.
    ReportWriter(std::ostream& out, Format format, std::string command,
                 Level level = Level::Normal);
    ReportWriter(const ReportWriter&) = delete;
    ReportWriter& operator=(const ReportWriter&) = delete;
    /// Finishes the report when `Finish` was not called.
    ~ReportWriter();

    /// Writes the section of one scene file. Scene files come before libraries.
    void Add(const FileReport& file);
    /// Writes the section of one library translation.
    void Add(const TranslationReport& translation);
    /// Ends the report (closes the JSON document) and flushes; later calls do nothing.
    void Finish();
    /// Ends the report of a run that was interrupted: the JSON document holds the sections
    /// written so far and `"interrupted": true`. Does nothing once the report is finished.
    void Interrupt();

private:
    std::ostream& mOut;
    Format mFormat;
    std::string mCommand;
    Level mLevel;
    int mScenes = 0;
    int mLibraries = 0;
    bool mStarted = false;
    bool mFinished = false;
    /// What the total line adds up.
    ReportTotals mTotals;

    void Start();
    void Close(bool interrupted);
};

/// Writes the text section of one scene file (what `ReportWriter` writes for it).
void WriteTextSection(std::ostream& out, const FileReport& file, bool verbose = false);
/// Writes the text section of one library translation.
void WriteTextSection(std::ostream& out, const TranslationReport& translation,
                      bool verbose = false);
/// Writes the one line of a scene file or of a library translation (`Level::Summary`).
void WriteSummaryLine(std::ostream& out, const FileReport& file);
void WriteSummaryLine(std::ostream& out, const TranslationReport& translation);
/// Writes the total line of a run.
void WriteTotalLine(std::ostream& out, const ReportTotals& totals);

}  // namespace quenasset_tool
