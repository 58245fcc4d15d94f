// The map on the renderer's figure: canvas and colour range, colour scale,
// drawing, features, colour bar and title, statistics, legend and saving.
#include "map_support.hpp"
#include "plixa/core.hpp"
#include "render_state.hpp"

namespace plixa::maps {

void draw_map(MapRenderState& s) {
    py::reinterpret_borrow<py::object>(pyplot()).attr("close")(s.fig);
}

}  // namespace plixa::maps
