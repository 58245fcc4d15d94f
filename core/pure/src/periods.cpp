/*
 * Maps a day count since 1970-01-01 to the number of its day, week, month or year, and maps such a
 * number back to the last day of that period. In each unit, number 0 is the period that holds
 * 1970-01-01, and earlier periods are negative, hence the floor divisions.
 */
#include "plixa/pure/periods.hpp"

#include "plixa/pure/time.hpp"

namespace plixa {

std::optional<AveragePeriod> average_period(std::string_view name) {
    if (name == "daily") return AveragePeriod::day;
    if (name == "weekly") return AveragePeriod::week;
    if (name == "monthly") return AveragePeriod::month;
    if (name == "annual") return AveragePeriod::year;
    return std::nullopt;
}

const char* resampling_rule(AveragePeriod period) {
    switch (period) {
        case AveragePeriod::day: return "D";
        case AveragePeriod::week: return "W";
        case AveragePeriod::month: return "M";
        case AveragePeriod::year: return "A";
    }
    return "D";
}

std::int64_t period_number(AveragePeriod period, std::int64_t days) {
    // 1970-01-01 was a Thursday; weeks start on Monday.
    if (period == AveragePeriod::day) return days;
    // Adding 3 moves the week boundary to Monday: day -3, a Monday, gives 0 and day 4, the next
    // Monday, gives 1.
    if (period == AveragePeriod::week) return floor_div(days + 3, 7);
    const CivilDate date = civil_from_days(days);
    const std::int64_t months = (date.year - 1970) * 12 + (date.month - 1);
    return period == AveragePeriod::month ? months : floor_div(months, 12);
}

std::int64_t period_label_day(AveragePeriod period, std::int64_t number) {
    switch (period) {
        case AveragePeriod::day: return number;
        case AveragePeriod::week: return number * 7 + 3;  // that week's Sunday
        case AveragePeriod::month: {
            const std::int64_t next = number + 1;
            // Takes the day before the next month's first, which covers leap years: number 1 gives
            // March 1 less a day, 1970-02-28.
            return days_from_civil(1970 + floor_div(next, 12), floor_mod(next, 12) + 1, 1) - 1;
        }
        case AveragePeriod::year: return days_from_civil(1970 + number + 1, 1, 1) - 1;
    }
    return number;
}

}  // namespace plixa
