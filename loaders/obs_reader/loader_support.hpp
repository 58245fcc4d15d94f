// What both observation loaders share: the runtime's path and directory
// facilities, region bounds as callers give
// them, and the checks made at entry.
#pragma once
#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <utility>

#include "plixa/pure/geo.hpp"

namespace plixa::obs_reader {
namespace py = pybind11;

// os.path.join, os.path.isdir, os.listdir, os.path.basename.
py::object join_path(py::handle first, py::handle second);
py::object join_path(py::handle first, py::handle second, py::handle third);
bool is_directory(py::handle path);
py::list list_directory(py::handle path);
std::string base_name(py::handle path);

// The first entry of `parent`, in listing order, that is a directory and
// whose name, lower-cased, is `lower_name`.
std::optional<py::object> find_directory_ignoring_case(py::handle parent,
                                                       const std::string& lower_name);

// A missing period bound (None or NaT) is refused at entry, naming it.
void require_period_bound(py::handle value, const char* argument);

// `value.strftime(format)` as text.
std::string format_date(py::handle value, const char* format);

// Region bounds unpacked as `min_lat, max_lat, min_lon, max_lon = bounds`
// would unpack them, with the same errors for the wrong number of values.
RegionBox unpack_region_bounds(py::handle bounds);

// `first, second = value` as Python unpacks it, with its errors.
std::pair<py::object, py::object> unpack_two(py::handle value);

// traceback.print_exception of a captured failure, to sys.stderr as it is now.
void print_traceback(py::handle exception);

}  // namespace plixa::obs_reader
