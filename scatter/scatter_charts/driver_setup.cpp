/*
 * Prepares and runs a series of scatter plots that set several experiments against one reference,
 * either observations from a collocated table or another experiment. ScatterDriver::run cleans the
 * experiment list, settles the reference, reads the settings, then loads the reference data and
 * computes a scale factor and an axis range shared by the plots. Each step leaves its result in
 * members that later steps read, so the order in run matters. Steps that return false end the run
 * before a plot is made. After that, plot_experiment is called for the experiments one by one.
 */
#include <pybind11/numpy.h>

#include <string>

#include "field_extraction.hpp"
#include "plixa/core/config.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/text.hpp"
#include "scatter_driver.hpp"
#include "scatter_kernels.hpp"
#include "scatter_plot.hpp"
#include "scatter_support.hpp"

namespace plixa::scatter_charts {
namespace {

using namespace pybind11::literals;

constexpr const char* kOperation = "plot_scatter_experiments";

// A copy of a table column as float64, NaN kept.
py::object column_copy(py::handle table, py::handle column) {
    // numpy's array() copies by default, so the result does not share memory with the table even
    // if the column is already float64. Rows keep their positions, which the later pairing of
    // observation and model columns depends on.
    return numpy_attr("array")(table[column].attr("to_numpy")(), "dtype"_a = "float64");
}

// The field of an experiment at the surface and averaged over time, as the
// unified scaling factor reads it, in the target unit of a comparison.
py::object converted_surface_mean(py::object field, const ComparisonUnits& units,
                                  py::handle variable, py::handle config) {
    // At most one vertical dimension is reduced: "level" is tried first, and the break keeps
    // "plev" from being handled as well. A field with neither passes through unchanged.
    for (const char* vertical : {"level", "plev"}) {
        if (!field.attr("dims").contains(py::str(vertical))) continue;
        field = at_surface(field, vertical);
        break;
    }
    if (field.attr("dims").contains(py::str("time"))) field = field.attr("mean")("dim"_a = "time");
    // The copy matters when the field had no vertical and no time dimension: it is then still the
    // caller's own variable, and a conversion in place would alter the data the plots read later.
    return own_global("convert_units")(field.attr("copy")(), units.unit_from, units.unit_to,
                                       variable, config);
}

}  // namespace

// The argument has been moved from by the time the body runs, so the flags are read from args_.
// They are evaluated by Python truthiness once and kept as C++ booleans; the original objects stay
// in args_ for calls that pass them on.
ScatterDriver::ScatterDriver(ScatterArguments arguments) : args_(std::move(arguments)) {
    use_collocation_ = truthy(args_.use_collocation);
    use_burden_ = truthy(args_.use_burden);
    debug_ = truthy(args_.debug);
}

void ScatterDriver::run() {
    // The second lambda answers a failure of this first log call with 0, so that logging trouble
    // does not stop the plots.
    guarded(
        [] {
            log::debug("=== ENTERED plot_scatter_experiments (before imports) ===");
            return 0;
        },
        [](const Failure&) { return 0; });
    // Both helpers must be fetched before the steps below: load_experiment_reference already calls
    // the label function, and plot_pass calls both.
    construct_map_filename_ = map_charts_attr("construct_map_filename");
    get_experiment_label_ = map_charts_attr("_get_experiment_label");
    log::debug("=== START plot_scatter_experiments (after imports) ===");

    log_request();
    if (!clean_experiments()) return;
    choose_reference();
    read_settings();
    // In collocation mode the reference may be "OBS", which is no experiment, so membership is
    // tested only without collocation. With experiments [A, B] and reference C, the reference
    // becomes B; the loop then skips B and plots A against it.
    if (!use_collocation_ && !experiment_list_.contains(reference_)) {
        log::warning("Reference experiment " + text(reference_) +
                     " not in experiment list, using last experiment");
        reference_ = experiment_list_[py::len(experiment_list_) - 1];
    }
    check_units();
    // Must come before unified_axis_range, which multiplies its values by the factor found here.
    // It also needs the final reference and settings from the steps above.
    unified_scaling();
    if (!check_model_data()) return;
    if (!load_reference()) return;
    // Needs ref_data_, and is therefore placed after load_reference has succeeded.
    unified_axis_range();

    log::debug("Starting loop through " + std::to_string(py::len(experiment_list_)) +
               " experiments");
    // List iteration yields non-owning handles; borrowing adds a reference, so the object is held
    // for the whole call. An experiment that cannot be paired returns early and the loop goes on
    // with the next.
    for (py::handle experiment : experiment_list_)
        plot_experiment(py::reinterpret_borrow<py::object>(experiment));
    if (debug_) log::debug(end_line(kOperation));
}

// Does more than log: it also sets var_spec_, which the catalogue lookups in comparison_units and
// unit_label use. It must therefore run before unified_scaling.
void ScatterDriver::log_request() {
    log::debug("Experiments: " + text(args_.experiments) + ", ref_exp: " + text(args_.ref_exp) +
               ", use_collocation: " + text(args_.use_collocation));
    log::debug("Variable: " + text(args_.variable) + ", region: " + text(args_.region) +
               ", use_burden: " + text(args_.use_burden));
    log::debug("datasets_mod_by_exp keys: " +
               (truthy(args_.datasets_mod_by_exp)
                    ? text(py::list(args_.datasets_mod_by_exp.attr("keys")()))
                    : std::string("None")));
    // The configured var_spec takes precedence; without a config or without that key, the plain
    // variable name serves for the catalogue.
    var_spec_ = truthy(args_.config) ? ConfigView(args_.config).get("var_spec", args_.variable)
                                     : args_.variable;
    if (debug_) log::debug(start_line(kOperation));
}

// Leaves a non-empty list in experiment_list_ or returns false. Later code relies on this when it
// takes the last element by length minus one.
bool ScatterDriver::clean_experiments() {
    py::object experiments = args_.experiments;
    if (truthy(experiments)) {
        py::list cleaned;
        std::size_t given = 0;
        for (py::handle item : experiments) {
            ++given;
            // Only non-empty strings survive: ["A", None, ""] counts three given and one kept, so
            // the list becomes ["A"] and the warning reports two dropped.
            if (is_text(item) && truthy(item)) cleaned.append(item);
        }
        if (py::len(cleaned) < given) {
            log::warning("Filtered out " + std::to_string(given - py::len(cleaned)) +
                         " invalid experiment values from scatter plot. Original: " +
                         text(experiments) + ", Cleaned: " + text(cleaned));
            experiments = cleaned;
        }
    }
    // Catches both a missing argument, which skipped the cleaning above, and a list from which
    // nothing survived.
    if (!truthy(experiments) || py::len(experiments) == 0) {
        log::error("EXIT: No valid experiments provided for scatter plot");
        return false;
    }
    // If a Python list was given and nothing was dropped, this shares that list instead of copying
    // it, so changing experiment_list_ would change the caller's object too.
    experiment_list_ = py::list(experiments);
    return true;
}

void ScatterDriver::choose_reference() {
    reference_ = args_.ref_exp;
    // The type test comes first because strip exists only on text. A string of blanks counts as
    // invalid, but a valid name is kept as given, with its surrounding blanks.
    const bool valid = is_text(reference_) && truthy(reference_.attr("strip")());
    if (valid) return;
    log::warning("Invalid ref_exp value: " + text(reference_) + " (type: " +
                 text(py::type::of(reference_)) + "), defaulting to 'OBS' or last experiment");
    // Collocation falls back to the observations. A comparison falls back to the last experiment,
    // which exists because clean_experiments has refused an empty list.
    reference_ = use_collocation_ ? py::str("OBS")
                                  : py::object(experiment_list_[py::len(experiment_list_) - 1]);
}

void ScatterDriver::read_settings() {
    const py::object& config = args_.config;
    publication_style_ = ConfigView(config).get("publication_style", py::bool_(false));
    use_log_scale_ = ConfigView(config).get("use_log_scale", py::bool_(false));
    use_normalized_scale_ = ConfigView(config).get("use_normalized_scale", py::bool_(false));
    // The formats come as one comma-separated string. "png, pdf," splits into "png", " pdf" and
    // ""; stripping and dropping the empty piece leaves ["png", "pdf"].
    for (py::handle piece : ConfigView(config).get("save_plot_format", "png").attr("split")(",")) {
        py::object format = piece.attr("strip")();
        if (truthy(format)) save_plot_formats_.append(format);
    }
}

void ScatterDriver::check_units() {
    if (!use_collocation_ || args_.station_timeseries_obs.is_none()) return;
    // A table without any value column of the variable ends the process
    // here (SystemExit), by design of the check.
    own_global("validate_collocation_units")(
        "station_data"_a = args_.station_timeseries_obs, "config"_a = args_.config,
        "variable"_a = args_.variable, "experiments"_a = experiment_list_,
        "context"_a = "scatter plot", "debug"_a = args_.debug);
}

void ScatterDriver::unified_scaling() {
    // The factor is computed only if normalised scale and publication style are both on, the same
    // pair plot_pass requires for a normalised plot. Otherwise unified_scale_factor_ is left
    // untouched.
    if (!(truthy(use_normalized_scale_) && truthy(publication_style_))) return;
    py::object calculate = map_charts_attr("calculate_unified_scaling_factor_from_experiments");
    py::object obs_type = py::none();
    if (truthy(args_.config)) {
        obs_type = ConfigView(args_.config).get("obs_type", py::none());
        if (!truthy(obs_type))
            obs_type = ConfigView(args_.config).get("obs_dataset_type", py::none());
    }
    // Collocation without a table counts as experiments only: the calculation then gets None for
    // the observations and false for use_collocation, so the two arguments agree.
    const bool with_observations = use_collocation_ && !args_.station_timeseries_obs.is_none();
    py::object datasets = args_.datasets_mod_by_exp;
    if (with_observations) {
        log::info("Calculating unified scaling factor from experiments + observations");
    } else {
        log::info("Calculating unified scaling factor from experiments only (comparison mode)");
        // The plots show converted values: so must the factor's data.
        if (!use_collocation_ && comparison_units().conversion_due) datasets = converted_datasets();
    }
    unified_scale_factor_ = calculate(
        "datasets_mod_by_exp"_a = datasets, "experiments"_a = experiment_list_,
        "variable"_a = args_.variable,
        "station_timeseries_obs"_a = with_observations ? args_.station_timeseries_obs : py::none(),
        "config"_a = args_.config, "region"_a = args_.region, "obs_type"_a = obs_type,
        "use_collocation"_a = with_observations, "debug"_a = args_.debug);
}

// Builds a new mapping in the form the input is read with, experiment to list with the dataset at
// index 0, holding just the converted variable. Experiments without data or without the variable
// are left out, so the result can be empty. The caller's mapping is not changed.
py::object ScatterDriver::converted_datasets() {
    const ComparisonUnits& units = comparison_units();
    py::dict converted_by_exp;
    for (py::handle experiment : experiment_list_) {
        if (!truthy(args_.datasets_mod_by_exp) || !args_.datasets_mod_by_exp.contains(experiment))
            continue;
        py::object datasets = args_.datasets_mod_by_exp[experiment];
        if (!truthy(datasets)) continue;
        py::object dataset = datasets[py::int_(0)];
        if (!dataset.contains(args_.variable)) continue;
        py::object field =
            converted_surface_mean(dataset[args_.variable], units, args_.variable, args_.config);
        py::list one;
        one.append(field.attr("to_dataset")("name"_a = args_.variable));
        converted_by_exp[experiment] = one;
    }
    return converted_by_exp;
}

// Applies in collocation mode too: without model datasets the run ends here, even if the values
// would have come from the table.
bool ScatterDriver::check_model_data() {
    const py::object& datasets = args_.datasets_mod_by_exp;
    const bool present = truthy(datasets);
    log::debug("Checking datasets_mod_by_exp: " + text(py::type::of(datasets)) +
               ", len=" + std::to_string(present ? py::len(datasets) : 0));
    if (!present) {
        log::error("EXIT: No model datasets available for scatter plots");
        return false;
    }
    return true;
}

// Chooses the data source for load_reference, unified_axis_range and plot_experiment alike, so the
// three cannot disagree. Collocation with an experiment as reference gives false and takes the
// values from the model fields.
bool ScatterDriver::values_from_table() const { return use_collocation_ && is_obs(reference_); }

bool ScatterDriver::load_reference() {
    log::debug("Loading reference data: use_collocation=" + text(args_.use_collocation) +
               ", ref_exp=" + text(reference_));
    return values_from_table() ? load_observation_reference() : load_experiment_reference();
}

bool ScatterDriver::load_observation_reference() {
    log::info("Extracting observation data from collocated file");
    const py::object& table = args_.station_timeseries_obs;
    if (table.is_none()) {
        log::error("EXIT: No observation data available for scatter plots");
        return false;
    }
    py::object columns = table.attr("columns");
    // For a variable "no2" the column "no2_obs" is preferred, and a column named just "no2" is
    // accepted in its place.
    py::object column = py::str(text(args_.variable) + "_obs");
    if (!columns.contains(column)) {
        if (!columns.contains(args_.variable)) {
            log::error("Neither '" + text(column) + "' nor '" + text(args_.variable) +
                       "' found in observation data");
            log::error("Available columns: " + text(py::list(columns)));
            return false;
        }
        column = args_.variable;
    }
    // The NaNs stay in so that row i still matches row i of the experiment columns; dropping them
    // here would shift the pairs. Filtering happens later, for each experiment together with its
    // reference.
    ref_data_ = column_copy(table, column);
    ref_label_ = py::str("OBS");
    const std::size_t count = py::len(ref_data_);
    log::debug("Extracted " + std::to_string(count) + " observation values (including " +
               std::to_string(missing_in(ref_data_)) + " NaNs)");
    // Only a table without rows fails here. A column holding nothing but NaN passes and is
    // rejected per experiment by pair_from_table.
    if (count == 0) {
        log::error("EXIT: No observation data in collocated file");
        return false;
    }
    return true;
}

bool ScatterDriver::load_experiment_reference() {
    log::debug("Extracting reference experiment data for " + text(reference_));
    // The reduced field is kept: every experiment is paired with it point
    // by point.
    ref_field_ = reduced_experiment_field(args_.datasets_mod_by_exp, reference_, args_.variable,
                                          use_burden_, args_.region_bounds);
    // Two forms of the reference are kept: ref_data_ feeds the axis range, whereas ref_field_
    // keeps the grid that pair_from_field needs for matching points.
    ref_data_ = ref_field_.is_none() ? py::none() : valid_field_values(ref_field_, reference_);
    log::debug("Reference data extracted for " + text(reference_) + ", got " +
               std::to_string(ref_data_.is_none() ? 0 : py::len(ref_data_)) + " points");
    ref_label_ = get_experiment_label_(reference_, args_.config);
    if (ref_data_.is_none()) {
        log::error("Could not load reference data for " + text(reference_));
        return false;
    }
    return true;
}

void ScatterDriver::unified_axis_range() {
    // Outside publication style the range is not computed, and unified_axis_range_ keeps its
    // earlier value.
    if (!truthy(publication_style_)) return;
    log::info("Calculating unified axis range for " + std::to_string(py::len(experiment_list_)) +
              " experiments...");
    // Comparison plots show converted values: so does the range.
    const bool convert = !use_collocation_ && comparison_units().conversion_due;
    // Pools the reference and the experiments so that one range fits the whole series. The
    // reference goes in first, once.
    py::list arrays;
    arrays.append(convert ? converted(ref_data_, comparison_units()) : ref_data_);
    for (py::handle item : experiment_list_) {
        py::object experiment = py::reinterpret_borrow<py::object>(item);
        // A reference experiment is already in the pool and would otherwise count twice.
        // Observations are not in the list, so nothing is skipped for them.
        if (!is_obs(reference_) && experiment.equal(reference_)) continue;
        log::info("Loading data for unified range calculation: " + text(experiment));
        py::object values = py::none();
        if (values_from_table()) {
            const py::object& table = args_.station_timeseries_obs;
            py::object column = py::str(text(args_.variable) + "_" + text(experiment));
            if (table.attr("columns").contains(column)) {
                py::object experiment_values = column_copy(table, column);
                // Keeps the rows where observation and model both hold a value, the same condition
                // under which points are plotted. Model values without an observation would
                // otherwise stretch the axes.
                py::object both_valid = numpy_attr("logical_and")(
                    numpy_attr("logical_not")(numpy_attr("isnan")(ref_data_)),
                    numpy_attr("logical_not")(numpy_attr("isnan")(experiment_values)));
                // If no row has both values, the experiment stays None and adds nothing to the
                // pool.
                if (truthy(numpy_attr("any")(both_valid))) values = experiment_values[both_valid];
            }
        } else {
            values = own_global("_extract_experiment_data")(args_.datasets_mod_by_exp, experiment,
                                                            args_.variable, args_.use_burden,
                                                            args_.region_bounds, "debug"_a = false);
            if (convert && !values.is_none()) values = converted(values, comparison_units());
        }
        log::info("Data loaded for unified range calculation: " + text(experiment) + ", got " +
                  std::to_string(values.is_none() ? 0 : py::len(values)) + " points");
        if (!values.is_none()) arrays.append(values);
    }
    // A single array means that only the reference was found, as when it is the sole experiment;
    // no shared range is set then.
    if (py::len(arrays) < 2) return;

    py::object joined = numpy_attr("concatenate")(arrays);
    // Scaling follows the unit conversion because the factor itself was derived from converted
    // values. Without it, the range would not fit the normalised points.
    if (truthy(use_normalized_scale_) && !unified_scale_factor_.is_none())
        joined = joined * unified_scale_factor_;
    const auto [lower, upper] = percentile_axis_range(joined);
    unified_axis_range_ =
        py::make_tuple(numpy_attr("float64")(lower), numpy_attr("float64")(upper));
    log::info("Calculated unified axis range: " + text(unified_axis_range_));
}

// Computed at the first call and cached, so the catalogue is asked once per driver. The returned
// reference points into the member and stays valid as long as the driver. use_collocation_ and
// var_spec_ must be set before the first call, since the cached result depends on them.
const ComparisonUnits& ScatterDriver::comparison_units() {
    if (comparison_units_) return *comparison_units_;
    ComparisonUnits units;
    const py::object& config = args_.config;
    units.unit_to = truthy(config) ? ConfigView(config).get("unit_to", "") : py::str("");
    units.unit_from = py::str("");
    // With a missing or blank target unit the catalogue is not consulted; unit_from stays empty,
    // which also rules out a conversion below.
    if (truthy(units.unit_to) && truthy(units.unit_to.attr("strip")())) {
        py::object mod_type = truthy(config) ? ConfigView(config).get("mod_type", "") : py::str("");
        if (!truthy(mod_type)) mod_type = py::str("mod");
        // The model's unit is known under the configured model, as the
        // renderer asks for it; without the model the catalogue answers
        // "unknown" and nothing would be converted.
        py::object mapping = own_global("get_var_catalog")(
            "data_type"_a = mod_type, "region"_a = args_.region, "variable"_a = var_spec_,
            "model_name"_a = ConfigView(config).get("model", py::none()));
        // The catalogue's "unit_model" entry wins, and "unit" is used if it is absent or empty.
        units.unit_from = mapping.attr("get")("unit_model", "");
        if (!truthy(units.unit_from)) units.unit_from = mapping.attr("get")("unit", "");
    }
    // A conversion needs two known, different units in comparison mode. From "kg/kg" to "ug/kg" it
    // is due; from "kg/kg" to "kg/kg", or from "unknown" to something else, it is not.
    units.conversion_due = !use_collocation_ && truthy(units.unit_from) && truthy(units.unit_to) &&
                           !text_equals(units.unit_from, "unknown") &&
                           units.unit_from.not_equal(units.unit_to);
    comparison_units_ = units;
    return *comparison_units_;
}

// Converts a copy, because the same arrays are used again: ref_data_ across experiments, and the
// paired values in both the linear and the log pass.
py::object ScatterDriver::converted(const py::object& values, const ComparisonUnits& units) const {
    return own_global("convert_units")(values.attr("copy")(), units.unit_from, units.unit_to,
                                       args_.variable, args_.config);
}

}  // namespace plixa::scatter_charts
