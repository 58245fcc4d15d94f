// The loader of GHOST observations: pre-averaged monthly NetCDF files, one
// per month, variable and frequency, in a tree network / version / YYYYMM.
// Reads its files one after another in the calling thread.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::obs_reader {
namespace py = pybind11;

struct GhostRequest {
    py::object obs_base_dir;
    py::object start_date;
    py::object end_date;
    py::object network;
    py::object obs_version;
    py::object variables;
    py::object frequency;
    py::object region_bounds;
    bool debug = false;
    py::object variable_contexts;
};

py::object load_ghost_observations(const GhostRequest& request);

}  // namespace plixa::obs_reader
