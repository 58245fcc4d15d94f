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

py::object target(const char* logger) {
    if (logger == nullptr) return py::reinterpret_borrow<py::object>(cached_module("logging"));
    return cached_attr("logging", "getLogger")(logger);
}

}  // namespace

void write(int level, const std::string& message, const char* logger) {
    py::object sink = target(logger);
    py::str text = shown_str(message);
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
    py::object instance = logger == nullptr ? cached_attr("logging", "getLogger")()
                                            : cached_attr("logging", "getLogger")(logger);
    return instance.attr("isEnabledFor")(level).cast<bool>();
}

}  // namespace plixa::log
