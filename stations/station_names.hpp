// Names of stations: the numbered names of stations that come without an
// identifier and the capped lists of names that messages show. Pure C++
// (no Python).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace plixa::stations {

// The name of a station without an identifier: "S" and its position,
// three digits at least ("S000", "S042", "S1234").
std::string position_name(std::size_t position);

// "a, b, c" of the first `shown` names, then ", ... (k more)".
std::string capped_list(const std::vector<std::string>& names, std::size_t shown);

}  // namespace plixa::stations
