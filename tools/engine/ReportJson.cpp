// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/engine/Report.h"
#include "tools/engine/ReportValue.h"
#include "tools/engine/SceneConversion.h"
#include "tools/engine/Version.h"

namespace quenasset_tool {

namespace {

using Json = nlohmann::ordered_json;

/// Writes a JSON document as it goes, byte for byte as `Json::dump` writes the same document
/// (pretty: two spaces a level from a base indent; or compact), without building it: a report of
/// a large scene holds millions of values. Strings that need escaping and fractional numbers are
/// written by the JSON library's own serializer, invalid UTF-8 replaced.
class JsonOut {
public:
    /// Onto `out`; pretty with `indent` spaces before the document's nested lines, or compact
    /// when `indent` is negative.
    JsonOut(std::string& out, int indent)
        : mOut(out),
          mPretty(indent >= 0),
          mBase(indent >= 0 ? static_cast<unsigned int>(indent) : 0),
          mSerializer(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
                      nlohmann::detail::error_handler_t::replace) {}

    JsonOut& BeginObject() {
        Open('{');
        return *this;
    }
    JsonOut& BeginArray() {
        Open('[');
        return *this;
    }
    JsonOut& End() {
        const Frame frame = mFrames.back();
        mFrames.pop_back();
        if (frame.count > 0 && mPretty)
            NewLine();
        mOut += frame.array ? ']' : '}';
        return *this;
    }

    /// The next member's key (plain text: no character to escape).
    JsonOut& Key(std::string_view key) {
        Separate();
        mOut += '"';
        mOut += key;
        mOut += mPretty ? std::string_view("\": ") : std::string_view("\":");
        mKeyed = true;
        return *this;
    }

    JsonOut& Null() {
        BeforeValue();
        mOut += "null";
        return *this;
    }
    JsonOut& Bool(bool value) {
        BeforeValue();
        mOut += value ? std::string_view("true") : std::string_view("false");
        return *this;
    }
    template <typename Integer>
    JsonOut& Number(Integer value) {
        BeforeValue();
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        mOut.append(digits, static_cast<std::size_t>(result.ptr - digits));
        return *this;
    }
    JsonOut& String(const std::string& text) {
        BeforeValue();
        if (IsPlain(text)) {
            mOut += '"';
            mOut += text;
            mOut += '"';
        } else {
            mSerializer.dump(Json(text), false, false, 0, 0);
        }
        return *this;
    }
    /// A string, or null for none.
    JsonOut& StringOrNull(const std::string* text) { return text != nullptr ? String(*text) : Null(); }
    /// A string, or null when it is empty.
    JsonOut& TextOrNull(const std::string& text) { return text.empty() ? Null() : String(text); }

    /// A property value given as compact JSON text: the value it reads as, null for the empty
    /// text, the text itself as a string when it does not read as JSON.
    JsonOut& Value(std::string_view text) {
        if (text.empty())
            return Null();
        const std::size_t mark = mOut.size();
        const std::size_t depth = mFrames.size();
        const std::size_t count = depth > 0 ? mFrames.back().count : 0;
        const bool keyed = mKeyed;
        std::size_t at = 0;
        if (Fast(text, at, 0) && at == text.size())
            return *this;
        // Not one of the usual forms: read and written by the library, as a whole.
        mOut.resize(mark);
        mFrames.resize(depth);
        if (depth > 0)
            mFrames.back().count = count;
        mKeyed = keyed;
        Json value = Json::parse(text, nullptr, false);
        if (value.is_discarded())
            value = Json(std::string(text));
        return Document(value);
    }

    /// A value of the JSON library.
    JsonOut& Document(const Json& value) {
        BeforeValue();
        mSerializer.dump(value, mPretty, false, 2, Indent());
        return *this;
    }

private:
    struct Frame {
        bool array;
        std::size_t count;
    };

    std::string& mOut;
    bool mPretty;
    unsigned int mBase;
    nlohmann::detail::serializer<Json> mSerializer;
    std::vector<Frame> mFrames;
    // A key was just written: the value follows it on its line.
    bool mKeyed = false;

    static bool IsPlain(std::string_view text) {
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte >= 0x80 || c == '"' || c == '\\')
                return false;
        }
        return true;
    }

    unsigned int Indent() const {
        return mBase + 2 * static_cast<unsigned int>(mFrames.size());
    }

    void NewLine() {
        mOut += '\n';
        mOut.append(Indent(), ' ');
    }

    // Before a member or an element: the comma after the one before, and its own line.
    void Separate() {
        if (mFrames.empty())
            return;
        Frame& frame = mFrames.back();
        if (frame.count++ > 0)
            mOut += ',';
        if (mPretty)
            NewLine();
    }

    void BeforeValue() {
        if (mKeyed) {
            mKeyed = false;
            return;
        }
        Separate();
    }

    void Open(char bracket) {
        BeforeValue();
        mOut += bracket;
        mFrames.push_back(Frame{bracket == '[', 0});
    }

    // True when `text` from `at` is one JSON number, the grammar's own (the library reads
    // nothing else as one).
    static bool NumberAt(std::string_view text, std::size_t& at, bool& fraction) {
        const std::size_t from = at;
        const auto digits = [&] {
            const std::size_t first = at;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9')
                ++at;
            return at > first;
        };
        if (at < text.size() && text[at] == '-')
            ++at;
        if (at < text.size() && text[at] == '0') {
            ++at;
        } else if (!digits()) {
            return false;
        }
        fraction = false;
        if (at < text.size() && text[at] == '.') {
            ++at;
            fraction = true;
            if (!digits())
                return false;
        }
        if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
            ++at;
            fraction = true;
            if (at < text.size() && (text[at] == '+' || text[at] == '-'))
                ++at;
            if (!digits())
                return false;
        }
        return at > from;
    }

    // Writes the value at `at` of `text` when it is a number, a literal, a string of plain
    // characters, or an array or object of such (keys plain, each once): as the library would
    // read and write it. False, with
    // something written that the caller takes back, for anything else.
    bool Fast(std::string_view text, std::size_t& at, int nesting) {
        if (at >= text.size() || nesting > 8)
            return false;
        const char c = text[at];
        if (c == '[') {
            ++at;
            BeginArray();
            if (at < text.size() && text[at] == ']') {
                ++at;
                End();
                return true;
            }
            for (;;) {
                if (!Fast(text, at, nesting + 1) || at >= text.size())
                    return false;
                if (text[at] == ',') {
                    ++at;
                    continue;
                }
                if (text[at] != ']')
                    return false;
                ++at;
                End();
                return true;
            }
        }
        if (c == '{') {
            ++at;
            BeginObject();
            if (at < text.size() && text[at] == '}') {
                ++at;
                End();
                return true;
            }
            // The keys so far: a key given twice is left to the library, which keeps the first
            // place and the last value.
            std::string_view keys[8];
            std::size_t keyCount = 0;
            for (;;) {
                if (at >= text.size() || text[at] != '"')
                    return false;
                const std::size_t close = text.find('"', at + 1);
                if (close == std::string_view::npos)
                    return false;
                const std::string_view key = text.substr(at + 1, close - at - 1);
                if (!IsPlain(key) || keyCount == std::size(keys) ||
                    std::find(keys, keys + keyCount, key) != keys + keyCount) {
                    return false;
                }
                keys[keyCount++] = key;
                at = close + 1;
                if (at >= text.size() || text[at] != ':')
                    return false;
                ++at;
                Key(key);
                if (!Fast(text, at, nesting + 1) || at >= text.size())
                    return false;
                if (text[at] == ',') {
                    ++at;
                    continue;
                }
                if (text[at] != '}')
                    return false;
                ++at;
                End();
                return true;
            }
        }
        if (c == '"') {
            const std::size_t close = text.find('"', at + 1);
            if (close == std::string_view::npos)
                return false;
            const std::string_view content = text.substr(at + 1, close - at - 1);
            if (!IsPlain(content))
                return false;
            BeforeValue();
            mOut.append(text.data() + at, close + 1 - at);
            at = close + 1;
            return true;
        }
        for (const std::string_view literal : {"true", "false", "null"}) {
            if (text.compare(at, literal.size(), literal) == 0) {
                BeforeValue();
                mOut += literal;
                at += literal.size();
                return true;
            }
        }
        const std::size_t from = at;
        bool fraction = false;
        if (!NumberAt(text, at, fraction))
            return false;
        const char* first = text.data() + from;
        const char* last = text.data() + at;
        if (!fraction) {
            // An integer the library holds as one (beyond 64 bits it reads a double).
            if (*first == '-') {
                std::int64_t value = 0;
                const auto result = std::from_chars(first, last, value);
                if (result.ec == std::errc() && result.ptr == last) {
                    Number(value);
                    return true;
                }
            } else {
                std::uint64_t value = 0;
                const auto result = std::from_chars(first, last, value);
                if (result.ec == std::errc() && result.ptr == last) {
                    Number(value);
                    return true;
                }
            }
        }
        double value = 0;
        const auto result = std::from_chars(first, last, value);
        if (result.ec != std::errc() || result.ptr != last || !std::isfinite(value))
            return false;
        BeforeValue();
        mSerializer.dump(Json(value), false, false, 0, 0);
        return true;
    }
};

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

void WriteProperty(JsonOut& out, const PropertyChange& change) {
    out.BeginObject();
    out.Key("name").String(*change.name);
    out.Key("change").String(PropertyChangeName(change.kind));
    if (change.typeBefore != nullptr) {
        out.Key("typeBefore").String(*change.typeBefore);
        out.Key("valueBefore").Value(change.valueBefore);
        out.Key("flagsBefore").Number(change.flagsBefore);
        out.Key("assetFlagsBefore").Number(change.assetFlagsBefore);
    }
    if (change.typeAfter != nullptr) {
        out.Key("typeAfter").String(*change.typeAfter);
        out.Key("valueAfter").Value(change.valueAfter);
        out.Key("flagsAfter").Number(change.flagsAfter);
        out.Key("assetFlagsAfter").Number(change.assetFlagsAfter);
    }
    out.End();
}

// The object's id in the file read, or null for an object the conversion made.
void WriteFileId(JsonOut& out, const ObjectSnapshot* object) {
    if (object == nullptr || object->fileId < 0)
        out.Null();
    else
        out.Number(object->fileId);
}

void WriteReasonCode(JsonOut& out, const std::string& code) { out.TextOrNull(code); }

// The members naming an object (its id, name and class), of an object already open.
void WriteObjectMembers(JsonOut& out, const ObjectSnapshot& object) {
    WriteFileId(out.Key("id"), &object);
    out.Key("name").String(object.name);
    out.Key("class").String(*object.className);
    if (object.external)
        out.Key("assetLibrary").Bool(true);
}

void WritePeer(JsonOut& out, const FileReport& file, const PeerRef& peer) {
    out.BeginObject();
    if (peer.after >= 0) {
        WriteObjectMembers(out, file.after->objects[static_cast<std::size_t>(peer.after)]);
    } else if (peer.before >= 0) {
        WriteObjectMembers(out, file.before->objects[static_cast<std::size_t>(peer.before)]);
    }
    out.Key("property").StringOrNull(peer.property);
    out.End();
}

void WriteChange(JsonOut& out, const FileReport& file, const ObjectChange& change) {
    out.BeginObject();
    out.Key("change").String(ChangeKindName(change.kind));
    const ObjectSnapshot* old = change.before >= 0
                                    ? &file.before->objects[static_cast<std::size_t>(change.before)]
                                    : nullptr;
    const ObjectSnapshot* now =
        change.after >= 0 ? &file.after->objects[static_cast<std::size_t>(change.after)] : nullptr;
    const ObjectSnapshot* shown = now != nullptr ? now : old;
    // A replacement is a new object: the id it replaced is the legacy object's ("replaced").
    WriteFileId(out.Key("id"), change.kind == ChangeKind::Replaced ? nullptr : old);
    out.Key("name").String(shown->name);
    out.Key("class").String(*shown->className);
    if (change.kind == ChangeKind::Replaced) {
        out.Key("replaced").BeginObject();
        WriteObjectMembers(out, *old);
        out.End();
        out.Key("connectionsTakenOver").Number(change.connectionsTakenOver);
        out.Key("connectionsOfLegacy").Number(change.connectionsOfLegacy);
    }
    if (change.kind == ChangeKind::Converted) {
        if (change.renamed)
            out.Key("nameBefore").String(old->name);
        if (change.classChanged)
            out.Key("classBefore").String(*old->className);
        if (change.referenceChanged)
            out.Key("referenceChanged").Bool(true);
    }
    if (change.kind == ChangeKind::LeftAlone) {
        out.Key("reason").TextOrNull(change.reason);
        if (change.reason.empty())
            out.Key("reasonCode").Null();
        else
            WriteReasonCode(out.Key("reasonCode"), change.reasonCode);
        out.Key("subject").Bool(change.subject);
        out.End();
        return;
    }
    if (change.kind == ChangeKind::Removed) {
        out.End();
        return;
    }
    out.Key("properties").BeginArray();
    for (const PropertyChange& property : change.properties)
        WriteProperty(out, property);
    out.End();
    out.Key("connections").BeginArray();
    for (const ConnectionChange& connection : change.connections) {
        out.BeginObject();
        out.Key("change").String(connection.added ? "added" : "removed");
        out.Key("direction").String(connection.peerIsSource ? "source" : "destination");
        out.Key("property").StringOrNull(connection.property);
        WritePeer(out.Key("peer"), file, connection.peer);
        out.End();
    }
    out.End();
    out.End();
}

// Hands what `text` holds to `stream` once it is large, and empties it.
void Drain(std::string& text, std::ostream* stream, bool always = false) {
    if (stream != nullptr && (always || text.size() >= 256 * 1024)) {
        stream->write(text.data(), static_cast<std::streamsize>(text.size()));
        text.clear();
    }
}

// The object of one scene file, written to `text` (and handed to `stream` as it grows, when
// there is one).
void WriteFile(std::string& text, std::ostream* stream, int indent, const FileReport& file) {
    JsonOut out(text, indent);
    out.BeginObject();
    out.Key("file").String(file.file);
    out.Key("command").String(file.command);
    out.Key("ok").Bool(file.ok);
    if (!file.ok) {
        out.Key("error").String(file.error);
        WriteReasonCode(out.Key("errorCode"), file.errorCode);
        out.End();
        return;
    }
    out.Key("written").TextOrNull(file.written);
    out.Key("notes").BeginArray();
    for (const Reason& note : file.notes) {
        out.BeginObject();
        out.Key("text").String(note.text);
        WriteReasonCode(out.Key("reasonCode"), note.code);
        out.End();
    }
    out.End();
    int counts[5] = {0, 0, 0, 0, 0};
    for (const ObjectChange& change : file.diff.changes)
        ++counts[static_cast<int>(change.kind)];
    out.Key("summary").BeginObject();
    for (const ChangeKind kind : {ChangeKind::Replaced, ChangeKind::Converted, ChangeKind::Created,
                                  ChangeKind::Removed, ChangeKind::LeftAlone}) {
        out.Key(ChangeKindName(kind)).Number(counts[static_cast<int>(kind)]);
    }
    out.End();
    out.Key("objects").BeginArray();
    for (const ObjectChange& change : file.diff.changes) {
        WriteChange(out, file, change);
        Drain(text, stream);
    }
    out.End();
    out.End();
}

void WriteTranslation(std::string& text, int indent, const TranslationReport& translation) {
    JsonOut out(text, indent);
    out.BeginObject();
    out.Key("file").String(translation.file);
    out.Key("ok").Bool(translation.ok);
    if (!translation.ok) {
        out.Key("error").String(translation.error);
        WriteReasonCode(out.Key("errorCode"), translation.errorCode);
        out.End();
        return;
    }
    out.Key("written").TextOrNull(translation.written);
    int translated = 0;
    for (const TranslationEntry& material : translation.entries)
        translated += material.translated ? 1 : 0;
    out.Key("summary").BeginObject();
    out.Key("translated").Number(translated);
    out.Key("left alone").Number(static_cast<int>(translation.entries.size()) - translated);
    out.End();
    out.Key("materials").BeginArray();
    for (const TranslationEntry& material : translation.entries) {
        out.BeginObject();
        out.Key("definition").String(material.definition);
        out.Key("schema").String(material.schema);
        out.Key("translated").Bool(material.translated);
        if (material.translated) {
            out.Key("properties").BeginArray();
            for (const PropertyChange& property : material.properties)
                WriteProperty(out, property);
            out.End();
        } else {
            out.Key("reason").TextOrNull(material.reason);
            if (material.reason.empty())
                out.Key("reasonCode").Null();
            else
                WriteReasonCode(out.Key("reasonCode"), material.reasonCode);
        }
        out.End();
    }
    out.End();
    out.End();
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
        // Each element of the top-level array on lines indented by four spaces.
        std::string text = mScenes == 0 ? "\n    " : ",\n    ";
        WriteFile(text, &mOut, 4, file);
        Drain(text, &mOut, true);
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
        std::string text = mLibraries == 0 ? "\n    " : ",\n    ";
        WriteTranslation(text, 4, translation);
        mOut << text;
    }
    ++mLibraries;
    mOut.flush();
}

nlohmann::ordered_json ReportDocument(const std::string& command,
                                      const std::vector<const FileReport*>& files,
                                      const std::vector<const TranslationReport*>& translations) {
    Json document;
    document["format"] = "quenasset-report";
    document["version"] = kReportVersion;
    document["toolVersion"] = kToolVersion;
    document["command"] = command;
    // Each entry is the very text the report prints, read back as a value.
    Json scenes = Json::array();
    for (const FileReport* file : files) {
        std::string text;
        WriteFile(text, nullptr, -1, *file);
        scenes.push_back(Json::parse(text));
    }
    document["scenes"] = std::move(scenes);
    Json libraries = Json::array();
    for (const TranslationReport* translation : translations) {
        std::string text;
        WriteTranslation(text, -1, *translation);
        libraries.push_back(Json::parse(text));
    }
    document["libraries"] = std::move(libraries);
    return document;
}

std::string FileReportJson(const FileReport& file) {
    std::string text;
    WriteFile(text, nullptr, -1, file);
    return text;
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
