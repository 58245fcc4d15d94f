#pragma once
#include <pybind11/pybind11.h>

#include <exception>
#include <string>
#include <utility>

namespace plixa {
namespace py = pybind11;

// An ordinary failure (a Python `Exception`, or a C++ exception turned into
// the Python exception pybind11 would raise for it), held as the Python
// exception object with its traceback attached.
struct Failure {
    py::object type;
    py::object value;

    std::string message() const;    // str(exception)
    std::string type_name() const;  // e.g. "ValueError"
    bool is(py::handle exception_type) const;
};

// The exception in flight (call it inside a catch block) as the Python
// exception pybind11 raises for it where it leaves a bound function: Python
// errors as they are (BaseExceptions too); std::invalid_argument,
// domain_error, length_error and range_error as ValueError, out_of_range as
// IndexError, overflow_error as OverflowError, bad_alloc as MemoryError, any
// other exception as RuntimeError with its what() text.
Failure exception_in_flight();

// Classifies the exception in flight (call it inside a catch block).
// Returns the failure, translated as exception_in_flight() does, for
// ordinary exceptions; KeyboardInterrupt, SystemExit and other
// BaseExceptions that are not `Exception`, and C++ exceptions that are not
// std::exception (control flow of the caller's own), are rethrown unchanged.
Failure capture_failure();

// Runs `body()`. An ordinary failure goes to `on_failure(const Failure&)`,
// whose result is returned instead: the "log it and return an empty result"
// rule of the operations. Everything else propagates.
template <class Body, class OnFailure>
auto guarded(Body&& body, OnFailure&& on_failure) -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        Failure failure = capture_failure();
        return on_failure(failure);
    }
}

// PyErr_SetObject(type, message) with the message decoded as shown_str does
// (lone surrogates kept, other undecodable bytes escaped), where
// PyErr_SetString would fail on such text.
void set_python_error(PyObject* type, const char* message);

// The Python type of one of pybind11's builtin exceptions (py::value_error
// is ValueError, ...); null for its casting errors.
PyObject* builtin_exception_type(const py::builtin_exception& error);

// An exception translator (registered by begin_module for every module) that
// raises C++ exceptions leaving a bound function as exception_in_flight()
// translates them, so that their messages may hold any text.
void translate_cpp_exception(std::exception_ptr error);

// Raises `failure` again in Python, unchanged.
[[noreturn]] void reraise(const Failure& failure);

}  // namespace plixa
