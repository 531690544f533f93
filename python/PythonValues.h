// SPDX-License-Identifier: Apache-2.0
#pragma once

// Values of the engine handed to Python: JSON values of the report as dicts, lists and scalars,
// property values as bool, int, float, str, tuples, lists, bytes and Distance.

#include <pybind11/pybind11.h>

#include <nlohmann/json.hpp>

#include "tools/engine/PropertyValue.h"

namespace quenasset_python {

/// A distance: a value in a unit, as a property of a scene holds it.
struct Distance {
    double value = 0.0;
    std::string unit;
};

/// `value` as Python data: objects as dicts (in key order), arrays as lists, null as None.
pybind11::object JsonToPython(const nlohmann::ordered_json& value);

/// `value` as Python data (see `quenasset.Object.properties`).
pybind11::object PropertyToPython(const quenasset_tool::PropertyValue& value);

/// Registers `Distance` with the module.
void BindValues(pybind11::module_& module);

}  // namespace quenasset_python
