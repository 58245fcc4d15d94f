// What the station operations ask of an xarray dataset, of pandas times and
// of their arguments, written once.
#pragma once
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

namespace plixa::stations {
namespace py = pybind11;

// `name in ds.variables` (data variables and coordinates), `name in ds.dims`,
// `name in ds.coords`.
bool has_variable(py::handle ds, py::handle name);
bool has_dimension(py::handle ds, py::handle name);
bool has_coordinate(py::handle ds, py::handle name);
bool has_variable(py::handle ds, const char* name);
bool has_dimension(py::handle ds, const char* name);

// The dataset's dimensions in its own order.
py::list dimension_names(py::handle ds);

// The dimensions of a variable of the dataset, as texts.
std::vector<std::string> variable_dimensions(py::handle ds, py::handle name);

// Whether `array` (anything with a dtype) holds numpy datetime64 values.
bool holds_datetimes(py::handle array);

// The first dimension of the dataset, in its order, whose values are
// date-times; None when there is none.
py::object first_datetime_dimension(py::handle ds);

// `ds.encoding.get("source", fallback)`.
py::object dataset_source(py::handle ds, py::handle fallback);

// pandas.to_datetime(values).
py::object to_datetime(py::handle values);

// Int64 nanoseconds (kNaT for missing) of date-times pandas reads.
std::vector<std::int64_t> datetime_nanoseconds(py::handle values);

// pandas.Timestamp of a nanosecond count (pandas.NaT for kNaT).
py::object timestamp_of(std::int64_t ns);

// float(value) as a Python float (core's as_double).
py::object to_float(py::handle value);

// Whether `value` is a number (numbers.Real, numpy numbers included).
bool is_real_number(py::handle value);

// TypeError "<name> must be <expected>, got <type>" unless `ok`.
void require_argument(bool ok, const char* name, const char* expected, py::handle value);

}  // namespace plixa::stations
