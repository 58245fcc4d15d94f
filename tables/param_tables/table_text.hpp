// Text rules of the parameter tables, on UTF-8 bytes, with no Python: they
// run while the GIL is released. The generic rules of Python's str (strip,
// lower-casing, UTF-8 validity, substring search) are core's
// (plixa/pure/strings.hpp); these are the tables' own.
#pragma once
#include <string>
#include <string_view>

#include "plixa/pure/strings.hpp"

namespace plixa::param_tables {

// MICRO SIGN and GREEK SMALL LETTER MU become "u" ("µg/m3" -> "ug/m3").
std::string replace_micro_signs(std::string_view unit);

// The NetCDF name a record derives from its identifier: what follows the
// first "_" when the text before it is exactly "sfc", "pl" or "ml", else the
// whole identifier.
std::string_view derive_netcdf_name(std::string_view var_id);

}  // namespace plixa::param_tables
