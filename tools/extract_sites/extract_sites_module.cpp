// plixa.py.extract_sites: the station list tool (plixa-extract-sites).
#include <pybind11/pybind11.h>

#include "extract_sites_bindings.hpp"
#include "plixa/core/module.hpp"

namespace py = pybind11;

PYBIND11_MODULE(extract_sites, m) {
    plixa::begin_module(m, "Station list tool of plixa: station lists from observation archives.");
    plixa::import_libraries({"argparse", "datetime", "glob", "json", "logging", "os", "pathlib",
                             "random", "sys", "warnings", "numpy", "pandas", "netCDF4"});
    // The region table, taken by name: the tool cannot load without it.
    plixa::import_names(m, "plixa.py.style", {"REGION_METADATA"});

    // The tool's console: pandas' chained-assignment warnings silenced, and
    // "[LEVEL] message" records on standard error at info level (unless the
    // root logger is configured already).
    py::module_::import("warnings")
        .attr("filterwarnings")(
            "ignore", py::arg("message") = ".*ChainedAssignmentError.*",
            py::arg("category") = py::module_::import("builtins").attr("FutureWarning"));
    py::module_ logging = py::module_::import("logging");
    logging.attr("basicConfig")(py::arg("level") = logging.attr("INFO"),
                                py::arg("format") = "[%(levelname)s] %(message)s");

    plixa::extract_sites::register_command_line(m);
    plixa::extract_sites::register_discovery(m);
    plixa::extract_sites::register_extraction(m);
    plixa::extract_sites::register_enrichment(m);
    plixa::extract_sites::register_classification(m);
    plixa::extract_sites::register_regions(m);
    plixa::extract_sites::register_station_file(m);
    plixa::extract_sites::register_driver(m);
}
