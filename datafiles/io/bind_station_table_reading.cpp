/*
 * Exposes read_data to Python with only the file base required; the format defaults to csv and
 * both switches to false. The lambda puts debug through truthy but hands return_units on as the
 * object it received.
 */
#include <pybind11/pybind11.h>

#include "io_bindings.hpp"
#include "plixa/core/objects.hpp"
#include "station_tables.hpp"

namespace plixa::io {

void register_station_table_reading(py::module_& m) {
    m.def(
        "read_data",
        [](const py::object& input_file_base, const py::object& data_format,
           const py::object& debug, const py::object& return_units) {
            // The result is passed back as it comes, since it is a table or a pair depending on
            // return_units.
            return read_data(input_file_base, data_format, truthy(debug), return_units);
        },
        py::arg("input_file_base"), py::arg("data_format") = "csv", py::arg("debug") = false,
        py::arg("return_units") = false,
        "Read the station table '<input_file_base>.<data_format>' ('csv' or 'nc').\n\n"
        "CSV: a 'time' column is parsed as date-times. NetCDF: the dataset as a table\n"
        "with its dimension coordinates as leading columns. With return_units and 'nc'\n"
        "the result is (table, {data variable: units}); so it is for a CSV file that this\n"
        "process wrote with units (a CSV file holds none). A missing file raises\n"
        "FileNotFoundError; other failures are printed and raised again.");
}

}  // namespace plixa::io
