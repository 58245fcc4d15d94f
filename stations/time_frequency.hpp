// The spacing of the time steps of a set of datasets as a pandas frequency
// text ("1H", "15T", "1D"): the median of every positive step, pooled.
#pragma once
#include <pybind11/pybind11.h>

#include <string>

namespace plixa::stations {
namespace py = pybind11;

std::string infer_time_frequency(py::handle datasets, py::object time_field, bool debug);

}  // namespace plixa::stations
