/*
 * Turns the opener that refuses Natural Earth downloads into a Python callable, hands it to
 * prepare_offline_drawing, and exposes the data check on the module.
 */
#include <pybind11/pybind11.h>

#include "map_charts_bindings.hpp"
#include "offline_data.hpp"

namespace plixa::map_charts {

void register_offline_data(py::module_& m) {
    // Built as a free function object, so this step alone adds no module attribute.
    py::object blocked = py::cpp_function(
        &blocked_urlopen, py::name("_blocked_urlopen"), py::arg("url"),
        "URL opener installed for the whole process: refuses Natural Earth downloads with\n"
        "RuntimeError and hands every other URL to the opener it replaced.");
    prepare_offline_drawing(m, blocked);
    m.def("validate_cartopy_data", &validate_cartopy_data,
          "True when the pre-installed Natural Earth data under _venv_cartopy_data are\n"
          "complete; otherwise logs an error box and raises RuntimeError.");
}

}  // namespace plixa::map_charts
