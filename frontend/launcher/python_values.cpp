/*
 * Checks Python values and reads or changes the process environment for the rest of the front end.
 * Type failures are thrown as py::type_error, which pybind11 turns into TypeError. Environment
 * changes go through os.environ, so Python code and processes started later with the inherited
 * environment both see them.
 */
#include "python_values.hpp"

#include "plixa/core/imports.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"

namespace plixa::launcher {

void require_exact(py::handle value, PyTypeObject* type, const char* argument, const char* kind) {
    if (Py_TYPE(value.ptr()) == type) return;
    throw py::type_error(std::string(argument) + " must be " + kind + ", not " + type_name(value));
}

void require_exact_or_none(py::handle value, PyTypeObject* type, const char* argument,
                           const char* kind) {
    if (value.is_none() || Py_TYPE(value.ptr()) == type) return;
    throw py::type_error(std::string(argument) + " must be " + kind + " or None, not " +
                         type_name(value));
}

void require_str_items(py::handle items, const char* argument) {
    // reinterpret_borrow checks nothing, so the caller must have passed `items` through
    // require_list first.
    py::list list = py::reinterpret_borrow<py::list>(items);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!PyUnicode_CheckExact(list[i].ptr()))
            throw py::type_error(std::string(argument) + "[" + std::to_string(i) +
                                 "] must be a str, not " + type_name(list[i]));
    }
}

bool is_nonempty_text(py::handle value) {
    // None and other types give false rather than an error, so optional settings can be tested
    // directly.
    return PyUnicode_Check(value.ptr()) && PyUnicode_GetLength(value.ptr()) > 0;
}

bool is_placeholder(py::handle slot) { return slot.attr("lower")().equal(py::str("none")); }

namespace {
// The attribute is read at each call, so a replaced os.environ is respected.
py::object environ() { return cached_module("os").attr("environ"); }
}  // namespace

std::optional<std::string> environment_value(const char* name) {
    py::object value = environ().attr("get")(name);
    // An unset variable gives nullopt, while one set to empty text gives an empty string.
    if (value.is_none()) return std::nullopt;
    return utf8_bytes(value);
}

void set_environment(const char* name, py::handle value) { environ()[py::str(name)] = value; }

void set_environment(const char* name, const std::string& value) {
    set_environment(name, str_from_utf8(value));
}

// The None default makes removing an unset variable harmless.
void remove_environment(const char* name) { environ().attr("pop")(name, py::none()); }

}  // namespace plixa::launcher
