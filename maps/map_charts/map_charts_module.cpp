// plixa.py.map_charts: gridded and station maps drawn offline.
#include <pybind11/pybind11.h>

#include "map_charts_bindings.hpp"
#include "map_drivers_bindings.hpp"
#include "plixa/core/module.hpp"

namespace py = pybind11;

// Builds the Python extension module by running its set-up steps once, at import. The order
// matters at the start: libraries and helper names come in first, the offline data set-up runs
// before the style import, and the register functions then fill the same module object. The map
// infrastructure is registered ahead of the renderer, the drivers and the station maps.
PYBIND11_MODULE(map_charts, m) {
    plixa::begin_module(m,
                        "Maps of plixa: offline map data, projections, colour scales, statistics "
                        "and the gridded map renderer.");
    plixa::import_libraries({"os", "re", "csv", "sys", "glob", "time", "cftime", "logging", "numpy",
                             "pandas", "xarray", "seaborn", "matplotlib.colors",
                             "matplotlib.ticker", "matplotlib.dates", "matplotlib.pyplot",
                             "datetime"});
    plixa::import_names(m, "adjustText", {"adjust_text"});
    plixa::import_names(m, "mpl_toolkits.axes_grid1", {"make_axes_locatable"});
    // The offline set-up before the neighbours (style loads cartopy):
    // downloads are refused before cartopy is touched.
    plixa::map_charts::register_offline_data(m);
    // The C++ code asks module_attr for these by the same names: read_observation_file for
    // read_data and save_statistics_table for save_data. A rename has to be made in both places.
    plixa::import_names(m, "plixa.py.io", {"read_data", "save_data"});
    plixa::import_names(m, "plixa.py.utils",
                        {"select_label_stations_by_density", "create_longitude_mask"});
    plixa::import_names(m, "plixa.py.chart_config", {"set_plixa_plot_style"});
    plixa::import_names(
        m, "plixa.py.style",
        {"get_readable_region_name", "get_variable_colorbar_limits", "get_var_catalog",
         "load_variable_columns", "calculate_color_norm", "setup_cartopy_map", "setup_cartopy_map1",
         "get_marker_style", "convert_units", "get_unit_from_mapping", "get_surface_level_index",
         "format_unit_scientific", "format_variable_name", "round_to_nice_value", "get_plot_dpi",
         "validate_collocation_units"});

    // Map infrastructure.
    plixa::map_charts::register_file_naming(m);
    plixa::map_charts::register_figure_saving(m);
    plixa::map_charts::register_map_statistics(m);
    plixa::map_charts::register_map_projection(m);
    plixa::map_charts::register_map_decoration(m);
    plixa::map_charts::register_colorbar_ticks(m);
    plixa::map_charts::register_colorbar_labels(m);
    plixa::map_charts::register_scaling_factors(m);
    plixa::map_charts::register_unified_range(m);

    // The gridded map renderer.
    plixa::map_charts::register_renderer(m);
    plixa::map_charts::register_kernels(m);

    // Map plot drivers and station maps.
    plixa::map_charts::register_dataset_difference(m);
    plixa::map_charts::register_station_maps(m);
    // process_model_obs_map looks up its plot drivers by name when it is called, not while this
    // module is being set up, so it does not depend on the order of these last registrations.
    plixa::map_charts::register_map_drivers(m);
    plixa::map_charts::register_section_maps(m);
}
