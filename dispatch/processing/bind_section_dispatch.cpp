/*
 * Registers three Python entry points that share one path: def_plot_request hands the wrapped
 * callable a PlotRequest, and the lambda forwards it to process_section_plot with a fixed section
 * kind. The kind is the only thing that differs between the three.
 */
#include "bind_plot_request.hpp"
#include "processing_bindings.hpp"
#include "section_dispatch.hpp"

namespace plixa::processing {

void register_section_dispatch(py::module_& m) {
    // The lambda captures nothing, since the kind is a constant; another section needs its own
    // kind and a further call of this shape.
    def_plot_request(
        m, "process_burden_plot",
        [](const PlotRequest& request) { process_section_plot(kBurdenPlot, request); }, {},
        "With use_mod, model data, experiments and a multi-level field: plot_burden_map of\n"
        "the map module (vertical integrals). Otherwise logs why it skips. Returns None.");
    def_plot_request(
        m, "process_zonal_plot",
        [](const PlotRequest& request) { process_section_plot(kZonalPlot, request); }, {},
        "With use_mod, model data, experiments and a multi-level field: plot_zonal_map of\n"
        "the map module (latitude against level). Otherwise logs why it skips. Returns None.");
    def_plot_request(
        m, "process_meridional_plot",
        [](const PlotRequest& request) { process_section_plot(kMeridionalPlot, request); }, {},
        "With use_mod, model data, experiments and a multi-level field: plot_meridional_map\n"
        "of the map module (longitude against level). Otherwise logs why it skips. Returns\n"
        "None.");
}

}  // namespace plixa::processing
