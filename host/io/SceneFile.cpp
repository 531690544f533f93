// SPDX-License-Identifier: Apache-2.0
#include "io/SceneFile.h"

#include <functional>
#include <limits>
#include <new>
#include <unordered_map>


#include "assets/IAssetDefinition.h"
#include "assets/IAssetDefinitionList.h"
#include "assets/IAssetInstance.h"
#include "assets/IAssetLibrary.h"
#include "io/detail/CastMemo.h"
#include "io/detail/Files.h"
#include "io/detail/Graph.h"
#include "io/detail/Json.h"
#include "io/detail/SceneLibraries.h"
#include "io/detail/SceneWriter.h"
#include "platform/UTF8String.h"
#include "vyx/KVyxDocument.h"
#include "vyx/KVyxObject.h"
#include "vyx/KVyxScene.h"
#include "vyx/KVyxSdkManager.h"

namespace quenasset::io {

namespace {

using detail::ContentError;
using detail::ExpectInteger;
using detail::ExpectName;
using detail::Fail;
using detail::Json;
using detail::JsonPath;
using detail::Member;
using detail::PathScope;
using detail::Placement;

// ---- writing ----------------------------------------------------------------------------------

class SceneWriterHooks final : public detail::WriterHooks {
public:
    explicit SceneWriterHooks(const KVyxSdkManager& manager) : mLibraries(manager) {}

    Placement Place(const KVyxObject& object) override { return mLibraries.Place(object); }

    void WriteIdentity(const KVyxObject& object, Json& entry) override {
        const char* type = CheckedTypeName(object, entry["id"].dump());
        entry["class"] = detail::TextToJson(type);
        entry["name"] = detail::TextToJson(object.GetName());
    }

    void WriteIdentityText(const KVyxObject& object, long long id,
                           detail::JsonTape& tape) override {
        const char* type = CheckedTypeNameOnce(object, id);
        tape.Key("id");
        tape.Int(id);
        tape.Key("class");
        tape.Text(type);
        tape.Key("name");
        tape.Text(object.GetName());
    }

    bool WritePropertyIdentityText(const KVyxObject&, const KVyxProperty&,
                                   detail::JsonTape&) override {
        return true;
    }

    bool PropertyIdentityIsDataType() const override { return true; }

private:
    /// The class name of `object` (with file id `id`); refuses a class the manager would not
    /// make under that name.
    const char* CheckedTypeName(const KVyxObject& object, const std::string& id) {
        const char* type = object.GetTypeName();
        const kVyxClassId registered = mLibraries.Manager().FindClass(type);
        const kVyxClassId own =
            object.IsRuntimePlug() ? object.GetRuntimeClassId() : object.GetClassId();
        if (!registered.IsValid() || registered != own) {
            throw ContentError("", "object " + id + " " +
                                       detail::TextToJson(object.GetName()).dump() +
                                       " is of class \"" + type +
                                       "\", which the manager does not make under that name; it "
                                       "could not be read back");
        }
        return type;
    }

    /// As `CheckedTypeName`, the manager asked once per class name and class met.
    const char* CheckedTypeNameOnce(const KVyxObject& object, long long id) {
        const char* type = object.GetTypeName();
        const kVyxClassId own =
            object.IsRuntimePlug() ? object.GetRuntimeClassId() : object.GetClassId();
        for (const CheckedClass& checked : mChecked) {
            if (checked.type == type && checked.own == own)
                return type;
        }
        CheckedTypeName(object, std::to_string(id));  // throws when refused
        mChecked.push_back(CheckedClass{type, own});
        return type;
    }

    struct CheckedClass {
        const char* type;
        kVyxClassId own;
    };
    std::vector<CheckedClass> mChecked;
    detail::SceneLibraries mLibraries;
};

// ---- reading ----------------------------------------------------------------------------------

class SceneReaderHooks final : public detail::ReaderHooks {
public:
    explicit SceneReaderHooks(KVyxSdkManager& manager) : mManager(manager), mLibraries(manager) {}

    bool IsIdentityKey(std::string_view key) const override {
        return key == "class" || key == "name";
    }

    bool IsSceneEntry(const Json& entry) const override {
        const Json* name = Member(entry, "class");
        if (name == nullptr || !name->is_string())
            return true;  // refused when it is made
        const kVyxClassId id = ClassNamed(name->get_ref<const std::string&>());
        return !id.IsValid() || id.Is(KVyxScene::ClassId);
    }

    bool IsNodeEntry(const Json& entry) const override {
        const Json* name = Member(entry, "class");
        return name != nullptr && name->is_string() && *name == "KVyxNode";
    }

    KVyxObject* CreateObject(JsonPath& path, const Json& entry) override {
        const Json* className = Member(entry, "class");
        if (className == nullptr)
            Fail(path, "the object entry needs a \"class\"");
        kVyxClassId classId;
        {
            PathScope scope(path, "class");
            std::string decoded;
            classId = ClassNamed(PlainName(path, *className, "the class", decoded));
            if (!classId.IsValid()) {
                Fail(path, "unknown class " + className->dump());
            }
        }
        std::string decoded;
        const Json* name = Member(entry, "name");
        const char* text = "";
        if (name != nullptr) {
            PathScope scope(path, "name");
            text = PlainName(path, *name, "the name", decoded).c_str();
        }
        KVyxObject* object = mManager.CreateClass(classId, text);
        if (object == nullptr) {
            PathScope scope(path, "class");
            Fail(path, "the manager makes no object of class " + className->dump());
        }
        return object;
    }

    void NameExisting(JsonPath& path, const Json& entry, KVyxObject& object) override {
        object.SetName(Name(path, entry).c_str());
    }

    KVyxObject* ResolveExternal(JsonPath& path, const Json& reference) override {
        return mLibraries.Resolve(path, reference);
    }

    bool ReadsPlainLists() const override { return true; }

private:
    /// The name `value` holds (see `ExpectName`): a string without the zero character as it
    /// stands, any other form decoded into `decoded`.
    static const std::string& PlainName(JsonPath& path, const Json& value, const char* what,
                                        std::string& decoded) {
        if (value.is_string()) {
            const std::string& text = value.get_ref<const std::string&>();
            if (text.find('\0') == std::string::npos)
                return text;
        }
        decoded = ExpectName(path, value, what);
        return decoded;
    }

    /// The class registered under `name` (invalid for none). The few classes a file names are
    /// looked up once each; a class, once registered, keeps its name.
    kVyxClassId ClassNamed(const std::string& name) const {
        for (const auto& known : mClasses) {
            if (known.first == name)
                return known.second;
        }
        const kVyxClassId id = mManager.FindClass(name.c_str());
        if (id.IsValid() && mClasses.size() < 64)
            mClasses.emplace_back(name, id);
        return id;
    }

    static std::string Name(JsonPath& path, const Json& entry) {
        const Json* name = Member(entry, "name");
        if (name == nullptr)
            return std::string();
        PathScope scope(path, "name");
        return ExpectName(path, *name, "the name");
    }

    KVyxSdkManager& mManager;
    detail::SceneLibraries mLibraries;
    mutable std::vector<std::pair<std::string, kVyxClassId>> mClasses;
};

SceneLoadResult Failed(std::string message, IoProblem problem = IoProblem::None) {
    SceneLoadResult result;
    result.ok = false;
    result.message = std::move(message);
    result.problem = problem;
    return result;
}

/// Reads the top level of a scene file into `manager`; throws what the reader throws.
void ReadScene(KVyxSdkManager& manager, const Json& document,
               const detail::DeferredProperties& deferred, detail::GraphReader*& reader,
               std::unique_ptr<detail::GraphReader>& owner, SceneReaderHooks& hooks,
               SceneLoadResult& result) {
    JsonPath path;
    if (!document.is_object()) {
        Fail(path, std::string("not a scene file: the top level must be an object, not ") +
                       detail::KindName(document));
    }
    const Json* format = Member(document, "format");
    if (format == nullptr)
        Fail(path, "not a scene file: \"format\" is missing");
    {
        PathScope scope(path, "format");
        if (!format->is_string() || *format != kSceneFormatName) {
            Fail(path, "not a scene file: format is " + detail::Describe(*format) +
                           ", expected \"" + kSceneFormatName + "\"");
        }
    }
    const Json* version = Member(document, "version");
    if (version == nullptr)
        Fail(path, "\"version\" is missing");
    {
        PathScope scope(path, "version");
        if (!version->is_number_integer() || *version != kSceneFormatVersion) {
            Fail(path, "version " + detail::Describe(*version) +
                           " is not supported (this program reads version " +
                           std::to_string(kSceneFormatVersion) + ")");
        }
    }
    detail::CheckKeys(path, document, {"format", "version", "complete", "objects"});
    bool complete = false;
    if (const Json* flag = Member(document, "complete")) {
        PathScope scope(path, "complete");
        complete = detail::ExpectBool(path, *flag, "\"complete\"");
    }
    owner.reset(new detail::GraphReader(manager, hooks, complete));
    reader = owner.get();
    const Json* objects = Member(document, "objects");
    if (objects == nullptr)
        return;
    PathScope scope(path, "objects");
    reader->Read(path, *objects, deferred);
    const std::vector<KVyxObject*>& entryObjects = reader->EntryObjects();
    const std::vector<long long> ids = reader->EntryIds();
    std::vector<FileIds::value_type> pairs;
    pairs.reserve(std::min(entryObjects.size(), ids.size()));
    for (std::size_t i = 0; i < entryObjects.size() && i < ids.size(); ++i) {
        if (entryObjects[i] != nullptr)
            pairs.emplace_back(entryObjects[i], ids[i]);
    }
    result.fileIds = FileIds(std::move(pairs));
    detail::CastMemo<KVyxDocument> asDocument;
    for (KVyxObject* object : entryObjects) {
        if (auto* document = asDocument(object)) {
            result.documents.push_back(document);
            if (result.scene == nullptr)
                result.scene = dynamic_cast<KVyxScene*>(object);
        }
    }
}

}  // namespace

namespace {

/// Loads the scene in `text`; when `owned` holds the text (read with `detail::kJsonTextPadding`
/// zero bytes past its end), it is freed as soon as it is parsed (or, for a text the one-pass
/// parser left to the documented one, once the objects are made). With `readAgain`, which puts
/// the same text in `owned` again, the text is parsed in place.
SceneLoadResult LoadFromText(KVyxSdkManager* manager, std::string_view text,
                             const std::string& sourceName, std::string* owned,
                             const detail::TextSource* readAgain = nullptr) {
    if (manager == nullptr)
        return Failed(sourceName + ": no SDK manager given");
    if (text.size() > detail::kMaxFileSize)
        return Failed(sourceName + ": " + detail::kFileTooLarge, IoProblem::Unreadable);
    detail::GraphReader* reader = nullptr;
    std::unique_ptr<detail::GraphReader> owner;
    auto undo = [&]() {
        if (reader != nullptr)
            detail::DestroyCreated(reader->Created());
    };
    try {
        // The file is read in one pass; the objects' property lists, most of a scene file, are
        // kept in a compact form and built one object at a time as the objects are made, so that
        // the whole tree is never held at once.
        Json document;
        // The tree of objects goes from its innermost containers out, as cheaply as it can.
        struct TreeClearer {
            Json& tree;
            ~TreeClearer() { detail::ClearJsonTree(tree); }
        } clearer{document};
        detail::DeferredValues properties;
        std::string message;
        bool unreadable = false;
        if (!detail::ParseObjectFile(text, owned, readAgain, sourceName, document, properties,
                                     message, unreadable))
            return Failed(message, unreadable ? IoProblem::Unreadable : IoProblem::Syntax);
        const bool deferring = !properties.lists.empty();
        if (owned != nullptr && deferring) {
            // Nothing reads the text any more.
            std::string().swap(*owned);
        }
        detail::DeferredProperties deferred{&properties, nullptr};
        deferred.read = [&]() {
            properties.Clear();
            if (owned != nullptr)
                std::string().swap(*owned);
        };
        SceneReaderHooks hooks(*manager);
        SceneLoadResult result;
        ReadScene(*manager, document, deferred, reader, owner, hooks, result);
        return result;
    } catch (const ContentError& error) {
        undo();
        return Failed(detail::ContentMessage(sourceName, error.Pointer(), error.Problem()),
                      IoProblem::Content);
    } catch (const std::bad_alloc&) {
        undo();
        return Failed(sourceName + ": out of memory", IoProblem::Other);
    } catch (const std::exception& error) {
        undo();
        return Failed(sourceName + ": " + error.what(), IoProblem::Other);
    } catch (...) {
        undo();
        return Failed(sourceName + ": unexpected failure", IoProblem::Other);
    }
}

}  // namespace

SceneLoadResult LoadSceneFromText(KVyxSdkManager* manager, std::string_view text,
                                  const std::string& sourceName) {
    return LoadFromText(manager, text, sourceName, nullptr);
}

SceneLoadResult LoadScene(KVyxSdkManager* manager, const std::string& path) {
    if (manager == nullptr)
        return Failed(path + ": no SDK manager given");
    std::string bytes;
    const IoResult read = detail::ReadWholeFile(path, bytes, detail::kJsonTextPadding);
    if (!read)
        return Failed(read.message, IoProblem::Unreadable);
    // A plain file is parsed in place, and read again in the rare case the documented parser
    // must read it.
    const detail::TextSource readAgain = detail::ReadAgainIfPlainFile(path);
    return LoadFromText(manager, bytes, path, &bytes, readAgain ? &readAgain : nullptr);
}

namespace {

/// The writer of a scene file (the objects reachable from the manager's documents); collected
/// whole before the entries are written (for `Emit`), or as they are (for `EmitText`).
struct SceneGraph {
    SceneGraph(const KVyxSdkManager& manager, bool collectFirst)
        : hooks(manager), writer(hooks) {
        std::vector<const KVyxObject*> roots;
        for (int i = 0; i < manager.GetDocumentCount(); ++i) {
            const KVyxDocument* document = manager.GetDocument(i);
            if (hooks.Place(*document).kind == Placement::kInFile)
                roots.push_back(document);
        }
        if (collectFirst)
            writer.Collect(roots);
        else
            writer.AddRoots(roots);
    }

    SceneWriterHooks hooks;
    detail::GraphWriter writer;
};

std::string SceneFileHead() {
    return std::string("{\n  \"format\": \"") + kSceneFormatName + "\",\n  \"version\": " +
           std::to_string(kSceneFormatVersion) + ",\n  \"complete\": true,\n  \"objects\": [";
}

const char* SceneFileTail(bool empty) { return empty ? "]\n}\n" : "\n  ]\n}\n"; }

/// Runs `write`, turning what it throws into the failure `SaveScene` reports.
template <typename Write>
IoResult Saving(Write&& write) {
    try {
        write();
        return IoResult::Success();
    } catch (const ContentError& error) {
        return IoResult::Failure("cannot save the scene: " + error.Problem());
    } catch (const std::bad_alloc&) {
        return IoResult::Failure("cannot save the scene: out of memory");
    } catch (const std::exception& error) {
        return IoResult::Failure(std::string("cannot save the scene: ") + error.what());
    }
}

/// The size of the pieces in which a scene file is written: small enough to stay in the
/// processor's caches, large enough that the system is asked rarely.
constexpr std::size_t kPieceSize = std::size_t(1) << 18;

/// Writes the scene file of `manager` into `out`, each entry recorded on a tape and printed.
/// With `drain`, the text is handed to it whenever it has grown past `kPieceSize` bytes (and at
/// the end), and `out` starts again from empty: the file is never held whole.
void WriteSceneText(const KVyxSdkManager& manager, detail::TextOut& out,
                    const std::function<void(detail::TextOut&)>* drain) {
    SceneGraph graph(manager, false);
    out.Append(SceneFileHead());
    bool first = true;
    graph.writer.EmitText([&](const detail::JsonTape& entry) {
        out.Append(first ? "\n    " : ",\n    ");
        first = false;
        entry.Print(out, detail::kEntryIndent, detail::kEntryIndent);
        if (drain != nullptr && out.View().size() >= kPieceSize)
            (*drain)(out);
    });
    out.Append(SceneFileTail(first));
    if (drain != nullptr)
        (*drain)(out);
}

}  // namespace

IoResult SaveSceneToText(const KVyxSdkManager* manager, std::string& text) {
    text.clear();
    if (manager == nullptr)
        return IoResult::Failure("no SDK manager given");
    detail::TextOut out;
    const IoResult written = Saving([&]() { WriteSceneText(*manager, out, nullptr); });
    if (written)
        text = out.Take();
    return written;
}

namespace detail {

IoResult SaveSceneToTextAsTree(const KVyxSdkManager* manager, std::string& text) {
    text.clear();
    if (manager == nullptr)
        return IoResult::Failure("no SDK manager given");
    std::string out;
    const IoResult written = Saving([&]() {
        SceneGraph graph(*manager, true);
        out = SceneFileHead();
        bool first = true;
        graph.writer.Emit([&](const Json& entry) {
            out += first ? "\n    " : ",\n    ";
            first = false;
            detail::AppendPrettyJson(out, entry, 4, 4);
        });
        out += SceneFileTail(first);
    });
    if (written)
        text.swap(out);
    return written;
}

}  // namespace detail

IoResult SaveSceneToSink(const KVyxSdkManager* manager, const SceneTextSink& sink) {
    if (manager == nullptr)
        return IoResult::Failure("no SDK manager given");
    detail::TextOut out;
    const std::function<void(detail::TextOut&)> drain = [&](detail::TextOut& text) {
        if (!text.View().empty())
            sink(text.View());
        text.Clear();
    };
    return Saving([&]() { WriteSceneText(*manager, out, &drain); });
}

IoResult SaveScene(const KVyxSdkManager* manager, const std::string& path) {
    if (manager == nullptr)
        return IoResult::Failure(path + ": no SDK manager given");
    // The text goes to the file piece by piece as it is made. A scene that cannot be written is
    // reported before any trouble with the file (as when the text was made first): when the file
    // cannot be made or written, the rest of the text is still made, into nothing, to find out.
    detail::AtomicFile file(path);
    const IoResult opened = file.Open();
    const IoResult written = SaveSceneToSink(manager, [&](std::string_view piece) {
        if (opened)
            file.Write(piece.data(), piece.size());
    });
    if (!written)
        return IoResult::Failure(path + ": " + written.message);
    if (!opened)
        return opened;
    return file.Commit();
}

}  // namespace quenasset::io
