/*
 * Settles which stations a run uses and passes them on to the value extraction. An existing list
 * file comes first and is cut to the region; without one the caller's stations are taken, and
 * failing those the datasets supply them. The three routes meet in one stations object, which is
 * returned with an empty second list when no variable is wanted or the data type is "mod_tavg",
 * and otherwise goes with the datasets and the period into the extraction. A list file that cannot
 * be read as CSV or TXT ends the call early with two empty lists. The title and attributes are
 * built separately.
 */
#include "station_sources.hpp"

#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/regions.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/geo.hpp"
#include "plixa/pure/strings.hpp"

namespace plixa::stations {

namespace {

const char* const kOperation = "read_station_data";

// None, a falsy value such as "" and the text "None" all mean that no variable is wanted.
bool no_variable(py::handle variable) {
    return variable.is_none() || !truthy(variable) || text_equals(variable, "None");
}

// Takes any number of bounds: 30 and 60 give "(30, 60)", an empty sequence gives "()".
std::string bounds_text(py::handle bounds) {
    std::string text = "(";
    bool first = true;
    for (py::handle b : bounds) {
        if (!first) text += ", ";
        text += py_str(b);
        first = false;
    }
    return text + ")";
}

// The stations of a station list inside the region (core's region rule);
// those outside are left out with one line. A list of records that are not
// mappings, or positions that are not numbers, stays as it is: the value
// extraction reports them.
py::object inside_region(py::object stations, py::handle region_bounds, py::handle station_file,
                         py::handle region_name) {
    if (!PyList_Check(stations.ptr()) || py::len(stations) == 0 || region_bounds.is_none())
        return stations;
    const RegionBox box = region_box(region_bounds);
    // For a global box the list goes back as it is, without a look at its records.
    if (is_global_box(box)) return stations;
    const StationRegion region(box);
    py::list kept;
    for (py::handle record : stations) {
        // Gives back the original list, not the part kept so far, so stations already found
        // outside return as well.
        if (!PyDict_Check(record.ptr())) return stations;
        py::object lat = get(record, "lat"), lon = get(record, "lon");
        // A record lacking its lat or lon cannot be tested and is kept.
        bool inside = true;
        if (!lat.is_none() && !lon.is_none()) {
            double la, lo;
            if (!try_as_double(lat, la) || !try_as_double(lon, lo)) return stations;
            // The longitude is brought to the 0 to 360 range before the test, so -75 is tested as
            // 285.
            inside = region.contains(la, longitude_0_360(lo));
        }
        if (inside) kept.append(record);
    }
    const std::size_t total = py::len(stations), left_out = total - py::len(kept);
    // Said once in a run: the list is read for every variable and source.
    if (left_out > 0) {
        const std::string line = std::to_string(left_out) + " of " + std::to_string(total) +
                                 " stations of " + py_str(station_file) + " lie outside " +
                                 py_str(region_name) + " and are left out";
        // The line is its own key: a different count, file or region makes a new line, which is
        // logged again.
        log::once(log::INFO, line, line);
    }
    return std::move(kept);
}

}  // namespace

py::tuple read_station_data(const SourceRequest& r) {
    OperationLog op(kOperation, r.debug);
    py::object get = r.config.attr("get");
    py::object station_file = get("station_file", "");
    py::object network = get("station_network", "");
    py::object suffix = get("station_suffix", "");
    const std::string plot_region = py_str(get("plot_region", "Globe"));
    // Keeps the text before the first comma: "Europe, west" gives "Europe". Without a comma, find
    // returns npos and the whole text stays.
    py::str region_name(plot_region.substr(0, plot_region.find(',')));
    py::object radius = get("station_radius_deg", 0.5);
    py::object model_level = get("model_level");
    py::object uniform = get("use_uniform_time_grid", false);
    py::object station_type = get("station_type");

    // Kept apart from usable, so that a file that was named but does not exist can be told from no
    // file at all when the datasets have to step in.
    const bool named = !station_file.is_none() && truthy(station_file);
    const bool usable = named && truthy(cached_attr("os.path", "isfile")(station_file));
    py::object stations;
    if (usable) {
        const std::string path = py_str(station_file);
        if (ends_with(path, ".csv")) {
            if (r.debug) log::debug("Detected CSV station file: " + path);
            stations =
                own_global("read_stations_from_csv")(station_file, py::arg("debug") = r.debug);
        } else if (ends_with(path, ".txt")) {
            // station_type has no default and may be None here, whereas network and suffix default
            // to "".
            if (!truthy(network) || !truthy(suffix) || station_type.is_none() ||
                !truthy(station_type)) {
                log::error("TXT station files require network, suffix, and station_type.");
                return py::make_tuple(py::list(), py::list());
            }
            if (r.debug) log::debug("Detected TXT station file: " + path);
            stations = own_global("read_stations_from_txt")(
                station_file, network, suffix, station_type, py::arg("debug") = r.debug);
        } else {
            log::error("Unsupported station file format: " + path);
            return py::make_tuple(py::list(), py::list());
        }
        // Only stations read from a file are cut here. The caller's stations are used as given,
        // and the dataset lookup receives the bounds itself.
        stations = inside_region(stations, r.region_bounds, station_file, region_name);
    } else if (!r.stations.is_none()) {
        // The caller's stations (the observation network's, for experiments).
        if (r.debug)
            log::debug("Using the " + std::to_string(py::len(r.stations)) +
                       " stations given by the caller.");
        // An empty list also counts as given; only None leads on to the datasets.
        stations = r.stations;
    } else {
        if (named)
            log::warning("Station file not found: " + py_str(station_file) +
                         ". Taking the stations from the datasets inside the region.");
        if (r.debug) {
            log::debug(
                "No valid station file found. Falling back to extract stations for the "
                "selected region");
            log::debug("that are located within the region name provided: " + py_str(region_name) +
                       " " + bounds_text(r.region_bounds) + ".");
        }
        stations = own_global("get_station_coords_from_obs")(
            py::arg("datasets") = r.datasets, py::arg("data_type") = r.data_type,
            py::arg("region_bounds") = r.region_bounds, py::arg("region_name") = region_name,
            py::arg("variable") = r.variable, py::arg("config") = r.config,
            py::arg("debug") = r.debug);
    }

    // Tested after the stations are settled, so that a caller without a variable still gets them.
    if (no_variable(r.variable)) {
        op.finish();
        return py::make_tuple(stations, py::list());
    }
    if (text_equals(r.data_type, "mod_tavg")) {
        if (r.debug) log::debug("Skipping time series extraction for " + py_str(r.data_type) + ".");
        op.finish();
        return py::make_tuple(stations, py::list());
    }
    // The radius is 0.5 unless the configuration sets station_radius_deg, and the uniform grid is
    // off unless asked for.
    py::object result = own_global("extract_station_values")(
        py::arg("datasets") = r.datasets, py::arg("station_coords") = stations,
        py::arg("variable") = r.variable, py::arg("start_date") = r.start_date,
        py::arg("end_date") = r.end_date, py::arg("data_type") = r.data_type,
        py::arg("station_radius") = radius, py::arg("model_level") = model_level,
        py::arg("use_uniform_time_grid") = uniform, py::arg("config") = r.config,
        py::arg("debug") = r.debug);
    // The result must come apart into two items, series and means, which go back as a new tuple.
    std::vector<py::object> pair = unpack_exactly(result, 2);
    op.finish();
    return py::make_tuple(pair[0], pair[1]);
}

py::tuple get_plot_title_and_attrs(py::handle config, py::handle readable_region,
                                   py::handle data_type, py::handle sdate, py::handle edate,
                                   py::handle var, py::handle tavg) {
    // Region Europe, variable O3, data type obs, dates A and B and tavg daily give "Europe: O3 obs
    // - [A to B] (daily)".
    const std::string title = py_str(readable_region) + ": " + py_str(var) + " " +
                              py_str(data_type) + " - [" + py_str(sdate) + " to " + py_str(edate) +
                              "] (" + py_str(tavg) + ")";
    py::object attributes =
        own_global("get_global_attributes")(config, py::arg("subtitle") = title);
    return py::make_tuple(title, attributes);
}

}  // namespace plixa::stations
