// The time and value lists of a per-site series map (mappings of Python
// lists, one per series) as C++ buffers. Needs the GIL.
#pragma once
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace plixa {
namespace py = pybind11;

// The values of a list, tuple or array as doubles: None and NaN give NaN,
// ints, bools and numpy scalars their value. An item that is not a number
// raises TypeError naming `what` and the item's type.
std::vector<double> number_values(py::handle values, const std::string& what);

// Time values as int64 nanoseconds since the epoch (kNaT for a missing
// time), as pandas.to_datetime reads them; time-zone aware values are taken
// in UTC, so that equal instants compare equal whatever their zone. Lists of pandas Timestamps,
// which the series maps share between sites (one object per instant), are read directly and
// remembered by object (the converter keeps the lists it has read alive). Anything else goes
// through pandas.to_datetime.
class DatetimeListConverter {
public:
    std::vector<std::int64_t> convert(py::handle values);

private:
    bool read_timestamps(py::handle list, std::vector<std::int64_t>& out);

    std::vector<py::object> kept_;
    std::unordered_map<PyObject*, std::int64_t> known_;
    // The objects of the previous list by position: sites of one map share
    // the same time objects at the same positions.
    std::vector<PyObject*> previous_objects_;
    std::vector<std::int64_t> previous_values_;
};

}  // namespace plixa
