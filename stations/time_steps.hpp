// Time steps of datasets and the frequency text that names their spacing.
// Pure C++ (no Python).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plixa::stations {

struct StepCount {
    std::size_t valid = 0;     // differences between two present times
    std::size_t positive = 0;  // of which strictly positive (appended)
};

// Appends to `pool` the strictly positive differences between consecutive
// times (nanoseconds) in their order; differences next to a missing time
// (`missing`) are skipped.
StepCount append_positive_steps(const std::int64_t* times, std::size_t n, std::int64_t missing,
                                std::vector<std::int64_t>& pool);

// The median of the steps (the mean of the two middle ones for an even
// count), in nanoseconds; `steps` is reordered. Not for an empty pool.
double median_step(std::vector<std::int64_t>& steps);

// "<n>S", "<n>T", "<n>H", "<n>D" or "<n>W" for a spacing of `seconds`: the
// largest unit not above it (below a minute, seconds), the count truncated
// toward zero.
std::string frequency_text(double seconds);

}  // namespace plixa::stations
