/*
 * Makes the identifiers of a station list distinct and prepares the text that reports the repeated
 * ones. unique_identifiers works in two passes, since it must know the given identifiers before it
 * invents a new one, and falls back on position_name where there is none. repeated_identifiers and
 * capped_list supply the wording for a warning.
 */
#include "station_names.hpp"

#include <cstdio>
#include <unordered_map>
#include <unordered_set>

namespace plixa::stations {

std::string position_name(std::size_t position) {
    char text[32];
    std::snprintf(text, sizeof text, "S%03zu", position);
    return text;
}

std::vector<std::string> unique_identifiers(const std::vector<std::optional<std::string>>& ids,
                                            const std::vector<std::size_t>& positions) {
    // Every identifier the list gives is reserved first, so that no
    // suffixed or numbered name takes one a later station holds.
    std::unordered_set<std::string> taken;
    for (const std::optional<std::string>& id : ids)
        if (id) taken.insert(*id);
    std::unordered_set<std::string> kept;
    std::vector<std::string> names;
    names.reserve(ids.size());
    for (std::size_t k = 0; k < ids.size(); ++k) {
        // insert().second is true for the first holder alone, which thus keeps its identifier
        // unchanged.
        if (ids[k] && kept.insert(*ids[k]).second) {
            names.push_back(*ids[k]);
            continue;
        }
        const std::string base = ids[k] ? *ids[k] : position_name(positions[k]);
        std::string name = base;
        // For "A", "A", "A_1" the second station finds "A" and "A_1" taken and becomes "A_2"; a
        // free position name gets no suffix.
        for (std::size_t suffix = 1; taken.count(name); ++suffix)
            name = base + "_" + std::to_string(suffix);
        taken.insert(name);
        names.push_back(name);
    }
    return names;
}

std::vector<std::string> repeated_identifiers(const std::vector<std::optional<std::string>>& ids) {
    std::unordered_map<std::string, std::size_t> count;
    for (const std::optional<std::string>& id : ids)
        if (id) ++count[*id];
    std::vector<std::string> repeated;
    for (const std::optional<std::string>& id : ids) {
        if (!id) continue;
        std::size_t& n = count[*id];
        if (n > 1) repeated.push_back(*id);
        n = 0;  // each named once
    }
    return repeated;
}

std::string capped_list(const std::vector<std::string>& names, std::size_t shown) {
    const std::size_t listed = names.size() < shown ? names.size() : shown;
    std::string text;
    for (std::size_t k = 0; k < listed; ++k) text += (k ? ", " : "") + names[k];
    // Three names with two shown give "a, b, ... (1 more)".
    if (listed < names.size()) text += ", ... (" + std::to_string(names.size() - listed) + " more)";
    return text;
}

}  // namespace plixa::stations
