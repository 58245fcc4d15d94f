// The run's logging: the root logger writes to an appended log file and to
// the console, both in one line format.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::log_setup {
namespace py = pybind11;

extern const char* const kLineFormat;  // "[%(asctime)s] %(levelname)s: %(message)s"
extern const char* const kDateFormat;  // "%Y-%m-%d %H:%M:%S"

// Configures the root logger: level DEBUG or INFO, a file handler appending
// to `log_file_path` and a `console_handler_class` handler, in that order.
// The log file is opened before anything changes, so a path that cannot be
// opened raises the OSError and leaves the previous logging as it was. The
// handlers it replaces are closed.
void setup_logging(py::handle log_file_path, bool debug, py::handle console_handler_class);

}  // namespace plixa::log_setup
