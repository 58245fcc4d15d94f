/*
 * Takes one percentile band from each experiment's field and merges the bands into a single pair
 * of colour limits. A callback run for each field appends to `lowers` and `uppers` together, and
 * the two are read only once the walk is over. The callback also shares `scale`, which is set on
 * the first experiment and applied to the fields visited after it. Failures are handled at two
 * levels: one tied to an experiment is logged and adds no band, while one outside the walk turns
 * the whole result into (None, None).
 */
#include "unified_range.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "field_buffers.hpp"
#include "map_support.hpp"
#include "plixa/core/config.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "scaling_factors.hpp"

namespace plixa::map_charts {
namespace {

py::tuple no_range() { return py::make_tuple(py::none(), py::none()); }

}  // namespace

py::tuple unified_colorbar_range(const UnifiedRangeRequest& r) {
    // None is tested before the truth value and the length, since asking None for its length would
    // raise. A single experiment has nothing to share a range with, so a list of one gives (None,
    // None), as does an empty one.
    if (!r.publication_style || r.experiments.is_none() || !truthy(r.experiments) ||
        py::len(r.experiments) < 2)
        return no_range();
    const std::size_t experiment_count = py::len(r.experiments);
    if (r.debug)
        log::debug("Calculating REGION-SPECIFIC unified colorbar range for " +
                   std::to_string(experiment_count) + " experiments");
    const bool given = ConfigView(r.config).given();
    // The log scale wins over normalisation: with both flags on, `normalised` is false and no
    // factor is applied. Without a config both are false.
    const bool log_scale = given && ConfigView(r.config).flag("use_log_scale", false);
    const bool normalised =
        given && ConfigView(r.config).flag("use_normalized_scale", false) && !log_scale;
    const std::string variable = py_str(r.variable);
    py::object first = py::sequence(r.experiments)[0];

    return guarded(
        [&]() -> py::tuple {
            std::vector<double> lowers, uppers;
            // Lives outside the callback so that the factor found on the first experiment carries
            // over to the later ones, which keeps their values comparable. At 1.0 it changes
            // nothing.
            double scale = 1.0;
            for_each_experiment_field(
                r.datasets_mod_by_exp, r.experiments, r.variable,
                [&](py::handle experiment, const py::object& field) {
                    py::array values = surface_mean_values(field, r.model_level, r.debug, true);
                    if (normalised && experiment.equal(first)) {
                        scale = scaling_factor_for_normalization(values, variable, 100.0, r.debug);
                        if (r.debug)
                            log::info("Auto-detected scaling factor for " + variable + ": " +
                                      format_exp(scale, 2));
                    }
                    // Only the cells inside the plotted region count
                    // (the whole field when it has no cell there).
                    auto coords = horizontal_coordinates(field);
                    std::vector<double> cells;
                    bool in_region = false;
                    if (!r.region_bounds.is_none())
                        cells = values_in_region(values, coords.first, coords.second,
                                                 r.region_bounds, &in_region);
                    // Normalising multiplies the numbers, so it works on the `cells` vector and
                    // leaves the array itself unscaled. When no cell was taken from the region,
                    // the valid values of the whole field are copied instead, and `in_region` is
                    // set so that the unscaled array does not replace them below. With a scale of
                    // 1000, a cell of 0.002 enters the percentiles as 2.
                    if (normalised) {
                        if (!in_region) cells = valid_values(values);
                        in_region = true;
                        for (double& value : cells) value *= scale;
                    }
                    // The whole field is read in place, never copied.
                    PooledValues pooled{{{cells.data(), cells.size(), false}}, false};
                    // The buffer only points at the array's memory, so `values` has to stay alive
                    // until the percentiles are done. The last member tells float elements from
                    // double ones; `cells` above is always double, hence its false.
                    if (!in_region)
                        pooled.buffers = {{values.data(), static_cast<std::size_t>(values.size()),
                                           values.dtype().is(py::dtype::of<float>())}};
                    std::vector<double> band;
                    {
                        // Only raw buffers are read in this block, so other Python threads may run
                        // meanwhile. The lock is held again at the closing brace, before the
                        // logging and Python calls that follow.
                        py::gil_scoped_release release;
                        band = pooled_percentiles(pooled, {1.0, 99.0});
                    }
                    const double lower = band[0], upper = band[1];
                    // Returning here leaves the experiment out of both vectors, so they stay
                    // equally long and no NaN reaches the minimum and maximum, whose comparisons
                    // it would upset.
                    if (std::isnan(lower) || std::isnan(upper)) {
                        FieldSummary summary = summarize_values(values);
                        log::warning("[" + py_str(experiment) +
                                     "] NaN detected! data shape=" + py_str(values.attr("shape")) +
                                     ", all NaN=" + flag_text(summary.count == 0) + ", min=" +
                                     float_repr(summary.min) + ", max=" + float_repr(summary.max));
                        return;
                    }
                    lowers.push_back(lower);
                    uppers.push_back(upper);
                    if (r.debug)
                        log::debug("[" + py_str(experiment) + "] Range: vmin=" + format_g(lower) +
                                   ", vmax=" + format_g(upper));
                },
                [&](py::handle experiment, const Failure& failure) {
                    log::warning("Could not calculate range for " + py_str(experiment) + ": " +
                                 failure.message());
                });
            // Has to come before the minimum and maximum are taken: on an empty vector those
            // return the end iterator, which must not be dereferenced.
            if (lowers.empty() || uppers.empty()) {
                log::warning("No valid data ranges found for unified colorbar");
                return no_range();
            }
            py::object round_to_nice = style_name("round_to_nice_value");
            // The lowest lower and the highest upper value may come from different experiments:
            // bands of 2 to 7 and 3 to 9 give 2 and 9 before rounding.
            py::object vmin = round_to_nice(*std::min_element(lowers.begin(), lowers.end()),
                                            py::arg("round_up") = false);
            py::object vmax = round_to_nice(*std::max_element(uppers.begin(), uppers.end()),
                                            py::arg("round_up") = true);
            // Tested after rounding. A lower limit of 2 becomes 0, while one of -2 stays, so data
            // with negative values keeps its own lower end.
            if (as_double(vmin) >= 0.0) {
                vmin = py::float_(0.0);
                log::info("Publication mode: Setting unified vmin=0 for transparent low values");
            }
            log::info("Publication mode: REGION-SPECIFIC unified colorbar range: vmin=" +
                      format_g(as_double(vmin)) + ", vmax=" + format_g(as_double(vmax)));
            return py::make_tuple(vmin, vmax);
        },
        [&](const Failure& failure) -> py::tuple {
            log::error("Failed to calculate unified colorbar range: " + failure.message());
            return no_range();
        });
}

}  // namespace plixa::map_charts
