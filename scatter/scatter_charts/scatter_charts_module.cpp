// plixa.py.scatter_charts: scatter plots of experiments against observations
// and against each other.
#include <pybind11/pybind11.h>

#include "plixa/core/module.hpp"
#include "scatter_bindings.hpp"
#include "scatter_support.hpp"

namespace py = pybind11;

PYBIND11_MODULE(scatter_charts, m) {
    // The libraries the plots use, imported when the module loads; a missing
    // one makes the module fail to load. The map module is not among them:
    // the operations import it when they run. The style names are read as
    // the module's globals at the time of each call.
    plixa::begin_module(m,
                        "Scatter plots of plixa: experiments against observations and against "
                        "each other.");
    plixa::import_libraries({"os", "logging", "numpy", "pandas", "xarray", "matplotlib.pyplot",
                             "matplotlib.colors", "scipy.stats"});
    plixa::import_names(m, "mpl_toolkits.axes_grid1", {"make_axes_locatable"});
    plixa::import_names(
        m, "plixa.py.style",
        {"get_plot_dpi", "validate_collocation_units", "get_var_catalog", "convert_units"});

    plixa::scatter_charts::register_unit_pairs(m);
    plixa::scatter_charts::register_field_extraction(m);
    plixa::scatter_charts::register_scatter_plot(m);
    plixa::scatter_charts::register_scatter_driver(m);
    plixa::scatter_charts::register_pair_file_plot(m);
    plixa::scatter_charts::register_kernels(m);
}
