/*
 * Pools the positive gaps between neighbouring times, takes the pool's median and turns a length
 * in seconds into a frequency text. The pool belongs to the caller and grows with each call, so
 * several time axes can share one median.
 */
#include "time_steps.hpp"

#include <algorithm>
#include <cmath>

namespace plixa::stations {

StepCount append_positive_steps(const std::int64_t* times, std::size_t n, std::int64_t missing,
                                std::vector<std::int64_t>& pool) {
    StepCount count;
    for (std::size_t i = 1; i < n; ++i) {
        if (times[i] == missing || times[i - 1] == missing) continue;
        ++count.valid;
        const std::int64_t step = times[i] - times[i - 1];
        if (step > 0) {
            pool.push_back(step);
            ++count.positive;
        }
    }
    return count;
}

double median_step(std::vector<std::int64_t>& steps) {
    const std::size_t middle = steps.size() / 2;
    // Afterwards nothing before middle is larger than steps[middle], so the front's maximum is the
    // lower middle value: 10, 20, 30, 40 gives 30 and 20, hence 25.
    std::nth_element(steps.begin(), steps.begin() + middle, steps.end());
    const double upper = static_cast<double>(steps[middle]);
    if (steps.size() % 2 == 1) return upper;
    const double lower =
        static_cast<double>(*std::max_element(steps.begin(), steps.begin() + middle));
    return lower + (upper - lower) / 2.0;
}

std::string frequency_text(double seconds) {
    struct Unit {
        double limit;
        double length;
        const char* letter;
    };
    static constexpr Unit kUnits[] = {
        {60.0, 1.0, "S"}, {3600.0, 60.0, "T"}, {86400.0, 3600.0, "H"}, {604800.0, 86400.0, "D"}};
    // The limits rise, so the first one above the value picks the unit: 5400 s gives 1.5 hours,
    // cut to "1H".
    for (const Unit& unit : kUnits)
        if (seconds < unit.limit)
            return std::to_string(static_cast<long long>(std::trunc(seconds / unit.length))) +
                   unit.letter;
    return std::to_string(static_cast<long long>(std::trunc(seconds / 604800.0))) + "W";
}

}  // namespace plixa::stations
