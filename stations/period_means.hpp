// Per-period means of one station's series (daily, weekly, monthly, annual
// periods): every period from the one holding the earliest time to the one
// holding the latest, labelled at midnight of its labelling day (the day
// itself; the Sunday ending a Monday-based week; the last day of the month
// or year), with the mean of the values present (NaN when none is) and
// their count. Steps without a time are left out. Sums run in the order of
// the steps, as numpy's bincount adds them.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace plixa::stations {

enum class AveragePeriod { day, week, month, year };

// The period of an averaging name; none for any other name.
std::optional<AveragePeriod> average_period(std::string_view name);

struct PeriodMeans {
    std::vector<std::int64_t> labels;  // ns
    std::vector<double> means;
    std::vector<std::int64_t> counts;
};

// `times` (ns, kNaT missing) and `values` (NaN missing) of equal length.
void period_means(AveragePeriod period, const std::int64_t* times, const double* values,
                  std::size_t n, PeriodMeans& out);

}  // namespace plixa::stations
