/*
 * Picks a position along a vertical dimension and names the unit of a pressure axis. An explicit
 * model level goes to the Python callable check, whose answer is returned as it is; with None,
 * surface_level decides from the coordinate values.
 */
#include "plixa/core/levels.hpp"

#include "plixa/core/arrays.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/levels.hpp"

namespace plixa {

std::size_t level_position(py::handle data, const std::string& dim, py::handle model_level,
                           bool debug, py::handle check) {
    if (!model_level.is_none())
        return check(data, dim, py::arg("user_level") = model_level, py::arg("debug") = debug)
            .cast<std::size_t>();
    Array<double> levels = as_array<double>(py::object(data[py::str(dim)].attr("values")));
    const SurfaceLevel surface =
        surface_level(level_kind(dim), levels.data(), static_cast<std::size_t>(levels.size()));
    if (debug)
        log::debug("Level selection: dim=" + dim + ", n_levels=" + std::to_string(levels.size()) +
                   ", surface index=" + std::to_string(surface.position) +
                   ", value=" + format_fixed(levels.data()[surface.position], 1));
    return surface.position;
}

std::string pressure_unit(py::handle axis) {
    py::object units = get(axis.attr("attrs"), "units");
    if (!units.is_none() && is_text(units) && truthy(units)) return py_str(units);
    Array<double> levels = as_array<double>(py::object(axis.attr("values")));
    // Reached when the units attribute is missing, empty or not text. The unit is then inferred
    // from the level values: "Pa" if their reference pressure equals kSurfacePressurePa, otherwise
    // "hPa".
    return surface_reference_pressure(levels.data(), static_cast<std::size_t>(levels.size())) ==
                   kSurfacePressurePa
               ? "Pa"
               : "hPa";
}

}  // namespace plixa
