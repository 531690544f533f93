// SPDX-License-Identifier: Apache-2.0
#include "PythonValues.h"

#include <cmath>
#include <sstream>

namespace py = pybind11;

namespace quenasset_python {

namespace {

// Text the engine made; bytes that are not UTF-8 are replaced, as the command line's report
// replaces them.
py::str Text(const std::string& text) {
    // The explicit length keeps embedded zero bytes, and "replace" turns malformed sequences into
    // U+FFFD instead of raising.
    PyObject* decoded = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()),
                                             "replace");
    // A null result comes with a Python error already set, for instance when memory runs out; the
    // exception carries that error to the caller.
    if (decoded == nullptr)
        throw py::error_already_set();
    // The decode call returned a new reference, so it is stolen here; borrowing it would add a
    // second count and leak the string.
    return py::reinterpret_steal<py::str>(decoded);
}

}  // namespace

// Recurses once per nesting level and builds fresh Python objects, so the caller must hold the
// GIL.
py::object JsonToPython(const nlohmann::ordered_json& value) {
    using Type = nlohmann::ordered_json::value_t;
    switch (value.type()) {
        case Type::null:
        case Type::discarded:
            return py::none();
        case Type::boolean:
            return py::bool_(value.get<bool>());
        case Type::number_integer:
            return py::int_(value.get<long long>());
        // Kept apart from the signed case because values above the signed range would turn
        // negative there: 18446744073709551615 would come out as -1.
        case Type::number_unsigned:
            return py::int_(value.get<unsigned long long>());
        case Type::number_float:
            return py::float_(value.get<double>());
        case Type::string:
            return Text(value.get_ref<const std::string&>());
        case Type::array: {
            py::list list;
            for (const auto& item : value)
                list.append(JsonToPython(item));
            return std::move(list);
        }
        case Type::object: {
            py::dict dict;
            // Insertion follows the document's order, which the dict keeps. Keys that differ only
            // in malformed bytes can decode to the same text, and then the later value wins.
            for (const auto& [key, item] : value.items())
                dict[Text(key)] = JsonToPython(item);
            return std::move(dict);
        }
        case Type::binary:
            break;
    }
    return py::none();
}

py::object PropertyToPython(const quenasset_tool::PropertyValue& value) {
    using Kind = quenasset_tool::PropertyValue::Kind;
    switch (value.kind) {
        case Kind::None:
            return py::none();
        case Kind::Bool:
            return py::bool_(value.boolean);
        case Kind::Integer:
            return py::int_(value.integer);
        case Kind::Unsigned:
            return py::int_(value.unsignedInteger);
        case Kind::Real:
            return py::float_(value.real);
        case Kind::Text:
            return Text(value.text);
        case Kind::Reals: {
            // The tuple is created at its final size with unfilled slots, so the loop must set
            // every index before the tuple is handed out.
            py::tuple tuple(value.reals.size());
            for (std::size_t i = 0; i < value.reals.size(); ++i)
                tuple[i] = py::float_(value.reals[i]);
            return std::move(tuple);
        }
        case Kind::List: {
            py::list list;
            for (const auto& item : value.items)
                list.append(PropertyToPython(item));
            return std::move(list);
        }
        case Kind::Bytes:
            // Shares the `text` field with the text kind but skips decoding, so the bytes arrive
            // unchanged.
            return py::bytes(value.text);
        case Kind::Distance:
            // This cast works only once `BindValues` has registered the class; before that it
            // throws.
            return py::cast(Distance{value.real, value.text});
    }
    return py::none();
}

void BindValues(py::module_& module) {
    py::class_<Distance>(module, "Distance",
                         "A distance as a scene property holds it: a value in a unit "
                         "(for example Distance(2.5, \"m\")).")
        .def(py::init([](double value, std::string unit) { return Distance{value, std::move(unit)}; }),
             py::arg("value"), py::arg("unit"))
        .def_readonly("value", &Distance::value, "The number, in `unit`.")
        .def_readonly("unit", &Distance::unit, "The unit's name (\"m\", \"cm\", \"inch\", ...).")
        .def("__eq__",
             [](const Distance& self, const py::object& other) -> py::object {
                 // Returning NotImplemented lets Python try the other operand and then fall back
                 // to identity, so comparing with a plain number gives False, not an error.
                 if (!py::isinstance<Distance>(other))
                     return py::reinterpret_borrow<py::object>(Py_NotImplemented);
                 const Distance& that = other.cast<const Distance&>();
                 // Units are compared as text without conversion: Distance(1, "m") and
                 // Distance(100, "cm") are unequal.
                 return py::bool_(self.value == that.value && self.unit == that.unit);
             })
        .def("__hash__",
             [](const Distance& self) {
                 // Hashes the same pair that equality compares, so equal distances share a hash;
                 // the read-only fields keep it stable while the object is a dict key.
                 return py::hash(py::make_tuple(self.value, self.unit));
             })
        .def("__repr__", [](const Distance& self) {
            // Python's own repr does the number formatting and the quoting, giving for example
            // Distance(2.5, 'm').
            return "Distance(" + py::repr(py::float_(self.value)).cast<std::string>() + ", " +
                   py::repr(py::str(self.unit)).cast<std::string>() + ")";
        });
}

}  // namespace quenasset_python
