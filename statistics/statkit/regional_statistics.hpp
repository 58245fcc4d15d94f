// Regional statistics of a per-site series map: the stations' series pooled
// into one sample (every station and time step one row) and scored as the
// pseudo-station "REGIONAL".
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::statkit {
namespace py = pybind11;

// With the observation row; the period spans every pooled row.
py::object compute_regional_statistics(const py::object& data, const py::object& variable,
                                       const py::object& tavg, bool debug);

// Without the observation row; rows without an observation are dropped
// first, so the period spans the rows that keep one. `data` must be a dict.
py::object compute_regional_statistics_from_collocated_dict(const py::object& data,
                                                            const py::object& variable,
                                                            const py::object& tavg, bool debug);

}  // namespace plixa::statkit
