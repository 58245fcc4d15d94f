// The per-variable driver and the driver of a task without a variable.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "figure_operations.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/paths.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/file_names.hpp"
#include "station_driver.hpp"

namespace plixa::stations {

namespace {

// config[key]: a missing key fails the operation with Python's KeyError.
py::object required(py::handle config, const char* key) {
    // PyObject_GetItem returns a new reference, so the result is stolen, not borrowed; borrowing
    // would leak one reference per lookup.
    PyObject* value = PyObject_GetItem(config.ptr(), py::str(key).ptr());
    if (value == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(value);
}

// Unlike required(), a missing key simply counts as off.
bool switch_on(py::handle config, const char* key) {
    return truthy(get(config, key, py::bool_(false)));
}

std::string formatted(py::handle date, const char* format) {
    return py_str(date.attr("strftime")(format));
}

// The same two days in two spellings: 5 January 2020 is "20200105" in titles and series names and
// "2020-01-05" in the reading options.
struct Period {
    std::string sdate, edate;  // "%Y%m%d"
    py::str start, end;        // "%Y-%m-%d", for the reading
};

Period period_of(py::handle start_date, py::handle end_date) {
    return {formatted(start_date, "%Y%m%d"), formatted(end_date, "%Y%m%d"),
            py::str(formatted(start_date, "%Y-%m-%d")), py::str(formatted(end_date, "%Y-%m-%d"))};
}

// The location map of the stations in "<location base>.<format>".
void draw_location_map(py::handle base, py::handle save_data_format, py::handle region,
                       py::handle data_type, py::handle region_bounds, py::handle save_plot_formats,
                       const std::string& title, const Period& period, py::handle variable,
                       bool debug, py::handle exp, py::handle config) {
    std::optional<py::object> location_map = figure_operation_or_warn(
        "plixa.py.map_charts", "station_location_map_plot_from_file",
        "The station maps of plixa.py.map_charts are not available: the station location map "
        "of " +
            py_str(base) + " is skipped.");
    // Without the plotting operation the map is left out and the caller carries on; the remaining
    // outputs do not depend on it.
    if (!location_map) return;
    (*location_map)(base, save_data_format, region, data_type, region_bounds, base,
                    save_plot_formats, title, py::arg("start_date") = period.sdate,
                    py::arg("end_date") = period.edate, py::arg("variable") = variable,
                    py::arg("debug") = debug, py::arg("exp") = exp, py::arg("config") = config);
}

// read_station_data's pair; `exp` is handed on only when given.
std::vector<py::object> read_stations(py::handle config, py::handle datasets, const Period& period,
                                      py::handle region_bounds, py::handle data_type, bool debug,
                                      py::handle variable, const py::object* exp,
                                      py::handle stations) {
    py::dict options;
    options["config"] = config;
    options["datasets"] = datasets;
    options["start_date"] = period.start;
    options["end_date"] = period.end;
    options["region_bounds"] = region_bounds;
    options["data_type"] = data_type;
    options["debug"] = py::bool_(debug);
    options["variable"] = variable;
    // A null pointer leaves "exp" out of the call altogether, whereas a pointer to None passes
    // exp=None; process_station_variable does the latter when it has no experiment.
    if (exp != nullptr) options["exp"] = *exp;
    // None is left out as well, so the reader's own default applies.
    if (!stations.is_none()) options["stations"] = stations;
    // The reader is looked up by name at call time and its result must unpack into exactly two
    // items.
    return unpack_exactly(own_global("read_station_data")(**options), 2);
}

// Output base "out/net" with suffix "obs" gives "out/net_obs"; the formats are appended to this as
// file endings.
py::str location_base(py::handle output_base, py::handle suffix) {
    return str_from_utf8(py_str(output_base) + "_" + py_str(suffix));
}

// The station coordinate file and location map are named for the network
// or the model, not for a variable or an experiment: every variable and
// experiment of a task would write them again, alike. What this process
// wrote under each location base, so that a call which would write the same
// again (the same stations, title, formats, resolution and map extent, the
// files still there) leaves them as they are.
std::map<std::string, std::string>& written_locations() {
    // Lives as long as the process and maps a location base to the fingerprint of its last
    // completed write. A base has one entry, so writing other stations under it replaces the old
    // fingerprint.
    static std::map<std::string, std::string> written;
    return written;
}

// Builds one text out of everything that shapes the two location outputs, so that comparing two
// strings decides whether a write would be a repeat. An input that changes the files but is not
// part of this tuple would leave stale files in place, so a new setting that affects them belongs
// here too.
std::string location_fingerprint(py::handle means, py::handle save_data_format, py::handle region,
                                 py::handle data_type, py::handle region_bounds,
                                 py::handle save_plot_formats, const std::string& title,
                                 py::handle config) {
    py::list stations;
    for (py::handle record : means) {
        // Records without a get method go in whole; for the others just the five location fields
        // count, so differing mean values of another variable do not force a new write.
        if (!py::hasattr(record, "get")) {
            stations.append(record);
            continue;
        }
        py::object get = record.attr("get");
        stations.append(py::make_tuple(get("site_id"), get("site_name"), get("lat"), get("lon"),
                                       get("elevation")));
    }
    py::list resolutions;
    // The resolution comes from the configuration per format, so a changed dpi alters the
    // fingerprint even when the list of formats stays the same.
    py::object get_plot_dpi = import_now("plixa.py.style").attr("get_plot_dpi");
    for (py::handle format : save_plot_formats) resolutions.append(get_plot_dpi(config, format));
    return py_repr(py::make_tuple(save_data_format, region, data_type, region_bounds,
                                  save_plot_formats, py::str(title), resolutions, stations));
}

// The coordinate file must exist in any case, the map files only when a map is wanted, and then in
// every requested format: with png and pdf, a missing pdf alone makes the answer false.
bool location_files_present(const std::string& base, py::handle save_data_format,
                            py::handle save_plot_formats, bool with_map) {
    if (!path_exists(str_from_utf8(base + "." + py_str(save_data_format)))) return false;
    if (with_map)
        for (py::handle format : save_plot_formats)
            if (!path_exists(str_from_utf8(base + "." + py_str(format)))) return false;
    return true;
}

}  // namespace

// Runs one variable of one network or experiment: read the stations, write the location files
// unless they are already there, then save and plot the series once per time average. Returns the
// series and the means, both None when nothing was read.
py::tuple process_station_variable(const VariableRequest& r) {
    OperationLog op("process_station_variable", r.debug);
    if (r.debug) log::debug("Processing variable " + py_str(r.var) + " ...");
    const bool load_obs = truthy(required(r.config, "load_station_timeseries_obs"));
    // Looked up just for the KeyError that a missing key raises; the value plays no part here.
    required(r.config, "show_station_timeseries_obs");
    const bool show_map = truthy(required(r.config, "show_station_map"));
    const Period period = period_of(r.start_date, r.end_date);

    py::object display = import_now("plixa.py.style").attr("extract_var_from_spec")(r.var);
    const std::string user_var = py_str(get(r.config, "user_var", display));
    const std::string series_period = period.sdate + "-" + period.edate;
    const bool use_station_file = switch_on(r.config, "use_station_file");
    const bool use_collocation = switch_on(r.config, "use_collocation");
    const bool show_collocated = switch_on(r.config, "show_station_timeseries_com");
    const bool show_series = truthy(r.show_station_timeseries);
    const bool experiment = for_experiment(r.exp);
    const bool collocated_series = use_collocation && show_collocated;

    // Observations are read on load_station_timeseries_obs alone. An experiment is read when
    // something needs its values: series plots, the map, the station file or the collocated
    // series.
    const bool read =
        experiment ? show_series || show_map || use_station_file || collocated_series : load_obs;
    py::object series = py::none(), means = py::none();
    if (read) {
        std::vector<py::object> pair =
            read_stations(r.config, r.datasets, period, r.region_bounds, r.data_type, r.debug,
                          r.var, &r.exp, r.stations);
        series = pair[0];
        means = pair[1];
    }
    const std::string source = py_str(experiment ? r.exp : r.data_type);
    // use_station_file does not count here: an experiment with only that switch on is read, and
    // its data is returned without writing any location or series file.
    if (!show_series && !show_map && !collocated_series) {
        log::info("Skipping station plots and data processing for " + py_str(r.data_type) +
                  " (exp=" + source + "): all visualization flags disabled.");
        return py::make_tuple(series, means);
    }

    // The files serve every variable (and every experiment of the model):
    // the title names the network or the model and the period.
    py::object model = get(r.config, "model", py::none());
    // The model name wins only for an experiment, and only when it is a text that is not blank;
    // otherwise the experiment or data type stands in.
    const std::string owner =
        experiment && is_text(model) && !strip(py_str(model)).empty() ? py_str(model) : source;
    const std::string title = "Station Locations (" + owner + ") - " + py_str(r.readable_region) +
                              " [" + period.sdate + " to " + period.edate + "]";
    py::object attributes =
        own_global("get_global_attributes")(r.config, py::arg("subtitle") = title);
    const std::string base = py_str(location_base(r.output_base, r.suffix));
    // With no series read, neither the coordinate file nor the fingerprint is touched, and
    // repeated stays false.
    const bool write_coordinates = read && !series.is_none();
    bool repeated = false;
    std::string fingerprint;
    if (write_coordinates) {
        fingerprint = location_fingerprint(means, r.save_data_format, r.region, r.data_type,
                                           r.region_bounds, r.save_plot_formats, title, r.config);
        // Three things must hold for a skip: an entry for this base, an equal fingerprint, and the
        // files still on disk. Deleting a file between two calls is therefore enough to have it
        // written again.
        auto found = written_locations().find(base);
        repeated = found != written_locations().end() && found->second == fingerprint &&
                   location_files_present(base, r.save_data_format, r.save_plot_formats, show_map);
    }
    if (repeated) {
        if (r.debug)
            log::debug("Station coordinates and location map of " + base +
                       " already written by this run: left as they are");
    } else {
        if (write_coordinates) {
            // Forgotten first: a failed write is done again by the next call.
            written_locations().erase(base);
            own_global("save_station_coordinates")(
                means, r.output_base, r.save_data_format, py::arg("debug") = r.debug,
                py::arg("suffix") = r.suffix, py::arg("global_attributes") = attributes,
                py::arg("exp") = r.exp);
        }
        // Comes after the coordinates are saved, as the drawing call receives the location base
        // and not the stations. It also runs when this call read nothing.
        if (show_map)
            draw_location_map(str_from_utf8(base), r.save_data_format, r.region, r.data_type,
                              r.region_bounds, r.save_plot_formats, title, period, r.var, r.debug,
                              r.exp, r.config);
        // Recorded only after both steps returned and the files are found on disk. If the map was
        // skipped and its files are absent, no entry is made and the next call tries again.
        if (write_coordinates &&
            location_files_present(base, r.save_data_format, r.save_plot_formats, show_map))
            written_locations()[base] = fingerprint;
    }

    const bool save_series = show_series || show_map || collocated_series ||
                             (!experiment && load_obs) || (experiment && use_station_file);
    if (save_series && !series.is_none()) {
        std::size_t position = 0;
        for (py::handle tavg : r.time_averages) {
            const py::str name(
                series_name(py_str(r.suffix), user_var, series_period, py_str(tavg)));
            // The value map is asked for with the first time average only: with three averages and
            // show_map on, the flags are true, false, false.
            const bool value_map = position++ == 0 && show_map;
            // Read again per time average, as the copy is made afresh.
            const bool collocation_mode = switch_on(r.config, "use_collocation") &&
                                          switch_on(r.config, "show_station_timeseries_com") &&
                                          show_series;
            // A shallow copy per average: setting show_stations below changes the copy's own entry
            // and leaves the caller's configuration as it was. Nested values are still shared with
            // the original.
            py::object config = cached_attr("copy", "copy")(r.config);
            if (collocation_mode) {
                config[py::str("show_stations")] = py::bool_(false);
                if (r.debug)
                    log::debug("Suppressing individual station lines for " + py_str(r.data_type) +
                               " (collocation mode)");
            }
            // Gets the original show_station_timeseries object, not the bool derived from it, and
            // the dates in their compact form.
            own_global("save_and_plot_station_data")(
                series, r.output_base, r.save_data_format, r.region, r.data_type, tavg, name,
                r.region_bounds, r.save_plot_formats, r.readable_region, period.sdate, period.edate,
                r.var, r.debug, config, py::arg("exp") = r.exp,
                py::arg("generate_value_map") = value_map,
                py::arg("show_plots") = r.show_station_timeseries);
        }
    } else if (show_series && series.is_none()) {
        // Reached with no series at hand, and worth a warning only if series plots were requested;
        // a map without a series passes silently.
        log::warning("No station time series available after reading/extraction for " +
                     py_str(r.data_type) + " and " + py_str(r.var) + ".");
    }
    op.finish();
    return py::make_tuple(series, means);
}

// Handles a task that names no variable: it can still write station coordinates and draw the
// location map, but does no analysis and returns an empty dict. The written-locations record is
// neither consulted nor updated, so each call writes afresh.
py::dict handle_station_map_without_variable(const NoVariableRequest& r) {
    OperationLog op("handle_station_map_without_variable", r.debug);
    const bool load_obs = truthy(required(r.config, "load_station_timeseries_obs"));
    required(r.config, "show_station_timeseries_obs");
    const bool show_map = truthy(required(r.config, "show_station_map"));
    const Period period = period_of(r.start_date, r.end_date);

    py::object station_list = py::none();
    if (load_obs) {
        // The null exp and the None stations keep both options out of the reader's call.
        station_list = read_stations(r.config, r.datasets, period, r.region_bounds, r.data_type,
                                     r.debug, py::none(), nullptr, py::none())[0];
    }
    const std::string title = "Station Locations (" + py_str(r.data_type) + ") - " +
                              py_str(r.readable_region) + " [" + period.sdate + " to " +
                              period.edate + "]";
    py::object attributes =
        own_global("get_global_attributes")(r.config, py::arg("subtitle") = title);
    // None and an empty list both count as no stations; the coordinate file is then not written
    // and a warning follows.
    const bool have_stations = !station_list.is_none() && truthy(station_list);
    if (have_stations)
        own_global("save_station_coordinates")(
            station_list, r.output_base, r.save_data_format, py::arg("debug") = r.debug,
            py::arg("suffix") = r.suffix, py::arg("global_attributes") = attributes);
    // Does not depend on have_stations, so the map is attempted even when this call saved no
    // coordinates.
    if (show_map)
        draw_location_map(location_base(r.output_base, r.suffix), r.save_data_format, r.region,
                          r.data_type, r.region_bounds, r.save_plot_formats, title, period,
                          py::none(), r.debug, py::none(), r.config);
    if (!have_stations)
        log::warning("No stations available after reading/extraction for " + py_str(r.data_type) +
                     ".");
    log::warning("No variable(s) selected. Skipping further analysis ...");
    op.finish();
    return py::dict();
}

}  // namespace plixa::stations
