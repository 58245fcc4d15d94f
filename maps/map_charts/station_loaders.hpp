// Station files saved under the run's output base, read back as tables.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::map_charts {
namespace py = pybind11;

struct CollocationFileRequest {
    py::object output_base, model, region, station_suffix, variable, start_date, end_date, time_avg,
        obs_type, experiments, config;
    bool debug;
};

// The collocated file of one run as read_data returns it, or None (with two
// warnings) when it cannot be read.
py::object load_collocation_data_from_file(const CollocationFileRequest& request);

// The observation-only station file of a run,
// '<output_base>_<obs suffix>_<variable>_<start>-<end>_<time_avg>.<format>', as
// read_data returns it, or None (with two warnings). Both loaders record the
// file they read in the table's attrs["source_file"].
py::object load_observation_data_from_file(py::handle output_base, py::handle obs_type,
                                           py::handle region, py::handle variable,
                                           py::handle start_date, py::handle end_date,
                                           py::handle time_avg, py::handle config,
                                           py::handle debug);

}  // namespace plixa::map_charts
