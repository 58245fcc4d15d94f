// GRIB parameter codes as one canonical parameter id.
//
// A code is written either as a parameter id ("210", "210073") or as
// "<parameter>.<table>" ("210.128"). Table 128 is the base table, whose ids
// are the parameter numbers themselves; any other table t gives the id
// t * 1000 + parameter. Comparing canonical ids makes "210.128" equal to
// "210" and keeps "210.128" and "128.210" apart. A text of any other form
// (no digits, several points) is its own canonical form.
#pragma once
#include <string>
#include <string_view>

namespace plixa::var_catalog {

// The canonical form: "#<id>" for a numeric code, "$<text>" otherwise, so a
// numeric id never equals a plain text.
std::string canonical_grib_code(std::string_view code);

// normalize_variable_name of an ASCII text: lower-cased, every "p" written
// ".", white space removed at both ends (as str.strip() removes it).
std::string normalized_ascii_name(std::string_view name);

}  // namespace plixa::var_catalog
