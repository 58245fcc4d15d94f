// Model values at stations for one date: the mean of the model field in a
// small latitude-longitude window around each station (over every other
// dimension too), or one mean for the whole field or the region box.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::processing {
namespace py = pybind11;

py::list process_single_variable(const py::object& ds, const py::object& date,
                                 const py::object& station_coords, const py::object& region_bounds,
                                 const py::object& mapped_var_info, const py::object& var_requested,
                                 const py::object& station_radius, const py::object& debug);

}  // namespace plixa::processing
