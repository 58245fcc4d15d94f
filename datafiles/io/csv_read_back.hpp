// What pandas' read_csv (its C parser with the default settings) makes of
// the CSV text that csv_text writes, without parsing the text: the reals of
// the "%.12e" form, and which text cells it keeps as text. Pure C++.
#pragma once
#include <string_view>

namespace plixa::io {

// The float64 read_csv gives for `value` written as "%.12e": its 13
// significant digits as an integer, scaled by the power of ten of the
// exponent as pandas' "high" precision converter scales it (a product or a
// quotient of two doubles, subnormal results in two steps), which is not
// always the double nearest to the text. NaN and infinities are themselves.
double csv_read_back(double value);

// The same from the "%.12e" text of a finite value.
double csv_read_back(std::string_view scientific_text);

// The same from `digits`, the 13 significant digits as an integer,
// `exponent`, the power of ten of the last of them, and the sign.
double csv_read_back(long long digits, int exponent, bool negative);

// Whether read_csv reads the cell `text` as missing: one of its default NA
// texts ("", "NA", "NaN", "nan", "NULL", "#N/A", ...).
bool is_na_text(std::string_view text);

// Whether `text` can only be text to read_csv: something no number, infinity
// or boolean word can be, so that a column of such cells (and missing ones)
// is read back as these texts in every chunk read_csv infers apart.
bool is_plainly_text(std::string_view text);

}  // namespace plixa::io
