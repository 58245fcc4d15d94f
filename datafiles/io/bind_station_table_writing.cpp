/*
 * Exposes save_data to Python and publishes the default references text beside it. The lambda puts
 * debug through truthy and forwards the other arguments as objects, so a None for the units or the
 * global attributes reaches save_data as None.
 */
#include <pybind11/pybind11.h>

#include "io_bindings.hpp"
#include "plixa/core/objects.hpp"
#include "station_tables.hpp"

namespace plixa::io {

void register_station_table_writing(py::module_& m) {
    // This is an ordinary module attribute: Python code can read or rebind it, and rebinding
    // leaves the C++ constant as it was.
    m.attr(kReferencesSetting) = kDefaultReferences;
    m.def(
        "save_data",
        [](const py::object& df, const py::object& output_file_base, const py::object& save_format,
           const py::object& debug, const py::object& variable_units,
           const py::object& global_attributes) {
            return save_data(df, output_file_base, save_format, truthy(debug), variable_units,
                             global_attributes);
        },
        py::arg("df"), py::arg("output_file_base"), py::arg("save_format"),
        py::arg("debug") = false, py::arg("variable_units") = py::none(),
        py::arg("global_attributes") = py::none(),
        "Write the table df to '<output_file_base>.csv' or '.nc'.\n\n"
        "NetCDF files get the cleaned units of variable_units on numeric variables and\n"
        "global_attributes (or the default set) as global attributes. The file is\n"
        "written beside the target and renamed into place. A failure is printed as\n"
        "'[ERROR] Failed to save station data to ...', logged, and not raised; the\n"
        "result is always None.");
}

}  // namespace plixa::io
