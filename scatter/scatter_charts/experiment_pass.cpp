/*
 * Takes one experiment through pairing, unit handling and drawing. plot_experiment gets two arrays
 * of equal length in which index i is the same station row or grid point, from the collocated
 * table or from two reduced fields. It then calls plot_pass once for the linear scale and, if
 * configured, once more for the log scale. plot_pass converts the values, finds the axis unit,
 * builds the file name and calls the renderer. The reference data and settings must already have
 * been loaded by the earlier steps of ScatterDriver::run.
 */
#include <pybind11/numpy.h>

#include <string>

#include "field_extraction.hpp"
#include "plixa/core/config.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/regions.hpp"
#include "scatter_driver.hpp"
#include "scatter_kernels.hpp"
#include "scatter_support.hpp"

namespace plixa::scatter_charts {
namespace {

using namespace pybind11::literals;

// Flattens in row-major order, so equal indices mean the same grid point only if both fields have
// the same dimensions in the same order. grid_difference checks that beforehand.
py::object flat_values(const py::object& field) {
    return numpy_attr("ravel")(numpy_attr("asarray")(field.attr("values")));
}

// Why two reduced fields are not on one grid, or nothing when they are:
// the same dimensions, sizes and coordinate values (numbers compared with
// a tolerance).
std::optional<std::string> grid_difference(const py::object& reference, const py::object& field) {
    // Order counts as well as names: a (lat, lon) field and a (lon, lat) field hold the same
    // points but flatten in a different sequence, which would pair wrong points.
    if (!reference.attr("dims").equal(field.attr("dims")))
        return "dimensions " + text(field.attr("dims")) + " instead of " +
               text(reference.attr("dims"));
    if (!reference.attr("shape").equal(field.attr("shape")))
        return "shape " + text(field.attr("shape")) + " instead of " +
               text(reference.attr("shape"));
    // A dimension that lacks coordinate values in either field is skipped; its size has already
    // been compared through the shape.
    for (py::handle dimension : reference.attr("dims")) {
        if (!reference.attr("coords").contains(dimension) ||
            !field.attr("coords").contains(dimension))
            continue;
        py::object a = reference[dimension].attr("values"), b = field[dimension].attr("values");
        // The tolerance works only for numbers. Other types, such as dates or strings, go to
        // array_equal and must match exactly.
        const bool numeric =
            truthy(numpy_attr("issubdtype")(a.attr("dtype"), numpy_attr("number"))) &&
            truthy(numpy_attr("issubdtype")(b.attr("dtype"), numpy_attr("number")));
        // The allowed gap is 1e-9 plus 1e-6 times the second value. At latitude 45 that is about
        // 0.000045, so 45.00002 counts as the same point and 45.0001 does not. This absorbs
        // float32 against float64 rounding.
        const bool same =
            numeric ? truthy(numpy_attr("allclose")(a, b, "rtol"_a = 1e-6, "atol"_a = 1e-9))
                    : truthy(numpy_attr("array_equal")(a, b));
        if (!same) return "coordinate '" + text(dimension) + "' differs";
    }
    return std::nullopt;
}

}  // namespace

void ScatterDriver::plot_experiment(const py::object& experiment) {
    const std::string name = text(experiment);
    log::debug("Processing experiment: " + name);
    // Plotting the reference against itself would only give the 1:1 line. If the reference is the
    // observations, the test is off and each experiment is drawn.
    if (!is_obs(reference_) && experiment.equal(reference_)) {
        log::info("Skipping reference experiment: " + name);
        return;
    }
    log::debug("Loading data for experiment: " + name);
    py::object ref_values, exp_values;
    ComparisonUnits units;  // none: collocated values are in one unit already
    units.unit_from = units.unit_to = py::str("");
    // Must follow the same choice as load_reference: the table path reads ref_data_ and the field
    // path reads ref_field_, and only the one belonging to the chosen source has been prepared for
    // pairing.
    if (values_from_table()) {
        if (!pair_from_table(experiment, ref_values, exp_values)) return;
    } else {
        if (!pair_from_field(experiment, ref_values, exp_values)) return;
        // With collocation against a reference experiment this path is taken too, but
        // conversion_due is then false, so the values stay as they are.
        units = comparison_units();
    }
    // The linear plot is made in each case and the log plot comes in addition, so one experiment
    // yields one or two plots from the same paired arrays.
    py::list passes;
    passes.append(false);
    if (truthy(use_log_scale_)) passes.append(true);
    for (py::handle log_pass : passes)
        plot_pass(experiment, log_pass.cast<bool>(), ref_values, exp_values, units);
}

// Fills the two output arrays and returns true only if at least one pair remains. A false return
// makes plot_experiment drop this experiment and leaves the others unaffected.
bool ScatterDriver::pair_from_table(const py::object& experiment, py::object& ref_values,
                                    py::object& exp_values) {
    const std::string name = text(experiment);
    const py::object& table = args_.station_timeseries_obs;
    // Model columns are named after variable and experiment: "no2" and "runA" give "no2_runA".
    // unified_axis_range builds the same name.
    py::object column = py::str(text(args_.variable) + "_" + name);
    if (!table.attr("columns").contains(column)) {
        log::error("Column '" + text(column) +
                   "' not found in collocated data. Available columns: " +
                   text(py::list(table.attr("columns"))));
        log::error("This suggests the collocated file doesn't have model data for " + name + ".");
        log::error("Make sure collocation was run with all experiments before plotting!");
        return false;
    }
    py::object raw = numpy_attr("array")(table[column].attr("to_numpy")(), "dtype"_a = "float64");
    log::debug("Extracted " + std::to_string(py::len(raw)) + " model values for " + name +
               " from collocated data (including " + std::to_string(missing_in(raw)) + " NaNs)");
    // Pairing goes by row position alone, so equal length is a precondition of the joint filtering
    // below.
    if (py::len(ref_data_) != py::len(raw)) {
        log::error("CRITICAL ERROR: Data length mismatch! obs=" +
                   std::to_string(py::len(ref_data_)) + ", model=" + std::to_string(py::len(raw)));
        log::error("This should NEVER happen with collocated data from the same file!");
        return false;
    }
    // A row is dropped from both sides if either value is NaN: observations [1, NaN, 3] and model
    // [4, 5, NaN] leave [1] and [4]. The stored ref_data_ keeps its gaps for the next experiment.
    std::tie(ref_values, exp_values) = jointly_valid(ref_data_, raw);
    if (py::len(ref_values) == 0) {
        log::error("No valid paired data points for " + name +
                   " (all contain NaN in obs or model)");
        return false;
    }
    log::debug("After joint NaN filtering: " + std::to_string(py::len(ref_values)) +
               " valid paired data points for " + name);
    if (debug_)
        log::debug("[" + name + "] Using pre-collocated model data (no unit conversion needed)");
    return true;
}

// Pairs two model fields that were reduced with the same variable, burden flag and region bounds.
// Unlike pair_from_table, it returns true even if no valid pair is left; the empty arrays then go
// to the renderer, which returns False if data is wanting.
bool ScatterDriver::pair_from_field(const py::object& experiment, py::object& ref_values,
                                    py::object& exp_values) {
    const std::string name = text(experiment);
    py::object field = reduced_experiment_field(args_.datasets_mod_by_exp, experiment,
                                                args_.variable, use_burden_, args_.region_bounds);
    if (field.is_none()) {
        log::warning("Could not load data for experiment " + name + ", skipping");
        return false;
    }
    // Point by point: both fields reduced alike, a pair where both hold a value.
    field = with_horizontal_names_of(ref_field_, field);
    // The comparison comes after the horizontal names have been aligned, since dimensions are
    // compared by name too. Fields on different grids are skipped, not interpolated, because their
    // flattened indices would not refer to the same points.
    if (auto difference = grid_difference(ref_field_, field)) {
        log::warning("Experiment " + name + " is not on the grid of the reference " +
                     text(reference_) + " (" + *difference + "), skipping");
        return false;
    }
    std::tie(ref_values, exp_values) = jointly_valid(flat_values(ref_field_), flat_values(field));
    log::debug("After joint NaN filtering: " + std::to_string(py::len(ref_values)) +
               " valid paired data points for " + name);
    return true;
}

// Draws one plot for one scale. The paired arrays are taken by const reference and must stay
// unconverted, as the next pass starts from them again.
void ScatterDriver::plot_pass(const py::object& experiment, bool log_pass,
                              const py::object& ref_values, const py::object& exp_values,
                              const ComparisonUnits& units) {
    const std::string name = text(experiment);
    const py::object& config = args_.config;
    py::object exp_label = get_experiment_label_(experiment, config);
    if (debug_) {
        const std::string ref_name = use_collocation_ ? "OBS" : text(reference_);
        log::debug("Scatter plot: " + name + " -> '" + text(exp_label) + "' vs " + ref_name +
                   " -> '" + text(ref_label_) + "'");
    }

    // These start as further references to the same arrays; the conversion below rebinds them to
    // new objects and leaves the originals alone.
    py::object ref_to_plot = ref_values, exp_to_plot = exp_values;
    if (units.conversion_due) {
        const std::string from = text(units.unit_from), to = text(units.unit_to);
        // An additive conversion shifts the zero point: 250 K becomes -23.15 degrees Celsius,
        // which has no logarithm. The log pass therefore keeps the source values, while a
        // conversion by a factor is applied in both passes.
        if (log_pass && is_additive_conversion(from, to)) {
            log::info("[" + name + "] Log scale: skipping additive conversion " + from + "\u2192" +
                      to + " (would produce negative values)");
        } else {
            ref_to_plot = converted(ref_values, units);
            exp_to_plot = converted(exp_values, units);
            log::info("[" + name + "] Unit conversion applied: " + from + "\u2192" + to +
                      " (log=" + (log_pass ? "True" : "False") + ")");
        }
    }

    // An empty optional means that no unit could be determined, and this pass ends without a plot.
    // An empty string is a valid answer and goes on.
    std::optional<py::object> unit = unit_label(name);
    if (!unit) return;
    if (debug_)
        log::debug("[" + name + "] Scatter plot unit: '" + text(*unit) + "' (collocation=" +
                   text(args_.use_collocation) + ", burden=" + text(args_.use_burden) + ")");

    // Mode and burden flag select one of four names for the file name. Collocation with burden,
    // for example, gives "burden_collocation_scatter".
    const char* plot_type = use_collocation_ ? (use_burden_ ? "burden_collocation_scatter"
                                                            : "surface_collocation_scatter")
                                             : (use_burden_ ? "burden_scatter" : "surface_scatter");
    py::object obs_type = ConfigView(config).get("obs_type", py::none());
    if (!truthy(obs_type)) obs_type = ConfigView(config).get("obs_dataset_type", py::none());
    if (!truthy(obs_type)) obs_type = py::str("");
    // Normalisation is left out of the log pass, although the shared factor is still handed to the
    // renderer. The flag goes into the file name as well, so name and content follow the same
    // decision.
    const bool normalized =
        truthy(use_normalized_scale_) && truthy(publication_style_) && !log_pass;

    py::list experiments;
    experiments.append(experiment);
    // A comparison puts both experiments into the file name, the reference second. In collocation
    // mode only the plotted experiment is listed.
    if (!use_collocation_) experiments.append(reference_);
    py::object plot_file_base = construct_map_filename_(
        "output_base"_a = args_.output_base, "model"_a = ConfigView(config).get("model", ""),
        "region"_a = args_.region,
        "station_suffix"_a = ConfigView(config).get("station_suffix", ""),
        "variable"_a = args_.variable, "start_date"_a = args_.start_date,
        "end_date"_a = args_.end_date, "time_avg"_a = args_.time_avg, "obs_type"_a = obs_type,
        "experiments"_a = experiments, "plot_type"_a = plot_type, "is_diff"_a = !use_collocation_,
        "use_collocation"_a = args_.use_collocation, "use_log_scale"_a = log_pass,
        "use_normalized_scale"_a = normalized, "config"_a = config);
    if (debug_)
        log::info("[" + name + "] Scatter filename (" +
                  (use_collocation_ ? "collocation" : "comparison") + (log_pass ? "_log" : "") +
                  "): " + text(plot_file_base));

    // Looked up by name and called with keywords, which must match those registered in
    // bind_scatter_plot.cpp. The log pass gets None as axis range, because the shared range was
    // computed for the linear plots, from converted and possibly normalised values that the log
    // pass may not show.
    py::object drawn = own_global("_create_scatter_plot")(
        "ref_data"_a = ref_to_plot, "exp_data"_a = exp_to_plot, "ref_label"_a = ref_label_,
        "exp_label"_a = exp_label, "variable"_a = args_.variable, "unit"_a = *unit,
        "config"_a = config, "plot_file_base"_a = plot_file_base,
        "save_plot_formats"_a = save_plot_formats_, "publication_style"_a = publication_style_,
        "use_log_scale"_a = log_pass, "use_normalized_scale"_a = normalized,
        "use_burden"_a = args_.use_burden, "region"_a = args_.region,
        "start_date"_a = args_.start_date, "end_date"_a = args_.end_date,
        "time_avg"_a = args_.time_avg, "unified_scale_factor"_a = unified_scale_factor_,
        "unified_axis_range"_a = log_pass ? py::none() : unified_axis_range_,
        "use_collocation"_a = args_.use_collocation, "debug"_a = args_.debug);
    // A false result means that the renderer skipped the plot for want of data, so success is
    // logged only for a figure that was drawn.
    if (truthy(drawn))
        log::info("Created scatter plot: " + text(exp_label) + " vs " + text(ref_label_) +
                  " (log=" + (log_pass ? "True" : "False") + ")");
}

// Returns the unit for the axes, or nothing if collocation offers no way to find one. The
// configured unit_to comes first in both modes; the catalogue is asked by observation type for
// collocation and by model type for a comparison.
std::optional<py::object> ScatterDriver::unit_label(const std::string& experiment) {
    // A burden is a plain sum over levels: its unit is the field's own.
    const py::object& config = args_.config;
    const bool have_config = truthy(config);
    py::object unit = have_config ? ConfigView(config).get("unit_to", "") : py::str("");
    // Used only in the debug messages, where it tells a missing key ("not set") from a missing
    // config.
    py::object shown_unit_to =
        have_config ? ConfigView(config).get("unit_to", "not set") : py::str("no config");
    if (use_collocation_) {
        py::object obs_type = py::none();
        if (have_config) {
            obs_type = ConfigView(config).get("obs_type", py::none());
            if (!truthy(obs_type))
                obs_type = ConfigView(config).get("obs_dataset_type", py::none());
        }
        // The observation type is required only if unit_to is empty, because the catalogue lookup
        // depends on it. With unit_to configured, a missing type does no harm.
        if (!truthy(unit)) {
            if (!truthy(obs_type)) {
                log::error(
                    "[" + experiment +
                    "] Cannot determine unit for collocation scatter: obs_type not set in config");
                log::error("Collocation requires observations. Skipping this scatter plot.");
                return std::nullopt;
            }
            py::object mapping = own_global("get_var_catalog")(
                "data_type"_a = obs_type, "region"_a = args_.region, "variable"_a = var_spec_);
            // Called without a default, get yields None for a missing "unit"; that counts as false
            // and leads on to "unit_to", and finally to the empty string.
            unit = mapping.attr("get")("unit");
            if (!truthy(unit)) unit = mapping.attr("get")("unit_to", "");
        }
        if (debug_)
            log::debug("[" + experiment + "] Unit for scatter: '" + text(unit) +
                       "' (unit_to=" + text(shown_unit_to) + ", obs_type=" + text(obs_type) + ")");
        return unit;
    }
    // Without a target unit nothing was converted, so the catalogue's unit for the model data is
    // shown, or "kg/kg" if the entry has no "unit" key.
    if (!truthy(unit)) {
        py::object mod_type =
            have_config ? ConfigView(config).get("mod_type", "mod") : py::str("mod");
        py::object mapping = own_global("get_var_catalog")(
            "data_type"_a = mod_type, "region"_a = args_.region, "variable"_a = var_spec_,
            "model_name"_a =
                have_config ? ConfigView(config).get("model", py::none()) : py::none());
        unit = mapping.attr("get")("unit", "kg/kg");
    } else if (!comparison_units().conversion_due && !unit.equal(comparison_units().unit_from)) {
        // The values stay in the model's unit, which the catalogue does not
        // know: the target unit would name a unit they are not in.
        log::warning("[" + experiment + "] Scatter values stay unconverted: the model unit of " +
                     text(var_spec_) + " is unknown; axes labelled 'unknown'");
        // Reached if a target is set, no conversion is due and the source unit differs from it.
        // Target "ug/m3" with source "unknown" is labelled "unknown", whereas target "K" with
        // source "K" keeps "K", since the values already are in that unit.
        unit = py::str("unknown");
    }
    if (debug_)
        log::debug("[" + experiment + "] Comparison mode unit: '" + text(unit) +
                   "' (unit_to=" + text(shown_unit_to) + ")");
    return unit;
}

}  // namespace plixa::scatter_charts
