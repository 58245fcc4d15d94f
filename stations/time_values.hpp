// Date-times of station records as int64 nanoseconds and as the text
// "%Y-%m-%d %H:%M:%S" of the station files, without a pandas call per
// station where the records hold time stamps (as the value extraction
// makes them).
#pragma once
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace plixa::stations {
namespace py = pybind11;

class TimeTexts {
public:
    // The nanoseconds of every element of a list of date-times (pandas
    // Timestamps, datetimes without time zone, None as missing); false when
    // an element is of another kind (then pandas converts the list).
    bool convert_stamps(py::handle list, std::vector<std::int64_t>& ns);
    // As pandas.to_datetime(list) converts it; with `coerce`, elements that
    // cannot be read become missing instead of raising.
    void convert(py::handle list, std::vector<std::int64_t>& ns, bool coerce);
    // The text of an instant (kNaT: None), one str object per instant.
    py::object text(std::int64_t ns);

private:
    std::unordered_map<PyObject*, std::int64_t> stamps_;
    std::unordered_map<std::int64_t, py::object> texts_;
    std::vector<py::object> kept_;  // keeps the stamps whose address is a key alive
};

}  // namespace plixa::stations
