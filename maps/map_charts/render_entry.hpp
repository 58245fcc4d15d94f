// plot_gridded_model_with_obs: one gridded model field (an experiment, a
// burden, a difference or a collocated comparison) drawn as a complete map,
// or a zonal or meridional section handed to the section modules.
#pragma once
#include "render_state.hpp"

namespace plixa::map_charts {

// Runs the stages in order over the state holding the call's arguments.
void plot_gridded_model_with_obs(MapRenderState& state);

}  // namespace plixa::map_charts
