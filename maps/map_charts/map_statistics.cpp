/*
 * Compares station observations with the model field at the nearest grid cell and writes the
 * results as a one-row CSV table. compute_map_statistics flattens its inputs, finds a cell for
 * each station, drops pairs with a missing value and returns a dict, or None when there is nothing
 * to compare or a step fails. save_map_statistics calls it, turns the scalar results into columns
 * and hands them to save_statistics_table. That function judges success by the file's modification
 * time. The numerical loops run without the GIL, so they must not touch Python objects.
 */
#include "map_statistics.hpp"

#include <pybind11/numpy.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "field_reductions.hpp"
#include "map_support.hpp"
#include "nearest_cells.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/pair_stats.hpp"

namespace plixa::map_charts {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Array<double> flat_values(py::handle values) {
    return Array<double>::ensure(cached_attr("numpy", "ravel")(values));
}

// Copies the values, so the array stays valid after the vector is gone.
py::array_t<double> to_numpy(const std::vector<double>& values) {
    py::array_t<double> array(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), array.mutable_data());
    return array;
}

// Nearest cell of each station, from the grid's own layout: a 2-D grid of
// one latitude per row and one set of longitudes is searched along rows
// and columns apart, anything else through a k-d tree.
std::vector<std::int64_t> nearest_cells(py::handle mod_lats_2d, py::handle mod_lons_2d,
                                        const Array<double>& station_lat,
                                        const Array<double>& station_lon) {
    Array<double> lat = Array<double>::ensure(cached_attr("numpy", "asarray")(mod_lats_2d));
    Array<double> lon = Array<double>::ensure(cached_attr("numpy", "asarray")(mod_lons_2d));
    // The searches read both arrays by the same index, so unequal sizes would run past the end of
    // the shorter one.
    if (lat.size() != lon.size())
        throw py::value_error("grid latitudes and longitudes differ in size (" +
                              std::to_string(lat.size()) + " and " + std::to_string(lon.size()) +
                              ")");
    const std::size_t stations = static_cast<std::size_t>(station_lat.size());
    // Declared after lat and lon, so it is destroyed before them and the GIL is held again when
    // their references are dropped.
    py::gil_scoped_release release;
    // With equal sizes checked above, two dimensions and equal row counts also mean equal column
    // counts, so one rows and cols pair serves both arrays.
    if (lat.ndim() == 2 && lon.ndim() == 2 && lat.shape(0) == lon.shape(0)) {
        const std::size_t rows = static_cast<std::size_t>(lat.shape(0));
        const std::size_t cols = static_cast<std::size_t>(lat.shape(1));
        if (rows > 0 && cols > 0 && is_separable_grid(lat.data(), lon.data(), rows, cols)) {
            std::vector<double> row_lat(rows);
            // On a separable grid a row has a single latitude, so its first cell is enough; in the
            // same way the first cols values of lon, its first row, stand for all rows.
            for (std::size_t i = 0; i < rows; ++i) row_lat[i] = lat.data()[i * cols];
            return nearest_cells_separable(row_lat.data(), rows, lon.data(), cols,
                                           station_lat.data(), station_lon.data(), stations);
        }
    }
    // Either search must return positions in the flattened grid, because the caller uses them to
    // index the flattened field; a negative position means no cell.
    return nearest_cells_tree(lat.data(), lon.data(), static_cast<std::size_t>(lat.size()),
                              station_lat.data(), station_lon.data(), stations);
}

std::string f3(double value) { return format_fixed(value, 3); }

// The dict must hold all six keys. N is printed as a whole number, the others with three decimals.
std::string statistics_line(py::handle stats) {
    auto value = [&](const char* key) { return as_double(stats[key]); };
    return "N=" + py_str(stats["N"]) + ", MB=" + f3(value("MB")) + ", RMSE=" + f3(value("RMSE")) +
           ", R=" + f3(value("R")) + ", Mean_Obs=" + f3(value("Mean_Obs")) +
           ", Mean_Mod=" + f3(value("Mean_Mod"));
}

// Returns the time in nanoseconds, or None when stat fails with an OSError, as it does for a
// missing file.
py::object modification_time(const std::string& path) {
    py::module_ os = py::reinterpret_borrow<py::module_>(cached_module("os"));
    try {
        return os.attr("stat")(str_from_utf8(path)).attr("st_mtime_ns");
    } catch (py::error_already_set& error) {
        if (!error.matches(PyExc_OSError)) throw;
        return py::none();
    }
}

}  // namespace

py::object compute_map_statistics(py::handle obs_lats, py::handle obs_lons, py::handle obs_vals,
                                  py::handle mod_lats_2d, py::handle mod_lons_2d,
                                  py::handle mod_vals, bool debug) {
    if (debug) log::debug(start_line("compute_map_statistics"));
    if (py::len(obs_lats) == 0) {
        if (debug) log::debug("No observations provided for statistics");
        return py::none();
    }
    py::object stats = guarded(
        [&]() -> py::object {
            Array<double> station_lat = flat_values(obs_lats);
            Array<double> station_lon = flat_values(obs_lons);
            Array<double> observed = flat_values(obs_vals);
            Array<double> field = flat_values(mod_vals);
            // The loop below reads all three arrays with one station index, so they must be
            // equally long. The error thrown here ends in the failure handler as a warning and a
            // None result.
            if (station_lon.size() != station_lat.size() || observed.size() != station_lat.size())
                throw py::value_error(
                    "station latitudes, longitudes and values differ in length (" +
                    std::to_string(station_lat.size()) + ", " + std::to_string(station_lon.size()) +
                    ", " + std::to_string(observed.size()) + ")");
            // Together with the size check in nearest_cells this keeps each cell position valid
            // for the field.
            if (cached_attr("numpy", "size")(mod_lats_2d).cast<py::ssize_t>() != field.size())
                throw py::value_error("the model field and its grid differ in size");
            std::vector<std::int64_t> nearest =
                nearest_cells(mod_lats_2d, mod_lons_2d, station_lat, station_lon);
            const std::size_t stations = nearest.size();
            // Starts as NaN, so a station without a cell counts as missing in the test below and
            // still keeps its place.
            std::vector<double> at_station(stations, kNaN), obs_valid, mod_valid;
            {
                py::gil_scoped_release release;
                for (std::size_t s = 0; s < stations; ++s) {
                    if (nearest[s] >= 0) at_station[s] = field.data()[nearest[s]];
                    // Both sides must be present. Observations 40, NaN, 30 against model values
                    // 42, 50, NaN leave the single pair 40 and 42, so N is 1.
                    if (!std::isnan(observed.data()[s]) && !std::isnan(at_station[s])) {
                        obs_valid.push_back(observed.data()[s]);
                        mod_valid.push_back(at_station[s]);
                    }
                }
            }
            if (obs_valid.empty()) {
                log::warning("No valid obs-model pairs for statistics");
                return py::none();
            }
            // Declared outside the block so that it outlives it; the GIL is back before the dict
            // is built.
            PairStatistics pairs;
            {
                py::gil_scoped_release release;
                // Observations go in as x and the model as y, which is why mean_x becomes Mean_Obs
                // and mean_y Mean_Mod. Swapping the arguments would exchange the two.
                pairs = pair_statistics(obs_valid.data(), mod_valid.data(), obs_valid.size());
            }
            py::dict result;
            result["N"] = py::int_(obs_valid.size());
            result["MB"] = pairs.bias;
            result["RMSE"] = pairs.rmse;
            result["R"] = pairs.r;
            result["Mean_Obs"] = pairs.mean_x;
            result["Mean_Mod"] = pairs.mean_y;
            // These two arrays hold only the N valid pairs, while mod_vals_at_obs has one entry
            // per station in input order, with NaN where there is no model value.
            result["obs_valid"] = to_numpy(obs_valid);
            result["mod_valid"] = to_numpy(mod_valid);
            result["mod_vals_at_obs"] = to_numpy(at_station);
            if (debug) log::debug("Computed statistics: " + statistics_line(result));
            return std::move(result);
        },
        [&](const Failure& failure) -> py::object {
            log::warning("Could not compute statistics: " + failure.message());
            if (debug)
                log::debug("Error details: " + failure.type_name() + ": " + failure.message());
            return py::none();
        });
    // A result that is None returned above, without the end line.
    if (stats.is_none()) return stats;
    if (debug) log::debug(end_line("compute_map_statistics"));
    return stats;
}

// Returns true only when the file is there afterwards and is new or has a different modification
// time. A file left over from an earlier run with its time unchanged gives false.
bool save_statistics_table(py::handle table, const std::string& base, bool debug) {
    const std::string path = base + ".csv";
    // Must be read before save_data runs, or an overwritten file could not be told from an
    // untouched one.
    py::object before = modification_time(path);
    module_attr("save_data")(py::arg("df") = table,
                             py::arg("output_file_base") = str_from_utf8(base),
                             py::arg("save_format") = "csv", py::arg("debug") = debug);
    py::object after = modification_time(path);
    return !after.is_none() && (before.is_none() || !after.equal(before));
}

void save_map_statistics(py::handle obs_lats, py::handle obs_lons, py::handle obs_vals,
                         py::handle mod_lats_2d, py::handle mod_lons_2d, py::handle mod_vals,
                         const MapStatisticsTable& t) {
    if (t.debug) log::debug(start_line("save_map_statistics"));
    py::object stats = compute_map_statistics(obs_lats, obs_lons, obs_vals, mod_lats_2d,
                                              mod_lons_2d, mod_vals, t.debug);
    // The reason has already been logged, so no table is written and the end line is left out.
    if (stats.is_none()) return;
    // Base out/run, region EUROPE, variable O3, experiment expA and average daily give
    // out/run_EUROPE_O3_expA_daily_map_stats; the extension is added on saving.
    const std::string base = py_str(t.output_base) + "_" + py_str(t.region) + "_" +
                             py_str(t.variable) + "_" + py_str(t.exp_name) + "_" +
                             py_str(t.time_avg) + "_map_stats";
    py::dict columns;
    auto column = [&](const char* name, py::handle value) {
        // Each value is wrapped in a list of one because pandas refuses a dict of plain scalars
        // without an index; the result is a table with one row.
        py::list cell;
        cell.append(value);
        columns[name] = cell;
    };
    column("Variable", t.variable);
    column("Experiment", t.exp_name);
    column("Region", t.region);
    column("TimeAvg", t.time_avg);
    column("N_Stations", stats["N"]);
    // Only scalars become columns; the three arrays in stats are left out of the table.
    for (const char* key : {"MB", "RMSE", "R", "Mean_Obs", "Mean_Mod"}) column(key, stats[key]);
    py::object table = cached_attr("pandas", "DataFrame")(columns);
    const bool written = save_statistics_table(table, base, t.debug);
    // Logged whether or not the file was written; the saved message below appears only when the
    // file was seen to change.
    log::info("Map statistics [" + py_str(t.exp_name) + "]: " + statistics_line(stats));
    if (t.debug) {
        if (written) log::debug("Saved statistics to: " + base + ".csv");
        log::debug(end_line("save_map_statistics"));
    }
}

}  // namespace plixa::map_charts
