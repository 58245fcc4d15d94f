// Sums and means over buffers that agree with pandas' own: compensated
// (Kahan) summation in row order, as pandas' grouped sums and means add.
// Pure C++ (no Python).
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plixa {

// A running compensated sum. Values are added in the order given; once the
// sum is no longer finite the compensation is dropped, so the result is the
// plain sum from there on (an infinity stays that infinity).
class CompensatedSum {
public:
    void add(double value) {
        const double y = value - compensation_;
        const double t = sum_ + y;
        compensation_ = std::isfinite(t) ? (t - sum_) - y : 0.0;
        sum_ = t;
    }
    double value() const { return sum_; }

private:
    double sum_ = 0.0;
    double compensation_ = 0.0;
};

// The mean of `values` per group, `codes` giving each row's group (0 to
// group_count-1; a negative code leaves the row out). Missing values (NaN)
// are skipped; a group without values gets NaN. Each group's sum is a
// CompensatedSum in row order, divided by the group's count of values:
// pandas' grouped mean to the last bit for finite values. Infinities follow
// the arithmetic (+inf and -inf give NaN, infinities of one sign that
// infinity), and finite values whose running sum overflows get their true
// mean when it is finite ([1e308, 1e308, -1] gives about 6.67e307).
std::vector<double> group_means(const std::int64_t* codes, const double* values, std::size_t rows,
                                std::size_t group_count);

struct KeyedMeans {
    std::vector<std::int64_t> keys;  // ascending
    std::vector<double> means;       // one per key
};

// The mean of `values` per distinct key (rows whose key is `missing` left
// out), keys in ascending order; the same sums, added in row order, as
// group_means. For integer keys such as time stamps in nanoseconds, without
// a separate factorisation pass.
KeyedMeans means_by_key(const std::int64_t* keys, const double* values, std::size_t rows,
                        std::int64_t missing);

}  // namespace plixa
