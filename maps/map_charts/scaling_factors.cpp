/*
 * Reduces fields to a high reference value, their 99th percentile, and turns it into a power of
 * ten. A single array goes straight to that step, while several arrays are first pooled so that
 * they share one factor. For a whole run, each experiment's surface time mean is collected,
 * converted to the observations' unit where collocation asks for it, and joined by the observed
 * values before pooling. All routes end in scaling_factor_of_reference, which falls back to 1.0
 * when the reference cannot be used.
 */
#include "scaling_factors.hpp"

#include <pybind11/numpy.h>

#include <cmath>
#include <optional>

#include "field_buffers.hpp"
#include "map_support.hpp"
#include "plixa/core/config.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/levels.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"

namespace plixa::map_charts {
namespace {

std::string tag(const std::string& variable) { return "[" + variable + "] "; }

// None is tested first because taking its length would raise a TypeError.
bool has_length(py::handle entry) {
    if (entry.is_none()) return false;
    return py::len(entry) > 0;
}

}  // namespace

double scaling_factor_of_reference(double reference, const std::string& variable,
                                   double target_range, bool debug) {
    // NaN fails the first comparison and infinity the second test, so the logarithm below gets a
    // positive, finite reference.
    if (reference > 0.0 && std::isfinite(reference)) {
        const double raw = target_range / reference;
        // Rounding the exponent keeps the factor a whole power of ten, at the price of hitting the
        // target only roughly. For a reference of 3e-9 and a target of 100, raw is about 3.3e10,
        // its logarithm 10.52 rounds to 11, and the scaled value is 300. For 5e-8 the logarithm
        // 9.3 rounds to 9 and gives 50. For a target of 100 the result lies between about 32 and
        // 316.
        const double exponent = std::nearbyint(std::log10(raw));  // halves to even
        const double factor = std::pow(10.0, exponent);
        if (debug)
            log::debug(tag(variable) + "Auto-detected scaling: max_val=" +
                       format_exp(reference, 3) + ", scale_factor=" + format_exp(factor, 2) +
                       ", scaled_max=" + format_fixed(reference * factor, 1));
        return factor;
    }
    if (debug)
        log::warning(tag(variable) + "Cannot auto-detect scaling: max_val=" +
                     float_repr(reference) + ", using scale=1.0");
    return 1.0;
}

// Using the 99th percentile instead of the maximum keeps a few extreme cells from setting the
// scale. The "max_val" in the debug message is therefore this percentile.
double scaling_factor_for_normalization(py::handle data, const std::string& variable,
                                        double target_range, bool debug) {
    PooledArrays values;
    values.add(data);
    return scaling_factor_of_reference(values.percentiles({99.0})[0], variable, target_range,
                                       debug);
}

double unified_scaling_factor_from_data(py::handle data_arrays, const std::string& variable,
                                        bool debug) {
    // An absent or empty collection gives the neutral factor 1.0, unlike a collection whose
    // entries are all None or empty, which raises a ValueError further down.
    if (data_arrays.is_none() || !truthy(data_arrays)) {
        if (debug)
            log::warning(tag(variable) + "No data arrays provided for unified scaling, using 1.0");
        return 1.0;
    }
    PooledArrays pooled;
    pooled.finite_only = true;
    std::size_t entries = 0;
    for (py::handle entry : data_arrays) {
        // Counts skipped entries too, so the number in the log is that of the entries passed in,
        // not of those pooled.
        ++entries;
        if (has_length(entry)) pooled.add(entry);
    }
    if (pooled.arrays.empty()) throw py::value_error("need at least one array to concatenate");
    const std::size_t count = pooled.count();
    // Arrays were given but hold no finite value, for example only NaN: there is no percentile to
    // take, so the data stay unscaled.
    if (count == 0) {
        if (debug) log::warning(tag(variable) + "No finite data available, using scale=1.0");
        return 1.0;
    }
    // The median serves the log message alone and is computed only in debug mode. Outside it the
    // result has one element, so index 1 may be read only under the same flag.
    const std::vector<double> p99_p50 =
        pooled.percentiles(debug ? std::vector<double>{99.0, 50.0} : std::vector<double>{99.0});
    const double factor = scaling_factor_of_reference(p99_p50[0], variable, 100.0, debug);
    if (debug)
        log::info(tag(variable) + "Unified scale from " + std::to_string(entries) + " arrays, " +
                  std::to_string(count) + " values: p50=" + format_exp(p99_p50[1], 3) + ", p99=" +
                  format_exp(p99_p50[0], 3) + " → scale_factor=" + format_exp(factor, 2));
    return factor;
}

py::object experiment_datasets(py::handle datasets_mod_by_exp, py::handle experiment) {
    // Membership is tested before indexing, since a plain dict raises a KeyError for an unknown
    // experiment.
    if (!datasets_mod_by_exp.contains(experiment)) return py::none();
    py::object datasets = datasets_mod_by_exp[experiment];
    if (datasets.is_none() || !truthy(datasets)) return py::none();
    return datasets;
}

py::array surface_mean_values(py::handle field, py::handle user_level, bool debug,
                              bool by_coordinate) {
    py::object names = by_coordinate ? field.attr("coords") : field.attr("dims");
    std::optional<std::string> level_dim;
    // "plev" is tried first and wins when a field has both names. If neither is found, level_dim
    // stays empty and the index of 0 goes along with no level to apply to.
    for (const char* candidate : {"plev", "level"})
        if (names.contains(candidate)) {
            level_dim = candidate;
            break;
        }
    long level_index = 0;
    if (level_dim)
        level_index = static_cast<long>(level_position(field, *level_dim, user_level, debug,
                                                       module_attr("get_surface_level_index")));
    return surface_time_mean(field, level_dim, level_index);
}

// Returns a Python float, or None when there are no experiments or nothing could be collected, so
// callers must test for None. Each field is reduced, converted if needed and flattened into
// `pooled`, which unified_scaling_factor_from_data then treats as one sample.
py::object unified_scaling_factor_from_experiments(const ExperimentScalingRequest& r) {
    if (r.experiments.is_none() || !truthy(r.experiments)) return py::none();
    const std::size_t experiment_count = py::len(r.experiments);
    log::info("Calculating unified scaling factor from " + std::to_string(experiment_count) +
              " experiments + observations");
    const std::string variable = py_str(r.variable);
    py::object spec = ConfigView(r.config).given()
                          ? ConfigView(r.config).get("var_spec", r.variable)
                          : r.variable;
    py::list pooled;
    for_each_experiment_field(
        r.datasets_mod_by_exp, r.experiments, r.variable,
        [&](py::handle experiment, py::object field) {
            field = field.attr("copy")(py::arg("deep") = false);
            py::object values = surface_mean_values(field, py::none(), r.debug, false);
            // Model values and observations end up in one sample, so they must share a unit.
            // Otherwise the percentile would mix, say, mol/mol with ppb.
            if (r.use_collocation && truthy(r.obs_type)) {
                py::object mod_type = py::str("mod");
                if (ConfigView(r.config).given())
                    mod_type = ConfigView(r.config).get("mod_type", mod_type);
                const std::string type_text = is_text(mod_type) ? py_str(mod_type) : "";
                // A mod_type other than these three, or one that is not text, is looked up in the
                // catalog as plain "mod".
                if (type_text != "mod" && type_text != "mod_tavg" && type_text != "mod_ver0d")
                    mod_type = py::str("mod");
                py::object catalog = style_name("get_var_catalog");
                py::object unit_of = style_name("get_unit_from_mapping");
                py::object model_unit =
                    unit_of(catalog(py::arg("data_type") = mod_type, py::arg("region") = r.region,
                                    py::arg("variable") = spec),
                            mod_type);
                py::object target = ConfigView(r.config).given()
                                        ? ConfigView(r.config).get("unit_to", "")
                                        : py::str("");
                // The configured unit_to has priority. When it is empty or None, the unit the
                // catalog gives for the observation type becomes the target.
                if (!truthy(target))
                    target =
                        unit_of(catalog(py::arg("data_type") = r.obs_type,
                                        py::arg("region") = r.region, py::arg("variable") = spec),
                                r.obs_type);
                if (!model_unit.equal(target))
                    values = style_name("convert_units")(values, model_unit, target, r.variable,
                                                         r.config);
            }
            // Flattening lets fields on different grids, and the one-dimensional observations, be
            // pooled together.
            py::object flat = cached_attr("numpy", "ravel")(values);
            pooled.append(flat);
            if (r.debug) {
                FieldSummary summary = summarize_values(flat);
                log::debug("[" + py_str(experiment) + "] Collected " +
                           std::to_string(py::len(flat)) + " values for unified scaling, range=[" +
                           format_exp(summary.min, 3) + ", " + format_exp(summary.max, 3) + "]");
            }
        },
        [&](py::handle experiment, const Failure& failure) {
            // A failing experiment does not stop the calculation: the loop goes on, and the factor
            // comes from whatever has been collected.
            log::warning("Could not collect data from " + py_str(experiment) +
                         " for unified scaling: " + failure.message());
        });
    py::handle obs = r.station_timeseries_obs;
    // Observations are optional. A missing table, a table without this variable, or one with no
    // usable values adds nothing, and the factor rests on the model fields alone.
    if (!obs.is_none() && obs.attr("columns").contains(r.variable)) {
        std::vector<double> observed = valid_values(obs[r.variable].attr("values"));
        if (!observed.empty()) {
            py::array_t<double> column(static_cast<py::ssize_t>(observed.size()));
            std::copy(observed.begin(), observed.end(), column.mutable_data());
            pooled.append(column);
            if (r.debug) {
                FieldSummary summary = summarize_values(column);
                log::debug("[OBS] Collected " + std::to_string(observed.size()) +
                           " values for unified scaling, range=[" + format_exp(summary.min, 3) +
                           ", " + format_exp(summary.max, 3) + "]");
            }
        }
    }
    // Handing an empty list on would yield 1.0, which looks like a calculated factor. None keeps
    // the two cases apart.
    if (pooled.size() == 0) {
        log::warning("No data arrays collected for unified scaling");
        return py::none();
    }
    const double factor = unified_scaling_factor_from_data(pooled, variable, r.debug);
    log::info("UNIFIED scaling factor for all plots: " + format_exp(factor, 2) +
              " (calculated from " + std::to_string(pooled.size()) +
              " datasets: " + std::to_string(experiment_count) + " exp + obs)");
    return py::float_(factor);
}

}  // namespace plixa::map_charts
