#pragma once
#include <pybind11/pybind11.h>

#include <string>

namespace plixa {
namespace py = pybind11;

// Logging through Python's logging module. With `logger` null the records go
// to the root logger through the module-level functions (logging.info, ...),
// exactly as a Python module calling them would; otherwise through
// logging.getLogger(logger). Messages are passed as preformatted text (no
// %-arguments), so a "%" in them is harmless. Needs the GIL.
namespace log {

enum Level : int { DEBUG = 10, INFO = 20, WARNING = 30, ERROR = 40, CRITICAL = 50 };

void write(int level, const std::string& message, const char* logger = nullptr);
inline void debug(const std::string& m, const char* logger = nullptr) { write(DEBUG, m, logger); }
inline void info(const std::string& m, const char* logger = nullptr) { write(INFO, m, logger); }
inline void warning(const std::string& m, const char* logger = nullptr) {
    write(WARNING, m, logger);
}
inline void error(const std::string& m, const char* logger = nullptr) { write(ERROR, m, logger); }

// Logs `message` at `level` with the traceback of `exception` (exc_info=...),
// as logging.exception does inside an except block.
void with_traceback(int level, const std::string& message, py::handle exception,
                    const char* logger = nullptr);

// Whether a record at `level` would be handled; check it before building
// expensive debug text inside loops.
bool enabled(int level, const char* logger = nullptr);

// Logs `message` at `level` once in a run: a later call with the same `key`
// logs nothing, in this process and in the figure processes forked from it
// after it logged. The key travels with the record (attribute "plixa_once"),
// so that of the records that forked processes send back (each may log it
// once) the run's log keeps the first alone. The keys are kept on the package
// (`plixa.py._logged_once`), shared by every module.
void once(int level, const std::string& key, const std::string& message,
          const char* logger = nullptr);

// Forgets the keys of `once`: a new log (the log of the next task) gets each
// such message again.
void forget_once();

// Hands a record that another process made (the mapping of its attributes,
// as logging.makeLogRecord takes it) to the logger it names, as a queue
// listener does; a record of a `once` key that was logged here already is
// dropped.
void handle_record(py::handle attributes);

}  // namespace log
}  // namespace plixa
