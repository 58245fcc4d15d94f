// The pieces of a GHOST network table that need no Python: the variable
// name a GHOST species gets, and the CSV form of a field.
#pragma once
#include <string>
#include <string_view>

namespace plixa::ghostkit {

// The plixa variable name of a GHOST species: the direct names stay, a
// "PM10_" or "PM2.5_" prefix is kept once, and a name ending in "++", "--"
// or "-" becomes the name without its trailing signs plus "_ion".
std::string plixa_variable_name(std::string_view species);

// A field as the table writes it: enclosed in double quotes (inner quotes
// doubled) only when it holds a comma, a double quote, "\r" or "\n".
void append_csv_field(std::string& row, std::string_view field);

}  // namespace plixa::ghostkit
