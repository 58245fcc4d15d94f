#include "unit_arithmetic.hpp"

#include <Python.h>
#include <pybind11/numpy.h>

#include <optional>

#include "plixa/core/imports.hpp"

namespace plixa::style {
namespace {

// The module `name` if something has imported it already, else None: data
// of a library nobody loaded cannot be of its types, and we do not pay for
// importing it.
py::object loaded_module(const char* name) {
    PyObject* module = PyImport_GetModule(py::str(name).ptr());
    if (module == nullptr) {
        if (PyErr_Occurred()) throw py::error_already_set();
        return py::none();
    }
    return py::reinterpret_steal<py::object>(module);
}

bool is_exact_type(py::handle obj, py::handle type) { return obj.get_type().is(type); }

bool is_float64(py::handle dtype) { return dtype.equal(py::dtype::of<double>()); }

// A float64 array of at least one dimension (numpy turns 0-d results into
// scalars, so those take the operator).
bool is_float64_array(py::handle obj) {
    if (!is_exact_type(obj, cached_attr("numpy", "ndarray"))) return false;
    auto array = py::reinterpret_borrow<py::array>(obj);
    return array.ndim() >= 1 && is_float64(array.dtype());
}

// The result array of `array <op> value`: same shape, and the same memory
// order for C- or Fortran-ordered input, as numpy gives.
py::array compute(py::array array, UnitStep step) {
    const int contiguous = py::array::c_style | py::array::f_style;
    if (!(array.flags() & contiguous))
        array = cached_attr("numpy", "ascontiguousarray")(array).cast<py::array>();
    py::array result = cached_attr("numpy", "empty_like")(array).cast<py::array>();
    const auto* in = static_cast<const double*>(array.data());
    auto* out = static_cast<double*>(result.mutable_data());
    const auto n = static_cast<std::size_t>(array.size());
    {
        py::gil_scoped_release release;
        apply_step(in, out, n, step);
    }
    return result;
}

std::optional<py::object> on_array(const py::object& data, UnitStep step) {
    if (!is_float64_array(data)) return std::nullopt;
    return compute(py::reinterpret_borrow<py::array>(data), step);
}

// As pandas builds the result of `series * number`: same index and name,
// metadata (attrs, flags) carried over.
std::optional<py::object> on_series(const py::object& data, UnitStep step) {
    py::object pandas = loaded_module("pandas");
    if (pandas.is_none() || !is_exact_type(data, pandas.attr("Series"))) return std::nullopt;
    if (!is_float64(data.attr("dtype"))) return std::nullopt;
    py::object values = data.attr("to_numpy")();
    if (!is_float64_array(values)) return std::nullopt;
    py::array result = compute(values.cast<py::array>(), step);
    py::object series = pandas.attr("Series")(result, py::arg("index") = data.attr("index"),
                                              py::arg("name") = data.attr("name"));
    return series.attr("__finalize__")(data);
}

// As xarray builds the result of `array * number`: same dimensions,
// coordinates and name; the variable's attributes only under
// keep_attrs=True, and no encoding.
std::optional<py::object> on_data_array(const py::object& data, UnitStep step) {
    py::object xarray = loaded_module("xarray");
    if (xarray.is_none() || !is_exact_type(data, xarray.attr("DataArray"))) return std::nullopt;
    // An index variable (a dimension coordinate taken as an array) becomes a
    // plain variable in arithmetic; leave those to xarray.
    if (!is_exact_type(data.attr("variable"), xarray.attr("Variable"))) return std::nullopt;
    py::object values = data.attr("data");  // numpy data as is; dask arrays are not numpy
    if (!is_float64_array(values)) return std::nullopt;
    py::array computed = compute(values.cast<py::array>(), step);
    py::object result = data.attr("copy")(py::arg("deep") = false, py::arg("data") = computed);
    py::object keep_attrs = xarray.attr("get_options")()["keep_attrs"];
    if (!keep_attrs.is(py::handle(Py_True))) result.attr("attrs") = py::dict();
    result.attr("encoding") = py::dict();
    return result;
}

py::object python_operator(const py::object& data, Arithmetic op, const py::object& number) {
    switch (op) {
        case Arithmetic::multiply: return data * number;
        case Arithmetic::divide: return data / number;
        case Arithmetic::add: return data + number;
        case Arithmetic::subtract: return data - number;
    }
    return data * number;
}

}  // namespace

void apply_step(const double* in, double* out, std::size_t n, UnitStep step) {
    // One operation per element, and a true division: the same roundings as
    // numpy. (Building with -ffast-math would allow the compiler to turn the
    // division into a multiplication by the reciprocal; we do not.)
    const double v = step.value;
    switch (step.op) {
        case Arithmetic::multiply:
            for (std::size_t i = 0; i < n; ++i) out[i] = in[i] * v;
            break;
        case Arithmetic::divide:
            for (std::size_t i = 0; i < n; ++i) out[i] = in[i] / v;
            break;
        case Arithmetic::add:
            for (std::size_t i = 0; i < n; ++i) out[i] = in[i] + v;
            break;
        case Arithmetic::subtract:
            for (std::size_t i = 0; i < n; ++i) out[i] = in[i] - v;
            break;
    }
}

py::object apply_to_values(const py::object& data, UnitStep step, const py::object& number,
                           bool number_is_plain) {
    if (number_is_plain) {
        if (auto result = on_array(data, step)) return *result;
        if (auto result = on_series(data, step)) return *result;
        if (auto result = on_data_array(data, step)) return *result;
    }
    return python_operator(data, step.op, number);
}

}  // namespace plixa::style
