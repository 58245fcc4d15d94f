/*
 * Joins the pieces of a series into one ascending order, fits times to a uniform grid, and gives
 * NaN-aware helpers over plain buffers. join_order picks the positions to keep and gather_joined
 * reads the values there, so both need the same pieces in the same order. TimeGrid::update places
 * values through slot, and the caller's marks record which slots the current piece has filled.
 */
#include "series_join.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "plixa/pure/sums.hpp"
#include "plixa/pure/time.hpp"

namespace plixa::stations {

void join_order(const std::vector<Piece>& pieces, std::vector<std::int64_t>& times,
                std::vector<std::size_t>& order) {
    std::size_t total = 0;
    for (const Piece& piece : pieces) total += piece.size;
    std::vector<std::int64_t> all(total);
    std::size_t at = 0;
    for (const Piece& piece : pieces) {
        std::copy(piece.times, piece.times + piece.size, all.begin() + at);
        at += piece.size;
    }
    std::vector<std::size_t> positions(total);
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    // Missing times sort last, as pandas sorts NaT.
    auto key = [&](std::size_t i) {
        return all[i] == kNaT ? std::numeric_limits<std::int64_t>::max() : all[i];
    };
    const bool sorted =
        std::is_sorted(positions.begin(), positions.end(),
                       [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
    // The sort must be stable: equal instants stay in piece order, which lets the loop below keep
    // the earlier dataset's value.
    if (!sorted)
        std::stable_sort(positions.begin(), positions.end(),
                         [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
    times.clear();
    order.clear();
    times.reserve(total);
    order.reserve(total);
    for (std::size_t i = 0; i < total; ++i) {
        const std::size_t p = positions[i];
        // Equal times are adjacent by now, so comparing with the last kept one is enough. Pieces
        // {10, 20} and {20, 30} give times 10, 20, 30 and order 0, 1, 3.
        if (!times.empty() && times.back() == all[p]) continue;
        times.push_back(all[p]);
        order.push_back(p);
    }
}

void gather_joined(const std::vector<Piece>& pieces, const std::vector<std::size_t>& order,
                   std::vector<double>& values) {
    std::vector<const double*> starts;
    std::vector<std::size_t> offsets;
    std::size_t total = 0;
    for (const Piece& piece : pieces) {
        starts.push_back(piece.values);
        offsets.push_back(total);
        total += piece.size;
    }
    values.resize(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::size_t p = order[i];
        // The last piece starting at or before p holds it, which also steps over empty pieces:
        // sizes 2, 0, 3 give offsets 0, 2, 2, and p = 2 lands in the third piece at index 0.
        const std::size_t k =
            std::upper_bound(offsets.begin(), offsets.end(), p) - offsets.begin() - 1;
        values[i] = starts[k][p - offsets[k]];
    }
}

TimeGrid::TimeGrid(std::vector<std::int64_t> instants, std::int64_t step)
    : instants_(std::move(instants)), step_(step) {}

std::ptrdiff_t TimeGrid::slot(std::int64_t time) const {
    if (time == kNaT || instants_.empty()) return -1;
    // With instants 0, 10, 20 and step 10, time 15 gives slot 1, 29 gives slot 2 and 30 gives -1.
    const auto after = std::upper_bound(instants_.begin(), instants_.end(), time);
    if (after == instants_.begin()) return -1;
    const std::ptrdiff_t k = (after - instants_.begin()) - 1;
    // A missing step (one-instant grid) takes exact instants only.
    if (time == instants_[k] || (step_ > 0 && time - instants_[k] < step_)) return k;
    return -1;
}

void TimeGrid::update(float* series, const Piece& piece, std::vector<std::uint32_t>& marks,
                      std::uint32_t generation) const {
    for (std::size_t i = 0; i < piece.size; ++i) {
        // Skipped before the slot is marked, so a later present value of the piece can still fill
        // it.
        if (std::isnan(piece.values[i])) continue;
        const std::ptrdiff_t k = slot(piece.times[i]);
        // Each piece needs a generation not yet in marks; this spares clearing them, and a
        // repeated number would make slots filled earlier look taken.
        if (k < 0 || marks[k] == generation) continue;
        marks[k] = generation;
        series[k] = static_cast<float>(piece.values[i]);
    }
}

namespace {
template <class T>
double mean_of(const T* values, std::size_t n) {
    CompensatedSum sum;
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::isnan(values[i])) continue;
        sum.add(static_cast<double>(values[i]));
        ++count;
    }
    // Divides by the present values, not n: {1, NaN, 3} gives 4 / 2 = 2.
    return count ? sum.value() / static_cast<double>(count)
                 : std::numeric_limits<double>::quiet_NaN();
}
}  // namespace

double mean_present(const double* values, std::size_t n) { return mean_of(values, n); }
double mean_present(const float* values, std::size_t n) { return mean_of(values, n); }

bool time_span(const std::int64_t* times, std::size_t n, std::int64_t& earliest,
               std::int64_t& latest) {
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (times[i] == kNaT) continue;
        // The first present time seeds both results, so their incoming values don't matter;
        // without one they stay untouched.
        if (!any || times[i] < earliest) earliest = times[i];
        if (!any || times[i] > latest) latest = times[i];
        any = true;
    }
    return any;
}

void round_to_float(double* values, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        values[i] = static_cast<double>(static_cast<float>(values[i]));
}

}  // namespace plixa::stations
