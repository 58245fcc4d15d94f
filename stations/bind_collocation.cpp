/*
 * Registers the collocation functions on the Python module: two full passes over files and the
 * bare table merge. Each lambda only repackages its Python arguments and forwards them, so the
 * work and its errors come from the called functions. The GIL is not released here, so the callees
 * start with it held.
 */
#include "collocation_merge.hpp"
#include "collocation_pass.hpp"
#include "plixa/core/objects.hpp"
#include "stations_bindings.hpp"

namespace plixa::stations {

void register_collocation(py::module_& m) {
    // The lambda's parameters and the py::arg names are matched by position, so a new argument has
    // to be inserted at the same place in both lists.
    m.def(
        "merge_obs_mod",
        [](py::object input_file_list, py::object output_file_base, py::object read_data_format,
           py::object save_data_format, py::object global_attributes, py::object variable,
           py::object obs_type, py::object mod_type, py::object experiments, py::object suffix,
           py::object debug, py::object config) {
            // The braces fill the request by field order, not by name. Nearly all values are
            // py::object, so two swapped entries would still compile and silently exchange their
            // meaning. Only `debug` is reduced to its truth here.
            merge_obs_mod({input_file_list, output_file_base, read_data_format, save_data_format,
                           global_attributes, variable, obs_type, mod_type, experiments, suffix,
                           truthy(debug), config});
        },
        py::arg("input_file_list"), py::arg("output_file_base"), py::arg("read_data_format"),
        py::arg("save_data_format"), py::arg("global_attributes"), py::arg("variable"),
        py::arg("obs_type"), py::arg("mod_type"), py::arg("experiments"), py::arg("suffix"),
        py::arg("debug") = false, py::arg("config") = py::none(),
        "Merges the observation file (first) and the experiments' station files of one\n"
        "variable into the collocated file <output_file_base>.<save_data_format>.\n\n"
        "Value columns <variable>_obs and <variable>_<experiment> in one target unit;\n"
        "one row per (site_id, time) found in any file, sorted; stations without any\n"
        "value dropped. global_attributes gains valid_station_count and unit_to.");
    // Parameters with commented-out names are accepted but not forwarded, so their values have no
    // effect on the pass. They still need their py::arg entries, because pybind11 requires one for
    // each parameter once any are named. Arguments up to time_averages must be given; the later
    // ones default to None.
    m.def(
        "collocate_datasets",
        [](py::object /*show_station_timeseries*/, py::object config, py::object data_type,
           py::object output_base, py::object /*suffix*/, py::object region,
           py::object readable_region, py::object region_bounds, py::object read_data_format,
           py::object save_data_format, py::object save_plot_formats, py::object start_date,
           py::object end_date, py::object obs_type, py::object mod_type, py::object time_averages,
           py::object use_tavg, py::object /*station_suffix*/, py::object model, py::object var,
           py::object experiments, py::object debug, py::object use_collocation) {
            // Again filled by position, and the order differs from the Python signature because
            // the ignored arguments are left out: `config` comes first here but second in the
            // call. `use_tavg` and `use_collocation` are passed on as they came, so None still
            // differs from False for the callee, whereas `debug` becomes a plain bool.
            collocate_datasets({config,
                                data_type,
                                output_base,
                                region,
                                readable_region,
                                region_bounds,
                                read_data_format,
                                save_data_format,
                                save_plot_formats,
                                start_date,
                                end_date,
                                obs_type,
                                mod_type,
                                time_averages,
                                use_tavg,
                                model,
                                var,
                                experiments,
                                truthy(debug),
                                use_collocation});
        },
        py::arg("show_station_timeseries"), py::arg("config"), py::arg("data_type"),
        py::arg("output_base"), py::arg("suffix"), py::arg("region"), py::arg("readable_region"),
        py::arg("region_bounds"), py::arg("read_data_format"), py::arg("save_data_format"),
        py::arg("save_plot_formats"), py::arg("start_date"), py::arg("end_date"),
        py::arg("obs_type"), py::arg("mod_type"), py::arg("time_averages"),
        py::arg("use_tavg") = py::none(), py::arg("station_suffix") = py::none(),
        py::arg("model") = py::none(), py::arg("var") = py::none(),
        py::arg("experiments") = py::none(), py::arg("debug") = py::none(),
        py::arg("use_collocation") = py::none(),
        "The collocation pass of one variable: per time average the collocated file\n"
        "<output_base>_<model>_<obs suffix>_<var>_<period>_<tavg>_<data_type>_<experiments>,\n"
        "the collocated station maps for the first time average and the time-series\n"
        "plots for every time average but 'mean'.");
    // Works on tables already in memory and hands the result back, where the two functions above
    // return None. Both parameters are py::list, so pybind11 rejects a tuple or another iterable
    // with a TypeError before the body runs.
    m.def(
        "_merge_frames",
        [](py::list frames, py::list value_columns) {
            std::vector<py::object> tables;
            // Iterating yields borrowed handles; the borrow adds a reference, so each table stays
            // alive in the vector even if the list is changed meanwhile. The order of the list is
            // kept.
            for (py::handle frame : frames)
                tables.push_back(py::reinterpret_borrow<py::object>(frame));
            std::vector<std::string> columns;
            // py::str applies Python's str(), so a column named by the number 2020 is looked for
            // as "2020".
            for (py::handle column : value_columns) columns.push_back(py::str(column));
            MergedTable merged = merge_frames(tables, columns);
            // The C++ struct is unpacked into a plain tuple, so MergedTable needs no Python
            // binding of its own.
            return py::make_tuple(merged.table, merged.stations);
        },
        py::arg("frames"), py::arg("value_columns"),
        "The merge of prepared tables (value columns named, 'time' as date-times):\n"
        "(collocated table, number of stations).");
}

}  // namespace plixa::stations
