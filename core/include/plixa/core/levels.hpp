// The level of a model field's vertical axis that maps and station series
// take: a requested `model_level` as a plain index, else the surface level
// of plixa/pure/levels.hpp (nearest the surface pressure, model level 137, or
// the last level), whatever order the file stores its levels in.
#pragma once
#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>

namespace plixa {
namespace py = pybind11;

// The position along `dim` of `data` (a dataset or a labelled array): with
// `model_level` given, what `check` (style's get_surface_level_index, called
// as check(data, dim, user_level=model_level, debug=debug)) makes of it, its
// errors included; else the surface level of the axis values, with the
// debug line "Level selection: dim=..., n_levels=..., surface index=...,
// value=..." when `debug`.
std::size_t level_position(py::handle data, const std::string& dim, py::handle model_level,
                           bool debug, py::handle check);

// The unit of a pressure axis as its file names it (its "units" attribute),
// else as its values say: "Pa" when the largest exceeds 10000, else "hPa".
std::string pressure_unit(py::handle axis);

}  // namespace plixa
