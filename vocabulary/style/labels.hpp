// Axis and colour-bar labels of units and variable names in matplotlib's
// mathematical text, and the resolution at which figures are saved.
#pragma once
#include <pybind11/pybind11.h>

#include <string>

namespace plixa::style {
namespace py = pybind11;

// The label of a unit text ("ug/m3" -> "$\mu$g m$^{-3}$"); the text is
// stripped first. Empty text gives empty text.
std::string unit_label(const std::string& unit);

// `variable` with the digits of its chemical formulae as braced subscripts
// ("NO2" -> "NO$_{2}$"); a text is expected (re.sub's errors otherwise).
py::object variable_label(const py::object& variable);

// Dots per inch for saving a figure in format `fmt`, or None for formats
// without a resolution.
py::object plot_dpi(const py::object& config, const py::object& fmt);

}  // namespace plixa::style
