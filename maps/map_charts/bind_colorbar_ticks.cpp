/*
 * Binds three tick calculations for colour bars: the general one, the fixed normalised scale and
 * the 1-2-5 steps. The two that take a range convert its limits to doubles in a thin lambda and
 * hand the tick count on as a Python object. The normalised one is bound directly, as it needs no
 * conversion here.
 */
#include <pybind11/pybind11.h>

#include "colorbar_ticks.hpp"
#include "map_charts_bindings.hpp"
#include "map_support.hpp"
#include "plixa/core/objects.hpp"

namespace plixa::map_charts {
namespace {}  // namespace

void register_colorbar_ticks(py::module_& m) {
    // show_minor_ticks holds the third position, so publication_mode stays fourth for callers that
    // pass arguments by position; its value does not reach the calculation.
    m.def(
        "_calculate_colorbar_ticks_and_levels",
        [](py::object vmin, py::object vmax, py::object /*show_minor_ticks*/,
           py::object publication_mode, py::object target_num_ticks) {
            return colorbar_ticks_and_levels(as_double(vmin), as_double(vmax),
                                             truthy(publication_mode), target_num_ticks);
        },
        py::arg("vmin"), py::arg("vmax"), py::arg("show_minor_ticks") = false,
        py::arg("publication_mode") = false, py::arg("target_num_ticks") = 5,
        "(ticks, minor_ticks, contour_levels, vmin_adjusted, vmax_adjusted): 10 even levels\n"
        "in fast mode; in publication mode MaxNLocator ticks inside the range, the range\n"
        "narrowed to the outer ticks and four levels per tick interval.");
    m.def("_get_normalized_scale_ticks_and_contours", &normalized_scale_ticks_and_contours,
          "(ticks, contour_levels, None, 0.0, 100.0) of the normalised 0..100 scale.");
    m.def(
        "_calculate_scientific_ticks",
        [](py::object vmin, py::object vmax, py::object target_num_ticks) {
            // target_num_ticks stays a Python object here, so interpreting it is left to
            // scientific_ticks; leaving it out passes the Python integer 5.
            return scientific_ticks(as_double(vmin), as_double(vmax), target_num_ticks);
        },
        py::arg("vmin"), py::arg("vmax"), py::arg("target_num_ticks") = 5,
        "Ticks from vmin on 1-2-5 steps up to vmax, at most five; None for an empty range.");
}

}  // namespace plixa::map_charts
