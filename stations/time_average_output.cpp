// One time average of one variable: the station time-series file and the
// figures drawn from it.
#include <vector>

#include "figure_operations.hpp"
#include "plixa/core/experiment_labels.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/file_names.hpp"
#include "plixa/pure/strings.hpp"
#include "station_driver.hpp"

namespace plixa::stations {

namespace {

// {display name of `var`: unit} for the series file, keyed by the value
// column's name; none when the lookup fails (the writer then finds the units
// itself).
py::object series_units(const TimeAverageRequest& r) {
    const bool configured = truthy(r.config);
    // With a configuration, its var_spec is looked up and the requested variable is only the
    // fallback; the model name exists only with a configuration.
    py::object spec = configured ? get(r.config, "var_spec", r.var) : r.var;
    py::object model = configured ? get(r.config, "model", py::none()) : py::none();
    return guarded(
        [&]() -> py::object {
            py::object mapping = own_global("get_var_catalog")(py::arg("data_type") = r.data_type,
                                                               py::arg("variable") = spec,
                                                               py::arg("model_name") = model);
            py::module_ style = import_now("plixa.py.style");
            py::object unit = style.attr("get_unit_from_mapping")(mapping, r.data_type);
            // A missing unit becomes an empty text, so the writer still gets an entry for the
            // column. None is kept for a lookup that failed.
            if (unit.is_none() || !truthy(unit)) unit = py::str("");
            py::object column = style.attr("extract_var_from_spec")(r.var);
            py::dict units;
            // The key has to match the value column, so the name extracted from the spec is
            // preferred and the variable itself is used only when that name is empty.
            units[truthy(column) ? column : r.var] = unit;
            if (r.debug)
                log::debug("Unit for " + py_str(r.var) + ": " + py_str(unit) +
                           " (data_type=" + py_str(r.data_type) + ", model=" + py_str(model) + ")");
            return std::move(units);
        },
        [&](const Failure& failure) -> py::object {
            log::warning("Could not determine unit for " + py_str(r.var) + ": " +
                         failure.message());
            return py::none();
        });
}

// "<output_base>_<part>", followed by "_mod_<exp>" for an experiment.
py::str output_name(const TimeAverageRequest& r, const std::string& part) {
    const std::string base = py_str(r.output_base);
    // The experiment's part keeps the files of several experiments apart when they share the same
    // base and suffix.
    return str_from_utf8(for_experiment(r.exp)
                             ? data_file_base(base, part, kExperimentSeriesWord, py_str(r.exp))
                             : data_file_base(base, part));
}

}  // namespace

// None and an empty text both mean that there is no experiment. File names and the title's label
// both depend on this one test, so they agree.
bool for_experiment(py::handle exp) { return !exp.is_none() && truthy(exp); }

// Works in a fixed order: title and attributes, variable tags on the records, series file,
// figures. The figure functions receive the base name of the series file and not the records, so
// saving has to come before plotting.
void save_and_plot_station_data(const TimeAverageRequest& r) {
    OperationLog op("save_and_plot_station_data", r.debug);
    const std::string tavg = py_str(r.tavg);
    std::string label = tavg;
    // An experiment labelled "Control" with the average "month" gives "Control month"; without an
    // experiment the label is just "month".
    if (for_experiment(r.exp))
        label = py_str(experiment_label(experiment_label_map(r.config), r.exp)) + " " + tavg;
    std::vector<py::object> titled = unpack_exactly(
        own_global("get_plot_title_and_attrs")(r.config, r.readable_region, r.data_type, r.sdate,
                                               r.edate, r.var, label),
        2);
    // These are references into the vector above, which must stay unchanged until the function
    // ends.
    const py::object& title = titled[0];
    const py::object& attributes = titled[1];

    // The records carry the variable they hold (the caller's list keeps it).
    if (is_text(r.var)) {
        // Records are tagged in place, before the file is written. One that already names a
        // variable keeps it, and a variable that is not text tags nothing.
        py::str key("variable");
        for (py::handle record : r.station_timeseries)
            if (!contains(record, key)) record[key] = r.var;
    }

    const std::string suffix2 = py_str(r.suffix2);
    const py::str series_base = output_name(r, suffix2);
    const bool mean_of_time_averaged_model =
        text_equals(r.tavg, "mean") && text_equals(r.data_type, "mod_tavg");
    // The file is left out when collocation is in use, or when the average is "mean" and the type
    // is "mod_tavg"; one of these two conditions alone is not enough for the second case.
    if (!truthy(r.use_collocation) && !mean_of_time_averaged_model) {
        py::object units = series_units(r);
        own_global("save_station_time_series")(
            r.station_timeseries, series_base, r.save_data_format, py::arg("debug") = r.debug,
            py::arg("suffix") = "", py::arg("time_average") = r.tavg,
            py::arg("global_attributes") = attributes, py::arg("data_type") = r.data_type,
            py::arg("variable") = r.var, py::arg("variable_units") = units,
            py::arg("use_collocation") = r.use_collocation);
    }

    if (truthy(r.show_plots)) {
        if (truthy(r.generate_value_map)) {
            // The map always shows the "avg" average, so its file name must say so too: with the
            // average "month", the suffix "x_month" becomes "x_avg". The input is still the series
            // file of the current average.
            const std::string part =
                tavg == "avg" ? suffix2 : replace_all(suffix2, "_" + tavg, "_avg");
            std::optional<py::object> value_map = figure_operation_or_warn(
                "plixa.py.map_charts", "station_value_map_plot_from_file",
                "The station maps of plixa.py.map_charts are not available: the station value "
                "map of " +
                    py_str(series_base) + " is skipped.");
            // An empty optional means that the plotting module is not available; the warning has
            // been given and the remaining steps go on.
            if (value_map)
                (*value_map)(series_base, r.save_data_format, r.region, r.data_type, "avg",
                             r.region_bounds, output_name(r, part), r.save_plot_formats, "",
                             r.sdate, r.edate, py::arg("variable") = r.var, py::arg("exp") = r.exp,
                             py::arg("debug") = r.debug, py::arg("config") = r.config);
        } else if (r.debug) {
            log::debug("Skipping station value map for tavg=" + tavg +
                       " (only generated for first time_avg)");
        }
        // Here either condition is enough to leave out the plots, unlike the test for the file.
        // The "mean" of an observation type can therefore be saved without a time-series plot.
        if (!text_equals(r.tavg, "mean") && !text_equals(r.data_type, "mod_tavg")) {
            std::optional<py::object> plots = figure_operation_or_warn(
                "plixa.py.series_charts", "process_time_series_plot_from_file",
                "plixa.py.series_charts is not available: the station time-series plots of " +
                    py_str(series_base) + " are skipped.");
            if (plots)
                (*plots)(series_base, r.save_data_format, py::arg("model_files_dict") = "",
                         py::arg("plot_file_base") = series_base,
                         py::arg("save_plot_formats") = r.save_plot_formats,
                         py::arg("config") = r.config, py::arg("plot_title") = title,
                         py::arg("variable") = r.var, py::arg("tavg") = r.tavg,
                         py::arg("debug") = r.debug,
                         py::arg("use_collocation") = r.use_collocation);
        }
    } else if (r.debug) {
        log::debug("Skipping plots for " + py_str(r.data_type) +
                   " (show_plots=False, files saved for collocation)");
    }
    op.finish();
}

}  // namespace plixa::stations
