/*
 * Writes a formatted log record through the progress-bar class and passes a failure on to the
 * handler's own error hook. C++ has no `except` block to make that failure visible to Python code,
 * so a scoped object installs it for the length of the hook call and then puts the earlier state
 * back.
 */
#include "console_handler.hpp"

#include <Python.h>

#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"

namespace plixa::log_setup {
namespace {

// Makes `failure` the exception being handled, as inside an `except` block,
// for as long as it lives: handleError reads it through sys.exc_info().
class HandledException {
public:
    explicit HandledException(const Failure& failure) {
        PyErr_GetExcInfo(&saved_type_, &saved_value_, &saved_trace_);
        // PyErr_SetExcInfo takes over the references it is given, hence the inc_ref on type and
        // value; PyException_GetTraceback already returns a new one.
        PyErr_SetExcInfo(failure.type.inc_ref().ptr(), failure.value.inc_ref().ptr(),
                         PyException_GetTraceback(failure.value.ptr()));
    }
    ~HandledException() { PyErr_SetExcInfo(saved_type_, saved_value_, saved_trace_); }
    // A copy would give the same saved references back twice.
    HandledException(const HandledException&) = delete;
    HandledException& operator=(const HandledException&) = delete;

private:
    PyObject* saved_type_ = nullptr;
    PyObject* saved_value_ = nullptr;
    PyObject* saved_trace_ = nullptr;
};

}  // namespace

void init_console_handler(py::handle self, py::handle level) {
    cached_attr("logging", "Handler").attr("__init__")(self, level);
}

void emit_to_console(py::handle self, py::handle record, py::handle tqdm_class) {
    guarded(
        [&] {
            py::object text = self.attr("format")(record);
            tqdm_class.attr("write")(text, py::arg("file") = cached_module("sys").attr("stderr"));
            self.attr("flush")();
        },
        [&](const Failure& failure) {
            HandledException handling(failure);
            self.attr("handleError")(record);
        });
}

}  // namespace plixa::log_setup
