#pragma once
#include <pybind11/pybind11.h>

#include <optional>
#include <type_traits>
#include <utility>

#include "plixa/core/guard.hpp"
#include "plixa/core/objects.hpp"

namespace plixa {
namespace py = pybind11;

// Python's try/finally and `with` for C++ code that calls Python. Need the GIL.

// try: body() finally: cleanup(). The cleanup runs whether the body returns
// or raises; an error of the cleanup itself propagates in place of the
// body's, as in Python.
template <class Body, class Cleanup>
auto run_finally(Body&& body, Cleanup&& cleanup) -> decltype(body()) {
    using Result = decltype(body());
    if constexpr (std::is_void_v<Result>) {
        try {
            body();
        } catch (...) {
            cleanup();
            throw;
        }
        cleanup();
    } else {
        std::optional<Result> result;
        try {
            result.emplace(body());
        } catch (...) {
            cleanup();
            throw;
        }
        cleanup();
        return std::move(*result);
    }
}

// body(), and only when it raises, cleanup() before the error propagates
// (an object made for the body closed when the body fails, say).
template <class Body, class Cleanup>
auto cleanup_on_failure(Body&& body, Cleanup&& cleanup) -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        cleanup();
        throw;
    }
}

// `with manager as value: body(value)`. __enter__ and __exit__ are looked up
// on the manager's type, as the with statement does; __exit__ receives the
// real exception (type, value, traceback) the body raised, C++ exceptions as
// the Python exceptions pybind11 makes of them, and when it returns a true
// value the error is suppressed (the result is then a default value: None
// for an object). Otherwise the body's error propagates unchanged.
template <class Body>
auto with_context(py::handle manager, Body&& body) -> decltype(body(std::declval<py::object>())) {
    using Result = decltype(body(std::declval<py::object>()));
    py::object type = py::reinterpret_borrow<py::object>(py::type::handle_of(manager));
    py::object exit = type.attr("__exit__");
    py::object value = type.attr("__enter__")(manager);
    std::optional<std::conditional_t<std::is_void_v<Result>, int, Result>> result;
    try {
        if constexpr (std::is_void_v<Result>)
            body(value);
        else
            result.emplace(body(value));
    } catch (...) {
        const Failure failure = exception_in_flight();
        if (!truthy(
                exit(manager, failure.type, failure.value, failure.value.attr("__traceback__"))))
            throw;
        if constexpr (std::is_same_v<Result, py::object>)
            return py::none();
        else
            return Result();
    }
    exit(manager, py::none(), py::none(), py::none());
    if constexpr (!std::is_void_v<Result>) return std::move(*result);
}

}  // namespace plixa
