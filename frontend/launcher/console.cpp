/*
 * Writes time-stamped console lines and ends the process through a Python exception; both go
 * through the interpreter, so the caller must hold the GIL.
 */
#include "console.hpp"

#include "plixa/core/imports.hpp"
#include "plixa/core/output.hpp"

namespace plixa::launcher {

std::string log_timestamp() {
    return cached_attr("time", "strftime")("%Y-%m-%d %H:%M:%S").cast<std::string>();
}

void print_message(const char* level, const std::string& text) {
    print_stdout("[" + log_timestamp() + "] [" + level + "] " + text);
}

void exit_process(int status) {
    // error_already_set takes over the pending Python error, so it must be set before the throw.
    PyErr_SetObject(PyExc_SystemExit, py::int_(status).ptr());
    throw py::error_already_set();
}

}  // namespace plixa::launcher
