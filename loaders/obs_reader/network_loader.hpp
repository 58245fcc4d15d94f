// The loader of one network's observation archive: finds the version
// directory, selects the files whose names overlap the period, decodes them
// in a pool of worker threads and returns one dataset per file date.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::obs_reader {
namespace py = pybind11;

struct NetworkRequest {
    py::object obs_base_dir;
    py::object start_date;
    py::object end_date;
    py::object obs_type;
    py::object obs_version;
    py::object region_bounds;
    bool debug = false;
    py::object max_workers;
    py::object time_average;
    py::object variables;
    py::object variable_contexts;
};

py::object load_observations(const NetworkRequest& request);

}  // namespace plixa::obs_reader
