// Unit conversion of data values: temperature offsets, fixed factors between
// pressure, energy and mass-concentration units, and mixing ratios to or from
// mass concentrations through the molar mass of the species.
#pragma once
#include <pybind11/pybind11.h>

#include <optional>
#include <string>

#include "unit_arithmetic.hpp"

namespace plixa::style {
namespace py = pybind11;

// The spelling the conversions compare: micro signs as "u", " m-3" as
// "/m3" (and m-2, m-1, s-1, kg-1), "millibar"/"mbar" as "hPa", "percent"
// as "%". Nothing else is parsed.
std::string normalise_unit(std::string unit);

// Molar mass in g/mol of an upper-case species name (whole names only).
std::optional<double> molar_mass(const std::string& species);

// The step that converts `source` to `target` (normalised units) for the
// upper-case `species`, after logging the lines that describe it; nullopt
// when no conversion knows the pair. Raises a value error when the pair
// needs a molar mass the species has none of.
std::optional<UnitStep> conversion_step(const std::string& source, const std::string& target,
                                        const std::string& species);

// convert_units of the module: `data` in `unit_to`, or `data` itself when
// nothing is to convert. `config` may carry an explicit factor `unit_fac`
// that replaces the automatic conversion.
py::object convert_units(const py::object& data, const py::object& unit_from,
                         const py::object& unit_to, const py::object& variable,
                         const py::object& config);

}  // namespace plixa::style
