// Minimum and maximum of a numeric field in one pass, NaN counted apart.
#pragma once
#include <cstddef>

namespace plixa::style {

struct FieldRange {
    double min;  // over the non-NaN values; NaN when there are none
    double max;
    std::size_t values;  // number of non-NaN values
    std::size_t nans;    // number of NaN values
};

// The colour ranges ignore missing values (NaN) in a field; the tick ranges
// need to know whether there were any. One pass serves both.
FieldRange field_range(const float* data, std::size_t size);
FieldRange field_range(const double* data, std::size_t size);

}  // namespace plixa::style
