/*
 * Bridges the map code to Python: style names and pyplot are fetched when asked for, and numbers
 * and dates become text through Python's own formatting.
 */
#include "map_support.hpp"

#include <Python.h>

#include "plixa/core/imports.hpp"
#include "plixa/core/text.hpp"

namespace plixa::map_charts {
py::object style_name(const char* name) { return import_now("plixa.py.style").attr(name); }

std::string format_exp(double value, int digits) {
    char* text = PyOS_double_to_string(value, 'e', digits, 0, nullptr);
    if (text == nullptr) throw py::error_already_set();
    std::string result(text);
    // The buffer comes from Python's allocator, so it is copied first and must go back through
    // PyMem_Free.
    PyMem_Free(text);
    return result;
}

std::string strftime(py::handle value, const char* form) {
    return py_str(value.attr("strftime")(form));
}

py::handle pyplot() { return cached_module("matplotlib.pyplot"); }

}  // namespace plixa::map_charts
