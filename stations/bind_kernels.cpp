// The grid-cell steps of the station value extraction, bound in the private
// submodule `_kernels` so tests can hold them against xarray's selection and
// the benchmark can time them alone.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "grid_cells.hpp"
#include "plixa/core/arrays.hpp"
#include "stations_bindings.hpp"

namespace plixa::stations {
namespace {

// Both inputs are read as arrays of double, and the result holds one int64 position per target, in
// the targets' order.
py::array nearest_cells(py::handle axis_values, py::handle targets) {
    Array<double> axis = as_array<double>(axis_values), wanted = as_array<double>(targets);
    Axis a{axis.data(), static_cast<std::size_t>(axis.size()), true};
    // The check runs while the GIL is still held, because throwing a Python exception needs it and
    // the search below relies on an ordered axis.
    if (!is_strictly_monotonic(a.values, a.size, a.increasing))
        throw py::value_error("the axis must be finite and strictly monotonic");
    Array<std::int64_t> cells(wanted.size());
    std::int64_t* out = cells.mutable_data();
    const double* in = wanted.data();
    const std::size_t n = static_cast<std::size_t>(wanted.size());
    // Declared after the arrays, so it is destroyed before them and the GIL is held again when
    // their references are dropped.
    py::gil_scoped_release release;
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::int64_t>(nearest_position(a, in[i]));
    return cells;
}

// The array type does not ask for contiguous memory, so a float32 view arrives with its own
// strides. That is why the layout below is built from them.
py::array gather(py::array_t<float, py::array::forcecast> field, py::handle lat_cells,
                 py::handle lon_cells) {
    if (field.ndim() != 3) throw py::value_error("the field must be (time, lat, lon)");
    Array<std::int64_t> la = as_array<std::int64_t>(lat_cells),
                        lo = as_array<std::int64_t>(lon_cells);
    const std::size_t n = static_cast<std::size_t>(la.size());
    std::vector<std::size_t> lat(la.data(), la.data() + n), lon(lo.data(), lo.data() + n);
    // A negative cell turns into a huge value when made a size_t, so this one upper-bound test
    // rejects it too, and gather_cells receives positions inside the field.
    for (std::size_t i = 0; i < n; ++i)
        if (lat[i] >= static_cast<std::size_t>(field.shape(1)) ||
            lon[i] >= static_cast<std::size_t>(field.shape(2)))
            throw py::index_error("cell outside the field");
    // numpy gives strides in bytes, and the layout counts floats: a contiguous (10, 4, 5) field
    // has strides 80, 20, 4 and gives 20, 5, 1. The signed cast of sizeof keeps the division
    // signed, so a reversed view's negative stride survives.
    const FieldLayout layout{static_cast<std::size_t>(field.shape(0)),
                             field.strides(0) / static_cast<py::ssize_t>(sizeof(float)),
                             field.strides(1) / static_cast<py::ssize_t>(sizeof(float)),
                             field.strides(2) / static_cast<py::ssize_t>(sizeof(float))};
    py::array_t<double> out({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(layout.times)});
    double* values = out.mutable_data();
    const float* data = field.data();
    py::gil_scoped_release release;
    gather_cells(data, layout, lat.data(), lon.data(), n, values);
    return out;
}

}  // namespace

void register_kernels(py::module_& m) {
    py::module_ kernels = m.def_submodule("_kernels", "Grid-cell steps of the value extraction.");
    kernels.def("nearest_cells", &nearest_cells, py::arg("axis"), py::arg("targets"),
                "Positions xarray's nearest selection picks on a monotonic axis.");
    kernels.def("gather_cells", &gather, py::arg("field"), py::arg("lat_cells"),
                py::arg("lon_cells"),
                "(station, time) values of a float32 (time, lat, lon) field at the cells.");
}

}  // namespace plixa::stations
