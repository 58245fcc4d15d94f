// Names of stations: the numbered names of stations that come without an
// identifier, the identifiers a station list repeats, and the capped lists
// of names that messages show. Pure C++ (no Python).
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace plixa::stations {

// The name of a station without an identifier: "S" and its position,
// three digits at least ("S000", "S042", "S1234").
std::string position_name(std::size_t position);

// One identifier per station of a list, no two alike, so that the series of
// two stations never join as one: a missing identifier becomes the
// station's position_name (`positions[k]` is station k's position in the
// list), a repeated one stays with its first station and takes "_1", "_2",
// ... at the later ones; a name that another station of the list holds
// already takes the next free suffix.
std::vector<std::string> unique_identifiers(const std::vector<std::optional<std::string>>& ids,
                                            const std::vector<std::size_t>& positions);

// The identifiers held by more than one station, in the order of their
// first station; missing identifiers are not compared.
std::vector<std::string> repeated_identifiers(const std::vector<std::optional<std::string>>& ids);

// "a, b, c" of the first `shown` names, then ", ... (k more)".
std::string capped_list(const std::vector<std::string>& names, std::size_t shown);

}  // namespace plixa::stations
