#include "station_names.hpp"

#include <cstdio>
#include <string>

namespace plixa::stations {

std::string position_name(std::size_t position) {
    char text[32];
    std::snprintf(text, sizeof text, "S%03zu", position);
    return text;
}

std::string capped_list(const std::vector<std::string>& names, std::size_t shown) {
    const std::size_t listed = names.size() < shown ? names.size() : shown;
    std::string text;
    for (std::size_t k = 0; k < listed; ++k) text += (k ? ", " : "") + names[k];
    if (listed < names.size()) text += ", ... (" + std::to_string(names.size() - listed) + " more)";
    return text;
}

}  // namespace plixa::stations
