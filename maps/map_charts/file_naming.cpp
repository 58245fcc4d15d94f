/*
 * Builds the base names of map and plot files from a request's dates, region, variable and
 * experiments. Both public functions choose between collocated, observation and experiment forms,
 * derive a suffix from the configuration or the request, and hand the parts to series_name and
 * data_file_base, which put the name together. The map variant also handles differences and
 * appends the plot type and scale endings. The order in which the cases are tested decides the
 * name when several apply.
 */
#include "file_naming.hpp"

#include "map_support.hpp"
#include "plixa/core/config.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/file_names.hpp"
#include "plixa/pure/strings.hpp"

namespace plixa::map_charts {
namespace {

// A period from 1 to 31 January 2020 becomes "20200101-20200131".
std::string period_text(py::handle start, py::handle end) {
    return strftime(start, "%Y%m%d") + "-" + strftime(end, "%Y%m%d");
}

// Uses Python's own join, so the items must be strings, and a bare string would be split into its
// characters: "AB" gives "A_B".
std::string joined(py::handle items, const char* separator) {
    return py_str(py::str(separator).attr("join")(items));
}

// obs_suffix of the configuration, by default "<obs_type>_<region>".
std::string configured_obs_suffix(py::handle config, py::handle obs_type, py::handle region) {
    py::str fallback(py_str(obs_type) + "_" + py_str(region));
    return py_str(ConfigView(config).get("obs_suffix", fallback));
}

// The configured station list name, when it is not empty.
std::string station_basename(py::handle config) {
    py::object name = ConfigView(config).get("station_basename", "");
    return truthy(name) ? py_str(name) : std::string();
}

// mod_suffix when not empty, else "<model>_<region>[_<station_basename>]".
std::string configured_model_suffix(py::handle config, const std::string& model,
                                    py::handle region) {
    py::object mod_suffix = ConfigView(config).get("mod_suffix");
    // An empty mod_suffix counts as not set and falls through to the built suffix. Model "m1",
    // region "EU" and station list "rural" then give "m1_EU_rural".
    if (truthy(mod_suffix)) return py_str(mod_suffix);
    std::string suffix = model + "_" + py_str(region);
    std::string stations = station_basename(config);
    if (!stations.empty()) suffix += "_" + stations;
    return suffix;
}

}  // namespace

std::string construct_map_filename(const MapNameRequest& r) {
    const std::string period = period_text(r.start_date, r.end_date);
    const bool with_config = ConfigView(r.config).given();
    const bool has_plot_type = truthy(r.plot_type);
    // The plot type is matched by substring, so any type containing "obs" selects the observation
    // name even when experiments are given.
    const bool observation_only =
        !truthy(r.experiments) ||
        (has_plot_type && contains(py_str(r.plot_type), "obs") && !r.use_collocation);
    const std::string base = py_str(r.output_base);
    const std::string variable = py_str(r.variable);
    const std::string time_avg = py_str(r.time_avg);

    std::string name;
    // Tested first, so a collocated or difference map takes this form even without experiments or
    // with an "obs" plot type.
    if (r.use_collocation || r.is_diff) {
        std::string obs_suffix;
        std::string stations = with_config ? station_basename(r.config) : std::string();
        // A station list name takes precedence over obs_suffix and drops the observation type:
        // region "EU" with list "rural" gives "EU_rural".
        if (!stations.empty())
            obs_suffix = py_str(r.region) + "_" + stations;
        else if (with_config)
            obs_suffix = configured_obs_suffix(r.config, r.obs_type, r.region);
        else
            obs_suffix = py_str(r.obs_type) + "_" + py_str(r.region);
        std::string experiments;
        // Exactly two experiments are joined by a hyphen in the order given, so swapping them
        // changes the name; other counts use underscores.
        if (r.is_diff && py::len(r.experiments) == 2) {
            py::sequence pair = r.experiments;
            experiments = py_str(pair[0]) + "-" + py_str(pair[1]);
        } else {
            experiments = joined(r.experiments, "_");
        }
        // Named as the collocated data file is.
        name = data_file_base(
            base, py_str(r.model) + "_" + series_name(obs_suffix, variable, period, time_avg),
            r.is_diff ? "mod_diff" : kCollocatedWord, experiments);
    } else if (observation_only) {
        std::string obs_suffix = with_config ? configured_obs_suffix(r.config, r.obs_type, r.region)
                                             : py_str(r.obs_type) + "_" + py_str(r.region);
        name = data_file_base(base, series_name(obs_suffix, variable, period, time_avg));
    } else {
        std::string model_suffix;
        // With a configuration, the request's station_suffix is ignored and the station list name
        // is used instead.
        if (with_config) {
            model_suffix = configured_model_suffix(r.config, py_str(r.model), r.region);
        } else {
            std::string cleaned;
            // Leading underscores are stripped because the separator is added below: "_rural"
            // would otherwise give a double underscore. A suffix made of underscores alone becomes
            // empty and adds nothing.
            if (truthy(r.station_suffix)) cleaned = py_str(r.station_suffix.attr("lstrip")("_"));
            model_suffix = py_str(r.model) + "_" + py_str(r.region);
            if (!cleaned.empty()) model_suffix += "_" + cleaned;
        }
        name = data_file_base(base, series_name(model_suffix, variable, period, time_avg),
                              kExperimentSeriesWord, joined(r.experiments, "_"));
    }

    if (has_plot_type) {
        std::string plot_type = py_str(r.plot_type);
        // Difference names already carry "mod_diff", so the plot type "mean_diff" is shortened to
        // "mean"; without is_diff it stays whole.
        if (r.is_diff && contains(plot_type, "_diff"))
            plot_type = replace_all(plot_type, "_diff", "");
        name += "_" + plot_type;
    }
    // The endings have a fixed order: with both flags set the name ends in "_log_scaled".
    if (r.use_log_scale) name += "_log";
    if (r.use_normalized_scale) name += "_scaled";
    return name;
}

// Tries collocated data first, then a named experiment, then observations. A collocated request
// without experiments falls through to the later cases.
std::string get_plot_file_base(const PlotBaseRequest& r) {
    const std::string period = period_text(r.start_date, r.end_date);
    const std::string base = py_str(r.output_base);
    const std::string variable = py_str(r.variable);
    const std::string time_avg = py_str(r.time_avg);
    const bool named_experiment = truthy(r.exp_name);
    if (r.use_collocation && truthy(r.experiments)) {
        // A single named experiment replaces the whole list in the name.
        std::string experiments =
            named_experiment ? py_str(r.exp_name) : joined(r.experiments, "_");
        const std::string obs_suffix = configured_obs_suffix(r.config, r.obs_type, r.region);
        return data_file_base(base, series_name(obs_suffix, variable, period, time_avg),
                              kCollocatedWord, experiments);
    }
    if (named_experiment) {
        std::string model = ConfigView(r.config).text("model", "");
        const std::string model_suffix = configured_model_suffix(r.config, model, r.region);
        // The experiment name is appended after the finished base, not passed to data_file_base as
        // in the collocated case.
        return data_file_base(base, series_name(model_suffix, variable, period, time_avg)) + "_" +
               py_str(r.exp_name);
    }
    const std::string obs_suffix = configured_obs_suffix(r.config, r.obs_type, r.region);
    return data_file_base(base, series_name(obs_suffix, variable, period, time_avg));
}

}  // namespace plixa::map_charts
