// plixa.py.map_charts: gridded and station maps drawn offline.
#include <pybind11/pybind11.h>

#include "map_charts_bindings.hpp"
#include "map_drivers_bindings.hpp"
#include "map_support.hpp"
#include "offline_data.hpp"
#include "plixa/core/module.hpp"

namespace py = pybind11;

PYBIND11_MODULE(map_charts, m) {
    plixa::begin_module(m,
                        "Maps of plixa: offline map data, projections, colour scales, statistics "
                        "and the gridded map renderer.");

    // Loading: libraries, then the offline set-up (downloads refused before
    // cartopy is touched), then the neighbours' names.
    plixa::map_charts::load_libraries(m);
    plixa::map_charts::register_offline_data(m);
    plixa::map_charts::bind_neighbour_names(m);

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
    plixa::map_charts::register_map_drivers(m);
    plixa::map_charts::register_section_maps(m);
}
