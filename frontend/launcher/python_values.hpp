// What the front end needs of Python values: exact-type argument checks,
// the process environment (os.environ) and paths (os.path).
#pragma once
#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include "plixa/core/errors.hpp"

namespace plixa::launcher {
namespace py = pybind11;

// TypeError "<argument> must be <kind>, not <type>" unless `value` is
// exactly of `type` (a subclass is refused too).
void require_exact(py::handle value, PyTypeObject* type, const char* argument, const char* kind);
inline void require_str(py::handle value, const char* argument) {
    require_exact(value, &PyUnicode_Type, argument, "a str");
}
inline void require_list(py::handle value, const char* argument) {
    require_exact(value, &PyList_Type, argument, "a list");
}
inline void require_dict(py::handle value, const char* argument) {
    require_exact(value, &PyDict_Type, argument, "a dict");
}
// The same, with None allowed.
void require_exact_or_none(py::handle value, PyTypeObject* type, const char* argument,
                           const char* kind);

// TypeError unless every item of the list `items` is exactly a str.
void require_str_items(py::handle items, const char* argument);

// Whether `value` is a str holding at least one character.
bool is_nonempty_text(py::handle value);

// The lower-cased text of an experiment slot is "none": a placeholder.
bool is_placeholder(py::handle slot);

// os.environ as it is now.
std::optional<std::string> environment_value(const char* name);
void set_environment(const char* name, py::handle value);
void set_environment(const char* name, const std::string& value);
void remove_environment(const char* name);

}  // namespace plixa::launcher
