// The renderer's observation overlay (one point per site, in the unit the
// field is drawn in), the figure, and the hand-off of sections.
#include <string>
#include <vector>

#include "field_buffers.hpp"
#include "map_support.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/config.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/settings.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/strings.hpp"
#include "render_state.hpp"
#include "site_means.hpp"
#include "station_loaders.hpp"

namespace plixa::map_charts {
namespace {

std::string f3(double value) { return format_fixed(value, 3); }

// Copies the column labels into a Python list, where contains() tests for a label and py_repr
// prints it plainly.
py::list columns_of(py::handle table) { return py::list(table.attr("columns")); }

// The configured experiments as the loader's list of names: a text
// "e1, e2" splits at "," (blanks stripped, empty items dropped).
py::object experiment_names(py::handle config) {
    // A config without the key yields an empty list; a value that is not text is handed on
    // unchanged.
    py::object experiments = ConfigView(config).get("experiments", py::list());
    if (!is_text(experiments)) return experiments;
    py::list names;
    for (py::handle item : experiments.attr("split")(",")) {
        py::object name = item.attr("strip")();
        // Stripping comes before the test, so "e1, , e2" gives e1 and e2 and the blank item is
        // dropped.
        if (truthy(name)) names.append(name);
    }
    return std::move(names);
}

// Reports its result only through s.station_timeseries_obs, which is None after a failure;
// gather_observations tests it again and then goes on without points.
void load_collocated_table(MapRenderState& s) {
    if (s.debug)
        log::debug(s.tag + "Loading collocation data from file (station_timeseries_obs was None)");
    guarded(
        [&] {
            // The fields are filled by position, so their order has to follow the struct's
            // declaration; swapping two of the same type, such as the dates, would compile
            // unnoticed.
            CollocationFileRequest request{
                s.output_base, ConfigView(s.config).get("model", "ifs"),
                s.region,      ConfigView(s.config).get("station_suffix", "station-locations"),
                s.variable,    s.start_date,
                s.end_date,    s.time_avg,
                s.obs_type,    experiment_names(s.config),
                s.config,      s.debug};
            s.station_timeseries_obs = load_collocation_data_from_file(request);
            // The loader can also signal failure by returning None, without an exception; both
            // ways end with a warning and no table.
            if (s.station_timeseries_obs.is_none()) {
                log::warning(s.tag + "Failed to load collocation data from file");
                return;
            }
            // Everything after this point only feeds the debug log.
            if (!s.debug) return;
            log::debug(s.tag + "Loaded collocation data with " +
                       std::to_string(py::len(s.station_timeseries_obs)) +
                       " rows, columns: " + py_repr(columns_of(s.station_timeseries_obs)));
            const std::string obs_col = py_str(s.variable) + "_obs";
            if (columns_of(s.station_timeseries_obs).contains(obs_col)) {
                FieldSummary values = summarize_values(s.station_timeseries_obs[py::str(obs_col)]);
                log::debug(s.tag + obs_col + " values sample: min=" + f3(values.min) +
                           ", max=" + f3(values.max) + ", mean=" + f3(values.mean));
            }
        },
        [&](const Failure& failure) {
            log::warning(s.tag + "Failed to load collocation data from file: " + failure.message());
            // Clears the table even if the failure came after it was assigned, so the caller finds
            // either a table or None.
            s.station_timeseries_obs = py::none();
        });
}

// Reduces the table to one point per site through site_means and stores the result. The loop over
// the sites serves the debug log alone.
void aggregate_sites(MapRenderState& s, py::handle table, const std::string& column) {
    SiteMeans sites = site_means(table, column);
    const std::size_t count = py::len(sites.site_ids);
    if (s.debug) {
        log::debug(s.tag + "Found " + std::to_string(count) +
                   " unique sites: " + py_str(py::list(sites.site_ids)));
        Array<double> lats = Array<double>::ensure(sites.lats);
        Array<double> lons = Array<double>::ensure(sites.lons);
        Array<double> means = Array<double>::ensure(sites.means);
        py::object codes = cached_attr("numpy", "asarray")(sites.codes);
        py::object values = table[py::str(column)].attr("values");
        for (std::size_t k = 0; k < count; ++k) {
            // codes gives the site index of each table row, so comparing it with k selects the
            // rows that belong to site k.
            py::object site_values = values[codes.attr("__eq__")(k)];
            // Prints at most the first five values of a site; the dots appear when there are more.
            log::debug(s.tag + "Site " + py_str(py::sequence(sites.site_ids)[k]) +
                       ": lat=" + f3(lats.data()[k]) + ", lon=" + f3(lons.data()[k]) +
                       ", mean=" + f3(means.data()[k]) +
                       " (values: " + py_str(site_values[py::slice(0, 5, 1)]) +
                       (py::len(site_values) > 5 ? "..." : "") + ")");
        }
    }
    // The three arrays come from the same result and share their index: entry k is the latitude,
    // longitude and mean of one site. Anything that filters or sorts one must do the same to the
    // others.
    s.obs_lats = sites.lats;
    s.obs_lons = sites.lons;
    s.obs_vals = sites.means;
}

// Runs the style module's convert_units on a copy and returns a copy, so the caller's values stay
// intact and the result shares no memory with anything the converter keeps.
py::object converted(py::handle values, const std::string& unit_from, const std::string& unit_to,
                     py::handle variable, py::handle config) {
    py::dict keywords;
    keywords["data_var"] = cached_attr("numpy", "array")(values, py::arg("copy") = true);
    keywords["unit_from"] = unit_from;
    keywords["unit_to"] = unit_to;
    keywords["variable"] = variable;
    // With None the keyword is left out altogether, so the converter falls back on its own
    // default.
    if (!config.is_none()) keywords["config"] = config;
    py::object result = style_name("convert_units")(**keywords);
    return cached_attr("numpy", "array")(result, py::arg("copy") = true);
}

// Lower-cases the unit and spells out the degree sign before comparing: "°C" becomes "degc" and
// matches, "K" does not. The parameter is a copy, so the caller's text is unchanged.
bool is_celsius_like(std::string unit) {
    unit = replace_all(py_lower(unit), "°", "deg");
    return unit == "degc" || unit == "c" || unit == "celsius" || unit == "°c";
}

// Collocated values arrive already converted to the target unit, so usually nothing is done. The
// exception is a log-scale map of a field in K whose Celsius target was put aside: there the
// points are turned back to K to match the field.
void collocated_units(MapRenderState& s) {
    const std::size_t n_obs = py::len(s.obs_vals);
    if (s.debug)
        log::debug(s.tag + "obs K-guard check: use_log_scale=" + flag_text(s.use_log_scale) +
                   ", unit_to=" + unit_repr(s.unit_to) +
                   ", unit_to_prelogsafe=" + unit_repr(s.unit_to_prelogsafe) + ", unit_from=" +
                   py_repr(py::str(s.unit_from)) + ", n_obs=" + std::to_string(n_obs));
    guarded(
        [&] {
            // unit_to is unset when the field stays in its own unit, and unit_to_prelogsafe holds
            // the target it would have had. The presence test must stand before the dereferences
            // in this chain. A site mean of 15 degC with unit_from "K" then becomes 288.15 K.
            const bool guard = s.use_log_scale && !s.unit_to && s.unit_to_prelogsafe &&
                               !s.unit_to_prelogsafe->empty() && py_upper(s.unit_from) == "K" &&
                               is_celsius_like(*s.unit_to_prelogsafe) && n_obs > 0;
            if (guard) {
                s.obs_vals =
                    converted(s.obs_vals, *s.unit_to_prelogsafe, "K", s.variable, py::none());
                if (s.debug)
                    log::debug(s.tag + "LOG SCALE K-guard: obs reversed " + *s.unit_to_prelogsafe +
                               "→K to match model K scale");
            } else if (s.debug) {
                log::debug(s.tag +
                           "COLLOCATION mode: Skipping obs unit conversion (already "
                           "converted in merge_obs_mod)");
                log::debug(s.tag + "Obs values (already in target unit): mean=" +
                           format_exp(summarize_values(s.obs_vals).mean, 6));
            }
        },
        [&](const Failure& failure) {
            // obs_vals is assigned only after the conversion has returned, so a failure leaves the
            // earlier values whole.
            log::warning(s.tag + "Obs K-guard conversion failed (" + failure.message() +
                         "); using obs values as-is");
        });
}

// Used when the observations do not come from collocation: they are still in their source unit and
// have to be brought to the field's unit_to, or the points could not share its colour scale.
void observation_units(MapRenderState& s) {
    // Without points or a usable target unit there is nothing to convert to; blank text and
    // "unknown" count as no unit.
    if (py::len(s.obs_vals) == 0 || !s.unit_to || s.unit_to->empty() || *s.unit_to == "unknown" ||
        py_strip(*s.unit_to).empty())
        return;
    guarded(
        [&] {
            // The source unit is looked up in the catalog under the observation type,
            // independently of the model's unit_from.
            py::object mapping = style_name("get_var_catalog")(py::arg("data_type") = s.obs_type,
                                                               py::arg("region") = s.region,
                                                               py::arg("variable") = s.var_spec);
            py::object unit = style_name("get_unit_from_mapping")(mapping, s.obs_type);
            // A unit that is missing from the catalog becomes empty text, and the values are then
            // left unconverted.
            const std::string unit_obs_from = truthy(unit) ? py_str(unit) : std::string();
            // The units are compared as exact text, so two spellings of the same unit still go
            // through the converter.
            if (!unit_obs_from.empty() && unit_obs_from != *s.unit_to) {
                log::debug(s.tag + "OBS BEFORE conversion: mean=" +
                           format_exp(summarize_values(s.obs_vals).mean, 6) +
                           ", unit=" + unit_obs_from);
                // The model's unit factor is no factor of the observations.
                s.obs_vals = converted(s.obs_vals, unit_obs_from, *s.unit_to, s.variable,
                                       without_unit_factor(s.config));
                log::debug(s.tag + "OBS AFTER conversion: mean=" +
                           format_exp(summarize_values(s.obs_vals).mean, 6) +
                           ", unit=" + *s.unit_to);
            } else if (s.debug) {
                log::debug(s.tag + "Obs already in target unit '" + *s.unit_to +
                           "' (or no conversion needed)");
            }
        },
        [&](const Failure& failure) {
            // The points are still drawn in this case, with the site means as they were before the
            // conversion.
            log::warning(s.tag + "Obs unit conversion failed: " + failure.message() +
                         ". Continuing with original units");
        });
}

}  // namespace

// Returns false only when a non-empty table lacks the value column or site_id. No table, an empty
// one or an exception returns true, and the map is then drawn without points.
bool gather_observations(MapRenderState& s) {
    // Starts with empty lists so that later length checks work on the paths that return before any
    // site is found.
    s.obs_lats = py::list();
    s.obs_lons = py::list();
    s.obs_vals = py::list();
    if (s.debug)
        log::debug(s.tag + "Checking for observation data: use_collocation=" +
                   flag_text(s.use_collocation) + ", use_obs=" + flag_text(s.use_obs) +
                   ", station_timeseries_obs is " +
                   (s.station_timeseries_obs.is_none() ? "None" : "provided"));
    // A table passed in by the caller is used as it is; the file is read only if none was given
    // and both flags are set.
    if (s.station_timeseries_obs.is_none() && s.use_collocation && s.use_obs)
        load_collocated_table(s);
    if (s.station_timeseries_obs.is_none()) return true;

    // The returns inside the guarded block leave only that lambda, so this flag carries the
    // decision out to the end of the method.
    bool go_on = true;
    guarded(
        [&] {
            py::object table = s.station_timeseries_obs;
            const bool is_table = py::isinstance(table, cached_attr("pandas", "DataFrame"));
            if (s.debug) {
                if (is_table)
                    log::debug(s.tag + "Observation data is DataFrame with " +
                               std::to_string(py::len(table)) +
                               " rows, columns: " + py_repr(columns_of(table)));
                else
                    log::debug(s.tag + "Observation data is not DataFrame, type: " +
                               py_str(py::type::of(table)));
            }
            // go_on stays true here: an empty table means a map without points, not a failed call.
            if (!is_table || py::len(table) == 0) {
                log::warning(s.tag + "Observation DataFrame is empty or not a DataFrame");
                return;
            }
            py::list columns = columns_of(table);
            if (s.debug)
                log::debug(s.tag + "Obs DataFrame: " + std::to_string(py::len(table)) +
                           " rows, columns: " + py_repr(columns));
            const std::string variable = py_str(s.variable);
            std::string column;
            // The column with the suffix wins: for the variable "no2", "no2_obs" is taken before
            // "no2", because in a collocated table the plain name need not be the observation.
            if (columns.contains(variable + "_obs"))
                column = variable + "_obs";
            else if (columns.contains(variable))
                column = variable;
            if (column.empty()) {
                log::warning(s.tag + "Could not find obs column: looking for '" + variable +
                             "_obs' or '" + variable + "', available columns: " + py_repr(columns));
                go_on = false;
                return;
            }
            if (s.debug) {
                log::debug(s.tag + "Using obs column: " + column);
                FieldSummary summary = summarize_values(table[py::str(column)]);
                log::debug(s.tag + column + " summary: min=" + f3(summary.min) +
                           ", max=" + f3(summary.max) + ", mean=" + f3(summary.mean));
            }
            // Sites cannot be averaged without this column, so the check has to come before
            // aggregate_sites.
            if (!columns.contains("site_id")) {
                log::warning(s.tag + "DataFrame does not have 'site_id' column, available: " +
                             py_repr(columns));
                go_on = false;
                return;
            }
            aggregate_sites(s, table, column);
            if (s.debug) {
                log::debug(s.tag + "Loaded " + std::to_string(py::len(s.obs_lats)) +
                           " observation stations with " + std::to_string(py::len(s.obs_vals)) +
                           " values");
                if (py::len(s.obs_vals) > 0) {
                    FieldSummary summary = summarize_values(s.obs_vals);
                    py::object text =
                        cached_attr("numpy", "array2string")(s.obs_vals, py::arg("precision") = 3);
                    log::debug(s.tag + "Obs values for map: " + py_str(text) +
                               " (range: " + f3(summary.min) + " to " + f3(summary.max) + ")");
                }
            }
            // The units are settled after averaging, on one value per site. Which routine runs
            // depends on whether the values were already converted during collocation.
            if (s.use_collocation)
                collocated_units(s);
            else
                observation_units(s);
        },
        [&](const Failure& failure) {
            log::warning("Could not extract observation data: " + failure.message());
            py::object empty = cached_attr("numpy", "array")(py::list());
            // All three arrays are emptied together, since a failure halfway could leave
            // coordinates without matching values.
            s.obs_lats = empty;
            s.obs_lons = cached_attr("numpy", "array")(py::list());
            s.obs_vals = cached_attr("numpy", "array")(py::list());
        });
    return go_on;
}

// Only creates the figure and stores it in s.fig. A section passes it on to its module, while
// draw_map closes it if the canvas cannot be set up.
void create_figure(MapRenderState& s) {
    py::object plt = py::reinterpret_borrow<py::object>(pyplot());
    s.fig = plt.attr("figure")(py::arg("figsize") = py::make_tuple(12, 8));
    // The setting is global to matplotlib and outlasts this figure; it acts on text created from
    // here on that sets no size of its own.
    py::module_::import("matplotlib").attr("rcParams")[py::str("font.size")] = 16;
}

// Returns false for an ordinary map, which then has to be drawn here, and true once the section
// module has drawn. If both flags are set, the zonal section wins.
bool hand_off_section(MapRenderState& s) {
    if (!s.use_zonal && !s.use_meridional) return false;
    const char* module =
        s.use_zonal ? "plixa.py.map_charts_zonal" : "plixa.py.map_charts_meridional";
    const char* routine =
        s.use_zonal ? "plot_zonal_cross_section" : "plot_meridional_cross_section";
    py::object draw = import_now(module).attr(routine);
    // Set before the call, so the state records the hand-off even if the section module throws
    // partway.
    s.figure_handed_off = true;
    // Arguments go by keyword, so their names must match the Python routine's parameters, and both
    // routines have to accept the same set. An unset unit_to is passed as None, not as empty text.
    draw(py::arg("mod_var") = s.mod_var, py::arg("mod_vals") = s.mod_vals,
         py::arg("ds_model") = s.ds_model, py::arg("fig") = s.fig, py::arg("exp_name") = s.exp_name,
         py::arg("variable") = s.variable, py::arg("config") = s.config,
         py::arg("output_base") = s.output_base, py::arg("region") = s.region,
         py::arg("start_date") = s.start_date, py::arg("end_date") = s.end_date,
         py::arg("time_avg") = s.time_avg, py::arg("data_type") = s.data_type,
         py::arg("obs_type") = s.obs_type, py::arg("use_collocation") = s.use_collocation,
         py::arg("plot_file_base") = s.plot_file_base,
         py::arg("save_plot_formats") = s.save_plot_formats, py::arg("use_burden") = s.use_burden,
         py::arg("use_normalized_scale") = s.use_normalized_scale,
         py::arg("is_diff_plot") = s.is_diff_plot, py::arg("use_log_scale") = s.use_log_scale,
         py::arg("unit_from") = s.unit_from,
         py::arg("unit_to") = s.unit_to ? py::object(py::str(*s.unit_to)) : py::object(py::none()),
         py::arg("should_convert_units") = s.should_convert_units, py::arg("use_mod") = s.use_mod,
         py::arg("debug") = s.debug);
    return true;
}

}  // namespace plixa::map_charts
