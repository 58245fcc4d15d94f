// The dispatchers of the plots that need several vertical levels: burden
// maps, zonal and meridional sections. One routine, told the word that
// names the plot in its messages and the driver it calls.
#pragma once
#include "plot_request.hpp"

namespace plixa::processing {

struct SectionPlot {
    const char* dispatcher;  // "process_burden_plot"
    const char* word;        // "burden_map"
    const char* driver;      // "plot_burden_map"
};

inline constexpr SectionPlot kBurdenPlot{"process_burden_plot", "burden_map", "plot_burden_map"};
inline constexpr SectionPlot kZonalPlot{"process_zonal_plot", "zonal_map", "plot_zonal_map"};
inline constexpr SectionPlot kMeridionalPlot{"process_meridional_plot", "meridional_map",
                                             "plot_meridional_map"};

void process_section_plot(const SectionPlot& plot, const PlotRequest& request);

}  // namespace plixa::processing
