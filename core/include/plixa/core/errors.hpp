#pragma once
#include <pybind11/pybind11.h>

#include <string>

#include "plixa/core/guard.hpp"

namespace plixa {
namespace py = pybind11;

// Raising and describing Python errors as Python code would. Need the GIL.

// `raise exception_type(message)` with the whole message, whatever it holds:
// C++ exceptions carry their text as a C string, so a message that inserts
// outside text (which may hold a NUL) is raised through this instead.
[[noreturn]] void raise_error(py::handle exception_type, const std::string& message);

// `raise exception_type(message) from cause`.
[[noreturn]] void raise_from(py::handle exception_type, const std::string& message,
                             py::handle cause);
[[noreturn]] void raise_from(py::handle exception_type, const std::string& message,
                             const Failure& cause);

// How a type check names the type it got.
enum class TypeWording {
    not_type,  // "<what> must be str, not int" (C functions of Python say so)
    got_type,  // "<what> must be str, got int"
};

// TypeError unless `value` is a str (bytes are not text); the _or_none form
// lets None pass and says "must be str or None".
void require_str(py::handle value, const std::string& what,
                 TypeWording wording = TypeWording::not_type);
void require_str_or_none(py::handle value, const std::string& what,
                         TypeWording wording = TypeWording::not_type);

// The text of traceback.format_exception(exception): the traceback lines
// and the final "<Type>: <message>" line, each ending in a newline.
std::string format_traceback(py::handle exception);

// traceback.print_exception(exception) to sys.stderr as it is now.
void print_traceback(py::handle exception);

}  // namespace plixa
