/*
 * Passes messages to Python's logging, through the module's own functions when logger is null and
 * through the named logger otherwise. once() and handle_record() share one set of keys, so a
 * message logged by either is dropped when its key comes up again. Everything here calls Python
 * and needs the GIL.
 */
#include "plixa/core/log.hpp"

#include "plixa/core/imports.hpp"
#include "plixa/core/utf8.hpp"

namespace plixa::log {
namespace {

const char* function_name(int level) {
    switch (level) {
        case DEBUG: return "debug";
        case INFO: return "info";
        case WARNING: return "warning";
        case ERROR: return "error";
        default: return "critical";
    }
}

constexpr const char* kOnceKey = "plixa_once";

// The once keys of the run, kept on the package so that every module (each
// links its own copy of this library) shares them.
py::set logged_once() {
    py::module_ package = py::module_::import("plixa.py");
    if (!py::hasattr(package, "_logged_once")) package.attr("_logged_once") = py::set();
    return package.attr("_logged_once");
}

py::object target(const char* logger) {
    if (logger == nullptr) return py::reinterpret_borrow<py::object>(cached_module("logging"));
    return cached_attr("logging", "getLogger")(logger);
}

}  // namespace

void write(int level, const std::string& message, const char* logger) {
    py::object sink = target(logger);
    py::str text = shown_str(message);
    // function_name() answers "critical" for any level it does not list, so other levels must go
    // through log(), which keeps their number.
    if (level == DEBUG || level == INFO || level == WARNING || level == ERROR ||
        level == CRITICAL) {
        sink.attr(function_name(level))(text);
    } else {
        sink.attr("log")(level, text);
    }
}

void with_traceback(int level, const std::string& message, py::handle exception,
                    const char* logger) {
    py::object sink = target(logger);
    sink.attr("log")(level, shown_str(message), py::arg("exc_info") = exception);
}

bool enabled(int level, const char* logger) {
    // The logging module has no isEnabledFor, so a null logger asks the root logger here.
    py::object instance = logger == nullptr ? cached_attr("logging", "getLogger")()
                                            : cached_attr("logging", "getLogger")(logger);
    return instance.attr("isEnabledFor")(level).cast<bool>();
}

void once(int level, const std::string& key, const std::string& message, const char* logger) {
    py::set keys = logged_once();
    py::str name = shown_str(key);
    if (keys.contains(name)) return;
    // Marked before logging, so the key is used up even if the level is disabled.
    keys.add(name);
    py::dict extra;
    // The extra entry becomes an attribute of the log record, where handle_record() looks for the
    // key.
    extra[kOnceKey] = name;
    target(logger).attr("log")(level, shown_str(message), py::arg("extra") = extra);
}

void forget_once() {
    py::module_ package = py::module_::import("plixa.py");
    if (py::hasattr(package, "_logged_once")) package.attr("_logged_once") = py::set();
}

void handle_record(py::handle attributes) {
    py::object record = cached_attr("logging", "makeLogRecord")(attributes);
    if (py::hasattr(record, kOnceKey)) {
        py::set keys = logged_once();
        py::object key = record.attr(kOnceKey);
        if (keys.contains(key)) return;
        keys.add(key);
    }
    py::object name = record.attr("name");
    py::handle getter = cached_attr("logging", "getLogger");
    // In some Python versions getLogger("root") gives a separate logger of that name, so the root
    // logger is asked for without a name.
    py::object logger = py::str(name).cast<std::string>() == "root" ? getter() : getter(name);
    logger.attr("handle")(record);
}

}  // namespace plixa::log
