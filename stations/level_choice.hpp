// Which level of a model field the station series take: core's rule
// (plixa/core/levels.hpp, the maps' too), a requested `model_level` checked
// by the module's get_surface_level_index.
#pragma once
#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>
#include <vector>
#include "plixa/core/levels.hpp"

namespace plixa::stations {
namespace py = pybind11;

// The level dimensions known to the station layer, "plev" first.
const std::vector<std::string>& level_dimension_names();

// The first known level dimension among `dims`, or the empty text.
std::string level_dimension_among(const std::vector<std::string>& dims);

// The first known level dimension of the dataset, or the empty text.
std::string level_dimension_of(py::handle ds);

// The position along `dim` of the level to take.
std::size_t level_position(py::handle ds, const std::string& dim, py::handle model_level,
                           bool debug);

}  // namespace plixa::stations
