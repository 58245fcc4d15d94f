/*
 * Gathers pieces of a series as pointer and length views, with a source number kept in step for
 * each. A view borrows the caller's buffers, which must outlive its use here; an owned piece moves
 * its vectors into the sink, gets source -1 and ends the all-shared state until clear(). Results
 * from Python are converted, checked for length and reduced to one step per instant before they
 * are stored.
 */
#include <algorithm>
#include <numeric>

#include "dataset_support.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/pure/time.hpp"
#include "value_sources.hpp"

namespace plixa::stations {

void PieceSink::add_view(int source, const std::int64_t* times, const double* values,
                         std::size_t n) {
    pieces_.push_back({times, values, n});
    sources_.push_back(source);
}

void PieceSink::add_owned(std::vector<std::int64_t> times, std::vector<double> values) {
    times_.push_back(std::move(times));
    values_.push_back(std::move(values));
    // The pointers come from the stored vectors, since the parameters have been moved from by now.
    pieces_.push_back({times_.back().data(), values_.back().data(), values_.back().size()});
    sources_.push_back(-1);
    all_shared_ = false;
}

void PieceSink::add_owned_first_of_each_instant(std::vector<std::int64_t> times,
                                                std::vector<double> values) {
    const std::vector<std::size_t> kept = first_of_each_instant(times);
    // An empty list means there is nothing to drop, not that nothing is kept.
    if (!kept.empty()) {
        std::vector<std::int64_t> kept_times;
        std::vector<double> kept_values;
        for (std::size_t i : kept) {
            kept_times.push_back(times[i]);
            kept_values.push_back(values[i]);
        }
        times.swap(kept_times);
        values.swap(kept_values);
    }
    add_owned(std::move(times), std::move(values));
}

void PieceSink::clear() {
    pieces_.clear();
    times_.clear();
    values_.clear();
    sources_.clear();
    all_shared_ = true;
}

// Gives the indices to keep in their original order, or an empty list when the times already
// increase strictly. Times 5, 3, 5, 7 give 0, 1, 3.
std::vector<std::size_t> first_of_each_instant(const std::vector<std::int64_t>& times) {
    bool increasing = true;
    for (std::size_t i = 1; i < times.size() && increasing; ++i)
        increasing = times[i] > times[i - 1] && times[i - 1] != kNaT;
    if (increasing) return {};
    std::vector<std::size_t> order(times.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stability keeps equal times in step order, so the first of a run is the earliest step.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return times[a] < times[b]; });
    std::vector<char> keep(times.size(), 0);
    for (std::size_t i = 0; i < order.size(); ++i)
        keep[order[i]] = i == 0 || times[order[i]] != times[order[i - 1]];
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < times.size(); ++i)
        if (keep[i]) kept.push_back(i);
    return kept;
}

void add_result_piece(py::handle times, py::handle values, bool single, PieceSink& sink) {
    std::vector<std::int64_t> ns = datetime_nanoseconds(times);
    Array<double> numbers =
        as_array<double>(cached_attr("numpy", "asarray")(values, py::arg("dtype") = "float64"));
    std::vector<double> v(numbers.data(), numbers.data() + numbers.size());
    // Checked before duplicates are dropped, because indices found in the times are then used on
    // the values.
    if (v.size() != ns.size())
        throw py::value_error("Length of values (" + std::to_string(v.size()) +
                              ") does not match length of index (" + std::to_string(ns.size()) +
                              ")");
    if (single) round_to_float(v.data(), v.size());
    sink.add_owned_first_of_each_instant(std::move(ns), std::move(v));
}

}  // namespace plixa::stations
