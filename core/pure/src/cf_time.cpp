/*
 * Decodes numeric offsets counted from a reference date ("days since 2000-01-01 06:00") into int64
 * nanosecond stamps. parse_cf_since_units splits the text into a unit and a reference;
 * decode_cf_times checks that reference, expresses it as microseconds in the calendar's own day
 * count, adds each scaled offset and hands the sum to a StampMaker. Arithmetic stays in int64
 * microseconds until that last step, where days of an artificial calendar are also mapped to the
 * civil date of the same name. Failures are reported by return values: nullopt from the parsers,
 * false from the decoders.
 */
#include "plixa/pure/cf_time.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "plixa/pure/strings.hpp"
#include "plixa/pure/time.hpp"

namespace plixa {
namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;
constexpr std::int64_t kMicrosPerDay = kSecondsPerDay * kMicrosPerSecond;

// ------------------------------------------------------------ units text

struct UnitWord {
    const char* word;
    CfTimeUnit unit;
};

// Searched from the top by cf_time_unit. Only units of fixed length appear, so one factor per unit
// is enough to scale an offset; a word not listed, such as "months", makes the whole units text
// fail to parse.
constexpr UnitWord kUnitWords[] = {
    {"microseconds", CfTimeUnit::microseconds},
    {"microsecond", CfTimeUnit::microseconds},
    {"microsec", CfTimeUnit::microseconds},
    {"microsecs", CfTimeUnit::microseconds},
    {"milliseconds", CfTimeUnit::milliseconds},
    {"millisecond", CfTimeUnit::milliseconds},
    {"millisec", CfTimeUnit::milliseconds},
    {"millisecs", CfTimeUnit::milliseconds},
    {"msec", CfTimeUnit::milliseconds},
    {"msecs", CfTimeUnit::milliseconds},
    {"ms", CfTimeUnit::milliseconds},
    {"seconds", CfTimeUnit::seconds},
    {"second", CfTimeUnit::seconds},
    {"sec", CfTimeUnit::seconds},
    {"secs", CfTimeUnit::seconds},
    {"s", CfTimeUnit::seconds},
    {"minutes", CfTimeUnit::minutes},
    {"minute", CfTimeUnit::minutes},
    {"min", CfTimeUnit::minutes},
    {"mins", CfTimeUnit::minutes},
    {"hours", CfTimeUnit::hours},
    {"hour", CfTimeUnit::hours},
    {"hr", CfTimeUnit::hours},
    {"hrs", CfTimeUnit::hours},
    {"h", CfTimeUnit::hours},
    {"days", CfTimeUnit::days},
    {"day", CfTimeUnit::days},
    {"d", CfTimeUnit::days},
};

struct CalendarName {
    const char* name;
    CfCalendar calendar;
};

// Several names may lead to one calendar. "julian" is recognised here although decode_cf_times
// refuses it, so a known name does not yet mean a calendar that can be decoded.
constexpr CalendarName kCalendarNames[] = {
    {"standard", CfCalendar::standard},
    {"gregorian", CfCalendar::standard},
    {"proleptic_gregorian", CfCalendar::proleptic_gregorian},
    {"noleap", CfCalendar::noleap},
    {"365_day", CfCalendar::noleap},
    {"all_leap", CfCalendar::all_leap},
    {"366_day", CfCalendar::all_leap},
    {"360_day", CfCalendar::days_360},
    {"julian", CfCalendar::julian},
};

// Reads one to `max_digits` decimal digits at `at`; false when there are
// none or more.
bool read_number(std::string_view text, std::size_t& at, int max_digits, std::int64_t& value) {
    // On failure `at` and `value` may already have changed, so a caller must give up or work on a
    // copy of the position.
    const std::size_t start = at;
    value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + (text[at] - '0');
        ++at;
        // Fails on the first digit too many instead of stopping before it: with max_digits 4,
        // "20001" is refused, not read as 2000 with a "1" left over. The limit also keeps `value`
        // far from overflow.
        if (at - start > static_cast<std::size_t>(max_digits)) return false;
    }
    return at > start;
}

bool read_exactly_two(std::string_view text, std::size_t& at, std::int64_t& value) {
    // The length is tested before any character is read, and `at` moves only on success.
    if (at + 2 > text.size()) return false;
    for (std::size_t k = 0; k < 2; ++k)
        if (text[at + k] < '0' || text[at + k] > '9') return false;
    value = (text[at] - '0') * 10 + (text[at + 1] - '0');
    at += 2;
    return true;
}

bool accept(std::string_view text, std::size_t& at, char c) {
    // Moves `at` only on a match, which lets callers probe for optional separators.
    if (at < text.size() && text[at] == c) {
        ++at;
        return true;
    }
    return false;
}

// "Z", or "+hh", "+hhmm", "+hh:mm" (or with "-").
bool read_utc_offset(std::string_view text, std::size_t& at, std::int64_t& minutes) {
    if (accept(text, at, 'Z')) {
        minutes = 0;
        return true;
    }
    // From here on `at` can have moved although false is returned, so parse_reference passes a
    // copy of its position.
    if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return false;
    const bool negative = text[at] == '-';
    ++at;
    std::int64_t hours = 0, mins = 0;
    if (!read_exactly_two(text, at, hours)) return false;
    if (accept(text, at, ':')) {
        if (!read_exactly_two(text, at, mins)) return false;
    } else if (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        // Digits straight after the hours must be a full pair: "+0530" is read, "+053" is refused.
        if (!read_exactly_two(text, at, mins)) return false;
    }
    // The sign covers hours and minutes together: "-05:30" gives -(5 * 60 + 30) = -330, not -270.
    minutes = (negative ? -1 : 1) * (hours * 60 + mins);
    return true;
}

// The fraction of a second as netCDF4 reads it: the microseconds of the
// float "0.<digits>", truncated.
std::int64_t fraction_microseconds(std::string_view digits) {
    // strtod needs a terminated string, which a string_view into the units text does not provide.
    const std::string text = "0." + std::string(digits);
    // Digits beyond the sixth are cut, not rounded: "1234567" gives 123456. A long run of nines
    // can parse as 1.0 and give 1000000; reference_microseconds adds the value, so that simply
    // carries into the next second.
    return static_cast<std::int64_t>(std::strtod(text.c_str(), nullptr) * 1e6);
}

// Accepts a date, then optionally a time of at least hours and minutes, then optionally an offset
// from UTC. Only the syntax is checked here; whether the month, day or hour exists depends on the
// calendar and is left to reference_valid. An offset is recognised only after a time, so
// "2000-01-01 +02:00" fails when the hour is read.
std::optional<CfReference> parse_reference(std::string_view text) {
    CfReference ref;
    std::size_t at = 0;
    if (!read_number(text, at, 4, ref.time.year) || !accept(text, at, '-') ||
        !read_number(text, at, 2, ref.time.month) || !accept(text, at, '-') ||
        !read_number(text, at, 2, ref.time.day))
        return std::nullopt;
    if (at == text.size()) return ref;
    if (text[at] != ' ' && text[at] != 'T') return std::nullopt;
    ++at;
    if (!read_number(text, at, 2, ref.time.hour) || !accept(text, at, ':') ||
        !read_number(text, at, 2, ref.time.minute))
        return std::nullopt;
    if (accept(text, at, ':')) {
        if (!read_number(text, at, 2, ref.time.second)) return std::nullopt;
        if (accept(text, at, '.')) {
            const std::size_t start = at;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
            // A point must be followed by at least one digit.
            if (at == start) return std::nullopt;
            ref.microsecond = fraction_microseconds(text.substr(start, at - start));
        }
    }
    if (at == text.size()) return ref;
    // An offset from UTC, directly or after one blank.
    std::size_t offset_at = at + (text[at] == ' ' ? 1 : 0);
    // The attempt runs on offset_at so that a failure leaves `at` on the blank, which the test for
    // a closing " UTC" needs to find there.
    if (read_utc_offset(text, offset_at, ref.utc_offset_minutes)) at = offset_at;
    if (at == text.size()) return ref;
    // A closing " UTC" says what the reference already is.
    if (strip_ascii_space(text.substr(at)) == "UTC" && is_ascii_python_space(text[at])) return ref;
    // Any text left over refuses the whole reference instead of being ignored.
    return std::nullopt;
}

// ------------------------------------------------------------ calendars

constexpr int kCumulativeDays[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

// `month` must be 1 to 12, since it indexes the tables. A length is the difference of two running
// totals: February in noleap is 59 - 31 = 28.
std::int64_t month_length(CfCalendar calendar, std::int64_t year, std::int64_t month) {
    switch (calendar) {
        case CfCalendar::noleap: return kCumulativeDays[0][month] - kCumulativeDays[0][month - 1];
        case CfCalendar::all_leap: return kCumulativeDays[1][month] - kCumulativeDays[1][month - 1];
        case CfCalendar::days_360: return 30;
        default: return days_in_month(year, month);
    }
}

// Days from 1970-01-01 of the calendar to the date, in the calendar.
std::int64_t calendar_days(CfCalendar calendar, std::int64_t year, std::int64_t month,
                           std::int64_t day) {
    // In noleap 2000-03-01 is day 30 * 365 + 59 + 0 = 11009, while the civil count is 11017. Such
    // a count is meaningful only within its own calendar and has to go back through calendar_date.
    switch (calendar) {
        case CfCalendar::noleap:
            return (year - 1970) * 365 + kCumulativeDays[0][month - 1] + day - 1;
        case CfCalendar::all_leap:
            return (year - 1970) * 366 + kCumulativeDays[1][month - 1] + day - 1;
        case CfCalendar::days_360: return (year - 1970) * 360 + (month - 1) * 30 + day - 1;
        default: return days_from_civil(year, month, day);
    }
}

// The inverse of calendar_days for the three calendars whose years all have one length. It must
// not be called for the others, which would be treated as having 360 days; StampMaker calls it
// only when real_world_ is false.
CivilDate calendar_date(CfCalendar calendar, std::int64_t days) {
    std::int64_t year_length = calendar == CfCalendar::noleap     ? 365
                               : calendar == CfCalendar::all_leap ? 366
                                                                  : 360;
    // Floor division keeps day_of_year non-negative before 1970: day -1 in noleap gives year 1969
    // and day_of_year 364, hence 31 December.
    const std::int64_t year = 1970 + floor_div(days, year_length);
    const std::int64_t day_of_year = floor_mod(days, year_length);
    if (calendar == CfCalendar::days_360) return {year, day_of_year / 30 + 1, day_of_year % 30 + 1};
    const int* cumulative = kCumulativeDays[calendar == CfCalendar::all_leap ? 1 : 0];
    // The search ends by month 12 at the latest, because day_of_year is below the year's length,
    // the table's last entry.
    std::int64_t month = 1;
    while (day_of_year >= cumulative[month]) ++month;
    return {year, month, day_of_year - cumulative[month - 1] + 1};
}

bool is_real_world(CfCalendar calendar) {
    // For these two a count of seconds is already the real instant. "standard" needs no Julian
    // branch when decoding, as stamps begin in 1677, after the reform.
    return calendar == CfCalendar::standard || calendar == CfCalendar::proleptic_gregorian;
}

bool reference_valid(CfCalendar calendar, const CfReference& r) {
    // "standard" has no year 0 (netCDF4 refuses it); "proleptic_gregorian"
    // counts years as ISO 8601 does, with a year 0.
    if (calendar == CfCalendar::standard && r.time.year < 1) return false;
    // The month is tested before month_length uses it as an index. Hours, minutes and seconds need
    // only upper limits for parsed references, since the parser reads no minus sign there. Second
    // 60 is refused.
    if (r.time.month < 1 || r.time.month > 12 || r.time.day < 1 ||
        r.time.day > month_length(calendar, r.time.year, r.time.month) || r.time.hour > 23 ||
        r.time.minute > 59 || r.time.second > 59)
        return false;
    // Before the Gregorian reform "standard" is the Julian calendar.
    if (calendar == CfCalendar::standard &&
        days_from_civil(r.time.year, r.time.month, r.time.day) < days_from_civil(1582, 10, 15))
        return false;
    return true;
}

// The reference in microseconds since the calendar's 1970-01-01, in UTC.
std::int64_t reference_microseconds(CfCalendar calendar, const CfReference& r) {
    // The offset is subtracted to reach UTC: 06:00 at +02:00 is 04:00 UTC, and the result may fall
    // on the previous day. With years of up to four digits the microseconds stay below about
    // 2.6e17, well inside int64.
    const std::int64_t seconds =
        calendar_days(calendar, r.time.year, r.time.month, r.time.day) * kSecondsPerDay +
        r.time.hour * 3'600 + r.time.minute * 60 + r.time.second - r.utc_offset_minutes * 60;
    return seconds * kMicrosPerSecond + r.microsecond;
}

// Whole seconds since 1970 that a time stamp holds (see timestamp_ns).
constexpr std::int64_t kMinSeconds = -9'223'372'036;
// Any whole second within these limits can be multiplied by 10^9 without overflow; only adding the
// fraction can still exceed int64, at the upper end.
constexpr std::int64_t kMaxSeconds = 9'223'372'036;

// Time stamps of instants given in microseconds of the calendar.
class StampMaker {
public:
    // With any precision other than microseconds the fraction is dropped, which moves a time back
    // to the start of its second, also before 1970.
    StampMaker(CfCalendar calendar, CfPrecision precision)
        : calendar_(calendar),
          real_world_(is_real_world(calendar)),
          keep_fraction_(precision == CfPrecision::microseconds) {}

    // Whether the last failure was a date the standard calendar lacks.
    bool absent_date() const { return absent_; }

    // `stamp` is meaningful only when this returns true. After false, absent_date() tells a date
    // missing from the standard calendar from a time out of range, until the next call resets it.
    bool operator()(std::int64_t micros, std::int64_t& stamp) {
        absent_ = false;
        // Flooring keeps the fraction between 0 and 999999 for negative times too: -1 microsecond
        // becomes second -1 plus 999999 microseconds, which add up to the stamp -1000 ns.
        const std::int64_t seconds = floor_div(micros, kMicrosPerSecond);
        const std::int64_t fraction_ns =
            keep_fraction_ ? (micros - seconds * kMicrosPerSecond) * 1000 : 0;
        std::int64_t whole;
        if (real_world_) {
            if (seconds < kMinSeconds || seconds > kMaxSeconds) return false;
            whole = seconds * kNanosPerSecond;
        } else {
            // The day is looked up in the artificial calendar and replaced by the civil day of the
            // same name, keeping the time of day: noleap day 11009 becomes 2000-03-01, civil day
            // 11017.
            const std::int64_t days = floor_div(seconds, kSecondsPerDay);
            if (days != day_) enter_day(days);  // times of one day usually follow each other
            // The civil date as a time stamp holds it (timestamp_ns): no
            // 30 February, years 1..9999, then the range of the instant.
            const std::int64_t civil_seconds = day_seconds_ + (seconds - days * kSecondsPerDay);
            if (!day_valid_) {
                absent_ = day_absent_;
                return false;
            }
            if (civil_seconds < kMinSeconds || civil_seconds > kMaxSeconds) return false;
            whole = civil_seconds * kNanosPerSecond;
        }
        // The last second in range may still overflow once its fraction is added, and a result
        // equal to kNaT would read as missing.
        return !__builtin_add_overflow(whole, fraction_ns, &stamp) && stamp != kNaT;
    }

private:
    // Caches what depends on the day alone, so that a run of times within one day costs one
    // calendar conversion. A 30 February of the 360-day calendar is marked absent; a year outside
    // 1 to 9999 is invalid but not absent, so it fails even when the caller counts absent dates.
    void enter_day(std::int64_t days) {
        const CivilDate date = calendar_date(calendar_, days);
        day_ = days;
        day_absent_ =
            date.year >= 1 && date.year <= 9999 && date.day > days_in_month(date.year, date.month);
        day_valid_ =
            date.year >= 1 && date.year <= 9999 && date.day <= days_in_month(date.year, date.month);
        day_seconds_ =
            day_valid_ ? days_from_civil(date.year, date.month, date.day) * kSecondsPerDay : 0;
    }

    CfCalendar calendar_;
    bool real_world_;
    bool keep_fraction_;
    // No microsecond count in int64 reaches this day number, so the first call always fills the
    // cache.
    std::int64_t day_ = std::numeric_limits<std::int64_t>::min();  // the calendar's day count
    bool day_valid_ = false;
    bool day_absent_ = false;  // a date the standard calendar lacks
    bool absent_ = false;
    std::int64_t day_seconds_ = 0;  // its civil midnight in seconds since 1970
};

bool calendar_decoded_here(CfCalendar calendar) { return calendar != CfCalendar::julian; }

// A date the standard calendar lacks, when the caller counts them: NaT.
bool left_out(const StampMaker& stamp_of, std::size_t* absent, std::int64_t& stamp) {
    // With a null `absent` the caller wants such a date to be a failure. Out-of-range times are
    // not covered here and fail in both cases.
    if (absent == nullptr || !stamp_of.absent_date()) return false;
    stamp = kNaT;
    ++*absent;
    return true;
}

// netCDF4 turns a stored value into whole microseconds in extended
// precision (numpy's longdouble, which is C++'s long double: x87's 64-bit
// mantissa here), rounding to the nearest (ties to even); for units of a
// second and longer a result one microsecond off a whole second is taken
// the other way (floor or ceiling), onto that second. A double product
// would differ from it by a few microseconds for offsets of centuries.
// Whole values, the usual case, are exact either way and take integer
// arithmetic.
inline bool float_offset_microseconds(double value, CfTimeUnit unit, std::int64_t factor,
                                      std::int64_t& micros) {
    // The bound guarantees that the cast to int64 below is defined; larger values and infinities
    // go on to the long double path and its own range check.
    constexpr double kWholeLimit = 4611686018427387904.0;  // 2^62
    if (value > -kWholeLimit && value < kWholeLimit) {
        const auto whole = static_cast<std::int64_t>(value);
        if (static_cast<double>(whole) == value)
            return !__builtin_mul_overflow(whole, factor, &micros);
    }
    const long double scaled = static_cast<long double>(value) * static_cast<long double>(factor);
    constexpr long double kLimit = 9223372036854775808.0L;  // 2^63
    // Written as a negation so that NaN is refused as well. The range has to be known before the
    // cast to int64.
    if (!(scaled > -kLimit && scaled < kLimit)) return false;
    micros = static_cast<std::int64_t>(std::rint(scaled));  // the default rounding: to even
    if (unit != CfTimeUnit::microseconds && unit != CfTimeUnit::milliseconds) {
        // With a product of 1000000.7, rint gives 1000001, rest is 1 and floor gives 1000000;
        // 1999999.3 goes up to 2000000 in the same way. A product of 1000001.2 stays at 1000001,
        // since its floor is no lower. floor_mod makes the test hold for negative offsets too.
        const std::int64_t rest = floor_mod(micros, kMicrosPerSecond);
        if (rest == 1)
            micros = static_cast<std::int64_t>(std::floor(scaled));
        else if (rest == kMicrosPerSecond - 1)
            micros = static_cast<std::int64_t>(std::ceil(scaled));
    }
    return true;
}

}  // namespace

std::optional<CfTimeUnit> cf_time_unit(std::string_view word) {
    for (const UnitWord& entry : kUnitWords)
        if (ascii_iequals(word, entry.word)) return entry.unit;
    return std::nullopt;
}

// Every listed unit is a whole number of microseconds, so integer offsets scale without rounding.
std::int64_t microseconds_per(CfTimeUnit unit) {
    switch (unit) {
        case CfTimeUnit::microseconds: return 1;
        case CfTimeUnit::milliseconds: return 1'000;
        case CfTimeUnit::seconds: return kMicrosPerSecond;
        case CfTimeUnit::minutes: return 60 * kMicrosPerSecond;
        case CfTimeUnit::hours: return 3'600 * kMicrosPerSecond;
        case CfTimeUnit::days: return kMicrosPerDay;
    }
    return 1;
}

std::optional<CfCalendar> cf_calendar(std::string_view name) {
    for (const CalendarName& entry : kCalendarNames)
        if (ascii_iequals(name, entry.name)) return entry.calendar;
    return std::nullopt;
}

std::optional<CfSinceUnits> parse_cf_since_units(std::string_view units) {
    if (!is_ascii(units)) return std::nullopt;
    // unit, "since", then the rest, as str.split(None, 2) splits them.
    std::string_view rest = strip_ascii_space(units);
    std::string_view words[2];
    // Stripping after each word makes a run of blanks count as one separator. `rest` keeps its
    // inner blanks, which parse_reference needs between date and time. For "days since 2000-01-01
    // 06:00" it ends as "2000-01-01 06:00".
    for (std::string_view& word : words) {
        std::size_t end = 0;
        while (end < rest.size() && !is_ascii_python_space(static_cast<unsigned char>(rest[end])))
            ++end;
        word = rest.substr(0, end);
        rest = strip_ascii_space(rest.substr(end));
    }
    if (words[0].empty() || rest.empty() || !ascii_iequals(words[1], "since")) return std::nullopt;
    std::optional<CfTimeUnit> unit = cf_time_unit(words[0]);
    if (!unit) return std::nullopt;
    std::optional<CfReference> reference = parse_reference(rest);
    if (!reference) return std::nullopt;
    return CfSinceUnits{*unit, *reference};
}

bool decode_cf_times(const double* values, std::size_t n, const CfSinceUnits& units,
                     CfCalendar calendar, CfPrecision precision, std::int64_t* out,
                     std::size_t* absent) {
    // The reference is checked first because calendar_days indexes its tables by month without a
    // check.
    if (!calendar_decoded_here(calendar) || !reference_valid(calendar, units.reference))
        return false;
    const std::int64_t base = reference_microseconds(calendar, units.reference);
    const std::int64_t factor = microseconds_per(units.unit);
    StampMaker stamp_of(calendar, precision);
    for (std::size_t i = 0; i < n; ++i) {
        const double value = values[i];
        // float_offset_microseconds refuses NaN, so without this branch one missing value would
        // fail the whole array.
        if (std::isnan(value)) {
            out[i] = kNaT;
            continue;
        }
        std::int64_t offset, micros;
        if (!float_offset_microseconds(value, units.unit, factor, offset) ||
            __builtin_add_overflow(base, offset, &micros))
            return false;
        // stamp_of has to run first, as left_out asks it about its latest failure. On a false
        // return `out` and `*absent` keep what the earlier rows wrote.
        if (!stamp_of(micros, out[i]) && !left_out(stamp_of, absent, out[i])) return false;
    }
    return true;
}

// Integers have no NaN, so no value counts as missing here: a fill value is decoded like any other
// number. For "hours since 2000-01-01" the value 6 adds 21,600,000,000 to a base of
// 946,684,800,000,000 microseconds, giving 2000-01-01 06:00.
bool decode_cf_times(const std::int64_t* values, std::size_t n, const CfSinceUnits& units,
                     CfCalendar calendar, CfPrecision precision, std::int64_t* out,
                     std::size_t* absent) {
    if (!calendar_decoded_here(calendar) || !reference_valid(calendar, units.reference))
        return false;
    const std::int64_t base = reference_microseconds(calendar, units.reference);
    const std::int64_t factor = microseconds_per(units.unit);
    StampMaker stamp_of(calendar, precision);
    for (std::size_t i = 0; i < n; ++i) {
        std::int64_t offset, micros;
        if (__builtin_mul_overflow(values[i], factor, &offset) ||
            __builtin_add_overflow(base, offset, &micros))
            return false;
        if (!stamp_of(micros, out[i]) && !left_out(stamp_of, absent, out[i])) return false;
    }
    return true;
}

}  // namespace plixa
