// The renderer's unit decision (burden, collocation, model-only, the
// logarithmic-scale exception) and the lookup of the variable in the
// dataset.
#include <optional>

#include "map_support.hpp"
#include "plixa/core/config.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "render_state.hpp"

namespace plixa::map_charts {
namespace {

// The unit is lower-cased before the comparison, so "degC", "C" and "°C" all match. Surrounding
// blanks are not removed here, so the caller's text must already be bare.
bool is_celsius_like(const std::string& unit) {
    const std::string lower = py_lower(unit);
    return lower == "degc" || lower == "c" || lower == "celsius" || lower == "°c";
}

// The unit the run decided for the variable: the configured unit_to when it
// names a unit.
std::optional<std::string> task_unit(const MapRenderState& s) {
    // N/A mode means the configured unit_to is None, and a missing or empty configuration names no
    // unit either, so the map keeps what choose_target gave it.
    if (s.na_mode || !truthy(s.config)) return std::nullopt;
    py::object unit = ConfigView(s.config).get("unit_to", "");
    if (!is_text(unit)) return std::nullopt;
    const std::string text = py_strip(py_str(unit));
    // The comparison uses the stripped text, so a blank entry and " unknown " both count as no
    // unit.
    if (text.empty() || text == "unknown") return std::nullopt;
    return text;
}

// A map whose specification names no target unit would stay in the model's
// own unit while the collocated file, the statistics and the other figures
// of the run are in the run's unit: it takes that unit instead.
void take_task_unit(MapRenderState& s, const std::string& head) {
    // Works on the result of choose_target and so must follow it. The key tested here is the
    // mapping's "unit_to", whereas choose_target reads its "unit": a mapping with only "unit" can
    // still have its choice replaced by the run's unit.
    std::optional<std::string> task = task_unit(s);
    py::object named = s.mod_mapping.attr("get")("unit_to");
    if (!task || (is_text(named) && !py_strip(py_str(named)).empty())) return;
    // Without a target the data stay in unit_from, so that is the unit to compare with the run's.
    // With unit_from "ppb", no target and a run in "ppb", the function returns and unit_to stays
    // empty.
    const std::string reached = s.unit_to ? *s.unit_to : s.unit_from;
    if (reached == *task) return;
    log::debug(head + "takes the run's unit '" + *task + "' (its variable mapping gives '" +
               reached + "')");
    s.unit_to = *task;
}

// The target of a collocation or model-only map: the specification's unit,
// else the configured unit_to, else none.
void choose_target(MapRenderState& s, bool collocation) {
    const std::string head = s.tag + (collocation ? "Collocation gridded map: " : "Model-only: ");
    if (s.na_mode) {
        // The branch does not return. The empty target fails the next test and the configured
        // unit_to is None in this mode, so the function ends at its last lines with no target.
        s.unit_to.reset();
        log::info(head + "N/A mode — no unit conversion (model_fac already applied at load time)");
    } else {
        py::object unit = s.mod_mapping.attr("get")("unit", "");
        if (unit.is_none())
            s.unit_to.reset();
        else
            s.unit_to = py_str(unit);
    }
    // An empty, blank or "unknown" specification unit is treated like a missing one and leads on
    // to the configured unit_to.
    if (s.unit_to && !s.unit_to->empty() && *s.unit_to != "unknown" &&
        !py_strip(*s.unit_to).empty()) {
        if (*s.unit_to != s.unit_from) {
            log::info(collocation
                          ? head + "will convert gridded model data from " + s.unit_from + " to " +
                                *s.unit_to + " (from variable spec)"
                          : head + "using target unit '" + *s.unit_to +
                                "' from variable spec (will convert from " + s.unit_from + ")");
        } else {
            log::info(collocation ? head + "target unit '" + *s.unit_to +
                                        "' matches source unit - no conversion needed"
                                  : head + "target unit '" + *s.unit_to +
                                        "' from variable spec matches source unit - no "
                                        "conversion needed");
            // An empty unit_to stands for "no conversion", so a target equal to the source is
            // dropped. The configured unit_to is not consulted after this, though take_task_unit
            // may still set a target.
            s.unit_to.reset();
        }
        return;
    }
    py::object configured =
        truthy(s.config) ? ConfigView(s.config).get("unit_to", "") : py::str("");
    // This unit is taken as configured, without the comparison with unit_from made above, so
    // unit_to can end up equal to unit_from.
    if (truthy(configured)) {
        s.unit_to = py_str(configured);
        log::info(collocation ? head + "will convert gridded model data from " + s.unit_from +
                                    " to " + *s.unit_to + " (unit_to from config)"
                              : head + "will convert from " + s.unit_from + " to " + *s.unit_to +
                                    " (unit_to from config)");
        return;
    }
    s.unit_to.reset();
    log::info(head + "keeping original units (" + s.unit_from + ") - no unit_to specified");
}

// Kelvin values are positive, but in Celsius they can fall to zero or below, where a logarithm
// does not exist: 263.15 K becomes -10. The target is therefore dropped and the data stay in
// kelvin. It has to run after every step that can set unit_to, or a later one would bring the
// conversion back.
void logarithmic_scale_rule(MapRenderState& s) {
    if (s.use_log_scale && s.unit_to && !s.unit_to->empty() && !s.unit_from.empty() &&
        py_upper(s.unit_from) == "K" && is_celsius_like(*s.unit_to)) {
        log::info(s.tag + "LOG SCALE: Skipping unit conversion " + s.unit_from + "→" + *s.unit_to +
                  " (would produce negative values). Keeping data in " + s.unit_from +
                  " for log plot.");
        s.unit_to.reset();
    }
}

}  // namespace

// Starts from a clean state, so a second call does not inherit the first one's target. Burden maps
// settle their unit in their own branch and return. The others pass through choose_target,
// take_task_unit and logarithmic_scale_rule, in that order, since each works on the unit left by
// the one before.
void decide_units(MapRenderState& s) {
    s.unit_to.reset();
    s.unit_to_prelogsafe.reset();
    // N/A mode needs the key to be present with the value None. A configuration without unit_to is
    // not in this mode and goes through the normal choice.
    s.na_mode = !s.config.is_none() && s.config.contains("unit_to") &&
                s.config[py::str("unit_to")].is_none();
    if (s.use_burden) {
        if (s.unit_from == "kg/kg" && !(s.is_diff_plot && s.use_log_scale)) {
            s.unit_to = "kg/m2";
            log::info(s.tag + "Burden plot: will convert from " + s.unit_from + " to " +
                      *s.unit_to + " (is_diff_plot=" + flag_text(s.is_diff_plot) +
                      ", use_log_scale=" + flag_text(s.use_log_scale) + ")");
        } else if (s.is_diff_plot && s.use_log_scale) {
            log::info(s.tag +
                      "Burden log DIFF: data is log difference (dimensionless), using "
                      "kg/m2 for label only");
            // A logarithmic difference has nothing left to convert, so unit_to stays empty and
            // only the source unit is renamed, whatever it was before.
            s.unit_from = "kg/m2";
        } else {
            // Reached when unit_from is not "kg/kg" and the map is not a logarithmic difference.
            // The units stay as they came, with no target.
            log::warning(s.tag + "BURDEN: Unexpected case - unit_from=" + s.unit_from +
                         ", is_diff_plot=" + flag_text(s.is_diff_plot) +
                         ", use_log_scale=" + flag_text(s.use_log_scale));
        }
        return;
    }
    choose_target(s, s.use_collocation);
    take_task_unit(s, s.tag + (s.use_collocation ? "Collocation gridded map " : "Model-only map "));
    // Saved before the logarithmic rule can clear the target. For K to degC on a logarithmic
    // scale, unit_to ends empty while unit_to_prelogsafe still holds "degC".
    if (s.use_collocation) s.unit_to_prelogsafe = s.unit_to;
    logarithmic_scale_rule(s);
}

// The requested name has priority over the mapped one when the dataset holds both. On false,
// var_name is left unset by this call, so take_variable must only follow a true result.
bool find_variable(MapRenderState& s) {
    if (s.ds_model.contains(s.variable)) {
        s.var_name = py_str(s.variable);
    } else if (s.ds_model.contains(py::str(s.mapped_varname))) {
        s.var_name = s.mapped_varname;
    } else {
        log::warning(s.tag + "Variable '" + py_str(s.variable) + "' or mapped '" +
                     s.mapped_varname + "' not found in model dataset");
        if (s.debug)
            log::debug(s.tag +
                       "Available variables: " + py_repr(py::list(s.ds_model.attr("data_vars"))));
        return false;
    }
    if (s.debug)
        log::debug(s.tag + "Variable: '" + s.var_name + "', unit_from: '" + s.unit_from +
                   "', unit_to: '" + unit_text(s.unit_to) +
                   "', use_collocation: " + flag_text(s.use_collocation));
    return true;
}

void take_variable(MapRenderState& s) {
    // The shallow copy gives the renderer its own array object, so replacing attributes on it
    // leaves the dataset's variable alone. The values are still shared, and writing into them in
    // place would change the dataset.
    s.mod_var = s.ds_model[py::str(s.var_name)].attr("copy")(py::arg("deep") = false);
    if (!s.debug) return;
    log::debug(s.tag + "Variable '" + s.var_name +
               "' found, dimensions: " + py_str(s.mod_var.attr("dims")));
    log::debug(s.tag + "Variable shape: " + py_str(s.mod_var.attr("shape")));
    log::debug(s.tag + "Variable coordinates: " + py_repr(py::list(s.mod_var.attr("coords"))));
}

}  // namespace plixa::map_charts
