/*
 * Puts the saving and loading of matched files within reach of Python. Both wrappers only turn
 * `debug` into a bool and hand the other arguments on as Python objects, so format words and paths
 * are judged by the functions they call.
 */
#include <pybind11/pybind11.h>

#include "matched_bindings.hpp"
#include "matched_files.hpp"
#include "plixa/core/objects.hpp"

namespace plixa::matched {

void register_matched_files(py::module_& m) {
    m.def(
        "save_matched_data",
        [](const py::object& matched_list, const py::object& output_base,
           const py::object& save_data_format, const py::object& debug) {
            // `debug` arrives as an object and counts by its truth value; a C++ bool parameter
            // would refuse a string, for instance.
            return save_matched_data(matched_list, output_base, save_data_format, truthy(debug));
        },
        py::arg("matched_list"), py::arg("output_base"), py::arg("save_data_format") = "csv",
        py::arg("debug") = false,
        "Save a list of matched records (mappings with 'station_id' and 'time') to\n"
        "'<output_base>.csv' (format 'csv') or '<output_base>.nc' ('nc' or 'netcdf'; the\n"
        "word in any case), the NetCDF form on the dimensions station_id and time.\n"
        "Records keyed by 'site_id' are saved under 'station_id'. An empty list or an\n"
        "unknown format word is printed and nothing is written. Returns None.");
    // The result is either a table or None, so callers have to test for None before using it.
    m.def(
        "load_matched_data",
        [](const py::object& file_path, const py::object& debug) {
            return load_matched_data(file_path, truthy(debug));
        },
        py::arg("file_path"), py::arg("debug") = false,
        "Read a matched file ('.csv' or '.nc') as a table with 'time' as date-times;\n"
        "None, after a printed line, for a missing file or another extension.");
}

}  // namespace plixa::matched
