#include "driver_support.hpp"
#include "plixa/core/imports.hpp"

namespace plixa::map_charts {

bool is_float32_array(const py::array& array) { return array.dtype().is(py::dtype::of<float>()); }

py::array float_values(py::handle values) {
    py::array array = cached_attr("numpy", "asarray")(values);
    // The converting constructors raise numpy's error for values that are
    // no numbers (ensure() would hand back an empty array).
    if (is_float32_array(array))
        return py::array_t<float, py::array::c_style | py::array::forcecast>(array);
    return py::array_t<double, py::array::c_style | py::array::forcecast>(array);
}

}  // namespace plixa::map_charts
