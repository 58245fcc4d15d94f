// plixa.py.scatter_charts: scatter plots of experiments against observations
// and against each other.
#include <pybind11/pybind11.h>

#include "scatter_bindings.hpp"
#include "scatter_support.hpp"

namespace py = pybind11;

PYBIND11_MODULE(scatter_charts, m) {
    m.doc() = "Scatter plots of plixa: experiments against observations and against each other.";

    // The libraries the plots use, imported when the module loads; a missing
    // one makes the module fail to load. The map module is not among them:
    // the operations import it when they run.
    for (const char* library : {"os", "logging", "numpy", "pandas", "xarray", "matplotlib.pyplot",
                                "matplotlib.colors", "scipy.stats"})
        py::module_::import(library);
    m.attr("make_axes_locatable") =
        py::module_::import("mpl_toolkits.axes_grid1").attr("make_axes_locatable");

    // Bound by name; the operations read them as attributes of this module
    // at the time of each call.
    py::module_ style = py::module_::import("plixa.py.style");
    for (const char* name :
         {"get_plot_dpi", "validate_collocation_units", "get_var_catalog", "convert_units"})
        m.attr(name) = style.attr(name);

    plixa::scatter::set_module(m);
    plixa::scatter::register_unit_pairs(m);
    plixa::scatter::register_field_extraction(m);
    plixa::scatter::register_scatter_plot(m);
    plixa::scatter::register_scatter_driver(m);
    plixa::scatter::register_pair_file_plot(m);
    plixa::scatter::register_kernels(m);
}
