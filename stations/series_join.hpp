// One station's series from the pieces the datasets give, and the uniform
// time grid. Pure C++ (no Python). Times are int64 nanoseconds, kNaT for a
// missing time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plixa::stations {

// One dataset's share of a station's series, in the dataset's order.
struct Piece {
    const std::int64_t* times;
    const double* values;
    std::size_t size;
};

// The series of the pieces joined in their order and sorted by time (missing
// times last), keeping the first value of each instant: the earlier
// dataset's, and within a dataset its first. `order` receives, for every
// instant kept, its position in the pieces laid end to end.
void join_order(const std::vector<Piece>& pieces, std::vector<std::int64_t>& times,
                std::vector<std::size_t>& order);

// The values of `pieces` at the positions of `order`.
void gather_joined(const std::vector<Piece>& pieces, const std::vector<std::size_t>& order,
                   std::vector<double>& values);

// A uniform time grid: ascending instants `step` apart. A time belongs to
// the grid instant at or before it when it lies less than one step after
// it.
class TimeGrid {
public:
    TimeGrid(std::vector<std::int64_t> instants, std::int64_t step);
    const std::vector<std::int64_t>& instants() const { return instants_; }
    // The slot of a time, or -1 when it belongs to no instant.
    std::ptrdiff_t slot(std::int64_t time) const;
    // Lays a piece on the series (one float per instant): every present value
    // (not NaN) replaces the series' value at its slot; of several values of
    // the piece in one slot the first counts. `marks` is scratch space of the
    // grid's size.
    void update(float* series, const Piece& piece, std::vector<std::uint32_t>& marks,
                std::uint32_t generation) const;

private:
    std::vector<std::int64_t> instants_;
    std::int64_t step_;
};

// The mean of the values that are not NaN (compensated sum), NaN without
// one.
double mean_present(const double* values, std::size_t n);
double mean_present(const float* values, std::size_t n);

// The earliest and latest present time; false when there is none.
bool time_span(const std::int64_t* times, std::size_t n, std::int64_t& earliest,
               std::int64_t& latest);

// Rounds each value to the nearest float32 (observation values are 32-bit).
void round_to_float(double* values, std::size_t n);

}  // namespace plixa::stations
