// The map on the renderer's figure, stage after stage: canvas and colour
// range, colour scale, drawing, features, colour bar and title, statistics,
// legend and saving.
#include "map_support.hpp"
#include "render_state.hpp"

namespace plixa::map_charts {

void draw_map(MapRenderState& s) {
    if (!set_up_canvas(s)) {
        // Nothing to draw: the call ends without a map, its figure closed.
        py::reinterpret_borrow<py::object>(pyplot()).attr("close")(s.fig);
        return;
    }
    set_colour_scale(s);
    draw_field_and_observations(s);
    add_map_features(s);
    add_colorbar_and_title(s);
    write_statistics_and_save(s);
}

}  // namespace plixa::map_charts
