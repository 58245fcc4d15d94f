/*
 * Exposes the functions that let several maps share one scale: scaling factors for a single array,
 * a pool of arrays or a set of experiments, and a common colour range. The entries for plain
 * arrays turn the variable into text first; the two that work on experiments pack their arguments
 * into a request structure and keep the variable as an object. Two register functions split the
 * factors from the range, and both must be called on a module for it to offer the full set.
 */
#include <pybind11/pybind11.h>

#include "map_charts_bindings.hpp"
#include "map_support.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "scaling_factors.hpp"
#include "unified_range.hpp"

namespace plixa::map_charts {

void register_scaling_factors(py::module_& m) {
    // target_range is taken as an object and read by as_double, so the number conversion happens
    // in the body and not in pybind11's argument matching.
    m.def(
        "_get_scaling_factor_for_normalization",
        [](py::object data, py::object variable, py::object target_range, py::object debug) {
            return scaling_factor_for_normalization(data, py_str(variable), as_double(target_range),
                                                    truthy(debug));
        },
        py::arg("data"), py::arg("variable"), py::arg("target_range") = 100.0,
        py::arg("debug") = false,
        "Power of ten bringing the 99th percentile (NaN ignored) near target_range; 1.0 when\n"
        "that percentile is not positive and finite.");
    m.def(
        "calculate_unified_scaling_factor_from_data",
        [](py::object data_arrays, py::object variable, py::object debug) {
            return unified_scaling_factor_from_data(data_arrays, py_str(variable), truthy(debug));
        },
        py::arg("data_arrays"), py::arg("variable"), py::arg("debug") = false,
        "One scaling factor for several arrays, pooled (None and empty entries skipped,\n"
        "finite values only); 1.0 when nothing is usable.");
    // The collocation map driver looks this up on the module and calls it by keyword, passing the
    // result on to the renderer as unified_scale_factor; None, the result for an empty pool, is
    // also the renderer's default.
    m.def(
        "calculate_unified_scaling_factor_from_experiments",
        [](py::object datasets_mod_by_exp, py::object experiments, py::object variable,
           py::object station_timeseries_obs, py::object config, py::object region,
           py::object obs_type, py::object use_collocation, py::object debug) {
            // Filled by position, so the entries must keep the structure's member order.
            // use_collocation defaults to true here, while the renderer's argument of the same
            // name defaults to false; pass it explicitly when calling both.
            ExperimentScalingRequest request{datasets_mod_by_exp,
                                             experiments,
                                             variable,
                                             station_timeseries_obs,
                                             config,
                                             region,
                                             obs_type,
                                             truthy(use_collocation),
                                             truthy(debug)};
            return unified_scaling_factor_from_experiments(request);
        },
        py::arg("datasets_mod_by_exp"), py::arg("experiments"), py::arg("variable"),
        py::arg("station_timeseries_obs") = py::none(), py::arg("config") = py::none(),
        py::arg("region") = py::none(), py::arg("obs_type") = py::none(),
        py::arg("use_collocation") = true, py::arg("debug") = false,
        "One scaling factor for the surface-level time-mean fields of all experiments and the\n"
        "observations; None when there is nothing to pool.");
}

void register_unified_range(py::module_& m) {
    m.def(
        "calculate_unified_colorbar_range",
        [](py::object datasets_mod_by_exp, py::object variable, py::object experiments,
           py::object publication_style, py::object region_bounds, py::object model_level,
           py::object config, py::object debug) {
            // The two converted flags are the fourth and the last entry and must stay aligned with
            // the structure's members.
            UnifiedRangeRequest request{
                datasets_mod_by_exp, variable,    experiments, truthy(publication_style),
                region_bounds,       model_level, config,      truthy(debug)};
            return unified_colorbar_range(request);
        },
        py::arg("datasets_mod_by_exp"), py::arg("variable"), py::arg("experiments"),
        py::arg("publication_style"), py::arg("region_bounds") = py::none(),
        py::arg("model_level") = py::none(), py::arg("config") = py::none(),
        py::arg("debug") = false,
        "(vmin, vmax) common to all experiments of a publication map: the envelope of their\n"
        "1st to 99th percentiles over the region, rounded outward (vmin 0 when not negative);\n"
        "(None, None) outside publication mode or for fewer than two experiments.");
}

}  // namespace plixa::map_charts
