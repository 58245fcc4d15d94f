// The pieces of a GHOST network table that need no Python: the variable
// name a GHOST species gets (the CSV form of a field is core's
// append_csv_field).
#pragma once
#include <string>
#include <string_view>

namespace plixa::ghostkit {

// The plixa variable name of a GHOST species: the direct names stay, a
// "PM10_" or "PM2.5_" prefix is kept once, and a name ending in "++", "--"
// or "-" becomes the name without its trailing signs plus "_ion".
std::string plixa_variable_name(std::string_view species);

}  // namespace plixa::ghostkit
