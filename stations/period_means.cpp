/*
 * Turns each time into a day and then a period number, and averages through arrays with one slot
 * per period from lowest to highest. Steps without a time are dropped first; a NaN value still
 * widens the range but adds nothing to its slot. `out` is cleared at the start, so it can be
 * reused and stays empty when no step has a time.
 */
#include "period_means.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plixa/pure/periods.hpp"
#include "plixa/pure/time.hpp"

namespace plixa::stations {

void period_means(AveragePeriod period, const std::int64_t* times, const double* values,
                  std::size_t n, PeriodMeans& out) {
    out.labels.clear();
    out.means.clear();
    out.counts.clear();
    std::vector<std::int64_t> numbers;
    numbers.reserve(n);
    std::vector<double> kept;
    kept.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (times[i] == kNaT) continue;
        // Floor division puts -1 ns on day -1, where truncation would give day 0.
        numbers.push_back(period_number(period, floor_div(times[i], kNanosPerDay)));
        kept.push_back(values[i]);
    }
    if (numbers.empty()) return;
    const auto [low, high] = std::minmax_element(numbers.begin(), numbers.end());
    const std::int64_t first = *low;
    const std::size_t count = static_cast<std::size_t>(*high - first) + 1;
    std::vector<double> sums(count, 0.0);
    out.counts.assign(count, 0);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (std::isnan(kept[i])) continue;
        // Numbers 5, 7, 5 give slots 0, 2, 0; slot 1 keeps count 0 and a NaN mean.
        const std::size_t slot = static_cast<std::size_t>(numbers[i] - first);
        sums[slot] += kept[i];
        ++out.counts[slot];
    }
    out.labels.resize(count);
    out.means.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        out.labels[k] =
            period_label_day(period, first + static_cast<std::int64_t>(k)) * kNanosPerDay;
        out.means[k] = out.counts[k] > 0 ? sums[k] / static_cast<double>(out.counts[k])
                                         : std::numeric_limits<double>::quiet_NaN();
    }
}

}  // namespace plixa::stations
