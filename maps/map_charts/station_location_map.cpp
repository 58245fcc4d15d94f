/*
 * Loads a station table, reduces it to one row per distinct position and draws those rows as red
 * markers on a map. Control runs straight down one function: a failed read, absent coordinate
 * columns or no row with a position ends it with a log message and no image. Drawing is a callback
 * handed to on_station_map, which supplies the figure and axes and closes the figure afterwards,
 * so titles, labels and saving all have to happen inside that callback.
 */
#include <string>
#include <vector>

#include "driver_support.hpp"
#include "map_support.hpp"
#include "plixa/core/experiment_labels.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "station_map_support.hpp"
#include "station_maps.hpp"

namespace plixa::map_charts {
namespace {

using namespace pybind11::literals;

constexpr const char* kOperation = "station_location_map_plot_from_file";

// "Station Locations - <region> (<experiment label>) [<start> to <end>]".
std::string composed_title(py::handle region, py::handle start_date, py::handle end_date,
                           py::handle exp, py::handle config) {
    const std::string name = text(module_attr("get_readable_region_name")(region));
    const py::dict labels = experiment_label_map(config);
    return "Station Locations - " + name + " (" + text(experiment_label(labels, exp)) + ") [" +
           text(start_date) + " to " + text(end_date) + "]";
}

}  // namespace

void station_location_map_plot_from_file(py::handle data_file_base, py::handle data_format,
                                         py::handle region, py::handle /*obs_type*/,
                                         py::handle region_bounds, py::handle plot_file_base,
                                         py::handle save_plot_formats, py::handle plot_title,
                                         py::handle start_date, py::handle end_date,
                                         py::handle /*variable*/, bool debug, py::handle exp,
                                         py::handle config) {
    if (debug) log::debug(start_line(kOperation));
    py::object table;
    // The first lambda fills `table` through its capture and the returned flag tells whether it
    // did. The unit map, second in the pair, is dropped because these markers carry no values.
    const bool read = guarded(
        [&] {
            table = read_station_file(data_file_base, data_format, debug).first;
            return true;
        },
        [](const Failure& failure) {
            log::error("Could not load station data for plotting: " + failure.message());
            return false;
        });
    if (!read) return;
    py::object columns = table.attr("columns");
    // Checked before dropna below, which raises a KeyError when a subset column is absent.
    if (py::len(table) == 0 || !columns.contains("lat") || !columns.contains("lon")) {
        log::warning("No valid station coordinates found in data.");
        return;
    }
    py::list position;
    position.append("lat");
    position.append("lon");
    // A row goes when either coordinate is missing; gaps in its other columns do not matter.
    table = table.attr("dropna")("subset"_a = position);
    if (py::len(table) == 0) {
        log::warning("All station entries missing lat/lon.");
        return;
    }
    const std::size_t with_position = py::len(table);
    // Keeps the first row of each exact lat/lon pair. The index is then renumbered from 0 without
    // gaps, because the label numbers below are built from it: if row 1 repeats row 0, old row 2
    // becomes row 1.
    table =
        table.attr("drop_duplicates")("subset"_a = position).attr("reset_index")("drop"_a = true);
    if (debug && py::len(table) < with_position)
        log::debug("Reduced from " + std::to_string(with_position) + " to " +
                   std::to_string(py::len(table)) + " stations after deduplication");
    py::list kept_columns;
    for (const char* name : {"site_id", "lat", "lon"}) kept_columns.append(name);
    py::object stations = table[kept_columns];
    py::object lats = stations[py::str("lat")].attr("to_numpy")();
    py::object lons = stations[py::str("lon")].attr("to_numpy")();

    on_station_map(region_bounds, [&](const py::object& figure, const py::object& axes) {
        // Tells cartopy that the coordinates are plain longitudes and latitudes, whatever
        // projection the axes use. Markers and labels both need it to land on the same spot.
        py::object plate_carree = cached_attr("cartopy.crs", "PlateCarree")();
        axes.attr("scatter")(lons, lats, "marker"_a = "o", "color"_a = "red", "s"_a = 70,
                             "edgecolor"_a = "black", "linewidth"_a = 0.6, "alpha"_a = 0.8,
                             "label"_a = "Stations", "transform"_a = plate_carree);
        // Labels go only on the rows this call returns, while the markers above cover the whole
        // table.
        py::object chosen = module_attr("select_label_stations_by_density")(
            "station_df"_a = stations, "density"_a = 0.4, "min_labels"_a = 1, "max_labels"_a = 100);
        py::list labels;
        for (py::handle pair : chosen.attr("iterrows")()) {
            std::vector<py::object> item = unpack_exactly(pair, 2);
            // iterrows yields (index, row) pairs, and the printed number is the index plus one, so
            // index 0 shows as 1.
            const std::string number = text(item[0].attr("__add__")(1));
            labels.append(axes.attr("text")(
                item[1][py::str("lon")], item[1][py::str("lat")], number, "fontsize"_a = 7,
                "color"_a = "black", "weight"_a = "bold",
                "bbox"_a = py::dict("boxstyle"_a = "round,pad=0.2", "facecolor"_a = "white",
                                    "alpha"_a = 0.6, "linewidth"_a = 0),
                "zorder"_a = 10, "transform"_a = plate_carree));
        }
        // Runs after the loop so that it gets the complete list of labels at once.
        module_attr("adjust_text")(labels, "ax"_a = axes,
                                   "expand_text"_a = py::make_tuple(1.05, 1.2),
                                   "expand_points"_a = py::make_tuple(1.05, 1.2));
        // The title is composed, with its region and label lookups, only when the caller's own
        // title is empty or None.
        const std::string title = truthy(plot_title)
                                      ? text(plot_title)
                                      : composed_title(region, start_date, end_date, exp, config);
        axes.attr("set_title")(title, "fontsize"_a = 14);
        axes.attr("legend")("loc"_a = "upper left", "fontsize"_a = 9);
        // The "." suffix joins base and format directly: base "out/sites" with format "png" gives
        // "out/sites.png".
        save_station_map(figure, plot_file_base, ".", save_plot_formats, config, "Saved: ");
        return true;
    });
    if (debug) log::debug(end_line(kOperation));
}

}  // namespace plixa::map_charts
