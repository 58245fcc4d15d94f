// Powers of ten that bring a field's high values near 0..100, for maps on
// the normalised scale: for one array, for prepared arrays pooled, and for
// every experiment of a run with its observations.
#pragma once
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "plixa/core/guard.hpp"

namespace plixa::map_charts {
namespace py = pybind11;

// The factor for a reference value (a 99th percentile) against
// `target_range`; 1.0 when the reference is not positive and finite.
double scaling_factor_of_reference(double reference, const std::string& variable,
                                   double target_range, bool debug);

double scaling_factor_for_normalization(py::handle data, const std::string& variable,
                                        double target_range, bool debug);

double unified_scaling_factor_from_data(py::handle data_arrays, const std::string& variable,
                                        bool debug);

struct ExperimentScalingRequest {
    py::object datasets_mod_by_exp, experiments, variable, station_timeseries_obs, config, region,
        obs_type;
    bool use_collocation, debug;
};

py::object unified_scaling_factor_from_experiments(const ExperimentScalingRequest& request);

// The values of a dataset's variable reduced as maps take it: the surface
// level along "plev" (else "level") chosen by style's
// get_surface_level_index, then the NaN-skipping mean over "time". With
// `by_coordinate`, the level is looked for among the coordinates rather
// than the dimensions.
py::array surface_mean_values(py::handle field, py::handle user_level, bool debug,
                              bool by_coordinate);

// The dataset list of an experiment in datasets_mod_by_exp, or None when
// the experiment has none (not a key, or a missing or empty list).
py::object experiment_datasets(py::handle datasets_mod_by_exp, py::handle experiment);

// Runs visit(experiment, field) for every experiment whose first dataset
// holds `variable` (the field is that variable), each under its own guard:
// a failure goes to on_failure(experiment, failure) and the next experiment
// follows. An experiment without datasets is skipped without a message.
template <class Visit, class OnFailure>
void for_each_experiment_field(py::handle datasets_mod_by_exp, py::handle experiments,
                               py::handle variable, Visit&& visit, OnFailure&& on_failure) {
    for (py::handle experiment : experiments) {
        py::object datasets = experiment_datasets(datasets_mod_by_exp, experiment);
        if (datasets.is_none()) continue;
        guarded(
            [&] {
                py::object dataset = datasets[py::int_(0)];
                if (!dataset.contains(variable)) return;
                visit(experiment, py::object(dataset[variable]));
            },
            [&](const Failure& failure) { on_failure(experiment, failure); });
    }
}

}  // namespace plixa::map_charts
