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
    plixa::maps::load_libraries(m);
    plixa::maps::register_offline_data(m);
    plixa::maps::bind_neighbour_names(m);

    // Map infrastructure.
    plixa::maps::register_file_naming(m);
    plixa::maps::register_figure_saving(m);
    plixa::maps::register_map_statistics(m);
    plixa::maps::register_map_projection(m);
    plixa::maps::register_map_decoration(m);
    plixa::maps::register_colorbar_ticks(m);
    plixa::maps::register_colorbar_labels(m);
    plixa::maps::register_scaling_factors(m);
    plixa::maps::register_unified_range(m);

    // The gridded map renderer.
    plixa::maps::register_renderer(m);
    plixa::maps::register_kernels(m);

    // Map plot drivers and station maps.
    plixa::maps::register_dataset_difference(m);
    plixa::maps::register_station_maps(m);
    plixa::maps::register_map_drivers(m);
    plixa::maps::register_section_maps(m);
}
