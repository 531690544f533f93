#include <nlohmann/json.hpp>

#include "tools/engine/Report.h"
#include "tools/engine/SceneConversion.h"
#include "tools/engine/Version.h"

namespace quenasset_tool {

namespace {

using Json = nlohmann::ordered_json;

Json Value(std::string_view text) {
    if (text.empty())
        return nullptr;
    Json value = Json::parse(text, nullptr, false);
    return value.is_discarded() ? Json(std::string(text)) : value;
}

const char* PropertyChangeName(PropertyChange::Kind kind) {
    switch (kind) {
        case PropertyChange::Kind::Added:
            return "added";
        case PropertyChange::Kind::Removed:
            return "removed";
        case PropertyChange::Kind::Changed:
            return "changed";
        case PropertyChange::Kind::Kept:
            return "kept";
    }
    return "";
}

Json PropertyJson(const PropertyChange& change) {
    Json entry;
    entry["name"] = *change.name;
    entry["change"] = PropertyChangeName(change.kind);
    if (change.typeBefore != nullptr) {
        entry["typeBefore"] = *change.typeBefore;
        entry["valueBefore"] = Value(change.valueBefore);
        entry["flagsBefore"] = change.flagsBefore;
        entry["assetFlagsBefore"] = change.assetFlagsBefore;
    }
    if (change.typeAfter != nullptr) {
        entry["typeAfter"] = *change.typeAfter;
        entry["valueAfter"] = Value(change.valueAfter);
        entry["flagsAfter"] = change.flagsAfter;
        entry["assetFlagsAfter"] = change.assetFlagsAfter;
    }
    return entry;
}

// The object's id in the file read, or null for an object the conversion made.
Json FileId(const ObjectSnapshot* object) {
    if (object == nullptr || object->fileId < 0)
        return nullptr;
    return object->fileId;
}

Json ReasonCode(const std::string& code) { return code.empty() ? Json(nullptr) : Json(code); }

Json ObjectJson(const ObjectSnapshot& object) {
    Json entry;
    entry["id"] = FileId(&object);
    entry["name"] = object.name;
    entry["class"] = *object.className;
    if (object.external)
        entry["assetLibrary"] = true;
    return entry;
}

Json PeerJson(const FileReport& file, const PeerRef& peer) {
    Json entry;
    if (peer.after >= 0) {
        entry = ObjectJson(file.after->objects[static_cast<std::size_t>(peer.after)]);
    } else if (peer.before >= 0) {
        entry = ObjectJson(file.before->objects[static_cast<std::size_t>(peer.before)]);
    }
    entry["property"] = peer.property != nullptr ? Json(*peer.property) : Json(nullptr);
    return entry;
}

Json ChangeJson(const FileReport& file, const ObjectChange& change) {
    Json entry;
    entry["change"] = ChangeKindName(change.kind);
    const ObjectSnapshot* old = change.before >= 0
                                    ? &file.before->objects[static_cast<std::size_t>(change.before)]
                                    : nullptr;
    const ObjectSnapshot* now =
        change.after >= 0 ? &file.after->objects[static_cast<std::size_t>(change.after)] : nullptr;
    const ObjectSnapshot* shown = now != nullptr ? now : old;
    // A replacement is a new object: the id it replaced is the legacy object's ("replaced").
    entry["id"] = FileId(change.kind == ChangeKind::Replaced ? nullptr : old);
    entry["name"] = shown->name;
    entry["class"] = *shown->className;
    if (change.kind == ChangeKind::Replaced) {
        entry["replaced"] = ObjectJson(*old);
        entry["connectionsTakenOver"] = change.connectionsTakenOver;
        entry["connectionsOfLegacy"] = change.connectionsOfLegacy;
    }
    if (change.kind == ChangeKind::Converted) {
        if (change.renamed)
            entry["nameBefore"] = old->name;
        if (change.classChanged)
            entry["classBefore"] = *old->className;
        if (change.referenceChanged)
            entry["referenceChanged"] = true;
    }
    if (change.kind == ChangeKind::LeftAlone) {
        entry["reason"] = change.reason.empty() ? Json(nullptr) : Json(change.reason);
        entry["reasonCode"] = change.reason.empty() ? Json(nullptr) : ReasonCode(change.reasonCode);
        entry["subject"] = change.subject;
        return entry;
    }
    if (change.kind == ChangeKind::Removed)
        return entry;
    Json properties = Json::array();
    for (const PropertyChange& property : change.properties) {
        properties.push_back(PropertyJson(property));
    }
    entry["properties"] = std::move(properties);
    Json connections = Json::array();
    for (const ConnectionChange& connection : change.connections) {
        Json item;
        item["change"] = connection.added ? "added" : "removed";
        item["direction"] = connection.peerIsSource ? "source" : "destination";
        item["property"] =
            connection.property != nullptr ? Json(*connection.property) : Json(nullptr);
        item["peer"] = PeerJson(file, connection.peer);
        connections.push_back(std::move(item));
    }
    entry["connections"] = std::move(connections);
    return entry;
}

Json FileJson(const FileReport& file) {
    Json entry;
    entry["file"] = file.file;
    entry["command"] = file.command;
    entry["ok"] = file.ok;
    if (!file.ok) {
        entry["error"] = file.error;
        entry["errorCode"] = ReasonCode(file.errorCode);
        return entry;
    }
    entry["written"] = file.written.empty() ? Json(nullptr) : Json(file.written);
    Json notes = Json::array();
    for (const Reason& note : file.notes)
        notes.push_back({{"text", note.text}, {"reasonCode", ReasonCode(note.code)}});
    entry["notes"] = std::move(notes);
    Json summary;
    for (const ChangeKind kind : {ChangeKind::Replaced, ChangeKind::Converted, ChangeKind::Created,
                                  ChangeKind::Removed, ChangeKind::LeftAlone}) {
        summary[ChangeKindName(kind)] = file.diff.Count(kind);
    }
    entry["summary"] = std::move(summary);
    Json objects = Json::array();
    for (const ObjectChange& change : file.diff.changes) {
        objects.push_back(ChangeJson(file, change));
    }
    entry["objects"] = std::move(objects);
    return entry;
}

Json TranslationJson(const TranslationReport& translation) {
    Json entry;
    entry["file"] = translation.file;
    entry["ok"] = translation.ok;
    if (!translation.ok) {
        entry["error"] = translation.error;
        entry["errorCode"] = ReasonCode(translation.errorCode);
        return entry;
    }
    entry["written"] = translation.written.empty() ? Json(nullptr) : Json(translation.written);
    int translated = 0;
    Json materials = Json::array();
    for (const TranslationEntry& material : translation.entries) {
        Json item;
        item["definition"] = material.definition;
        item["schema"] = material.schema;
        item["translated"] = material.translated;
        if (material.translated) {
            ++translated;
            Json properties = Json::array();
            for (const PropertyChange& property : material.properties) {
                properties.push_back(PropertyJson(property));
            }
            item["properties"] = std::move(properties);
        } else {
            item["reason"] = material.reason.empty() ? Json(nullptr) : Json(material.reason);
            item["reasonCode"] =
                material.reason.empty() ? Json(nullptr) : ReasonCode(material.reasonCode);
        }
        materials.push_back(std::move(item));
    }
    entry["summary"] = {{"translated", translated},
                        {"left alone", static_cast<int>(translation.entries.size()) - translated}};
    entry["materials"] = std::move(materials);
    return entry;
}

}  // namespace

ReportWriter::ReportWriter(std::ostream& out, Format format, std::string command, Level level)
    : mOut(out), mFormat(format), mCommand(std::move(command)), mLevel(level) {}

ReportWriter::~ReportWriter() { Finish(); }

// The JSON document is written piece by piece, so that a run over many files holds one file's
// snapshots at a time: the opening, each section as it comes, the closing.
void ReportWriter::Start() {
    if (mStarted)
        return;
    mStarted = true;
    if (mFormat == Format::Json && mLevel != Level::Quiet) {
        mOut << "{\n  \"format\": \"quenasset-report\",\n  \"version\": " << kReportVersion
             << ",\n  \"toolVersion\": " << Json(kToolVersion).dump()
             << ",\n  \"command\": " << Json(mCommand).dump() << ",\n  \"scenes\": [";
    }
}

namespace {

// `entry` indented by four spaces as an element of a top-level array.
void WriteElement(std::ostream& out, const Json& entry, bool first) {
    std::string text = entry.dump(2, ' ', false, Json::error_handler_t::replace);
    std::string indented = "    ";
    for (const char c : text) {
        indented += c;
        if (c == '\n')
            indented += "    ";
    }
    out << (first ? "\n" : ",\n") << indented;
}

}  // namespace

void ReportWriter::Add(const FileReport& file) {
    if (mFinished)
        return;
    Start();
    mTotals.Add(file);
    if (mLevel == Level::Quiet)
        return;
    if (mFormat == Format::Text) {
        if (mLevel == Level::Summary) {
            WriteSummaryLine(mOut, file);
        } else {
            WriteTextSection(mOut, file, mLevel == Level::Verbose);
        }
    } else {
        WriteElement(mOut, FileJson(file), mScenes == 0);
    }
    ++mScenes;
    mOut.flush();
}

void ReportWriter::Add(const TranslationReport& translation) {
    if (mFinished)
        return;
    Start();
    mTotals.Add(translation);
    if (mLevel == Level::Quiet)
        return;
    if (mFormat == Format::Text) {
        if (mLevel == Level::Summary) {
            WriteSummaryLine(mOut, translation);
        } else {
            WriteTextSection(mOut, translation, mLevel == Level::Verbose);
        }
    } else {
        if (mLibraries == 0)
            mOut << (mScenes == 0 ? "" : "\n  ") << "],\n  \"libraries\": [";
        WriteElement(mOut, TranslationJson(translation), mLibraries == 0);
    }
    ++mLibraries;
    mOut.flush();
}

std::string FileReportJson(const FileReport& file) {
    return FileJson(file).dump(-1, ' ', false, Json::error_handler_t::replace);
}

void ReportWriter::Finish() { Close(false); }

void ReportWriter::Interrupt() { Close(true); }

void ReportWriter::Close(bool interrupted) {
    if (mFinished)
        return;
    Start();
    mFinished = true;
    if (mLevel == Level::Quiet)
        return;
    if (mFormat == Format::Text && (mLevel == Level::Summary || mLevel == Level::Verbose))
        WriteTotalLine(mOut, mTotals);
    if (mFormat == Format::Json) {
        if (mLibraries == 0)
            mOut << (mScenes == 0 ? "" : "\n  ") << "],\n  \"libraries\": [";
        mOut << (mLibraries == 0 ? "" : "\n  ") << "]"
             << (interrupted ? ",\n  \"interrupted\": true" : "") << "\n}\n";
    }
    mOut.flush();
}

}  // namespace quenasset_tool
