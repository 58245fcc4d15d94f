/*
 * Takes one station's series through xarray's own selection or interpolation. The longitude is
 * first brought to the grid's convention, then the level is chosen, and both join the latitude in
 * one selection by label. Errors up to that point propagate; those of the guarded part are logged
 * and give None.
 */
#include "gridded_series.hpp"

#include "dataset_support.hpp"
#include "level_choice.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/levels.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"

namespace plixa::stations {

// Both ends are inclusive, and the whole axis decides: a grid from 0 to 180 passes, one with a
// single negative longitude does not.
bool grid_is_0_360(py::handle ds, py::handle lon_coord_name) {
    if (!has_coordinate(ds, lon_coord_name)) return false;
    py::object values = ds[lon_coord_name].attr("values");
    return truthy(values.attr("min")().attr("__ge__")(0)) &&
           truthy(values.attr("max")().attr("__le__")(360));
}

py::object extract_gridded_timeseries(const GriddedRequest& r) {
    if (r.debug)
        log::debug("Extracting gridded timeseries for var=" + py_str(r.variable) +
                   " at lat=" + py_str(r.lat) + ", lon=" + py_str(r.lon));
    py::object lon = r.lon;
    if (grid_is_0_360(r.ds, r.lon_coord_name) &&
        PyObject_RichCompareBool(lon.ptr(), py::int_(0).ptr(), Py_LT) == 1) {
        lon = lon + py::int_(360);
        if (r.debug)
            log::debug("  Converted longitude " + py_str(r.lon) + "° to " + py_str(lon) +
                       "° for 0-360 grid");
    }
    // A failed comparison returns -1 rather than 1 and leaves the Python error set; it is raised
    // here.
    if (PyErr_Occurred()) throw py::error_already_set();
    py::dict selection;
    selection[r.lat_coord_name] = r.lat;
    selection[r.lon_coord_name] = lon;
    const std::string level_dim = level_dimension_of(r.ds);
    if (!level_dim.empty()) {
        const std::size_t position = level_position(r.ds, level_dim, r.model_level, r.debug);
        // The level goes in as its coordinate value, not its position, because sel and interp both
        // work on labels.
        selection[py::str(level_dim)] = r.ds[py::str(level_dim)].attr("values")[py::int_(position)];
    }
    return guarded(
        [&]() -> py::object {
            py::dict method = own_global("get_interpolation_method")(
                r.config, py::arg("method_type") = "spatial");
            py::object data = r.ds[r.variable];
            py::object point;
            if (text_equals(method["operation"], "sel")) {
                point = data.attr("sel")(selection, py::arg("method") = method["method"]);
            } else {
                py::dict kwargs = method["kwargs"];
                point = data.attr("interp")(selection, py::arg("method") = method["method"],
                                            py::arg("kwargs") = kwargs);
            }
            py::dict columns;
            columns["time"] = r.ds["time"].attr("values");
            // The table needs one-dimensional columns of equal length, so a point that keeps a
            // further dimension fails here and ends in the branch below.
            columns["value"] = point.attr("values");
            return cached_attr("pandas", "DataFrame")(columns);
        },
        [&](const Failure& failure) -> py::object {
            // The message shows the longitude after the shift, the one actually looked up.
            log::error("Failed to extract gridded timeseries for " + py_str(r.variable) + " at (" +
                       py_str(r.lat) + "," + py_str(lon) + "): " + failure.message());
            return py::none();
        });
}

}  // namespace plixa::stations
