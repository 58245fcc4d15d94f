// Unit texts as the NetCDF station files store them.
#pragma once
#include <string>

namespace plixa::io {

// The unit in standard scientific notation, from UTF-8 text: trimmed, every
// run of white space (Unicode white space, as Python's str.isspace knows it)
// made one blank, the microgram-per-cubic-metre spellings "ug m-3", "ug/m3"
// and "ug m^-3" written "µg/m³", and every remaining "ug" written "µg".
// Terms stay apart: "m s-1" and "W m-2" keep their blank.
std::string sanitize_unit(const std::string& unit);

}  // namespace plixa::io
