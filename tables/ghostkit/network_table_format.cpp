/*
 * Derives a variable name from a species name by plain text rules, tried in order; the first that
 * matches decides.
 */
#include "network_table_format.hpp"

#include "plixa/pure/strings.hpp"

namespace plixa::ghostkit {
std::string plixa_variable_name(std::string_view species) {
    static const char* const kDirect[] = {"O3",  "NO2", "NO",   "SO2",   "CO",
                                          "CH4", "NH3", "PM10", "PM2.5", "PM1"};
    for (const char* direct : kDirect)
        if (species == direct) return std::string(species);
    // "PM10_PM10_X" loses both prefixes and gets one back, giving "PM10_X".
    for (std::string_view prefix : {std::string_view("PM10_"), std::string_view("PM2.5_")})
        if (starts_with(species, prefix))
            return std::string(prefix) + replace_all(species, prefix, "");
    // "SO4--" is cut after its last character that is not a sign, giving "SO4_ion"; a name of
    // signs alone gives "_ion".
    if (ends_with(species, "++") || ends_with(species, "--") || ends_with(species, "-")) {
        size_t end = species.find_last_not_of("+-");
        std::string_view stem =
            end == std::string_view::npos ? std::string_view() : species.substr(0, end + 1);
        return std::string(stem) + "_ion";
    }
    return std::string(species);
}

}  // namespace plixa::ghostkit
