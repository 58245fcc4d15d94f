// The renderer's entry: the order of its stages, the map-data check, the
// flags, the inputs, the dataset and the variable mapping.
#include "render_entry.hpp"

#include "map_support.hpp"
#include "plixa/core/config.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/text.hpp"

namespace plixa::map_charts {
namespace {

// The ways a call ends early inside the model-extraction guard (stages 7 to
// 9): any ordinary failure there is logged and the call returns.
bool extract_model_field(MapRenderState& s) {
    // Returns false both when the reduction yields no field and when a stage fails, so the caller
    // needs one test to stop. Nothing has to be undone, as the figure is created later.
    return guarded(
        [&] {
            // The order is fixed: the variable is taken first, then reduced, and the reduced field
            // is converted. convert_field_units handles a failed conversion itself, and the map
            // then goes on in the original unit.
            take_variable(s);
            if (!reduce_field(s)) return false;
            convert_field_units(s);
            return true;
        },
        [&](const Failure& failure) {
            log::error("Failed to extract model data: " + failure.message());
            return false;
        });
}

// Python's id() tells objects apart within one run and is used here for a log line; it says
// nothing about the content.
std::string dataset_id(py::handle dataset) {
    return py_str(py::module_::import("builtins").attr("id")(dataset));
}

}  // namespace

// Turns a RuntimeError from the validation into a logged skip of this map. Other Python exceptions
// are not expected here and go on to the caller.
bool check_map_data(MapRenderState& s) {
    try {
        module_attr("validate_cartopy_data")();
    } catch (py::error_already_set& error) {
        if (!error.matches(PyExc_RuntimeError)) throw;
        log::error(s.tag + "Cartopy data validation failed: " + py_str(error.value()));
        log::error(s.tag + "Skipping map plot creation");
        return false;
    }
    return true;
}

void read_flags(MapRenderState& s) {
    s.is_diff_plot = ConfigView(s.config).flag("is_diff_plot", false);
    s.publication_style = ConfigView(s.config).flag("publication_style", false);
    log::debug(s.tag + "plot_gridded_model_with_obs ENTRY: is_diff=" + flag_text(s.is_diff_plot) +
               ", pub_style=" + flag_text(s.publication_style) +
               ", burden=" + flag_text(s.use_burden) + ", zonal=" + flag_text(s.use_zonal));
    // The log flag must be read before the next statement, which depends on it.
    s.use_log_scale = ConfigView(s.config).flag("use_log_scale", false);
    // The normalised scale needs its own flag, publication style and no log scale. With both scale
    // flags set in the config the log scale wins, so the colour stage is never asked for both.
    s.use_normalized_scale = ConfigView(s.config).flag("use_normalized_scale", false) &&
                             !s.use_log_scale && s.publication_style;
    if (s.debug) log::debug(start_line("plot_gridded_model_with_obs"));
    s.use_cartopy = true;
}

// An empty collection ends the call here; choose_dataset takes element 0 without testing for it.
bool check_inputs(MapRenderState& s) {
    const std::size_t count = py::len(s.datasets_mod);
    if (count == 0) {
        log::warning("No datasets available for " + py_str(s.exp_name));
        return false;
    }
    if (s.debug) {
        log::debug(s.tag + "Number of datasets: " + std::to_string(count));
        py::list sources;
        std::size_t shown = 0;
        for (py::handle dataset : s.datasets_mod) {
            // The counter is compared before it grows, so the loop stops on reaching the fourth
            // dataset and lists at most three.
            if (shown++ == 3) break;
            sources.append(dataset.attr("attrs").attr("get")("source", "unknown"));
        }
        log::debug(s.tag + "Dataset filenames/ids: " + py_repr(sources));
    }
    return true;
}

// Takes the first dataset and ignores the rest, with a warning when there are more. Nothing is
// merged. Everything after the debug test is logging and changes no state.
void choose_dataset(MapRenderState& s) {
    const std::size_t count = py::len(s.datasets_mod);
    s.ds_model = py::sequence(s.datasets_mod)[0];
    if (log::enabled(log::DEBUG))
        log::debug(s.tag + "Using dataset with id=" + dataset_id(s.ds_model) + ", " +
                   std::to_string(py::len(s.ds_model.attr("data_vars"))) + " variables");
    if (count > 1)
        log::warning(s.tag + "Multiple datasets available (" + std::to_string(count) +
                     "), using first one. Consider combining if needed.");
    if (!s.debug) return;
    py::object attrs = s.ds_model.attr("attrs");
    log::debug(s.tag + "Using dataset (collocation=" + flag_text(s.use_collocation) + "):");
    if (attrs.contains("source"))
        log::debug(s.tag + "  Dataset source: " + py_str(attrs["source"]));
    else if (attrs.contains("filepath"))
        log::debug(s.tag + "  Dataset filepath: " + py_str(attrs["filepath"]));
    else
        log::debug(s.tag + "  Dataset has no source/filepath info - using dataset with " +
                   std::to_string(py::len(s.ds_model.attr("data_vars"))) + " variables");
    if (attrs.contains("experiment"))
        log::debug(s.tag + "  Dataset experiment attr: " + py_str(attrs["experiment"]));
    if (attrs.contains("history")) {
        py::object history = py::str(attrs["history"]);
        // At most 200 characters are shown; slicing a shorter history simply gives all of it.
        log::debug(s.tag + "  Dataset history: " + py_str(history[py::slice(0, 200, 1)]));
    }
    py::list names;
    std::size_t shown = 0;
    for (py::handle name : s.ds_model.attr("data_vars")) {
        if (shown++ == 10) break;
        names.append(name);
    }
    log::debug(s.tag + "  Dataset variables: " + py_repr(names));
}

// Finds the name and the unit the model uses for the variable. The results, mapped_varname and
// unit_from, are what the later stages work with, so this runs before the units are settled and
// the field is extracted.
void look_up_mapping(MapRenderState& s) {
    const std::string mod_type = is_text(s.mod_type) ? py_str(s.mod_type) : std::string();
    // Three types are passed on as they are; anything else falls back to "mod", including a value
    // that is not text.
    s.model_mapping_type =
        (mod_type == "mod" || mod_type == "mod_tavg" || mod_type == "mod_ver0d") ? mod_type : "mod";
    // An empty or missing config gives no model name, and the variable itself serves as the
    // specification.
    const bool given = truthy(s.config);
    s.model_name = given ? ConfigView(s.config).get("model") : py::none();
    s.var_spec = given ? ConfigView(s.config).get("var_spec", s.variable) : s.variable;
    s.mod_mapping = module_attr("get_var_catalog")(
        py::arg("data_type") = s.model_mapping_type, py::arg("region") = s.region,
        py::arg("variable") = s.var_spec, py::arg("model_name") = s.model_name);
    // Without an entry for the mapped name the variable's own name is used.
    s.mapped_varname = py_str(s.mod_mapping.attr("get")("mapped_name", s.variable));
    py::object unit = s.mod_mapping.attr("get")("unit_model", "");
    // None, an empty text and a text of blanks all count as no unit. A unit that passes is kept as
    // written, with any surrounding blanks.
    if (!truthy(unit) || py_strip(py_str(unit)).empty()) {
        s.unit_from = "unknown";
        log::warning(s.tag + "Model unit not found in mapping for variable '" + py_str(s.variable) +
                     "' - unit_from set to 'unknown'");
    } else {
        s.unit_from = py_str(unit);
    }
    log::info(s.tag + "Variable mapping: model_mapping_type='" + s.model_mapping_type +
              "', variable='" + py_str(s.variable) + "', mapped_name='" + s.mapped_varname +
              "', unit_from='" + s.unit_from + "'");
}

// Runs the stages in order, each reading what earlier ones left in the shared state. A stage that
// returns false ends the call quietly. Up to create_figure there is no figure to clean up, so
// those returns need no further care.
void plot_gridded_model_with_obs(MapRenderState& s) {
    // Set first, because the stages put this tag in front of their log lines.
    s.tag = "[" + py_str(s.exp_name) + "] ";
    if (!check_map_data(s)) return;
    read_flags(s);
    if (!check_inputs(s)) return;
    choose_dataset(s);
    look_up_mapping(s);
    decide_units(s);
    if (!find_variable(s)) return;
    if (!extract_model_field(s)) return;
    if (!build_grid(s)) return;
    if (!gather_observations(s)) return;
    create_figure(s);
    // The figure belongs to this call until a section module takes it: a
    // failure on the way closes it before it propagates.
    try {
        // True means a section module has finished the plot, so the map must not be drawn as well.
        if (hand_off_section(s)) return;
        draw_map(s);
    } catch (...) {
        // A figure that was handed over is no longer this call's to close. The other two tests
        // cover a failure before the state holds a figure.
        if (!s.figure_handed_off && s.fig && !s.fig.is_none()) {
            PyObject *type, *value, *trace;
            // Python code must not be called with an error still pending, so any such error is set
            // aside before the close and put back afterwards. With none pending the three pointers
            // are null and the restore leaves no error set.
            PyErr_Fetch(&type, &value, &trace);
            try {
                // An error from closing is dropped, so that the caller sees the failure that led
                // here.
                py::reinterpret_borrow<py::object>(pyplot()).attr("close")(s.fig);
            } catch (py::error_already_set&) {
            }
            PyErr_Restore(type, value, trace);
        }
        throw;
    }
    if (s.debug) log::debug(end_line("plot_gridded_model_with_obs"));
}

// A present unit comes out quoted, as 'K', and a missing one as bare None, so a unit whose text is
// "None" can still be told apart.
std::string unit_repr(const std::optional<std::string>& unit) {
    return unit ? py_repr(py::str(*unit)) : std::string("None");
}

}  // namespace plixa::map_charts
