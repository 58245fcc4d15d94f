// Station files saved under the run's output base, read back as tables.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::maps {
namespace py = pybind11;

struct CollocationFileRequest {
    py::object output_base, model, region, station_suffix, variable, start_date, end_date,
        time_avg, obs_type, experiments, config;
    bool debug;
};

// The collocated file of one run as read_data returns it, or None (with two
// warnings) when it cannot be read.
py::object load_collocation_data_from_file(const CollocationFileRequest& request);

}  // namespace plixa::maps
