#include "scatter_support.hpp"

#include <array>

namespace plixa::scatter {
namespace {

PyObject* g_module = nullptr;

// Offsets, not factors: the pairs whose conversion shifts the values.
const std::array<std::pair<const char*, const char*>, 8> kAdditiveUnitPairs = {{
    {"K", "degC"},
    {"degC", "K"},
    {"K", "\u00b0C"},
    {"\u00b0C", "K"},
    {"K", "celsius"},
    {"celsius", "K"},
    {"K", "c"},
    {"c", "K"},
}};

}  // namespace

void set_module(const py::module_& module) {
    if (g_module == nullptr) g_module = py::object(module).release().ptr();
}

py::object module_attr(const char* name) {
    return py::reinterpret_borrow<py::object>(g_module).attr(name);
}

py::object map_charts_attr(const char* name) { return import_now("plixa.py.map_charts").attr(name); }

py::object config_get(py::handle config, const char* key, py::handle fallback) {
    return config.attr("get")(key, fallback);
}

py::object config_get(py::handle config, const char* key, const char* fallback) {
    return config.attr("get")(key, py::str(fallback));
}

bool config_flag(py::handle config, const char* key) {
    return truthy(config.attr("get")(key, false));
}

std::string text(py::handle value) { return py_str(value); }

std::string formatted(py::handle value, const char* spec) {
    PyObject* result = PyObject_Format(value.ptr(), py::str(spec).ptr());
    if (result == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(result).cast<std::string>();
}

std::string formatted(double value, const char* spec) { return formatted(py::float_(value), spec); }

std::string date_text(py::handle value, const char* format) {
    return py::str(value.attr("strftime")(format)).cast<std::string>();
}

void register_unit_pairs(py::module_& m) {
    py::list pairs;
    for (const auto& [from, to] : kAdditiveUnitPairs) pairs.append(py::make_tuple(from, to));
    m.attr("_ADDITIVE_UNIT_PAIRS") = py::reinterpret_steal<py::object>(PyFrozenSet_New(pairs.ptr()));
}

bool is_celsius_unit(const std::string& unit) {
    for (const char* spelling :
         {"degC", "degc", "deg C", "deg.C", "\u00b0C", "C", "c", "celsius", "Celsius"})
        if (unit == spelling) return true;
    return false;
}

bool is_celsius_unit(py::handle unit) {
    return is_text(unit) && is_celsius_unit(std::string(utf8_view(unit)));
}

bool is_additive_conversion(const std::string& unit_from, const std::string& unit_to) {
    py::object pairs = module_attr("_ADDITIVE_UNIT_PAIRS");
    if (pairs.contains(py::make_tuple(unit_from, unit_to))) return true;
    return (unit_from == "K" && is_celsius_unit(unit_to)) ||
           (is_celsius_unit(unit_from) && unit_to == "K");
}

std::string traceback_text(py::handle exception) {
    py::list lines = cached_attr("traceback", "format_exception")(exception);
    return py::str("").attr("join")(lines).cast<std::string>();
}

py::handle numpy_attr(const char* name) { return cached_attr("numpy", name); }

Array<double> float64_values(py::handle obj) {
    // The converting constructor raises on failure (ensure() would hand back
    // an empty array).
    return Array<double>(py::reinterpret_borrow<py::object>(obj));
}

}  // namespace plixa::scatter
