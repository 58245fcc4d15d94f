/*
 * Binds the extraction of one station's series from a gridded dataset into the Python module under
 * a single name. The lambda gathers its nine arguments into one request, and the result of
 * extract_gridded_timeseries goes back to Python as it is.
 */
#include "gridded_series.hpp"
#include "plixa/core/objects.hpp"
#include "stations_bindings.hpp"

namespace plixa::stations {

void register_gridded_series(py::module_& m) {
    m.def(
        "extract_gridded_timeseries",
        [](py::object ds, py::object variable, py::object lat, py::object lon,
           py::object model_level, py::object lat_coord_name, py::object lon_coord_name,
           py::object config, py::object debug) {
            // The braces fill the request by position, and eight of the nine values are plain
            // py::object, so two swapped names would still compile. Only debug becomes a C++ bool
            // here, by truthiness.
            return extract_gridded_timeseries({ds, variable, lat, lon, model_level, lat_coord_name,
                                               lon_coord_name, config, truthy(debug)});
        },
        py::arg("ds"), py::arg("variable"), py::arg("lat"), py::arg("lon"), py::arg("model_level"),
        py::arg("lat_coord_name"), py::arg("lon_coord_name"), py::arg("config") = py::none(),
        py::arg("debug") = false,
        "One station's series from a gridded model dataset.\n\n"
        "A negative station longitude is moved up by 360 on a 0..360 grid; a level\n"
        "dimension gives the surface level (or model_level, checked); the cell is\n"
        "selected or interpolated by the configured spatial method. Returns a\n"
        "pandas DataFrame with 'time' (the dataset's time coordinate) and 'value',\n"
        "or None when the selection fails (logged).");
}

}  // namespace plixa::stations
