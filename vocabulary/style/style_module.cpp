// plixa.py.style: variable specifications, units, regions and plot style.
#include "plixa/core/module.hpp"
#include "style_bindings.hpp"

PYBIND11_MODULE(style, m) {
    plixa::begin_module(m, "Variable specifications, units, regions and plot style of plixa.");
    // The libraries style draws with, imported when it loads, in this order.
    // The platform's chart configuration is required: without it style does
    // not load.
    plixa::import_libraries({"logging", "difflib", "numpy", "cartopy.crs", "cartopy.feature",
                             "matplotlib.colors", "matplotlib.ticker", "matplotlib.dates",
                             "matplotlib.pyplot"});
    plixa::import_names(m, "plixa.py.chart_config", {"set_plixa_plot_style"});

    plixa::style::register_spec_grammar(m);
    plixa::style::register_regions(m);
    plixa::style::register_var_mapping(m);
    plixa::style::register_mapping_doc(m);
    plixa::style::register_collocation_check(m);
    plixa::style::register_var_context(m);
    plixa::style::register_units(m);
    plixa::style::register_labels(m);
    plixa::style::register_color_limits(m);
    plixa::style::register_map_setup(m);
    plixa::style::register_interpolation(m);
    plixa::style::register_section_ticks(m);
}
