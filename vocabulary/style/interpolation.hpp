// How station extraction and maps interpolate, and which model level is the
// surface.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::style {
namespace py = pybind11;

// {"method", "operation" ("sel" or "interp"), "kwargs"} for spatial or
// temporal work, read from the task configuration and validated.
py::dict interpolation_choice(const py::object& config, const py::object& method_type);

// Position along `level_dim` used as the surface: the last one, or
// `user_level` after checking it (ValueError, after "FATAL:" lines).
py::object surface_level_index(const py::object& dataset, const py::object& level_dim,
                               const py::object& user_level, bool debug);

}  // namespace plixa::style
