// The console handler of a run: log records written through tqdm's writer
// to standard error, so that they never garble the loaders' progress bars.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::log_setup {
namespace py = pybind11;

// logging.Handler.__init__(self, level).
void init_console_handler(py::handle self, py::handle level);

// Formats `record` and writes it with `tqdm_class.write` to sys.stderr as it
// is now, then flushes the handler. An ordinary failure goes to the handler's
// handleError, as logging's own handlers report a failed write;
// KeyboardInterrupt and SystemExit propagate.
void emit_to_console(py::handle self, py::handle record, py::handle tqdm_class);

}  // namespace plixa::log_setup
