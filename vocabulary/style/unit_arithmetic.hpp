// Element-wise arithmetic of the unit conversion over data arrays, table
// columns and plain numbers.
#pragma once
#include <pybind11/pybind11.h>

#include <cstddef>

namespace plixa::style {
namespace py = pybind11;

enum class Arithmetic { multiply, divide, add, subtract };

struct UnitStep {
    Arithmetic op;
    double value;
};

// out[i] = in[i] <op> value for n doubles, one IEEE operation per element,
// exactly as numpy's float64 ufuncs compute it. Needs no GIL.
void apply_step(const double* in, double* out, std::size_t n, UnitStep step);

// `data <op> number` as a new value of the kind of `data`. float64 numpy
// arrays, pandas Series and xarray DataArrays (numpy-backed) are computed in
// C++ with the GIL released when `number` is a plain float or int equal to
// `step.value`; everything else goes through the Python operator, so its own
// type rules hold.
py::object apply_to_values(const py::object& data, UnitStep step, const py::object& number,
                           bool number_is_plain);

}  // namespace plixa::style
