/*
 * Finds the level dimension by trying known names in a fixed order, and leaves the choice of the
 * position along it to core.
 */
#include "level_choice.hpp"

#include <algorithm>

#include "dataset_support.hpp"
#include "plixa/core/levels.hpp"
#include "plixa/core/module.hpp"

namespace plixa::stations {

const std::vector<std::string>& level_dimension_names() {
    static const std::vector<std::string> names = {
        "plev", "isobaricInhPa", "isobaricInPa", "level", "mlev", "ml", "hybrid", "hybridLayer"};
    return names;
}

std::string level_dimension_among(const std::vector<std::string>& dims) {
    // The known names lead, not the order of `dims`: {"level", "plev"} gives "plev".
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
    // The plixa:: qualifier is needed: without it the name would find this namespace's own
    // function first.
    return plixa::level_position(ds, dim, model_level, debug,
                                 own_global("get_surface_level_index"));
}

}  // namespace plixa::stations
