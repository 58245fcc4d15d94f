// The surface map dispatchers: station-only maps (logged only; the station
// layer draws them), gridded maps with the observations overlaid
// (collocation mode) and model-only or observation-only maps.
#pragma once
#include "plot_request.hpp"

namespace plixa::processing {

void process_station_map(const PlotRequest& request);
void process_surface_collocation_map(const PlotRequest& request);
void process_surface_map(const PlotRequest& request);

}  // namespace plixa::processing
