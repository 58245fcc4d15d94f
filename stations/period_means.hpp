// Per-period means of one station's series (daily, weekly, monthly, annual
// periods, plixa/pure/periods.hpp): every period from the one holding the
// earliest time to the one holding the latest, at its label, with the mean
// of the values present (NaN when none is) and their count. Steps without a
// time are left out. Sums run in the order of the steps, as numpy's
// bincount adds them.
#pragma once
#include <cstdint>
#include <vector>

#include "plixa/pure/periods.hpp"

namespace plixa::stations {

using plixa::average_period;
using plixa::AveragePeriod;

struct PeriodMeans {
    std::vector<std::int64_t> labels;  // ns
    std::vector<double> means;
    std::vector<std::int64_t> counts;
};

// `times` (ns, kNaT missing) and `values` (NaN missing) of equal length.
void period_means(AveragePeriod period, const std::int64_t* times, const double* values,
                  std::size_t n, PeriodMeans& out);

}  // namespace plixa::stations
