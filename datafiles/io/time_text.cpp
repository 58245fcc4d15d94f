#include "time_text.hpp"

namespace plixa::datafiles {
namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1000000000;
constexpr std::int64_t kSecondsPerDay = 86400;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Civil date of a day count since 1970-01-01 (proleptic Gregorian calendar).
void civil_from_days(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
    days += 719468;
    std::int64_t era = floor_div(days, 146097);
    unsigned day_of_era = static_cast<unsigned>(days - era * 146097);
    unsigned year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    unsigned shifted_month = (5 * day_of_year + 2) / 153;
    day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
    month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
    year = static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
}

void digits(char* out, std::int64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

}  // namespace

bool all_at_midnight(const std::int64_t* ns, std::size_t count, std::int64_t missing) {
    constexpr std::int64_t day = kSecondsPerDay * kNanosecondsPerSecond;
    for (std::size_t i = 0; i < count; ++i)
        if (ns[i] != missing && ns[i] - floor_div(ns[i], day) * day != 0) return false;
    return true;
}

void format_date_time(std::int64_t ns, char (&text)[19]) {
    std::int64_t seconds = floor_div(ns, kNanosecondsPerSecond);
    std::int64_t days = floor_div(seconds, kSecondsPerDay);
    std::int64_t of_day = seconds - days * kSecondsPerDay;
    std::int64_t year;
    unsigned month, day;
    civil_from_days(days, year, month, day);
    digits(text, year, 4);
    text[4] = '-';
    digits(text + 5, month, 2);
    text[7] = '-';
    digits(text + 8, day, 2);
    text[10] = ' ';
    digits(text + 11, of_day / 3600, 2);
    text[13] = ':';
    digits(text + 14, of_day / 60 % 60, 2);
    text[16] = ':';
    digits(text + 17, of_day % 60, 2);
}

}  // namespace plixa::datafiles
