/*
 * Rewrites unit texts into a new string and derives names as views into the caller's bytes, which
 * must outlive the result.
 */
#include "table_text.hpp"

namespace plixa::param_tables {

std::string replace_micro_signs(std::string_view unit) {
    std::string out;
    out.reserve(unit.size());
    for (size_t i = 0; i < unit.size(); ++i) {
        // The bound on i + 1 keeps a lone lead byte at the end from reading past the text; it is
        // copied unchanged.
        if (i + 1 < unit.size() && ((unit[i] == '\xC2' && unit[i + 1] == '\xB5') ||
                                    (unit[i] == '\xCE' && unit[i + 1] == '\xBC'))) {
            out.push_back('u');
            ++i;
        } else {
            out.push_back(unit[i]);
        }
    }
    return out;
}

std::string_view derive_netcdf_name(std::string_view var_id) {
    size_t underscore = var_id.find('_');
    if (underscore != std::string_view::npos) {
        std::string_view prefix = var_id.substr(0, underscore);
        if (prefix == "sfc" || prefix == "pl" || prefix == "ml")
            return var_id.substr(underscore + 1);
    }
    return var_id;
}

}  // namespace plixa::param_tables
