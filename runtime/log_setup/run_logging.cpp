#include "run_logging.hpp"

#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/text.hpp"

namespace plixa::log_setup {

const char* const kLineFormat = "[%(asctime)s] %(levelname)s: %(message)s";
const char* const kDateFormat = "%Y-%m-%d %H:%M:%S";

namespace {

// Chatty libraries whose debug and info lines would drown the run's own.
const char* const kQuietedLoggers[] = {"matplotlib", "PIL",      "fiona",
                                       "fiona.env",  "rasterio", "gdal"};

py::object line_formatter() {
    return cached_attr("logging", "Formatter")(kLineFormat, py::arg("datefmt") = kDateFormat);
}

}  // namespace

void setup_logging(py::handle log_file_path, bool debug, py::handle console_handler_class) {
    py::handle logging = cached_module("logging");
    // Any text is written: a name that came from undecodable bytes (a lone
    // surrogate) is escaped rather than dropping its record.
    py::object file_handler = logging.attr("FileHandler")(log_file_path, py::arg("mode") = "a",
                                                          py::arg("errors") = "backslashreplace");

    py::object root = logging.attr("getLogger")();
    root.attr("setLevel")(static_cast<int>(debug ? log::DEBUG : log::INFO));

    // Replaced handlers are closed: a detached file handler would otherwise
    // keep its file open for as long as anything refers to it.
    // A copy: removeHandler shrinks the logger's own list.
    py::object handlers = root.attr("handlers");
    py::list previous = py::reinterpret_steal<py::list>(PySequence_List(handlers.ptr()));
    if (!previous) throw py::error_already_set();
    for (py::handle handler : previous) {
        root.attr("removeHandler")(handler);
        handler.attr("close")();
    }

    file_handler.attr("setFormatter")(line_formatter());
    root.attr("addHandler")(file_handler);
    // What was logged once in an earlier run's log is said again in this one.
    log::forget_once();

    py::object console_handler = console_handler_class();
    console_handler.attr("setFormatter")(line_formatter());
    root.attr("addHandler")(console_handler);

    for (const char* name : kQuietedLoggers)
        logging.attr("getLogger")(name).attr("setLevel")(static_cast<int>(log::WARNING));

    log::info("Logging initialized: " + py_str(log_file_path));
}

}  // namespace plixa::log_setup
