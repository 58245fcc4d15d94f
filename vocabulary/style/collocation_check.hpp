// The guard the plots apply to a station or collocated table before drawing
// from it: which value columns of a variable it holds, and in which unit the
// plot shows them.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::style {
namespace py = pybind11;

// The unit all value columns of `variable` are expected in, or None when the
// check does not apply or no unit can be found. Ends the process (SystemExit
// with status 1) when the table holds no value column of the variable.
py::object validate_collocation_units(const py::object& station_data, const py::object& config,
                                      const py::object& variable, const py::object& experiments,
                                      const py::object& context, bool debug);

// (columns of the variable in table order, its observation column or None,
// experiment names in column order).
py::tuple load_variable_columns(const py::object& df, const py::object& var_base);

}  // namespace plixa::style
