/*
 * Exposes save_regional_data to Python. The lambda takes every argument as a plain object, so
 * pybind11 rejects no type up front, and puts only debug through truthy; the others go on
 * untouched, and the function's result goes back to the caller.
 */
#include <pybind11/pybind11.h>

#include "io_bindings.hpp"
#include "plixa/core/objects.hpp"
#include "regional_means.hpp"

namespace plixa::io {

void register_regional_means(py::module_& m) {
    // Only debug may be left out. The order of the py::arg names must match the lambda's
    // parameters, since pybind11 pairs them by position.
    m.def(
        "save_regional_data",
        [](const py::object& df, const py::object& region, const py::object& var,
           const py::object& time_avg, const py::object& output_base,
           const py::object& save_data_format, const py::object& station_coords,
           const py::object& debug) {
            return save_regional_data(df, region, var, time_avg, output_base, save_data_format,
                                      station_coords, truthy(debug));
        },
        py::arg("df"), py::arg("region"), py::arg("var"), py::arg("time_avg"),
        py::arg("output_base"), py::arg("save_data_format"), py::arg("station_coords"),
        py::arg("debug") = false,
        "Write the regional mean series of column var (mean over all stations per time)\n"
        "with the stations' bounding box to\n"
        "'<output_base>_<region>_<var>_<time_avg>_regional_mean.csv' (or '.nc' for any\n"
        "other format word). Stations across the zero meridian give lon_min above\n"
        "lon_max. Nothing is written when the stations give no bounding box.");
}

}  // namespace plixa::io
