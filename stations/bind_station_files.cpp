/*
 * Binds the writers of the station coordinate and time-series files, the maker of their title and
 * attributes, and two helpers that form file names. The writers take their arguments as Python
 * objects packed into a request, while the name helpers take Python strings, work on their UTF-8
 * bytes and turn the result back into text. The default coordinate mappings are built once, when
 * the functions are registered, and then belong to the bound functions.
 */
#include <optional>

#include <pybind11/stl.h>

#include "plixa/core/objects.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/file_names.hpp"
#include "station_files.hpp"
#include "station_sources.hpp"
#include "stations_bindings.hpp"

namespace plixa::stations {

void register_station_files(py::module_& m) {
    // pybind11 stores a default as one object, so each call that omits coords_mapping receives
    // this same dict. Code that gets it must not change it in place, or the change would show up
    // in later calls.
    py::dict lat_lon;
    lat_lon["lat"] = "lat";
    lat_lon["lon"] = "lon";
    // The series table also has a time coordinate, so its default mapping needs a third entry. It
    // is a separate dict, because adding the key to lat_lon would change the default of the
    // coordinate writer as well.
    py::dict time_lat_lon;
    time_lat_lon["time"] = "time";
    time_lat_lon["lat"] = "lat";
    time_lat_lon["lon"] = "lon";
    m.def(
        "save_station_coordinates",
        [](py::object station_data, py::object output_base_name, py::object save_format,
           py::object debug, py::object suffix, py::object coords_mapping,
           py::object variable_units, py::object global_attributes, py::object /*exp*/) {
            // The trailing exp argument is accepted so that callers may pass it, but it is unnamed
            // in the lambda and does not enter the request, so its value has no effect.
            save_station_coordinates({station_data, output_base_name, save_format, truthy(debug),
                                      suffix, coords_mapping, variable_units, global_attributes});
        },
        py::arg("station_data"), py::arg("output_base_name"), py::arg("save_format") = "csv",
        py::arg("debug") = false, py::arg("suffix") = "", py::arg("coords_mapping") = lat_lon,
        py::arg("variable_units") = py::none(), py::arg("global_attributes") = py::none(),
        py::arg("exp") = py::none(),
        "Writes the station coordinate table (station_number 1..N, site_id, site_name,\n"
        "lat, lon, elevation_m) through save_data.");
    m.def(
        "save_station_time_series",
        [](py::object station_data, py::object output_base_name, py::object save_format,
           py::object debug, py::object suffix, py::object time_average, py::object coords_mapping,
           py::object variable_units, py::object global_attributes, py::object data_type,
           py::object /*col_type*/, py::object variable, py::object use_collocation) {
            // col_type is accepted and ignored in the same way. It sits between data_type and
            // variable in the Python signature, so positional callers must still count it although
            // the request skips from one to the other.
            save_station_time_series({station_data, output_base_name, save_format, truthy(debug),
                                      suffix, time_average, coords_mapping, variable_units,
                                      global_attributes, data_type, variable, use_collocation});
        },
        py::arg("station_data"), py::arg("output_base_name"), py::arg("save_format") = "csv",
        py::arg("debug") = false, py::arg("suffix") = "", py::arg("time_average") = "raw",
        py::arg("coords_mapping") = time_lat_lon, py::arg("variable_units") = py::none(),
        py::arg("global_attributes") = py::none(), py::arg("data_type") = py::none(),
        py::arg("col_type") = false, py::arg("variable") = py::none(),
        py::arg("use_collocation") = py::none(),
        "Writes the long-format station time-series table: one row per station, value\n"
        "key and step ('raw', 'mean') or averaged period (other names, through\n"
        "compute_time_average), each row filling its own value column.");
    m.def(
        "get_plot_title_and_attrs",
        [](py::object config, py::object readable_region, py::object data_type, py::object sdate,
           py::object edate, py::object var, py::object tavg) {
            // The arguments are passed one by one here, without a request, and debug is not among
            // them.
            return get_plot_title_and_attrs(config, readable_region, data_type, sdate, edate, var,
                                            tavg);
        },
        py::arg("config"), py::arg("readable_region"), py::arg("data_type"), py::arg("sdate"),
        py::arg("edate"), py::arg("var"), py::arg("tavg"),
        "(title, global attributes) of a station file: '<region>: <var> <data_type> -\n"
        "[<sdate> to <edate>] (<tavg>)' and get_global_attributes(config, subtitle=title).");

    // The names of the series and collocated files, for the evaluation
    // command, which forms them as the writers and readers here do.
    m.def(
        "_series_name",
        [](const py::str& source, const py::str& variable, const py::str& period,
           const py::str& time_average) {
            // The parameters are typed py::str, so pybind11 answers a number or None with a
            // TypeError before the body runs. Names with non-ASCII letters pass through as UTF-8.
            return str_from_utf8(series_name(utf8_bytes(source), utf8_bytes(variable),
                                             utf8_bytes(period), utf8_bytes(time_average)));
        },
        py::arg("source"), py::arg("variable"), py::arg("period"), py::arg("time_average"),
        "'<source>_<variable>_<period>_<time_average>': a series file's name after the\n"
        "output base.");
    m.def(
        "_data_file_base",
        [](const py::str& output_base, const py::str& name, const std::optional<py::str>& kind,
           const py::str& experiments) {
            // Without a kind the two-argument form is used and experiments is ignored, even when
            // given. With base 'out', name 'x', kind 'mod' and experiments 'e1' the result is
            // 'out_x_mod_e1'; with kind None it is 'out_x'.
            if (!kind)
                return str_from_utf8(data_file_base(utf8_bytes(output_base), utf8_bytes(name)));
            return str_from_utf8(data_file_base(utf8_bytes(output_base), utf8_bytes(name),
                                                utf8_bytes(*kind), utf8_bytes(experiments)));
        },
        py::arg("output_base"), py::arg("name"), py::arg("kind") = py::none(),
        py::arg("experiments") = "",
        "'<output_base>_<name>', with a kind '_<kind>_<experiments>' ('mod' and the\n"
        "experiment of its station file; the word 'collocated_obs_mod' and the experiments\n"
        "joined by '_' of the collocated file, whose name is '<model>_<observations' series\n"
        "name>'). No extension.");
}

}  // namespace plixa::stations
