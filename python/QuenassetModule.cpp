// SPDX-License-Identifier: Apache-2.0
// The Python module `quenasset`: a face over the tool's engine, as the command line is. It reads
// arguments and renders the engine's results as Python objects; loading, converting, the report
// and the batch are the engine's.
//
// Locking: the scene SDK and the asset-library manager are process-wide and single-threaded (the
// class table, the converters module's class registration, the library roots, the translation
// hook), so every call into them, on any scene, runs under one process-wide lock, with the GIL
// released. Python objects are made only once the lock is let go.

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "PythonValues.h"
#include "tools/engine/PropertyValue.h"
#include "tools/engine/ReportValue.h"
#include "tools/engine/SceneConversion.h"
#include "tools/engine/SceneSession.h"
#include "tools/engine/Version.h"
#include "tools/engine/Worker.h"
#include "vyx/KVyxObject.h"
#include "vyx/KVyxProperty.h"

namespace py = pybind11;
using Json = nlohmann::ordered_json;

namespace quenasset_python {

namespace {

namespace tool = quenasset_tool;

// ---- the SDK lock ---------------------------------------------------------------------------

// Recursive: a scene freed while a call holds the lock (its last reference dropped inside the
// call) takes it again.
std::recursive_mutex& SdkMutex() {
    // Built on the first call and shared by every later one. A thread that holds this mutex must
    // never wait for the GIL, and a thread that holds the GIL must never wait for this mutex;
    // `WithSdk` and `InDestructor` keep that rule, so SDK work should go through one of them.
    static std::recursive_mutex mutex;
    return mutex;
}

// Runs `work` with the GIL released and the SDK lock held, and returns its result.
template <typename Work>
auto WithSdk(Work&& work) {
    // The order of these two lines matters. The GIL is let go before the thread waits for the
    // mutex, and since locals are destroyed in reverse, the mutex is unlocked before the GIL is
    // taken back. The other way round, one thread could hold the GIL and wait for the mutex while
    // another holds the mutex and waits for the GIL. The caller must hold the GIL on entry.
    const py::gil_scoped_release release;
    const std::lock_guard<std::recursive_mutex> lock(SdkMutex());
    // The result is built before the lock is let go, and the plain `auto` return type makes it a
    // value, not a reference into the scene. `work` runs without the GIL, so it may neither touch
    // a Python object nor call `Raise`; callers carry failures out as a flag, an empty optional or
    // a message and raise afterwards.
    return work();
}

// Runs `work` under the SDK lock from a destructor, which may run with or without the GIL.
template <typename Work>
void InDestructor(Work&& work) {
    // Optional because the GIL can be released only by a thread that holds it. A destructor may
    // also run inside the work of `WithSdk`, where it is already released, or after the
    // interpreter has shut down. Declared ahead of the lock for the same order as in `WithSdk`.
    std::optional<py::gil_scoped_release> release;
    // `Py_IsInitialized` is asked first, so the GIL state is looked at only while there is an
    // interpreter.
    if (Py_IsInitialized() && PyGILState_Check() == 1)
        release.emplace();
    const std::lock_guard<std::recursive_mutex> lock(SdkMutex());
    work();
}

// ---- errors ---------------------------------------------------------------------------------

PyObject* gError = nullptr;
// Subclasses of `gError`. All four pointers are null until the module's initialisation sets them,
// which happens before a bound function can be called, and they keep their references for the life
// of the process.
PyObject* gFileError = nullptr;
PyObject* gFormatError = nullptr;
PyObject* gUsageError = nullptr;

// Sets Python's error indicator, then throws `error_already_set`, whose constructor picks that
// error up; pybind11 hands it back to Python at the edge of the bound function. Needs the GIL, so
// it is called after `WithSdk` has returned, not from within its work.
[[noreturn]] void Raise(PyObject* type, const std::string& message) {
    PyErr_SetString(type, message.c_str());
    throw py::error_already_set();
}

// Turns a failure to read, as the engine filled it in, into one of two exceptions, with the
// engine's message unchanged.
[[noreturn]] void RaiseRead(const tool::ReadFailure& failure) {
    using quenasset::io::IoProblem;
    // Only these three problems mean that the contents were at fault and give FormatError; each
    // other value of `IoProblem` gives FileError. A problem newly added to the enum therefore
    // counts as a file error until it is listed here.
    const bool format = failure.problem == IoProblem::Syntax ||
                        failure.problem == IoProblem::Content ||
                        failure.problem == IoProblem::Other;
    Raise(format ? gFormatError : gFileError, failure.message);
}

// A path argument: str, bytes or os.PathLike, as the command line would take it.
std::string PathArgument(const py::handle& path, const char* what) {
    // `os.fspath` returns str and bytes as they are, calls `__fspath__` on a path object and
    // raises TypeError for anything else. A `pathlib.Path("a/b.json")` comes back as the str
    // "a/b.json".
    py::object fspath = py::module_::import("os").attr("fspath");
    py::object value;
    // Whatever goes wrong in there, an exception raised by the argument's own `__fspath__`
    // included, comes out as one TypeError that names the function called.
    try {
        value = fspath(path);
    } catch (const py::error_already_set&) {
        Raise(PyExc_TypeError, std::string(what) + " must be a path (str, bytes or os.PathLike)");
    }
    // Bytes are taken over one for one; a str becomes its UTF-8 form.
    std::string text = py::isinstance<py::bytes>(value) ? value.cast<std::string>()
                                                        : py::str(value).cast<std::string>();
    if (text.empty())
        Raise(gUsageError, std::string(what) + ": an empty name names no file");
    // System calls read a name up to its first NUL, so "a\0b" would quietly designate the file
    // "a". The `std::string` still holds the whole length, which is why the NUL can be found here.
    if (text.find('\0') != std::string::npos)
        Raise(gUsageError, std::string(what) + ": a file name holds no NUL byte");
    return text;
}

// ---- scenes and objects ---------------------------------------------------------------------

/// A scene and its manager, shared by the `Scene` and (weakly) by the objects taken from it.
struct SceneCore {
    // The only owner of the session. It is reset nowhere but in the destructor, so it stays in
    // place for as long as some `shared_ptr` to the core exists.
    std::unique_ptr<tool::SceneSession> session;

    // The functions that make scenes check for a null session and raise before they get here,
    // which is why the methods of `Scene` and `Objects` use `core->session` without asking.
    explicit SceneCore(std::unique_ptr<tool::SceneSession> read) : session(std::move(read)) {}
    SceneCore(const SceneCore&) = delete;
    SceneCore& operator=(const SceneCore&) = delete;
    // The session is freed in the body, not left to the member's own destructor, because members
    // are destroyed after the body has ended and so after the lock would have been let go. The
    // last reference may go on any thread, with or without the GIL.
    ~SceneCore() {
        InDestructor([this] { session.reset(); });
    }
};

// A copy shares the core, so it is the same scene and not a second one. Together with `Objects`
// this is what keeps a scene alive; an `Object` does not.
struct Scene {
    std::shared_ptr<SceneCore> core;
};

// Holds the library's source by value and no SDK object, so it needs no destructor under the lock.
// `asRead` decides two things: whether `path` is shown to Python, and whether `convert_files` may
// send its workers to that file.
struct Library {
    tool::LibrarySource source;
    /// True when `source` holds the bytes of the file `source.path` as read (a translated
    /// library keeps the path of the library it was made from, for the folder its root is
    /// relative to, but not its bytes).
    bool asRead = false;
};

/// An object of a scene: its scene (weakly) and a handle on its root property, which becomes
/// invalid once the object is destroyed and never designates another.
struct Object {
    // Weak, so that an object kept in a Python variable does not hold the whole scene in memory.
    // Once the scene is gone, `SceneOf` finds nothing to lock and raises ValueError.
    std::weak_ptr<SceneCore> scene;
    KVyxProperty handle;

    Object(std::weak_ptr<SceneCore> owner, KVyxProperty root)
        : scene(std::move(owner)), handle(std::move(root)) {}
    // With copying switched off there is no implicit move either, so an `Object` can be passed to
    // Python only through a pointer, as `ObjectList` does with a `unique_ptr`.
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    // Letting go of a handle is work for the SDK, so it is done here under the lock. The member's
    // own destructor runs after this body, without the lock, and then meets an empty handle.
    ~Object() {
        InDestructor([this] { handle = KVyxProperty(); });
    }
};

// The scene of `object`, held for the length of a call; ValueError once it was dropped.
std::shared_ptr<SceneCore> SceneOf(const Object& object) {
    // Locking the weak pointer gives a strong one, so another thread that drops the scene
    // meanwhile cannot free it before the caller lets go of the result. Needs the GIL, because it
    // may raise.
    std::shared_ptr<SceneCore> core = object.scene.lock();
    if (core == nullptr || core->session == nullptr)
        Raise(PyExc_ValueError, "the scene this object was taken from has been dropped");
    return core;
}

// Kept apart from the check for a live object, which happens under the SDK lock where no Python
// exception can be made.
[[noreturn]] void RaiseGone() {
    Raise(PyExc_ValueError, "the object no longer exists in its scene (a conversion removed it)");
}

// Runs `read(KVyxObject&)` on the live object under the SDK lock; ValueError when the scene was
// dropped or the object destroyed.
template <typename Read>
auto ReadObject(const Object& object, Read&& read) {
    // Held in this frame, outside the locked part, so the session is there for the whole of the
    // read and its reference is let go only once the lock is free.
    const std::shared_ptr<SceneCore> core = SceneOf(object);
    using Result = decltype(read(std::declval<KVyxObject&>(), *core->session));
    // An empty optional means that the object was destroyed. The ValueError for it has to wait
    // until `WithSdk` has returned and the GIL is held again.
    std::optional<Result> result = WithSdk([&]() -> std::optional<Result> {
        // The handle is asked for its object only when it is valid. A conversion on another thread
        // may have removed the object at any moment before the lock was taken, so this check
        // belongs inside the lock and cannot be done ahead of it.
        KVyxObject* live = object.handle.IsValid() ? object.handle.GetVyxObject() : nullptr;
        if (live == nullptr)
            return std::nullopt;
        // Both references are good only while the lock is held. `read` must return copies, such as
        // a `std::string` and not the character pointer the SDK gives out.
        return read(*live, *core->session);
    });
    if (!result)
        RaiseGone();
    return std::move(*result);
}

// Python objects for `objects` of `core`'s scene (their handles taken under the SDK lock).
py::list ObjectList(const std::shared_ptr<SceneCore>& core, std::vector<KVyxProperty> handles) {
    // Needs the GIL and must run outside the SDK lock, as it makes Python objects. The order of
    // `handles` is kept. A new Python object is made on each call, so two lookups of one scene
    // object give two Python objects, which `__eq__` and `__hash__` make interchangeable.
    py::list list;
    for (KVyxProperty& handle : handles)
        list.append(py::cast(std::make_unique<Object>(core, std::move(handle))));
    // The handles moved from are invalid: nothing left to release under the lock.
    return list;
}

// The Python object of the first of `handles`.
py::object First(const std::shared_ptr<SceneCore>& core, std::vector<KVyxProperty> handles) {
    // `handles` must not be empty: the lookups by id check that first and raise or return their
    // default instead.
    const py::list list = ObjectList(core, std::move(handles));
    // Takes a reference of its own, so the object outlives the list, which goes at the end of this
    // function.
    return py::reinterpret_borrow<py::object>(list[0]);
}

// Call under the SDK lock, with no null among `objects`, since each pointer is followed. The
// pointers are good only within that lock; the handles made from them can be carried out of it.
std::vector<KVyxProperty> Handles(const std::vector<KVyxObject*>& objects) {
    std::vector<KVyxProperty> handles;
    handles.reserve(objects.size());
    for (KVyxObject* object : objects)
        handles.push_back(object->RootProperty);
    return handles;
}

/// The objects of a scene as a view: iterable, sized, looked up by id.
struct Objects {
    // A strong reference, unlike the one in `Object`: after `objs = load_scene(p).objects` the
    // scene lives on through the view, although the `Scene` itself is gone.
    std::shared_ptr<SceneCore> core;
};

// Pairs an object with its id in the file read. `FileId` gives a negative number for an object
// that the file did not hold, which `Object.id` shows as None.
struct ObjectEntry {
    long long id;
    KVyxProperty handle;
};

// Call under the SDK lock. Takes a new snapshot in the session's order each time, so the lookups
// by id built on it walk the whole scene per call; code that needs many ids is better off
// iterating once and keeping a dict.
std::vector<ObjectEntry> EntriesOf(const SceneCore& core) {
    const tool::SceneSession& session = *core.session;
    std::vector<ObjectEntry> entries;
    for (KVyxObject* object : session.Objects())
        entries.push_back(ObjectEntry{session.FileId(object), object->RootProperty});
    return entries;
}

// ---- reports --------------------------------------------------------------------------------

/// An entry of a report: read-only attributes over the report's JSON fields.
struct Record {
    // Keyed by the Python attribute names ("error_code"), not by the JSON keys ("errorCode").
    // Being a Python dict, it may be made, copied and dropped only with the GIL held.
    py::dict fields;
};

// Each name has to be a distinct C++ type, because pybind11 ties one Python class to one C++ type.
// Aliases of `Record` would all be the same type, and the second registration would fail.
#define QUENASSET_RECORD(Name) \
    struct Name : Record {}

QUENASSET_RECORD(ObjectInfo);
QUENASSET_RECORD(PropertyChange);
QUENASSET_RECORD(ConnectionChange);
QUENASSET_RECORD(Change);
QUENASSET_RECORD(Reason);
QUENASSET_RECORD(FileResult);
QUENASSET_RECORD(Material);
QUENASSET_RECORD(Translation);
QUENASSET_RECORD(ReasonCount);
QUENASSET_RECORD(ReasonTotal);
QUENASSET_RECORD(BatchFile);
QUENASSET_RECORD(BatchSummary);

#undef QUENASSET_RECORD

// Both pointers are to string literals in the calls of `BindRecord` below.
struct Field {
    const char* attribute;
    const char* doc;
};

// Registers `T` with one read-only property per field. The getters share one body and differ only
// in the key they captured, so adding an attribute takes an entry in the list here and a value
// under the same key where the record is made.
template <typename T>
void BindRecord(py::module_& module, const char* name, const char* doc,
                std::initializer_list<Field> fields) {
    py::class_<T> record(module, name, doc);
    std::vector<std::string> names;
    for (const Field& field : fields) {
        // Copied because the getter and the repr are called long after the list of fields has
        // gone.
        const std::string attribute = field.attribute;
        names.push_back(attribute);
        record.def_property_readonly(
            field.attribute,
            [attribute](const T& self) -> py::object {
                // A key that was never filled in reads as None, not as an error. Both branches are
                // spelled as `py::object` because the conditional needs one common type.
                return self.fields.contains(attribute) ? py::object(self.fields[attribute.c_str()])
                                                       : py::object(py::none());
            },
            field.doc);
    }
    // Prints the fields in the order they were bound. A key that is missing is left out, while one
    // that holds None is printed: a `Reason` with code None and text "x" gives `Reason(code=None,
    // text='x')`.
    record.def("__repr__", [name = std::string(name), names](const T& self) {
        std::string text = name + "(";
        bool first = true;
        for (const std::string& attribute : names) {
            if (!self.fields.contains(attribute))
                continue;
            const py::object value = self.fields[attribute.c_str()];
            // Lists are left out, otherwise the repr of a `FileResult` would spell out every
            // change of the scene with all its properties.
            if (py::isinstance<py::list>(value))
                continue;
            text += (first ? "" : ", ") + attribute + "=" + py::repr(value).cast<std::string>();
            first = false;
        }
        return text + ")";
    });
}

// `T` must have been registered by `BindRecord` before, or the cast to Python throws. The dict is
// moved in, so the record is the holder of what the caller filled.
template <typename T>
py::object MakeRecord(py::dict fields) {
    T record;
    record.fields = std::move(fields);
    return py::cast(std::move(record));
}

// A missing key and a JSON null both come out as None, so Python code cannot tell the two apart
// through the attributes; `Report.to_dict()` still shows the difference.
py::object Get(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? py::object(py::none()) : JsonToPython(*found);
}

// Anything but a JSON object gives None. The check has to come before `value()` below, which
// throws when it is called on another kind of JSON value.
py::object ObjectInfoOf(const Json& object) {
    if (!object.is_object())
        return py::none();
    py::dict fields;
    fields["id"] = Get(object, "id");
    fields["name"] = Get(object, "name");
    fields["class_name"] = Get(object, "class");
    // A plain bool in every case: when the report leaves the key out, this is False and not None.
    fields["asset_library"] = py::bool_(object.value("assetLibrary", false));
    return MakeRecord<ObjectInfo>(std::move(fields));
}

// Used for the objects of a scene and for the materials of a library, whose entries list their
// properties in the same shape. An entry without such a list gives an empty Python list, so
// callers can loop without a check.
py::list PropertyChanges(const Json& entry) {
    py::list list;
    const auto properties = entry.find("properties");
    if (properties == entry.end() || !properties->is_array())
        return list;
    for (const Json& property : *properties) {
        py::dict fields;
        fields["name"] = Get(property, "name");
        fields["change"] = Get(property, "change");
        // Builds the eight paired fields from two words. For "Before", "type" + "Before" is the
        // JSON key and "type" + "_before" the attribute; for "After", "assetFlagsAfter" becomes
        // `asset_flags_after`. A side that the report does not have stays None.
        for (const char* side : {"Before", "After"}) {
            // Made a `std::string` because comparing two character pointers would compare
            // addresses, not letters.
            const std::string suffix = side == std::string("Before") ? "_before" : "_after";
            fields[("type" + suffix).c_str()] = Get(property, ("type" + std::string(side)).c_str());
            fields[("value" + suffix).c_str()] = Get(property, ("value" + std::string(side)).c_str());
            fields[("flags" + suffix).c_str()] = Get(property, ("flags" + std::string(side)).c_str());
            fields[("asset_flags" + suffix).c_str()] =
                Get(property, ("assetFlags" + std::string(side)).c_str());
        }
        list.append(MakeRecord<PropertyChange>(std::move(fields)));
    }
    return list;
}

// Makes one `Change` from an entry of a scene's "objects". The file name comes from the scene
// around the entry, so that a change met in the report-wide lists still says which scene it
// belongs to.
py::object ChangeOf(const Json& file, const Json& entry) {
    py::dict fields;
    fields["file"] = Get(file, "file");
    fields["kind"] = Get(entry, "change");
    fields["id"] = Get(entry, "id");
    fields["name"] = Get(entry, "name");
    fields["class_name"] = Get(entry, "class");
    // The key is checked first, because `[]` on a constant JSON object must not be used with a key
    // it does not hold.
    fields["replaced"] =
        entry.contains("replaced") ? ObjectInfoOf(entry["replaced"]) : py::object(py::none());
    fields["name_before"] = Get(entry, "nameBefore");
    fields["class_before"] = Get(entry, "classBefore");
    fields["reference_changed"] = py::bool_(entry.value("referenceChanged", false));
    fields["connections_taken_over"] = Get(entry, "connectionsTakenOver");
    fields["connections_of_legacy"] = Get(entry, "connectionsOfLegacy");
    fields["reason"] = Get(entry, "reason");
    fields["reason_code"] = Get(entry, "reasonCode");
    fields["subject"] = py::bool_(entry.value("subject", false));
    fields["properties"] = PropertyChanges(entry);
    // Stays an empty list when the entry names no connections.
    py::list connections;
    if (entry.contains("connections")) {
        for (const Json& connection : entry["connections"]) {
            py::dict link;
            link["change"] = Get(connection, "change");
            link["direction"] = Get(connection, "direction");
            link["property"] = Get(connection, "property");
            // A missing peer is read as an empty object, which gives an `ObjectInfo` whose id,
            // name and class are None and whose `asset_library` is False. Only a peer that is
            // present but not an object, such as null, gives None here.
            link["peer"] = ObjectInfoOf(connection.value("peer", Json::object()));
            // In the JSON the peer's property sits inside the peer; here it is lifted to stand
            // beside it.
            link["peer_property"] =
                connection.contains("peer") ? Get(connection["peer"], "property") : py::none();
            connections.append(MakeRecord<ConnectionChange>(std::move(link)));
        }
    }
    fields["connections"] = std::move(connections);
    return MakeRecord<Change>(std::move(fields));
}

// An item may carry its code as "reasonCode" or as "code"; the first wins when it is there.
// `textKey` names the field that holds the words.
py::list Reasons(const Json& list, const char* textKey) {
    py::list reasons;
    if (!list.is_array())
        return reasons;
    for (const Json& item : list) {
        py::dict fields;
        fields["code"] = item.contains("reasonCode") ? Get(item, "reasonCode") : Get(item, "code");
        fields["text"] = Get(item, textKey);
        reasons.append(MakeRecord<Reason>(std::move(fields)));
    }
    return reasons;
}

/// The Python face of a report: the JSON document the command line prints, and objects over it.
struct Report {
    // Kept whole beside the lists made from it: `to_dict`, `command` and the repr read the
    // document, while the other attributes read the members below.
    Json document;
    // Starts true and is only ever narrowed by `MakeReport`, so a run without any scene, library
    // or failed batch file counts as ok.
    bool ok = true;
    // A default `py::list` is a real, empty Python list, so even an empty `Report` may be made
    // only with the GIL held.
    py::list files;
    py::list libraries;
    py::list changes;
    py::list leftAlone;
    py::object batch = py::none();
};

// `withText` is true for the reasons why objects were left alone. For the causes of skipped and
// failed files it is false, and then both `text` and `objects` are None whatever the JSON holds.
py::list ReasonTotals(const Json& list, bool withText) {
    py::list totals;
    if (!list.is_array())
        return totals;
    for (const Json& item : list) {
        py::dict fields;
        fields["code"] = Get(item, "code");
        fields["text"] = withText ? Get(item, "text") : py::none();
        fields["files"] = Get(item, "files");
        fields["objects"] = withText ? Get(item, "objects") : py::none();
        fields["first_files"] = Get(item, "firstFiles");
        totals.append(MakeRecord<ReasonTotal>(std::move(fields)));
    }
    return totals;
}

// Missing arrays are read as empty ones, so the list attributes of the summary and of its files
// are lists even when the engine had nothing to put there. "totals" and "counts" are passed on as
// plain dicts.
py::object BatchSummaryOf(const Json& batch) {
    py::dict fields;
    fields["journal"] = Get(batch, "journal");
    fields["totals"] = Get(batch, "totals");
    fields["reasons"] = ReasonTotals(batch.value("reasons", Json::array()), true);
    fields["skipped"] = ReasonTotals(batch.value("skipped", Json::array()), false);
    fields["failed"] = ReasonTotals(batch.value("failed", Json::array()), false);
    py::list files;
    for (const Json& file : batch.value("files", Json::array())) {
        py::dict entry;
        entry["input"] = Get(file, "input");
        entry["output"] = Get(file, "output");
        entry["outcome"] = Get(file, "outcome");
        entry["resumed"] = Get(file, "resumed");
        entry["counts"] = Get(file, "counts");
        entry["convertible_left_alone"] = Get(file, "convertibleLeftAlone");
        py::list reasons;
        for (const Json& reason : file.value("reasons", Json::array())) {
            py::dict count;
            count["code"] = Get(reason, "code");
            count["text"] = Get(reason, "text");
            count["objects"] = Get(reason, "objects");
            reasons.append(MakeRecord<ReasonCount>(std::move(count)));
        }
        entry["reasons"] = std::move(reasons);
        entry["error"] = Get(file, "error");
        entry["error_code"] = Get(file, "errorCode");
        files.append(MakeRecord<BatchFile>(std::move(entry)));
    }
    fields["files"] = std::move(files);
    return MakeRecord<BatchSummary>(std::move(fields));
}

// Needs the GIL and works on JSON alone, so no SDK lock is involved. Scenes, libraries and the
// batch are each optional in the document: a conversion of one scene fills the first, `translate`
// the second and `convert_files` the batch, and one reader serves all three.
Report MakeReport(Json document) {
    Report report;
    for (const Json& file : document.value("scenes", Json::array())) {
        py::dict fields;
        // Pairs of attribute and JSON key. They differ only for the error code, where the Python
        // name has an underscore.
        for (const auto& [attribute, key] :
             {std::pair{"file", "file"}, std::pair{"command", "command"}, std::pair{"ok", "ok"},
              std::pair{"error", "error"}, std::pair{"error_code", "errorCode"},
              std::pair{"written", "written"}, std::pair{"summary", "summary"}}) {
            fields[attribute] = Get(file, key);
        }
        fields["notes"] = Reasons(file.value("notes", Json::array()), "text");
        py::list changes;
        py::list leftAlone;
        // Each change is put into two lists, the scene's own and the report-wide one, as the same
        // Python object and not a copy. Only the exact word "left alone" selects the left-alone
        // lists; any other kind, or none at all, goes to the changes. A scene with one replaced,
        // one created and one left-alone object thus gives two changes and one left alone.
        for (const Json& entry : file.value("objects", Json::array())) {
            py::object change = ChangeOf(file, entry);
            (entry.value("change", "") == "left alone" ? leftAlone : changes).append(change);
            (entry.value("change", "") == "left alone" ? report.leftAlone : report.changes)
                .append(change);
        }
        fields["changes"] = std::move(changes);
        fields["left_alone"] = std::move(leftAlone);
        // A scene that does not state "ok" counts as failed. One failed scene makes the whole
        // report not ok, and nothing later can turn that back.
        report.ok = report.ok && file.value("ok", false);
        report.files.append(MakeRecord<FileResult>(std::move(fields)));
    }
    for (const Json& library : document.value("libraries", Json::array())) {
        py::dict fields;
        for (const auto& [attribute, key] :
             {std::pair{"file", "file"}, std::pair{"ok", "ok"}, std::pair{"error", "error"},
              std::pair{"error_code", "errorCode"}, std::pair{"written", "written"},
              std::pair{"summary", "summary"}}) {
            fields[attribute] = Get(library, key);
        }
        py::list materials;
        for (const Json& material : library.value("materials", Json::array())) {
            py::dict entry;
            entry["definition"] = Get(material, "definition");
            entry["schema"] = Get(material, "schema");
            entry["translated"] = Get(material, "translated");
            entry["reason"] = Get(material, "reason");
            entry["reason_code"] = Get(material, "reasonCode");
            entry["properties"] = PropertyChanges(material);
            materials.append(MakeRecord<Material>(std::move(entry)));
        }
        fields["materials"] = std::move(materials);
        // The same rule as for scenes: a missing "ok" counts as a failure.
        report.ok = report.ok && library.value("ok", false);
        report.libraries.append(MakeRecord<Translation>(std::move(fields)));
    }
    if (document.contains("batch")) {
        // A reference into `document`, which is why the document may be moved into the report only
        // after this block.
        const Json& batch = document["batch"];
        report.batch = BatchSummaryOf(batch);
        const Json totals = batch.value("totals", Json::object());
        // A batch with 10 files of which 2 failed gives ok False. Skipped files have no say here,
        // and a batch without totals counts as having no failures.
        report.ok = report.ok && totals.value("failed", 0) == 0;
    }
    // Last on purpose: the loops above walk the parts of `document` by reference or copy from it,
    // and after the move it holds nothing to read.
    report.document = std::move(document);
    return report;
}

// ---- the tool, for a batch's workers --------------------------------------------------------

bool IsProgram(const std::string& path) { return !path.empty() && ::access(path.c_str(), X_OK) == 0; }

// Given a null buffer, `realpath` allocates the result with `malloc`, so it is handed to `free`. A
// path that does not exist or cannot be resolved gives an empty string, which callers have to tell
// from a real folder.
std::string RealPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real == nullptr ? std::string() : std::string(real.get());
}

// The folder this module was loaded from, or empty.
std::string ModuleFolder() {
    // `dladdr` looks up which loaded file holds a given address. The address of this very function
    // lies in the module's shared object, so the answer is the module's own file and not the
    // Python program's.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&ModuleFolder), &info) == 0 || info.dli_fname == nullptr)
        return std::string();
    // Symbolic links are resolved, so the folder can be compared with another resolved path, and a
    // module reached through a link is still placed in its true folder.
    const std::string path = RealPath(info.dli_fname);
    // "/a/b/m.so" gives "/a/b". When the path could not be resolved it is empty, no slash is found
    // and the folder is empty too.
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The tool whose worker mode converts a batch's files: $QUENASSET_TOOL; else, for the module of
// a build tree, that build's tool; else the tool installed with the module.
std::string ToolProgram() {
    // An empty variable counts as unset. One that is set but does not name an executable file is
    // an error and not a reason to look further, so a mistyped path does not end in a different
    // tool being run.
    if (const char* chosen = std::getenv("QUENASSET_TOOL"); chosen != nullptr && *chosen != '\0') {
        if (!IsProgram(chosen))
            Raise(gFileError, std::string("QUENASSET_TOOL=") + chosen +
                                  ": not a program this process may run");
        return chosen;
    }
    const std::string folder = ModuleFolder();
    std::vector<std::string> candidates;
#if defined(QUENASSET_BUILD_TOOL) && defined(QUENASSET_BUILD_MODULE_DIR)
    // The check for an empty folder is needed: `RealPath` gives an empty string for a build folder
    // that no longer exists, and an unknown module folder is empty as well, so without it the two
    // would match.
    const bool inBuildTree = !folder.empty() && folder == RealPath(QUENASSET_BUILD_MODULE_DIR);
    if (inBuildTree)
        candidates.push_back(QUENASSET_BUILD_TOOL);
#endif
    // The installed tool is given relative to the module's folder, so there is no candidate when
    // that folder is unknown.
    if (!folder.empty())
        candidates.push_back(folder + "/" + QUENASSET_INSTALLED_TOOL_FROM_MODULE);
    // The first candidate that can be executed wins, so within a build tree the build's own tool
    // goes before an installed one.
    for (const std::string& candidate : candidates) {
        if (IsProgram(candidate))
            return candidate;
    }
    // Collects the places tried, in order and separated by commas, for the message; "none" stands
    // there when there was no candidate at all.
    std::string looked;
    for (const std::string& candidate : candidates)
        looked += (looked.empty() ? "" : ", ") + candidate;
    Raise(gFileError, "cannot find the quenasset tool, whose workers convert a batch's files "
                      "(looked for " + (looked.empty() ? std::string("none") : looked) +
                      "); set QUENASSET_TOOL to its path");
}

/// Calls the Python progress function as the batch's files finish. An exception it raises is
/// kept and raised once the batch is over; no further calls are made.
class ProgressObserver : public tool::BatchObserver {
public:
    // Takes the Python object as given, None included. Make and destroy the observer with the GIL
    // held, as it owns a reference.
    explicit ProgressObserver(py::object progress) : mProgress(std::move(progress)) {}

    // Called from within `RunBatchRequest`, which runs with the GIL released. The test below needs
    // no GIL, since it only compares a pointer and reads a flag, so a batch without a progress
    // function never waits for Python here.
    void FileDone(const tool::BatchFile& file, std::size_t done, std::size_t total) override {
        if (mProgress.is_none() || mFailed)
            return;
        // Taken for this one call and given back on return, so other Python threads go on between
        // files.
        const py::gil_scoped_acquire gil;
        try {
            // An exception is caught here so that it does not unwind through the engine's batch
            // loop; the files that remain are still converted.
            mProgress(done, total, file.input.path);
        } catch (py::error_already_set& error) {
            mFailed = true;
            mError = std::make_unique<py::error_already_set>(std::move(error));
        }
    }

    // Raises what the progress function raised, if anything.
    void RaiseKept() {
        // Call with the GIL held, once the batch is over. The error is moved out and the member
        // cleared before the throw, so the destructor, which runs while this very exception is on
        // its way, finds nothing left to release.
        if (mError != nullptr) {
            py::error_already_set error = std::move(*mError);
            mError.reset();
            throw error;
        }
    }

    ~ProgressObserver() override {
        // Still set only when `RaiseKept` was not reached, for instance because the batch itself
        // threw. The kept error owns Python references, so the GIL is needed to drop it; taking it
        // again on a thread that already has it does no harm.
        if (mError != nullptr) {
            const py::gil_scoped_acquire gil;
            mError.reset();
        }
    }

private:
    py::object mProgress;
    // Once true it stays so, which is what stops further calls for the rest of this batch.
    bool mFailed = false;
    // Held from the moment the progress function raised until `RaiseKept` takes it.
    std::unique_ptr<py::error_already_set> mError;
};

// Accepts one path or an iterable of paths. An empty iterable gives an empty list, which is passed
// on to the engine as it is.
std::vector<std::string> Paths(const py::handle& paths, const char* what) {
    std::vector<std::string> list;
    // Has to be asked before the loop below, because str and bytes can themselves be iterated:
    // "a.json" would otherwise be read as the six paths "a", ".", "j", "s", "o" and "n".
    if (py::isinstance<py::str>(paths) || py::isinstance<py::bytes>(paths) ||
        py::hasattr(paths, "__fspath__")) {
        list.push_back(PathArgument(paths, what));
        return list;
    }
    // An argument that cannot be iterated makes Python raise its own TypeError here.
    for (const py::handle item : paths)
        list.push_back(PathArgument(item, what));
    return list;
}

// None and an empty iterable both give an empty list, so the engine cannot tell them apart. A
// single str is one glob, not a series of one-letter globs.
std::vector<std::string> Globs(const py::object& globs, const char* what) {
    std::vector<std::string> list;
    if (globs.is_none())
        return list;
    if (py::isinstance<py::str>(globs))
        return {globs.cast<std::string>()};
    for (const py::handle item : globs) {
        // Stricter than `Paths`: bytes and path objects are refused, since a glob is a pattern and
        // not the name of a file.
        if (!py::isinstance<py::str>(item))
            Raise(PyExc_TypeError, std::string(what) + " takes str globs");
        list.push_back(item.cast<std::string>());
    }
    return list;
}

// Each entry becomes a function of the module under the same name, and the same word is passed to
// the engine as the command to run. A new name here also needs its own doc text in the loop that
// registers the functions, where the last branch takes whatever is not "upgrade" or "lights".
const char* const kCommandNames[] = {"upgrade", "lights", "convert"};

// Converts the scene in place under one hold of the SDK lock, then builds the Python report. There
// are two kinds of failure: when `Convert` returns false this raises, while a conversion that ran
// but did not succeed comes back as a `Report` with `ok` False.
Report RunScene(Scene& scene, const Library& library, const std::string& command,
                bool standardMaterials, bool strict) {
    // A reference of its own for the length of the call, as the GIL is released meanwhile and
    // other threads run.
    const std::shared_ptr<SceneCore> core = scene.core;
    // Declared out here to be filled by the work below, and emptied there as well: at the end of
    // this function it would be destroyed without the lock.
    tool::FileReport file;
    tool::ReadFailure failure;
    // What leaves the lock: a flag and plain JSON, with neither SDK handles nor Python objects in
    // it.
    struct Outcome {
        bool read = false;
        Json document;
    };
    Outcome outcome = WithSdk([&] {
        Outcome done;
        done.read = core->session->Convert(command, library.source, standardMaterials, strict,
                                           file, failure);
        // The document has to be made before `file` is emptied, and under the lock, since the
        // report still holds handles on the scene.
        if (done.read)
            done.document = tool::ReportDocument(command, {&file}, {});
        // The snapshots hold handles on the scene's objects: released under the lock.
        file = tool::FileReport();
        return done;
    });
    if (!outcome.read)
        RaiseRead(failure);
    return MakeReport(std::move(outcome.document));
}

constexpr const char* kModuleDoc = R"(Brings legacy scenes up to the current material and lighting model, as the
quenasset command line does, from Python.

Read scenes and libraries with load_scene() and load_library() (or take the
built-in sample_scene() and default_library()), convert them in place with
upgrade(), lights() or convert(), translate a library's materials with
translate(), and convert whole folders in worker processes with
convert_files(). Each returns a Report whose to_dict() is the JSON report the
command line prints with --report json for the same run.

Errors raise quenasset.Error subclasses: FileError (a file that cannot be read
or written), FormatError (a file that is not a valid scene or library) and
UsageError (arguments the command line would refuse); the message is the
command line's.

The scene SDK is single-threaded: calls from several Python threads are taken
one at a time (one lock for the process, as the SDK's state is the process's),
with the GIL released while a scene is read, converted or written, so other
Python threads go on meanwhile.)";

}  // namespace

}  // namespace quenasset_python

using namespace quenasset_python;

// Runs at the first import, with the GIL held. The order counts: exceptions first, then the value
// and record types, then the classes, and the functions last, so that the types named in a
// function's signature are already known to pybind11 when its help text is written.
PYBIND11_MODULE(quenasset, module) {
    module.doc() = kModuleDoc;
    module.attr("__version__") = quenasset_tool::kToolVersion;
    module.attr("REPORT_VERSION") = quenasset_tool::kReportVersion;

    // Made before the three others, which name it as their base class; `except quenasset.Error`
    // catches all of them for that reason.
    gError = PyErr_NewExceptionWithDoc("quenasset.Error",
                                       "What the quenasset module raises for a run that cannot "
                                       "be done; the message is the command line's.",
                                       PyExc_Exception, nullptr);
    gFileError = PyErr_NewExceptionWithDoc(
        "quenasset.FileError", "A file that cannot be read or written (its name and the reason).",
        gError, nullptr);
    gFormatError = PyErr_NewExceptionWithDoc(
        "quenasset.FormatError",
        "A file that is not a valid scene or library file (the file, the place and the problem).",
        gError, nullptr);
    gUsageError = PyErr_NewExceptionWithDoc(
        "quenasset.UsageError", "Arguments the command line would refuse; nothing was done.",
        gError, nullptr);
    // The module takes a reference of its own to each class, besides the one in the global, so
    // `Raise` keeps working even if a script deletes the attribute.
    module.add_object("Error", py::handle(gError));
    module.add_object("FileError", py::handle(gFileError));
    module.add_object("FormatError", py::handle(gFormatError));
    module.add_object("UsageError", py::handle(gUsageError));

    // Must come before any property is read from Python, since a property may be returned as a
    // `Distance`.
    BindValues(module);

    // ---- report entries ----
    BindRecord<ObjectInfo>(module, "ObjectInfo", "An object as a report names it.",
                           {{"id", "Its id in the file read, or None for an object made by the "
                                   "conversion."},
                            {"name", "Its name."},
                            {"class_name", "Its class."},
                            {"asset_library", "True for an object of an asset library."}});
    // The attribute names here must match, letter for letter, the keys that `PropertyChanges`
    // fills in. A difference does not fail at build or import time: the attribute just reads as
    // None. The same holds for each record below and the function that makes it.
    BindRecord<PropertyChange>(
        module, "PropertyChange", "A property that differs before and after.",
        {{"name", "The hierarchical name (\"Dunmo|TPointParameters|on\")."},
         {"change", "\"added\", \"removed\", \"changed\" or \"kept\"."},
         {"type_before", "The data type before, or None when the property did not exist."},
         {"value_before", "The value before (JSON data: numbers, lists, dicts), or None."},
         {"flags_before", "The SDK flag word before, or None."},
         {"asset_flags_before", "The asset-library flag word before, or None."},
         {"type_after", "The data type after, or None when the property no longer exists."},
         {"value_after", "The value after, or None."},
         {"flags_after", "The SDK flag word after, or None."},
         {"asset_flags_after", "The asset-library flag word after, or None."}});
    BindRecord<ConnectionChange>(
        module, "ConnectionChange", "A connection made or undone.",
        {{"change", "\"added\" or \"removed\"."},
         {"direction", "\"source\" when the peer is a source of this object, else \"destination\"."},
         {"property", "This object's property at this end, or None for the object itself."},
         {"peer", "The object at the other end (ObjectInfo)."},
         {"peer_property", "The peer's property, or None for the peer itself."}});
    // Filled in by `ChangeOf`. What the JSON calls "change" is `kind` here, while `PropertyChange`
    // and `ConnectionChange` keep the name `change`.
    BindRecord<Change>(
        module, "Change",
        "What a conversion did to one object: replaced, converted, created, removed or left "
        "alone (with why).",
        {{"file", "The scene file the object is in."},
         {"kind", "\"replaced\", \"converted\", \"created\", \"removed\" or \"left alone\"."},
         {"id", "The object's id in the file read (None for a replacement or a new object)."},
         {"name", "The object's name."},
         {"class_name", "The object's class."},
         {"replaced", "For a replacement: the legacy object it replaced (ObjectInfo)."},
         {"name_before", "For a converted object that was renamed: its name before."},
         {"class_before", "For a converted object whose class changed: its class before."},
         {"reference_changed", "For a converted object: the object it refers to changed."},
         {"connections_taken_over", "For a replacement: the legacy object's connections it holds."},
         {"connections_of_legacy", "For a replacement: the legacy object's connections."},
         {"reason", "For an object left alone: why, or None when no reason is known."},
         {"reason_code", "The reason's stable code (see the tool's manual), or None."},
         {"subject", "For an object left alone: True when the conversion was about it."},
         {"properties", "The properties that differ (list of PropertyChange)."},
         {"connections", "The connections made or undone (list of ConnectionChange)."}});
    BindRecord<Reason>(module, "Reason", "A remark with its stable code.",
                       {{"code", "The stable code, or None."}, {"text", "The words for people."}});
    BindRecord<FileResult>(
        module, "FileResult", "The conversion of one scene.",
        {{"file", "The scene as the report names it."},
         {"command", "\"upgrade\", \"lights\" or \"convert\"."},
         {"ok", "True when the scene was converted."},
         {"error", "Why not: the file, the place and the problem."},
         {"error_code", "The failure's stable code."},
         {"written", "The file written, or None."},
         {"summary", "Objects by kind of change (dict)."},
         {"notes", "Remarks about the scene as a whole (list of Reason)."},
         {"changes", "The objects replaced, converted, created or removed (list of Change)."},
         {"left_alone", "The objects left alone (list of Change)."}});
    BindRecord<Material>(
        module, "Material", "One material definition of a library translated to \"Generic\".",
        {{"definition", "The definition's name."},
         {"schema", "Its schema's name."},
         {"translated", "True when a \"Generic\" instance was made."},
         {"reason", "Why not, when it was not."},
         {"reason_code", "The reason's stable code."},
         {"properties", "The translated values that differ from the \"Generic\" defaults."}});
    BindRecord<Translation>(module, "Translation", "The translation of one library.",
                            {{"file", "The library as the report names it."},
                             {"ok", "True when it was translated."},
                             {"error", "Why not."},
                             {"error_code", "The failure's stable code."},
                             {"written", "The file written, or None."},
                             {"summary", "Materials translated and left alone (dict)."},
                             {"materials", "Each material definition (list of Material)."}});
    BindRecord<ReasonCount>(module, "ReasonCount", "A reason met in one file of a batch.",
                            {{"code", "The reason's code."},
                             {"text", "The reason's words."},
                             {"objects", "How many objects it was given for."}});
    // For the causes of skipped and failed files `objects` is None, just as `text` is; see
    // `ReasonTotals`.
    BindRecord<ReasonTotal>(module, "ReasonTotal", "A reason across the files of a batch.",
                            {{"code", "The reason's (or the cause's) code."},
                             {"text", "The reason's words (None for causes of skips and failures)."},
                             {"files", "The files it was met in."},
                             {"objects", "The objects it was given for."},
                             {"first_files", "The first few files it was met in."}});
    BindRecord<BatchFile>(module, "BatchFile", "One file of a batch and what became of it.",
                          {{"input", "The file read."},
                           {"output", "The file written, or None."},
                           {"outcome", "\"converted\", \"unchanged\", \"skipped\" or \"failed\"."},
                           {"resumed", "True when an earlier run did it (the journal matched)."},
                           {"counts", "Objects by kind of change (dict)."},
                           {"convertible_left_alone", "Objects left alone for want of a definition."},
                           {"reasons", "Why objects were left alone (list of ReasonCount)."},
                           {"error", "Why it failed or was skipped."},
                           {"error_code", "The failure's stable code."}});
    BindRecord<BatchSummary>(
        module, "BatchSummary", "The one answer of a batch.",
        {{"journal", "The journal's path, or None."},
         {"totals", "Files by outcome and objects by kind of change (dict)."},
         {"reasons", "Why objects were left alone, most objects first (list of ReasonTotal)."},
         {"skipped", "Why files were skipped, by cause (list of ReasonTotal)."},
         {"failed", "Why files failed, by cause (list of ReasonTotal)."},
         {"files", "Every file (list of BatchFile)."}});

    // `to_dict` builds new Python data from the JSON on each call, so changing its result does no
    // harm. `files`, `changes` and the other lists are made once, and each access returns the same
    // list: a script that alters one sees its own alteration later, and the counts in the repr
    // follow it.
    py::class_<Report>(module, "Report",
                       "What a run did. to_dict() is the JSON report the command line prints with "
                       "--report json for the same run; the attributes give it as objects.")
        .def("to_dict", [](const Report& self) { return JsonToPython(self.document); },
             "The report as the command line's JSON report (a new dict each call).")
        .def_property_readonly("command",
                               [](const Report& self) { return Get(self.document, "command"); },
                               "The command run.")
        .def_property_readonly("ok", [](const Report& self) { return self.ok; },
                               "True when every file was converted (or translated).")
        .def_readonly("files", &Report::files, "Each scene converted (list of FileResult).")
        .def_readonly("libraries", &Report::libraries,
                      "Each library translated (list of Translation).")
        .def_readonly("changes", &Report::changes,
                      "The objects replaced, converted, created or removed, over every scene "
                      "(list of Change).")
        .def_readonly("left_alone", &Report::leftAlone,
                      "The objects left alone, over every scene (list of Change).")
        .def_readonly("batch", &Report::batch,
                      "For convert_files: the batch's answer (BatchSummary); else None.")
        .def("__repr__", [](const Report& self) {
            // One scene upgraded without trouble prints as `<quenasset.Report upgrade: 1 scene(s),
            // 0 library(ies), ok>`.
            return "<quenasset.Report " + self.document.value("command", std::string()) + ": " +
                   std::to_string(py::len(self.files)) + " scene(s), " +
                   std::to_string(py::len(self.libraries)) + " library(ies), " +
                   (self.ok ? "ok" : "failed") + ">";
        });

    // ---- libraries ----
    py::class_<Library>(module, "Library",
                        "An asset library: the definitions a scene's legacy materials are "
                        "replaced with. Read one with load_library() or take default_library().")
        .def_property_readonly("name", [](const Library& self) { return self.source.name; },
                               "How the report names the library.")
        .def_property_readonly(
            "path",
            [](const Library& self) -> py::object {
                // A translated library still carries the path of the library it came from. That
                // path is held back here, as the file there has other contents than this library.
                return !self.asRead || self.source.path.empty()
                           ? py::object(py::none())
                           : py::object(py::str(self.source.path));
            },
            "The file it was read from, or None (built in, or translated).")
        .def(
            "save",
            [](const Library& self, const py::object& path) {
                // Read before the SDK lock is taken, because it calls into Python and may raise.
                const std::string target = PathArgument(path, "Library.save");
                std::string message;
                // The engine leaves its reason in `message`, a plain string, which is made into an
                // exception once the lock is free.
                const bool saved = WithSdk(
                    [&] { return tool::SaveLibrarySource(self.source, target, message); });
                if (!saved)
                    Raise(gFileError, message);
            },
            py::arg("path"),
            "Writes the library to `path` (whole or not at all), its root folder relative to "
            "the file's folder.")
        .def("__repr__", [](const Library& self) {
            return "<quenasset.Library " + self.source.name + ">";
        });

    // ---- objects ----
    py::class_<Object>(module, "Object",
                       "An object of a scene. Its attributes are read from the scene when asked; "
                       "once the scene is dropped, or a conversion removed the object, they raise "
                       "ValueError.")
        .def_property_readonly(
            "id",
            [](const Object& self) -> py::object {
                // `FileId` is negative for an object the file did not hold: -1 becomes None, while
                // 0 is a proper id and stays 0.
                const long long id = ReadObject(self, [](KVyxObject& object,
                                                         tool::SceneSession& session) {
                    return session.FileId(&object);
                });
                return id < 0 ? py::object(py::none()) : py::object(py::int_(id));
            },
            "The object's id in the file read, or None for an object a conversion made.")
        .def_property_readonly(
            "name",
            [](const Object& self) {
                // Copied into a string while the lock is held, since the name belongs to the scene
                // and may change or go once the lock is free.
                return ReadObject(self, [](KVyxObject& object, tool::SceneSession&) {
                    return std::string(object.GetName());
                });
            },
            "The object's name.")
        .def_property_readonly(
            "class_name",
            [](const Object& self) {
                return ReadObject(self, [](KVyxObject& object, tool::SceneSession&) {
                    return std::string(object.GetTypeName());
                });
            },
            "The object's class (\"KVyxNode\", \"KVyxLight\", ...).")
        .def_property_readonly(
            "properties",
            [](const Object& self) {
                using Entries = std::vector<std::pair<std::string, tool::PropertyValue>>;
                // Works in two steps. The whole set of properties is first read into plain C++
                // values under one hold of the lock, so the values belong together even if another
                // thread is waiting to convert the scene; the Python objects are made afterwards,
                // with the GIL held.
                const Entries entries =
                    ReadObject(self, [](KVyxObject& object, tool::SceneSession&) {
                        Entries read;
                        // The properties form a chain: each step asks for the one after the
                        // current, and an invalid handle marks the end.
                        for (KVyxProperty property = object.GetFirstProperty();
                             property.IsValid(); property = object.GetNextProperty(property)) {
                            read.emplace_back(property.GetHierarchicalName().String(),
                                              tool::ReadPropertyValue(property));
                        }
                        return read;
                    });
                // A later property of the same hierarchical name would replace an earlier one, as
                // in any dict.
                py::dict values;
                for (const auto& [name, value] : entries)
                    values[py::str(name)] = PropertyToPython(value);
                // A read-only view over a dict that nothing else refers to, hence a snapshot: a
                // later conversion does not show in a mapping taken before, and the attribute has
                // to be read again.
                return py::module_::import("types").attr("MappingProxyType")(values);
            },
            "The object's properties as a read-only mapping from hierarchical name "
            "(\"Dunmo|TPointParameters|on\") to value, as they are now: bool, int, float, str, "
            "tuples for vectors, colours and matrices, lists for lists, bytes for blobs, "
            "Distance for distances, None for a property that holds no value.")
        .def_property_readonly(
            "sources",
            [](const Object& self) {
                // `ReadObject` holds the scene only for its own length. This reference spans the
                // gap until `ObjectList`, so the scene cannot go between the reading of the
                // handles and the making of the objects, and it is what the new objects refer to.
                const std::shared_ptr<SceneCore> core = SceneOf(self);
                std::vector<KVyxProperty> handles =
                    ReadObject(self, [](KVyxObject& object, tool::SceneSession&) {
                        std::vector<KVyxObject*> found;
                        // Skips nulls and repeats and keeps the order of first meeting: A, B, A
                        // gives A, B. The search is linear, so the cost grows with the square of
                        // the number of distinct peers.
                        const auto add = [&found](KVyxObject* peer) {
                            if (peer != nullptr &&
                                std::find(found.begin(), found.end(), peer) == found.end())
                                found.push_back(peer);
                        };
                        // The object's own connections come first, then those of its properties in
                        // the order of the chain. A peer connected both ways is listed at its
                        // first place only.
                        for (int i = 0; i < object.GetSrcObjectCount(); ++i)
                            add(object.GetSrcObject(i));
                        for (KVyxProperty property = object.GetFirstProperty();
                             property.IsValid(); property = object.GetNextProperty(property)) {
                            for (int i = 0; i < property.GetSrcObjectCount(); ++i)
                                add(property.GetSrcObject(i));
                        }
                        return Handles(found);
                    });
                return ObjectList(core, std::move(handles));
            },
            "The objects connected to this one, or to one of its properties, as sources "
            "(each once, in connection order).")
        .def_property_readonly(
            "destinations",
            [](const Object& self) {
                // Held for the same reason as in `sources`: it spans the time between reading the
                // handles and making the objects.
                const std::shared_ptr<SceneCore> core = SceneOf(self);
                std::vector<KVyxProperty> handles =
                    ReadObject(self, [](KVyxObject& object, tool::SceneSession&) {
                        std::vector<KVyxObject*> found;
                        const auto add = [&found](KVyxObject* peer) {
                            if (peer != nullptr &&
                                std::find(found.begin(), found.end(), peer) == found.end())
                                found.push_back(peer);
                        };
                        // Objects that this one feeds directly come first.
                        for (int i = 0; i < object.GetDstObjectCount(); ++i)
                            add(object.GetDstObject(i));
                        // Then the owners of the properties it feeds. Several properties of one
                        // object, say two inputs of the same material, give that object once.
                        for (int i = 0; i < object.GetDstPropertyCount(); ++i)
                            add(object.GetDstProperty(i).GetVyxObject());
                        return Handles(found);
                    });
                return ObjectList(core, std::move(handles));
            },
            "The objects this one is connected to as a source, or whose properties it is "
            "connected to (each once, in connection order).")
        .def("__eq__",
             [](const Object& self, const py::object& other) -> py::object {
                 // `NotImplemented` lets Python ask the other operand and then fall back on
                 // identity, so comparing with a str gives False and not a TypeError.
                 if (!py::isinstance<Object>(other))
                     return py::reinterpret_borrow<py::object>(Py_NotImplemented);
                 const Object& that = other.cast<const Object&>();
                 // Both scenes are compared by their cores. The strong reference also keeps the
                 // scene in place while the handles are compared under the lock.
                 const std::shared_ptr<SceneCore> scene = self.scene.lock();
                 // Answered before any look at the scene, so an object stays equal to itself after
                 // its scene was dropped, and no lock is taken for it.
                 if (&self == &that)
                     return py::bool_(true);
                 // Objects of a dropped scene, or removed from theirs, equal only themselves.
                 return py::bool_(scene != nullptr && scene == that.scene.lock() && WithSdk([&] {
                                      // Validity comes first, so two handles whose objects were
                                      // removed are not taken for the same object.
                                      return self.handle.IsValid() && self.handle == that.handle;
                                  }));
             })
        .def("__hash__",
             [](const Object& self) {
                 // Two Python objects for one scene object hold separate handles but compare
                 // equal, so they must hash alike. The hash is therefore made from the address of
                 // the scene object both handles lead to, not from the Python object.
                 return WithSdk([&] {
                     return std::hash<const void*>()(self.handle.GetVyxObject());
                 });
             })
        .def("__repr__", [](const Object& self) {
            // Does not go through `SceneOf` or `ReadObject`, which raise for a dropped scene or a
            // removed object; a repr has to give some text in a debugger or a traceback, so both
            // cases are worded here.
            const std::shared_ptr<SceneCore> core = self.scene.lock();
            if (core == nullptr || core->session == nullptr)
                return std::string("<quenasset.Object of a dropped scene>");
            const std::optional<std::string> text = WithSdk([&]() -> std::optional<std::string> {
                KVyxObject* live = self.handle.IsValid() ? self.handle.GetVyxObject() : nullptr;
                if (live == nullptr)
                    return std::nullopt;
                // With a class "KVyxNode", the name "Box" and the id 12 the text is
                // `<quenasset.Object KVyxNode "Box" id 12>`. For an object without an id in the
                // file, the id part is left out.
                const long long id = core->session->FileId(live);
                return std::string("<quenasset.Object ") + live->GetTypeName() + " \"" +
                       live->GetName() + "\"" + (id >= 0 ? " id " + std::to_string(id) : "") +
                       ">";
            });
            return text.value_or("<quenasset.Object removed from its scene>");
        });

    py::class_<Objects>(module, "Objects",
                        "The objects of a scene, as they are now: iterable, sized, and looked up "
                        "by their id in the file read (scene.objects[12]).")
        .def("__len__",
             [](const Objects& self) {
                 // Counted anew on each call, so the number changes after a conversion that adds
                 // or removes objects.
                 return WithSdk([&] { return self.core->session->Objects().size(); });
             })
        .def(
            "__iter__",
            [](const Objects& self) {
                // All handles are taken under one hold of the lock before the first object is
                // handed out. Converting the scene inside the loop therefore does not upset the
                // iteration: new objects are not visited, and one that was removed raises
                // ValueError when it is read.
                std::vector<KVyxProperty> handles = WithSdk([&] {
                    std::vector<ObjectEntry> entries = EntriesOf(*self.core);
                    std::vector<KVyxProperty> taken;
                    for (ObjectEntry& entry : entries)
                        taken.push_back(std::move(entry.handle));
                    return taken;
                });
                // The iterator holds the list, which in turn holds the objects, while each object
                // refers to the scene only weakly.
                return py::iter(ObjectList(self.core, std::move(handles)));
            })
        .def(
            "__getitem__",
            [](const Objects& self, long long id) {
                // Returns a vector with at most one handle. An empty one means "not found", as the
                // KeyError cannot be raised in here without the GIL.
                std::vector<KVyxProperty> handles = WithSdk([&] {
                    std::vector<KVyxProperty> found;
                    for (ObjectEntry& entry : EntriesOf(*self.core)) {
                        if (entry.id == id) {
                            found.push_back(std::move(entry.handle));
                            // The first match ends the search.
                            break;
                        }
                    }
                    return found;
                });
                if (handles.empty())
                    Raise(PyExc_KeyError, "no object of id " + std::to_string(id));
                return First(self.core, std::move(handles));
            },
            py::arg("id"), "The object whose id in the file read is `id`; KeyError when none is.")
        .def(
            "get",
            [](const Objects& self, long long id, py::object fallback) -> py::object {
                // The same search as in `__getitem__`; only the answer for an unknown id differs,
                // which is `fallback` as it was given, None by default.
                std::vector<KVyxProperty> handles = WithSdk([&] {
                    std::vector<KVyxProperty> found;
                    for (ObjectEntry& entry : EntriesOf(*self.core)) {
                        if (entry.id == id) {
                            found.push_back(std::move(entry.handle));
                            break;
                        }
                    }
                    return found;
                });
                if (handles.empty())
                    return fallback;
                return First(self.core, std::move(handles));
            },
            py::arg("id"), py::arg("default") = py::none(),
            "The object of id `id`, or `default`.")
        .def("__contains__", [](const Objects& self, long long id) {
            // Asks for an id, as in `12 in scene.objects`. It makes no Python object, so the
            // answer can be returned straight from the locked part.
            return WithSdk([&] {
                for (const ObjectEntry& entry : EntriesOf(*self.core)) {
                    if (entry.id == id)
                        return true;
                }
                return false;
            });
        });

    // ---- scenes ----
    py::class_<Scene>(module, "Scene",
                      "A scene read into an SDK manager of its own. Conversions change it in "
                      "place; save() writes it.")
        .def_property_readonly("name", [](const Scene& self) { return self.core->session->Name(); },
                               "How the report names the scene (the path it was read from).")
        .def_property_readonly("objects", [](const Scene& self) { return Objects{self.core}; },
                               "The scene's objects (Objects).")
        .def(
            "save",
            [](const Scene& self, const py::object& path) {
                // Resolved ahead of the lock, because it runs Python code and may raise.
                const std::string target = PathArgument(path, "Scene.save");
                std::string message;
                // On failure nothing is thrown under the lock: the engine's reason comes out
                // through `message` and becomes a FileError below.
                const bool saved =
                    WithSdk([&] { return self.core->session->Save(target, message); });
                if (!saved)
                    Raise(gFileError, message);
            },
            py::arg("path"),
            "Writes the scene to `path` (whole or not at all), as the command line's -o writes "
            "a converted scene.")
        .def("to_text",
             [](const Scene& self) {
                 // Both strings are filled under the lock and used after it. The text is handed to
                 // Python as str, decoded from UTF-8.
                 std::string text;
                 std::string message;
                 const bool made =
                     WithSdk([&] { return self.core->session->Text(text, message); });
                 if (!made)
                     Raise(gFileError, self.core->session->Name() + ": " + message);
                 return text;
             },
             "The scene file's text, as save() writes it.")
        .def("__repr__", [](const Scene& self) {
            return "<quenasset.Scene " + self.core->session->Name() + ">";
        });

    // ---- functions ----
    module.def(
        "load_scene",
        [](const py::object& path, const py::object& library) {
            // The arguments are turned into plain C++ data first, with the GIL held; only then
            // does the loading start without it.
            const std::string file = PathArgument(path, "load_scene");
            std::vector<tool::LibrarySource> libraries;
            // A single `Library` is asked for first, since it cannot be iterated. None leaves the
            // list empty, and anything else must be an iterable of `Library` objects, which keep
            // the order given.
            if (py::isinstance<Library>(library)) {
                libraries.push_back(library.cast<const Library&>().source);
            } else if (!library.is_none()) {
                for (const py::handle item : library) {
                    if (!py::isinstance<Library>(item))
                        Raise(PyExc_TypeError, "load_scene: library takes a Library or Libraries");
                    // Copied, so a list altered by another Python thread during the load has no
                    // effect on it.
                    libraries.push_back(item.cast<const Library&>().source);
                }
            }
            tool::ReadFailure failure;
            // A null session means failure, with the cause in `failure`. The check has to precede
            // the making of the `Scene`, whose methods rely on a session being there.
            std::unique_ptr<tool::SceneSession> session =
                WithSdk([&] { return tool::SceneSession::Load(file, libraries, failure); });
            if (session == nullptr)
                RaiseRead(failure);
            return Scene{std::make_shared<SceneCore>(std::move(session))};
        },
        py::arg("path"), py::arg("library") = py::none(),
        "Reads the scene file at `path`. A converted scene refers to the asset library it was "
        "converted with: give that `library` (a Library, or several in a list), which is read "
        "first, as the command line reads --library first. FileError when the file cannot be "
        "read, FormatError when it is not a valid scene file (or refers to a library not "
        "given).");
    module.def(
        "sample_scene",
        [] {
            // Reads the built-in scene anew on every call, so each result is a scene of its own
            // and converting one leaves the others as they were.
            tool::ReadFailure failure;
            std::unique_ptr<tool::SceneSession> session =
                WithSdk([&] { return tool::SceneSession::Embedded(failure); });
            if (session == nullptr)
                RaiseRead(failure);
            return Scene{std::make_shared<SceneCore>(std::move(session))};
        },
        "The sample scene built in (\"sample_scene.json\"), the scene of the command line's "
        "demo.");
    module.def(
        "load_library",
        [](const py::object& path) {
            const std::string file = PathArgument(path, "load_library");
            tool::ReadFailure failure;
            Library library;
            const bool read =
                WithSdk([&] { return tool::ReadLibrarySource(file, library.source, failure); });
            if (!read)
                RaiseRead(failure);
            // Set only after a successful read. From here on `path` shows the file, and
            // `convert_files` accepts the library.
            library.asRead = true;
            return library;
        },
        py::arg("path"),
        "Reads the asset library file at `path`. FileError when it cannot be read, FormatError "
        "when it is not a valid library file.");
    module.def(
        "default_library",
        [] {
            tool::ReadFailure failure;
            // `asRead` stays false: `path` is None, and `convert_files` asks for the library to be
            // saved and loaded first.
            Library library;
            if (!tool::EmbeddedLibrarySource(library.source, failure))
                RaiseRead(failure);
            return library;
        },
        "The default asset library built in (\"default_library.json\"), the library of the "
        "command line's demo.");

    // Registers one Python function for each command. The lambdas capture `name` by value, because
    // the string ends with its turn of the loop while the functions stay.
    for (const char* command : kCommandNames) {
        const std::string name = command;
        // "lights" gets no `standard_materials` argument, so passing one is a TypeError in Python;
        // the engine is told false in its place.
        const bool materials = name != "lights";
        const std::string doc =
            name == "upgrade"
                ? "Replaces the scene's legacy library materials and textures with asset objects "
                  "of `library`, in place, as the command line's upgrade does; returns the Report."
            : name == "lights"
                ? "Converts the scene's photometric lights, daylight portals and systems and "
                  "exposure control, in place, as the command line's lights does; returns the "
                  "Report."
                : "Runs upgrade and then lights on the scene, in place, as the command line's "
                  "convert does; returns the Report.";
        // Used only for the commands that deal with materials; "lights" has a shorter text of its
        // own below. pybind11 copies the text when the function is registered, so the joined
        // temporary string may go right after.
        const std::string strictDoc =
            "\n\nWith standard_materials, the scene's own Phong and Lambert materials are "
            "replaced too. With strict, a scene in which anything convertible would be left "
            "alone for want of a definition fails (report.ok is False, the error as the command "
            "line gives it) and is left as it was. The GIL is released while it runs.";
        if (materials) {
            module.def(
                command,
                [name](Scene& scene, const Library& library, bool standardMaterials, bool strict) {
                    return RunScene(scene, library, name, standardMaterials, strict);
                },
                py::arg("scene"), py::arg("library"), py::arg("standard_materials") = false,
                py::arg("strict") = false, (doc + strictDoc).c_str());
        } else {
            module.def(
                command,
                [name](Scene& scene, const Library& library, bool strict) {
                    return RunScene(scene, library, name, false, strict);
                },
                py::arg("scene"), py::arg("library"), py::arg("strict") = false,
                (doc + "\n\nWith strict, a scene in which anything would be left alone for want "
                       "of a definition fails and is left as it was. The GIL is released while "
                       "it runs.")
                    .c_str());
        }
    }

    module.def(
        "translate",
        [](const Library& library) {
            // Filled in by the translation. Its `bytes` stay null when no library was made, and
            // that is what the result below goes by.
            tool::LibrarySource translated;
            // The engine's report is made into JSON within the lock and ends there, so only plain
            // data comes out.
            const Json document = WithSdk([&] {
                const tool::TranslationReport report =
                    tool::TranslateLibrarySource(library.source, translated);
                return tool::ReportDocument("translate", {}, {&report});
            });
            Report report = MakeReport(document);
            // The new `Library` keeps `asRead` false, so it shows no path and must be saved and
            // loaded before a batch can use it. The test is made before `translated` is moved
            // from.
            py::object result = translated.bytes != nullptr
                                    ? py::cast(Library{std::move(translated)})
                                    : py::object(py::none());
            // A failed translation does not raise: Python gets None together with a report whose
            // `ok` is False.
            return py::make_tuple(result, std::move(report));
        },
        py::arg("library"),
        "Translates every material definition of `library` to the \"Generic\" schema, as the "
        "command line's translate does. Returns (translated, report): the library holding the "
        "translations (None when the report failed) and the Report.");

    module.def(
        "convert_files",
        [](const py::object& paths, const py::object& library, const py::object& output,
           std::optional<int> jobs, const py::object& include, const py::object& exclude,
           const py::object& progress, const std::string& command, bool standardMaterials,
           bool strict, bool force, bool retryFailed) {
            // Everything in the request is plain C++ data, gathered and checked with the GIL held.
            // A wrong argument therefore raises before any worker is started.
            tool::BatchRequest request;
            request.command = command;
            request.inputs = Paths(paths, "convert_files");
            if (py::isinstance<Library>(library)) {
                // The workers are processes of their own and cannot see a library held in this
                // one's memory, so all they can be given is a path. That works only if the file
                // there holds the same bytes, which is what `asRead` states.
                const Library& read = library.cast<const Library&>();
                if (!read.asRead || read.source.path.empty())
                    Raise(gUsageError,
                          "convert_files: the batch's workers read the library from a file, and " +
                              read.source.name +
                              " is not as a file holds it (built in or translated): save() it "
                              "and load_library() the file");
                request.library = read.source.path;
            } else {
                request.library = PathArgument(library, "convert_files library");
            }
            // None leaves `request.output` as the engine initialises it; an empty str is not the
            // same thing and is refused by `PathArgument`.
            if (!output.is_none())
                request.output = PathArgument(output, "convert_files output");
            // Left out, the engine's own default applies. Zero and negative numbers are refused
            // here and not taken to mean "automatic".
            if (jobs) {
                if (*jobs < 1)
                    Raise(gUsageError, "convert_files: jobs takes a number of workers of 1 or more");
                request.jobs = *jobs;
            }
            request.include = Globs(include, "include");
            request.exclude = Globs(exclude, "exclude");
            request.standardMaterials = standardMaterials;
            request.strict = strict;
            request.force = force;
            request.retryFailed = retryFailed;
            // Checked now, because otherwise the mistake would show only when the first file is
            // finished, and would be raised only after the whole batch.
            if (!progress.is_none() && !PyCallable_Check(progress.ptr()))
                Raise(PyExc_TypeError, "progress must be callable: progress(done, total, path)");
            // Looked up before the GIL is released, since it raises FileError when there is no
            // tool.
            const std::string program = ToolProgram();
            // Declared outside the block below so that it is destroyed with the GIL held, as the
            // Python function it keeps requires.
            ProgressObserver observer(progress);
            tool::BatchResult result;
            {
                // The same order as in `WithSdk`: GIL released, then mutex taken. It matters here
                // as well, because the running batch takes the GIL for each progress call while it
                // holds this mutex.
                const py::gil_scoped_release release;
                // The worker program is one setting for the process, so batches started from
                // several Python threads take turns; otherwise one could change or clear it while
                // another is still running. It is a mutex apart from the SDK's, and it is not
                // recursive: a progress function must not call `convert_files` itself.
                static std::mutex batchMutex;
                const std::lock_guard<std::mutex> lock(batchMutex);
                tool::SetWorkerProgram(program);
                result = tool::RunBatchRequest(request, observer);
                tool::SetWorkerProgram(std::string());
            }
            // Comes first, so an exception from the progress function wins over the errors below.
            // By then the batch has run to its end and the files it wrote are in place.
            observer.RaiseKept();
            // These two stand for a batch that could not be run as a whole. A single file that
            // failed does not raise: it is listed in the report and makes `ok` False through the
            // batch's totals.
            if (!result.usageError.empty())
                Raise(gUsageError, result.usageError);
            if (!result.run.failure.empty())
                Raise(gFileError, result.run.failure);
            return MakeReport(std::move(result.document));
        },
        py::arg("paths"), py::arg("library"), py::arg("output") = py::none(),
        py::arg("jobs") = py::none(), py::arg("include") = py::none(),
        py::arg("exclude") = py::none(), py::arg("progress") = py::none(),
        py::arg("command") = "convert", py::arg("standard_materials") = false,
        py::arg("strict") = false, py::arg("force") = false, py::arg("retry_failed") = false,
        R"(Converts scene files and folders as a batch, as the command line does with
folders: folders are walked for the files whose path matches `include` (globs,
default *.json) and not `exclude`; each file is converted by one of `jobs`
worker processes (default: the cores this process may use) and written below
`output` (a folder, mirroring the inputs; None: nothing written), and recorded
in the output folder's journal, so that a run again skips the files done
(`force` converts them again, `retry_failed` only the failed ones).

`library` is a Library read from a file, or the file's path. `command` is
"convert" (default), "upgrade", "lights" or "check". `progress`, when given, is
called as progress(done, total, path) as each file finishes (an exception it
raises is raised once the batch is over). Returns the Report: to_dict() is the
command line's JSON report of the batch, report.batch its answer. The workers
are the quenasset tool's (found beside the module's build, or installed; the
QUENASSET_TOOL environment variable names another).)");
}
