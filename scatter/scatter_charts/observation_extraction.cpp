/*
 * Takes one variable's values out of a table of station observations, as a flat array without NaN.
 * extract picks the column, builds one mask over the rows from the region and the NaN test, and
 * applies it once to the original values. All arrays are matched by row position, so none may be
 * filtered before that last selection. extract_observation_data guards the whole, and an exception
 * gives the same None as an empty table, an absent column or an empty selection.
 */
#include <pybind11/numpy.h>

#include <cmath>
#include <string>
#include <vector>

#include "field_extraction.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/errors.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/regions.hpp"
#include "plixa/pure/geo.hpp"
#include "scatter_support.hpp"

namespace plixa::scatter_charts {
namespace {

bool has_column(py::handle table, py::handle name) { return table.attr("columns").contains(name); }

Array<double> column_values(py::handle table, const char* name) {
    return float64_values(table[py::str(name)].attr("to_numpy")());
}

// A longitude bound on 0..360, in the bound's own text form (350 stays an
// int, 350.0 a float).
py::object bound_on_0_360(const py::object& bound) {
    // A bound of -10 becomes 350, while 0 and 350 pass unchanged. The result serves the debug text
    // only; the filter works from the region box.
    return py::float_(bound).cast<double>() < 0.0 ? bound.attr("__add__")(360) : bound;
}

py::object extract(py::handle table, py::handle variable, py::handle region_bounds, bool debug) {
    // None is tested first, because asking for its length would raise.
    if (table.is_none() || py::len(table) == 0) {
        log::warning("No observation data available");
        return py::none();
    }
    // The column with the "_obs" suffix wins; the bare variable name is used only when that one is
    // absent.
    py::object column = py::str(text(variable) + "_obs");
    if (!has_column(table, column)) {
        if (!has_column(table, variable)) {
            log::error("Neither '" + text(column) + "' nor '" + text(variable) +
                       "' found in observation data");
            log::error("Available columns: " + text(py::list(table.attr("columns"))));
            return py::none();
        }
        column = py::reinterpret_borrow<py::object>(variable);
    }

    py::object values = table[column].attr("to_numpy")();
    Array<double> numbers = float64_values(values);  // a column of text fails here
    const auto rows = static_cast<std::size_t>(numbers.size());
    // One char per row, since std::vector<bool> packs its bits and has no plain array that
    // mark_inside could fill. Starting at 1 keeps every row when no region filter runs.
    std::vector<char> inside(rows, 1);

    if (!region_bounds.is_none()) {
        const RegionBox box = region_box(region_bounds);
        // The bounds as given, for the debug line.
        std::vector<py::object> bounds = unpack_exactly(region_bounds, 4);
        // A global box, or a table without both position columns, leaves the mask at all ones. The
        // values are then used unfiltered.
        if (!is_global_box(box) && has_column(table, py::str("lat")) &&
            has_column(table, py::str("lon"))) {
            Array<double> lat = column_values(table, "lat"), lon = column_values(table, "lon");
            std::size_t kept;
            {
                // The count is of rows inside the region, before NaN values are dropped, so it can
                // be larger than the number of values finally extracted.
                py::gil_scoped_release release;
                kept = StationRegion(box).mark_inside(lat.data(), lon.data(), rows,
                                                      reinterpret_cast<bool*>(inside.data()));
            }
            if (debug) {
                log::debug("[OBS] Applied region bounds: lat=[" + text(bounds[0]) + ", " +
                           text(bounds[1]) + "], lon=[" + text(bound_on_0_360(bounds[2])) + ", " +
                           text(bound_on_0_360(bounds[3])) + "] (0-360)");
                log::debug("[OBS] Filtered from " + std::to_string(rows) + " to " +
                           std::to_string(kept) + " observations");
            }
        }
    }

    // The mask is filled without the GIL, which is taken again at the end of the block because the
    // selection below calls into numpy.
    Array<bool> keep(static_cast<py::ssize_t>(rows));
    {
        const double* v = numbers.data();
        bool* out = keep.mutable_data();
        py::gil_scoped_release release;
        for (std::size_t i = 0; i < rows; ++i) out[i] = inside[i] && !std::isnan(v[i]);
    }
    // Boolean selection copies, in the column's own dtype.
    py::object result = numpy_attr("asarray")(values)[keep];
    const std::size_t count = py::len(result);
    // A result other than None therefore holds at least one value.
    if (count == 0) {
        log::warning("No valid observation values for " + text(variable));
        return py::none();
    }
    if (debug)
        log::debug("Extracted " + std::to_string(count) + " observation values for " +
                   text(variable));
    return result;
}

}  // namespace

py::object extract_observation_data(py::handle station_timeseries_obs, py::handle variable,
                                    py::handle region_bounds, bool debug) {
    return guarded([&] { return extract(station_timeseries_obs, variable, region_bounds, debug); },
                   [&](const Failure& failure) -> py::object {
                       // The message is logged in either case, the traceback only in debug mode,
                       // unlike the gridded extraction, which logs both each time.
                       log::error("Error extracting observation data: " + failure.message());
                       if (debug) log::error(format_traceback(failure.value));
                       return py::none();
                   });
}

}  // namespace plixa::scatter_charts
