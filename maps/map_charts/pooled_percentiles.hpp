// numpy's "linear" percentiles of the values of several buffers taken
// together, missing values skipped, without joining the buffers into one
// copy: a sample brackets the wanted ranks, one pass counts the values
// below the bracket and keeps those inside it, and only that window is
// ordered. Pure C++ (no Python).
#pragma once
#include <cstddef>
#include <vector>

namespace plixa::map_charts {

// A read-only buffer of float or double values.
struct ValueBuffer {
    const void* data;
    std::size_t size;
    bool is_float;
};

struct PooledValues {
    std::vector<ValueBuffer> buffers;
    bool finite_only = false;  // skip infinities too, not only NaN
};

// How many values count (not NaN; finite with finite_only).
std::size_t pooled_count(const PooledValues& values);

// The percentiles (each in [0, 100]) of the values that count, in the order
// asked; NaN when none counts.
std::vector<double> pooled_percentiles(const PooledValues& values,
                                       const std::vector<double>& percents);

}  // namespace plixa::map_charts
