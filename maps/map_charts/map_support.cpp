#include "map_support.hpp"

#include <Python.h>

#include "plixa/core.hpp"

namespace plixa::maps {
py::object style_name(const char* name) { return import_now("plixa.py.style").attr(name); }

bool config_given(py::handle config) { return !config.is_none() && truthy(config); }

py::object config_get(py::handle config, const char* key, py::handle fallback) {
    return config.attr("get")(key, fallback);
}

bool config_flag(py::handle config, const char* key, bool fallback) {
    return truthy(config_get(config, key, py::bool_(fallback)));
}

double as_double(py::handle value) {
    const double result = PyFloat_AsDouble(value.ptr());
    if (result == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    return result;
}

std::string format_exp(double value, int digits) {
    char* text = PyOS_double_to_string(value, 'e', digits, 0, nullptr);
    if (text == nullptr) throw py::error_already_set();
    std::string result(text);
    PyMem_Free(text);
    return result;
}

std::string number_text(py::handle value) { return py_str(value); }

std::string strftime(py::handle value, const char* form) {
    return py_str(value.attr("strftime")(form));
}

py::handle pyplot() { return cached_module("matplotlib.pyplot"); }

}  // namespace plixa::maps
