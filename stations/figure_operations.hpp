// The figure operations the station layer hands its files to (the station
// maps of plixa.py.map_charts, the time-series plots of
// plixa.py.series_charts), looked up at the time of the call: the station
// layer loads, and writes its files, while those modules are missing.
#pragma once
#include <pybind11/pybind11.h>

#include <optional>
#include <string>

namespace plixa::stations {
namespace py = pybind11;

// `module`.`name` as it is now; none when the module cannot be imported or
// lacks the name. Other failures of the import propagate.
std::optional<py::object> figure_operation(const char* module, const char* name);

// As figure_operation(); while it is missing, logs `missing_warning` as a
// warning and gives none.
std::optional<py::object> figure_operation_or_warn(const char* module, const char* name,
                                                   const std::string& missing_warning);

}  // namespace plixa::stations
