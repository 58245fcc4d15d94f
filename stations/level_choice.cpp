#include "level_choice.hpp"

#include <algorithm>

#include "dataset_support.hpp"
#include "plixa/core.hpp"
#include "plixa/pure/levels.hpp"

namespace plixa::stations {

const std::vector<std::string>& level_dimension_names() {
    static const std::vector<std::string> names = {
        "plev", "isobaricInhPa", "isobaricInPa", "level", "mlev", "ml", "hybrid", "hybridLayer"};
    return names;
}

std::string level_dimension_among(const std::vector<std::string>& dims) {
    for (const std::string& name : level_dimension_names())
        if (std::find(dims.begin(), dims.end(), name) != dims.end()) return name;
    return {};
}

std::string level_dimension_of(py::handle ds) {
    for (const std::string& name : level_dimension_names())
        if (has_dimension(ds, name.c_str())) return name;
    return {};
}

std::size_t level_position(py::handle ds, const std::string& dim, py::handle model_level,
                           bool debug) {
    if (!model_level.is_none()) {
        py::object position = own_global("get_surface_level_index")(
            ds, dim, py::arg("user_level") = model_level, py::arg("debug") = debug);
        return position.cast<std::size_t>();
    }
    Array<double> levels = as_array<double>(py::object(ds[py::str(dim)].attr("values")));
    const SurfaceLevel surface =
        surface_level(level_kind(dim), levels.data(), static_cast<std::size_t>(levels.size()));
    if (debug)
        log::debug("Level selection: dim=" + dim + ", n_levels=" + std::to_string(levels.size()) +
                   ", surface index=" + std::to_string(surface.position) +
                   ", value=" + format_fixed(levels.data()[surface.position], 1));
    return surface.position;
}

}  // namespace plixa::stations
