/*
 * Registers the choice of interpolation method and the lookup of the surface level.
 */
#include <pybind11/pybind11.h>

#include "interpolation.hpp"
#include "style_bindings.hpp"

namespace plixa::style {

void register_interpolation(py::module_& m) {
    // Both arguments have defaults, so a call without arguments asks for the spatial method with
    // no configuration.
    m.def("get_interpolation_method", &interpolation_choice, py::arg("config") = py::none(),
          py::arg("method_type") = "spatial",
          "{'method', 'operation', 'kwargs'} for spatial or temporal work from the task "
          "configuration; unknown methods fall back to 'nearest' with a warning.");

    m.def(
        "get_surface_level_index",
        [](const py::object& dataset, const py::object& level_dim_name,
           const py::object& user_level, const py::object& debug) {
            // The level stays a Python object so that None can mean 'not given', which an integer
            // parameter could not tell apart from index 0.
            return surface_level_index(dataset, level_dim_name, user_level, py::bool_(debug));
        },
        py::arg("dataset"), py::arg("level_dim_name"), py::arg("user_level") = py::none(),
        py::arg("debug") = false,
        "Index along the level dimension used as the surface: the last level, or user_level "
        "after checking it.");
}

}  // namespace plixa::style
