/*
 * Draws station maps with markers coloured by value, from a data file or from a table in memory,
 * and also returns the per-station means as a dictionary. Both drawing paths resolve the value
 * columns of the variable, turn them into double arrays and gather their numbers with the Python
 * lock released. They hand over the observation statistics first, then plot the columns one by one
 * on a shared colour norm and save the figure. The file path averages rows per station, while the
 * table path gives each valid row a marker. The order of the resolved columns is the index order
 * of the gathered results.
 */
#include <pybind11/numpy.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver_support.hpp"
#include "map_support.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/config.hpp"
#include "plixa/core/experiment_labels.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/strings.hpp"
#include "station_map_support.hpp"
#include "station_maps.hpp"
#include "station_value_kernels.hpp"

namespace plixa::map_charts {
namespace {

using namespace pybind11::literals;

using Float64 = py::array_t<double, py::array::c_style | py::array::forcecast>;

// The Float64 type forces a C-ordered double array, so callers can walk data() as a plain pointer
// whatever numeric type the column had. An integer column becomes doubles here, and a column that
// cannot be converted raises. The returned object keeps the buffer alive, so it must outlive raw
// pointers taken from it.
Float64 column_values(py::handle table, py::handle column) {
    return Float64(py::object(table[column].attr("to_numpy")()));
}

// The value columns of the variable (the style's rule), the observation
// column (or None).
struct ValueColumns {
    // The position in this vector is the column number by which the series buffers and the
    // gathered results are indexed.
    std::vector<py::object> names;
    py::object observation;
    // Stays -1 when no observation column is among the names, either because the lookup gave None
    // or because the column it gave is not in the list.
    long observation_index = -1;
};

ValueColumns value_columns(py::handle table, py::handle variable) {
    // The lookup must give exactly three parts: the names, the observation column and a third that
    // is not needed here.
    std::vector<py::object> parts =
        unpack_exactly(module_attr("load_variable_columns")(table, variable), 3);
    ValueColumns columns;
    for (py::handle name : parts[0])
        columns.names.push_back(py::reinterpret_borrow<py::object>(name));
    columns.observation = parts[1];
    // Uses Python equality, not identity, so an equal string made elsewhere still matches. With
    // names o3_obs and o3_runA and the observation column o3_obs, the index becomes 0.
    for (std::size_t k = 0; k < columns.names.size(); ++k)
        if (!columns.observation.is_none() && columns.names[k].equal(columns.observation))
            columns.observation_index = static_cast<long>(k);
    return columns;
}

// The entry checks both maps share after the table is at hand; false ends
// the call (logged).
bool usable(py::handle table, py::handle variable, ValueColumns& columns) {
    if (!truthy(variable)) {
        log::error("No base variable provided.");
        return false;
    }
    columns = value_columns(table, variable);
    if (columns.names.empty()) {
        log::warning("No matching variable columns found for base '" + text(variable) + "'.");
        return false;
    }
    return true;
}

std::string list_text(const std::vector<py::object>& items) {
    py::list list;
    for (const py::object& item : items) list.append(item);
    return text(list);
}

// The unit check of a table that holds observations and experiments.
void check_units(const StationValueRequest& request, const ValueColumns& columns) {
    const std::string prefix = text(request.variable) + "_";
    bool observations = false, experiments = false;
    py::list names;
    // A name with _obs anywhere in it counts as observations, any other as an experiment. For
    // variable o3, the columns o3_obs and o3_runA set both flags and put runA in the list. A
    // column named just o3 sets the experiment flag but adds no name, as it lacks the prefix.
    for (const py::object& column : columns.names) {
        const std::string name = text(column);
        const bool obs = contains(name, "_obs");
        observations = observations || obs;
        experiments = experiments || !obs;
        if (!obs && starts_with(name, prefix)) names.append(name.substr(prefix.size()));
    }
    // Comparing units takes both kinds of column and a configuration, so a table with only one
    // kind is passed over without a call.
    if (!(observations && experiments) || !ConfigView(request.config).given()) return;
    module_attr("validate_collocation_units")(
        "station_data"_a = request.table, "config"_a = request.config,
        "variable"_a = request.variable, "experiments"_a = names, "context"_a = "station value map",
        "debug"_a = request.debug);
}

// The unit the file records for its observation column ("" when none).
std::string observation_unit(const StationValueRequest& request, const ValueColumns& columns) {
    // Without this test the -1 would become a huge index in the cast below.
    if (columns.observation_index < 0) return "";
    py::object unit = request.units.attr("get")(
        columns.names[static_cast<std::size_t>(columns.observation_index)], "");
    return truthy(unit) ? text(unit) : "";
}

// A column the file records in another unit than its observations (the
// merge could not convert it): it shares no colour scale with them.
bool in_another_unit(const StationValueRequest& request, const py::object& column,
                     const std::string& observed_unit) {
    // A unit unknown on either side leaves the column in; only two recorded units that differ as
    // text shut it out. The spelling must match exactly, so ppb and ppbv count as different. The
    // observation column compares equal to itself and stays.
    if (observed_unit.empty()) return false;
    py::object own = request.units.attr("get")(column, "");
    if (!truthy(own) || text(own) == observed_unit) return false;
    log::warning("The values of '" + text(column) + "' are in '" + text(own) +
                 "', the observations in '" + observed_unit +
                 "': they are left out of the station value map");
    return true;
}

// Station groups: codes per row and the identifiers shown in debug lines.
struct Stations {
    py::array_t<std::int64_t> codes;
    std::size_t count = 0;
    py::object identifiers;  // the site_id values, or None when grouped by position
};

// Rows that share a code are later averaged into one marker. A site_id column takes precedence;
// positions are compared only when the table has none.
Stations station_groups(py::handle table, const Float64& lat, const Float64& lon) {
    Stations stations;
    // With site_id values B, A, none, B the sorted factorize gives the identifiers A, B, the codes
    // 1, 0, -1, 1 and a count of 2. A code is therefore a direct index into the identifiers, and
    // -1 marks the row without one.
    if (table.attr("columns").contains("site_id")) {
        // Ascending identifiers, rows without one left out: pandas' own groups.
        std::vector<py::object> parts = unpack_exactly(
            cached_attr("pandas", "factorize")(table[py::str("site_id")], "sort"_a = true), 2);
        stations.codes = py::array_t<std::int64_t>(parts[0]);
        stations.identifiers = parts[1];
        stations.count = py::len(parts[1]);
        return stations;
    }
    stations.codes = py::array_t<std::int64_t>(lat.size());
    const double *a = lat.data(), *b = lon.data();
    std::int64_t* codes = stations.codes.mutable_data();
    const auto rows = static_cast<std::size_t>(lat.size());
    // The raw pointers are taken before this point, while the lock is still held. From here to the
    // return no Python object may be created or have its reference count changed.
    py::gil_scoped_release release;
    stations.count = position_codes(a, b, rows, codes);
    return stations;
}

// Every value column's rows with position and value, grouped by station in
// one pass, with the statistics of the observation column.
struct GroupedSeries {
    // Kept with the result because callers find a station's position through first_row, a row
    // number into these two arrays.
    Float64 lat, lon;
    Stations stations;
    StationGather gather;
};

GroupedSeries gather_series(py::handle table, const ValueColumns& columns) {
    GroupedSeries grouped{
        column_values(table, py::str("lat")), column_values(table, py::str("lon")), {}, {}};
    // Owns the converted columns for the length of the call. The buffers below are bare pointers
    // into them, in the order of columns.names, so gather.columns[k] belongs to names[k].
    std::vector<Float64> series;
    for (const py::object& column : columns.names) series.push_back(column_values(table, column));
    grouped.stations = station_groups(table, grouped.lat, grouped.lon);
    std::vector<const double*> buffers;
    for (const Float64& values : series) buffers.push_back(values.data());
    const std::int64_t* codes = grouped.stations.codes.data();
    const double *a = grouped.lat.data(), *b = grouped.lon.data();
    // The row count comes from lat and is applied to all the buffers, which holds because they are
    // columns of one table.
    const auto rows = static_cast<std::size_t>(grouped.lat.size());
    const std::size_t groups = grouped.stations.count;
    // Locals are destroyed in reverse order, so the lock is taken back before series lets go of
    // its arrays. Moving this line above series would drop Python references without the lock.
    py::gil_scoped_release release;
    grouped.gather =
        gather_station_values(codes, groups, a, b, buffers, rows, columns.observation_index);
    return grouped;
}

void write_statistics(const StationValueRequest& request, const ObservationStatistics& stats) {
    // Without observation values there is nothing to describe, so no statistics are passed on at
    // all.
    if (stats.count == 0) return;
    write_station_statistics(request.variable, request.obs_type, request.region, request.time_avg,
                             request.plot_file_base, stats.count, stats.min, stats.max, stats.mean,
                             stats.std, request.debug);
}

// Picks values by row number, in the order of rows: values 5, 6, 7 with rows 2, 0 give 7, 5. The
// row numbers must lie inside values, as they are not checked here. An empty list gives an empty
// array.
py::object take(const Float64& values, const std::vector<std::size_t>& rows) {
    Float64 out(static_cast<py::ssize_t>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) out.mutable_data()[i] = values.data()[rows[i]];
    return out;
}

// Copies the numbers into memory that the array owns, so the vector may go away while matplotlib
// still holds the array.
py::object as_array(const std::vector<double>& values) {
    Float64 out(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), out.mutable_data());
    return out;
}

// The title of a map drawn from a file without a title of its own.
std::string composed_title(const StationValueRequest& request, const py::dict& plotted,
                           const py::dict& labels) {
    const std::string region = text(module_attr("get_readable_region_name")(request.region));
    const std::string period = "[" + text(request.start_date) + " to " + text(request.end_date) +
                               "] (" + text(request.time_avg) + ")";
    // The wording follows the series that were really drawn, not the columns found, so a column
    // skipped for its unit or for lack of data does not appear.
    std::vector<std::string> keys;
    for (auto item : plotted) keys.push_back(text(item.first));
    if (keys.size() == 1 && keys[0] == "obs")
        return region + ": Observation (" + text(request.obs_type) + ") \u2014 " + period;
    if (keys.size() == 1) {
        const std::string shown = request.exp.is_none()
                                      ? text(request.obs_type)
                                      : text(experiment_label(labels, request.exp));
        return region + ": " + text(request.variable) + " (" + shown + ") \u2014 " + period;
    }
    std::vector<std::string> names;
    for (const std::string& key : keys)
        if (key != "obs" && key != "base") names.push_back(key);
    // Sorts by series name before the label lookup, which makes the title independent of the
    // column order. Drawn series runB, obs, runA give the labels of runA and runB, in that order.
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names)
        joined += (joined.empty() ? "" : ", ") + text(experiment_label(labels, py::str(name)));
    return region + ": " + text(request.variable) + " [obs vs " + joined + "] \u2014 " + period;
}

// Legend proxies: "obs", the experiments in ascending order, "base".
py::list legend_proxies(const py::dict& plotted, const py::dict& labels, py::handle palette) {
    std::vector<std::string> order;
    if (plotted.contains("obs")) order.push_back("obs");
    std::vector<std::string> others;
    for (auto item : plotted) {
        const std::string key = text(item.first);
        if (key != "obs" && key != "base") others.push_back(key);
    }
    std::sort(others.begin(), others.end());
    order.insert(order.end(), others.begin(), others.end());
    if (plotted.contains("base")) order.push_back("base");
    py::list proxies;
    for (const std::string& key : order) {
        // The entry is the pair draw_from_file stored: column number and marker. Because the
        // number is an integer, the palette returns that colour entry directly; a float would be
        // read as a fraction from 0 to 1.
        std::vector<py::object> entry = unpack_exactly(plotted[py::str(key)], 2);
        py::object shown =
            key == "obs" ? py::object(py::str("Obs")) : experiment_label(labels, py::str(key));
        // A line with no points and no line style shows in the legend as a bare marker. The
        // markers on the map are coloured by value, so it is the shape that ties a legend entry to
        // its points.
        proxies.append(cached_attr("matplotlib.lines", "Line2D")(
            py::list(), py::list(), "linestyle"_a = "", "marker"_a = entry[1],
            "markerfacecolor"_a = palette(entry[0]), "markeredgecolor"_a = "k", "markersize"_a = 7,
            "label"_a = shown));
    }
    return proxies;
}

// The series label of a value column of a file.
py::object series_label(const StationValueRequest& request, const ValueColumns& columns,
                        const py::object& column) {
    // The observation column is tested first so that it gets the fixed label whatever its name
    // looks like. The title and the legend both look for exactly this text.
    if (!columns.observation.is_none() && column.equal(columns.observation)) return py::str("obs");
    if (column.equal(request.variable))
        return request.exp.is_none() ? py::object(py::str("obs")) : request.exp;
    // Drops the variable and one separator: for o3, the name o3_runA is cut at position 3 and
    // gives runA. A name must be at least one character longer than the variable, otherwise substr
    // throws.
    return py::str(text(column).substr(text(request.variable).size() + 1));
}

void log_groups(const std::string& column, const std::vector<std::size_t>& groups,
                const Stations& stations, const py::object& lats, const py::object& lons,
                const py::object& values) {
    log::debug("[STATION OBS MAP] Variable: " + column +
               ", N stations: " + std::to_string(groups.size()) + " (time-averaged)");
    auto number = [](const py::object& array, std::size_t i) {
        return format_value(array[py::int_(i)].cast<double>(), ".3f");
    };
    // Here i counts the markers, while groups[i] is the station's group number, and the two differ
    // once a station has no value. With groups 0 and 2, the second marker reads its position and
    // mean at 1 but its identifier at 2.
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const std::string who =
            stations.identifiers.is_none()
                ? "  Point " + std::to_string(i)
                : "  Station " + text(stations.identifiers[py::int_(groups[i])]);
        log::debug(who + ": lat=" + number(lats, i) + ", lon=" + number(lons, i) +
                   ", mean_value=" + number(values, i));
    }
}

// Draws the map; true when it was drawn and saved (the full path).
bool draw_from_file(const StationValueRequest& request) {
    ValueColumns columns;
    if (!usable(request.table, request.variable, columns)) return false;
    check_units(request, columns);

    const GroupedSeries grouped = gather_series(request.table, columns);
    const Float64 &lat = grouped.lat, &lon = grouped.lon;
    const Stations& stations = grouped.stations;
    const StationGather& gather = grouped.gather;
    // Done before the figure is built, so the statistics are passed on even if the loop below
    // skips all columns and no map is saved.
    write_statistics(request, gather.observations);

    return on_station_map(request.region_bounds, [&](const py::object& figure,
                                                     const py::object& axes) {
        // Resampled to the number of columns found, not the number drawn, so p is a valid colour
        // index for any column.
        py::object palette =
            cached_attr("matplotlib", "colormaps")["tab10"].attr("resampled")(columns.names.size());
        py::object cmap = value_colour_map(request.config);
        // Empty until the first drawn column sets it. Later columns reuse it, so the same colour
        // means the same value for all series on the map.
        std::optional<StationNorm> norm;
        py::dict plotted;
        py::object last_scatter, last_values;
        std::string unit;
        const std::string observed_unit = observation_unit(request, columns);
        for (std::size_t p = 0; p < columns.names.size(); ++p) {
            const py::object& column = columns.names[p];
            const ColumnGroups& groups = gather.columns[p];
            // A skipped column still uses up its p, which keeps marker style and colour tied to
            // the column: when the second of three is left out, the third is still number 2.
            if (in_another_unit(request, column, observed_unit)) continue;
            if (groups.valid_rows == 0) {
                log::warning("No valid data in '" + text(column) + "' after dropping NaNs.");
                continue;
            }
            // Parallel lists with one entry per station that has a value in this column: present
            // holds group numbers, first holds table rows and means holds the values to colour by.
            // Series can thus show different sets of stations.
            std::vector<std::size_t> present, first;
            std::vector<double> means;
            for (std::size_t g = 0; g < stations.count; ++g) {
                if (groups.count[g] == 0) continue;
                present.push_back(g);
                first.push_back(groups.first_row[g]);
                means.push_back(groups.mean[g]);
            }
            py::object lats = take(lat, first), lons = take(lon, first), values = as_array(means);
            if (request.debug) {
                log::debug("[STATION OBS MAP] Grouped " + std::to_string(groups.valid_rows) +
                           " rows into " + std::to_string(present.size()) +
                           (stations.identifiers.is_none() ? " unique locations (by lat/lon)"
                                                           : " unique stations (by site_id)"));
                log_groups(text(column), present, stations, lats, lons, values);
            }
            py::object own_unit = request.units.attr("get")(column, "");
            // The unit recorded in the file wins over the configured one. The variable is
            // overwritten for each drawn column, so the colour bar gets the unit of the last one.
            unit = truthy(own_unit) ? text(own_unit)
                                    : mapped_unit(request.config, request.variable,
                                                  request.obs_type, request.region, request.debug);
            py::object label = series_label(request, columns, column);
            std::vector<py::object> style =
                unpack_exactly(module_attr("get_marker_style")(label, p), 2);
            if (!norm) norm = station_norm(values, request.debug);
            last_scatter = axes.attr("scatter")(lons, lats, "c"_a = values, "cmap"_a = cmap,
                                                "norm"_a = norm->norm, "marker"_a = style[0],
                                                "s"_a = style[1], "edgecolors"_a = "black",
                                                "linewidths"_a = 0.8, "alpha"_a = 1.0);
            last_values = values;
            // Columns with equal labels share one entry, the later replacing the earlier. A filled
            // plotted also means that norm, last_scatter and last_values are set, which the colour
            // bar below relies on.
            plotted[label] = py::make_tuple(p, style[0]);
        }
        if (py::len(plotted) == 0) {
            log::warning("No valid variables plotted. Skipping plot.");
            return false;
        }
        py::dict labels = experiment_label_map(request.config);
        const std::string title = truthy(request.plot_title)
                                      ? text(request.plot_title)
                                      : composed_title(request, plotted, labels);
        py::list proxies = legend_proxies(plotted, labels, palette);
        station_colour_bar(figure, axes, last_scatter, *norm, last_values, request.variable, unit,
                           request.debug);
        axes.attr("set_title")(title, "fontsize"_a = 14);
        axes.attr("legend")("handles"_a = proxies, "loc"_a = "lower left", "fontsize"_a = 8);
        save_station_map(figure, request.plot_file_base, "_map.", request.save_plot_formats,
                         request.config, "Saved obs-only map: ");
        return true;
    });
}

// Draws the map of a table, one marker per row; true on the full path.
bool draw_from_table(const StationValueRequest& request) {
    ValueColumns columns;
    if (!usable(request.table, request.variable, columns)) return false;

    const py::object& table = request.table;
    Float64 lat = column_values(table, py::str("lat")), lon = column_values(table, py::str("lon"));
    std::vector<Float64> series;
    for (const py::object& column : columns.names) series.push_back(column_values(table, column));
    RowGather gather;
    {
        // This inner block ends the lock release before the statistics are handed over, since that
        // step works with Python objects again. The pointers lead into lat, lon and series, which
        // live on outside the block.
        std::vector<const double*> buffers;
        for (const Float64& values : series) buffers.push_back(values.data());
        const double *a = lat.data(), *b = lon.data();
        const auto rows = static_cast<std::size_t>(lat.size());
        py::gil_scoped_release release;
        gather = gather_valid_rows(a, b, buffers, rows, columns.observation_index);
    }
    write_statistics(request, gather.observations);

    return on_station_map(request.region_bounds, [&](const py::object& figure,
                                                     const py::object& axes) {
        py::object cmap = value_colour_map(request.config);
        py::object plate_carree = cached_attr("cartopy.crs", "PlateCarree")();
        std::optional<StationNorm> norm;
        py::dict drawn_sets;
        py::object last_scatter, last_values;
        std::string unit;
        for (std::size_t k = 0; k < columns.names.size(); ++k) {
            const py::object& column = columns.names[k];
            if (gather.rows[k].empty()) {
                log::warning("No valid data in '" + text(column) + "' after dropping NaNs.");
                continue;
            }
            // The same row list is used for position and value, so entry i of the three arrays
            // comes from one table row. Nothing is averaged: a station with three valid rows gets
            // three markers at its place.
            py::object lats = take(lat, gather.rows[k]), lons = take(lon, gather.rows[k]);
            py::object values = take(series[k], gather.rows[k]);
            unit = mapped_unit(request.config, request.variable, request.obs_type, request.region,
                               request.debug);
            // An observation_index of -1 matches no k, so a table without observations is drawn
            // with squares only.
            const bool observed = static_cast<long>(k) == columns.observation_index;
            if (!norm) norm = station_norm(values, request.debug);
            // The coordinates are longitudes and latitudes in degrees, and the transform lets
            // cartopy bring them into the projection of the axes.
            last_scatter = axes.attr("scatter")(
                lons, lats, "c"_a = values, "cmap"_a = cmap, "norm"_a = norm->norm,
                "marker"_a = observed ? "o" : "s", "s"_a = observed ? 60 : 50,
                "alpha"_a = observed ? 0.8 : 0.7, "edgecolors"_a = "black", "linewidths"_a = 0.5,
                "zorder"_a = 10, "transform"_a = plate_carree);
            last_values = values;
            // Stored under the column itself but fetched for the legend by its text, so the column
            // names must be strings.
            drawn_sets[column] = last_scatter;
        }
        if (py::len(drawn_sets) == 0) {
            log::warning("No valid variables plotted. Skipping plot.");
            return false;
        }
        station_colour_bar(figure, axes, last_scatter, *norm, last_values, request.variable, unit,
                           request.debug);
        // The title is passed on as given, because the request on this path carries no dates from
        // which composed_title could build one.
        axes.attr("set_title")(request.plot_title, "fontsize"_a = 14);

        py::dict labels = experiment_label_map(request.config);
        const std::string prefix = text(request.variable) + "_";
        if (request.debug) {
            log::debug("[Legend Debug] plotted keys: " + text(py::list(drawn_sets)));
            log::debug("[Legend Debug] obs_col: " + text(columns.observation));
            log::debug("[Legend Debug] variable: " + text(request.variable));
            log::debug("[Legend Debug] exp_labels_map: " + text(labels));
        }
        std::vector<std::string> keys;
        for (auto item : drawn_sets) keys.push_back(text(item.first));
        // Sorting makes the legend order independent of the table's column order. Handle and label
        // are then appended in step, as matplotlib pairs the two lists by position.
        std::sort(keys.begin(), keys.end());
        py::list handles, shown;
        for (const std::string& key : keys) {
            py::object label;
            // Tested before the prefix, because an observation column such as o3_obs also starts
            // with o3_ and would be taken for an experiment. For variable o3, the column o3_runA
            // becomes runA and goes through the label map, while a bare o3 is shown unchanged.
            if (!columns.observation.is_none() && text_equals(columns.observation, key.c_str())) {
                label = py::str("Obs");
            } else if (starts_with(key, prefix)) {
                const std::string experiment = replace_all(key, prefix, "");
                label = experiment_label(labels, py::str(experiment));
                if (request.debug)
                    log::debug("[Legend Debug] key=" + key + " -> exp_name=" + experiment +
                               " -> display_label=" + text(label));
            } else {
                label = py::str(key);
            }
            handles.append(drawn_sets[py::str(key)]);
            shown.append(label);
        }
        if (request.debug) log::debug("[Legend Debug] Final legend_labels: " + text(shown));
        axes.attr("legend")(handles, shown, "loc"_a = "lower left", "fontsize"_a = 8);
        save_station_map(figure, request.plot_file_base, "_map.", request.save_plot_formats,
                         request.config, "Saved obs-only map: ");
        return true;
    });
}

// Turns a borrowed handle into an owned reference, so the request keeps its objects alive for as
// long as it exists.
py::object kept(py::handle value) { return py::reinterpret_borrow<py::object>(value); }

}  // namespace

// Uses the same grouping as the file map, but draws nothing and skips the checks in usable. A
// column without valid values still gets an entry, with empty arrays, where the map would leave it
// out.
py::dict station_means(py::handle table, py::handle variable) {
    ValueColumns columns = value_columns(table, variable);
    const GroupedSeries grouped = gather_series(table, columns);
    py::dict result;
    for (std::size_t k = 0; k < columns.names.size(); ++k) {
        const ColumnGroups& groups = grouped.gather.columns[k];
        std::vector<std::size_t> first;
        std::vector<double> means;
        py::list identifiers;
        for (std::size_t g = 0; g < grouped.stations.count; ++g) {
            if (groups.count[g] == 0) continue;
            first.push_back(groups.first_row[g]);
            means.push_back(groups.mean[g]);
            if (!grouped.stations.identifiers.is_none())
                identifiers.append(grouped.stations.identifiers[py::int_(g)]);
        }
        result[columns.names[k]] =
            py::dict("site_id"_a = identifiers, "lat"_a = take(grouped.lat, first),
                     "lon"_a = take(grouped.lon, first), "value"_a = as_array(means));
    }
    const ObservationStatistics& stats = grouped.gather.observations;
    // Stored beside the column names under a fixed key. The figures are included even when the
    // count is 0, unlike in write_statistics, which then does nothing.
    result["statistics"] =
        py::dict("N_Stations"_a = stats.count, "Min"_a = stats.min, "Max"_a = stats.max,
                 "Mean"_a = stats.mean, "Std"_a = stats.std);
    return result;
}

void station_value_map_plot_from_dataframe(py::handle df, py::handle region, py::handle obs_type,
                                           py::handle time_avg, py::handle region_bounds,
                                           py::handle plot_file_base, py::handle save_plot_formats,
                                           py::handle plot_title, py::handle /*start_date*/,
                                           py::handle /*end_date*/, py::handle variable,
                                           py::handle /*save_data_format*/, py::handle config,
                                           bool debug) {
    const char* operation = "station_value_map_plot_from_dataframe";
    // The fields are filled by position, so the values must keep the order of the request's
    // members. The empty dictionary and the None values go to members that draw_from_table does
    // not read.
    StationValueRequest request{kept(df),
                                py::dict(),
                                kept(region),
                                kept(obs_type),
                                kept(time_avg),
                                kept(region_bounds),
                                kept(plot_file_base),
                                kept(save_plot_formats),
                                kept(plot_title),
                                py::none(),
                                py::none(),
                                kept(variable),
                                py::none(),
                                kept(config),
                                debug};
    if (request.debug) log::debug(start_line(operation));
    if (truthy(request.table.attr("empty"))) {
        log::warning("No data provided.");
        return;
    }
    // The end line appears only after a map was drawn and saved, so in a debug log a start line
    // without an end line marks a call that stopped early.
    if (draw_from_table(request) && request.debug) log::debug(end_line(operation));
}

void station_value_map_plot_from_file(py::handle data_file_base, py::handle data_format,
                                      py::handle region, py::handle obs_type, py::handle time_avg,
                                      py::handle region_bounds, py::handle plot_file_base,
                                      py::handle save_plot_formats, py::handle plot_title,
                                      py::handle start_date, py::handle end_date,
                                      py::handle variable, py::handle exp,
                                      py::handle /*save_data_format*/, py::handle config,
                                      bool debug) {
    const char* operation = "station_value_map_plot_from_file";
    StationValueRequest request;
    request.debug = debug;
    if (request.debug) log::debug(start_line(operation));
    log::info("[STATION OBS MAP] Reading data from: " + text(data_file_base) + "." +
              text(data_format));
    // Only the reading is wrapped here. A failure is logged and turned into false, which ends the
    // call without raising; on success the lambda has filled the table and its units through the
    // captured request.
    const bool read = guarded(
        [&] {
            std::tie(request.table, request.units) =
                read_station_file(data_file_base, data_format, request.debug);
            return true;
        },
        [](const Failure& failure) {
            log::error("Could not load station data for plotting: " + failure.message());
            return false;
        });
    if (!read) return;
    if (truthy(request.table.attr("empty"))) {
        log::warning("No data found in file.");
        return;
    }
    if (request.debug) {
        std::vector<py::object> names;
        for (py::handle name : request.table.attr("columns"))
            names.push_back(py::reinterpret_borrow<py::object>(name));
        log::debug("[STATION OBS MAP] Loaded " + std::to_string(py::len(request.table)) +
                   " rows, columns: " + list_text(names));
    }
    // The steps above need only the table, the units and the debug flag, so the other fields wait
    // until there is data to draw. They must be set before draw_from_file, which gets its settings
    // from the request alone.
    request.region = kept(region);
    request.obs_type = kept(obs_type);
    request.time_avg = kept(time_avg);
    request.region_bounds = kept(region_bounds);
    request.plot_file_base = kept(plot_file_base);
    request.save_plot_formats = kept(save_plot_formats);
    request.plot_title = kept(plot_title);
    request.start_date = kept(start_date);
    request.end_date = kept(end_date);
    request.variable = kept(variable);
    request.exp = kept(exp);
    request.config = kept(config);
    if (draw_from_file(request) && request.debug) log::debug(end_line(operation));
}

}  // namespace plixa::map_charts
