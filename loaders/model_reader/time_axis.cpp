/*
 * Converts forecast steps, base times and calendar times between numpy and C++ buffers, and cuts
 * datasets to a period. Steps are flattened and turned into hours, from durations or from numbers
 * with a stated or guessed unit; valid_times then adds such hours to base times. Times in three
 * non-standard calendars are first decoded to stamps, which with_calendar_times puts on the
 * dataset. Numeric loops run without the GIL, on pointers taken while it was held.
 */
#include "time_axis.hpp"

#include <string>

#include "model_kernels.hpp"
#include "model_support.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/netcdf_lock.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/times.hpp"
#include "plixa/pure/cf_time.hpp"
#include "plixa/pure/strings.hpp"
#include "plixa/pure/time.hpp"

namespace plixa::model_reader {
namespace {

// A scalar comes out as an array of length one, so callers need no case for a single step.
py::object flat_values(py::handle values) {
    return cached_attr("numpy", "ravel")(cached_attr("numpy", "asarray")(values));
}

bool is_duration_array(py::handle values) {
    return cached_attr("numpy", "issubdtype")(values.attr("dtype"),
                                              cached_attr("numpy", "timedelta64"))
        .cast<bool>();
}

Array<double> duration_values_in_hours(py::handle flat) {
    // The cast to nanoseconds comes before the int64 view, which would otherwise expose counts in
    // the array's own unit. A step of 6 in timedelta64[h] becomes 21600000000000 and then 6.0
    // hours; NaT becomes kNaT and ends as NaN.
    Array<std::int64_t> nanos =
        as_array<std::int64_t>(flat.attr("astype")("timedelta64[ns]").attr("view")("int64"));
    Array<double> hours(nanos.size());
    ConstSpan<std::int64_t> in = span(nanos);
    double* out = hours.mutable_data();
    {
        // Only raw buffers are touched in this block; the arrays that own them live outside it and
        // outlast it.
        py::gil_scoped_release release;
        duration_hours(in.data, static_cast<std::size_t>(in.size), out);
    }
    return hours;
}

Array<double> numbers_in_hours(py::handle flat, StepUnit unit) {
    Array<double> numbers = as_array<double>(flat.attr("astype")("float64"));
    Array<double> hours(numbers.size());
    ConstSpan<double> in = span(numbers);
    double* out = hours.mutable_data();
    {
        py::gil_scoped_release release;
        step_hours(in.data, static_cast<std::size_t>(in.size), unit, out);
    }
    return hours;
}

}  // namespace

Array<double> hours_of_steps(py::handle values) {
    py::object flat = flat_values(values);
    if (is_duration_array(flat)) return duration_values_in_hours(flat);
    return numbers_in_hours(flat, StepUnit::hours);
}

StepHours netcdf_step_hours(py::handle values, const std::string& units) {
    py::object flat = flat_values(values);
    // The dtype wins over the units text: durations carry their own unit, so the attribute is not
    // consulted for them.
    if (is_duration_array(flat)) return {duration_values_in_hours(flat), StepSource::durations};
    // Text that names no known unit falls through to the guess, just as empty text does.
    if (!units.empty())
        if (std::optional<StepUnit> unit = step_unit_from_text(units))
            return {numbers_in_hours(flat, *unit), StepSource::unit_word};
    Array<double> numbers = as_array<double>(flat.attr("astype")("float64"));
    const GuessedStepUnit guess =
        guess_step_unit(numbers.data(), static_cast<std::size_t>(numbers.size()));
    // Indexed by the numeric value of StepGuess, so the order must match that enum. A largest
    // value of 3600 gives medium_values, index 1, and is read as seconds, which makes 1.0 hour.
    static constexpr StepSource kSources[] = {StepSource::small_values, StepSource::medium_values,
                                              StepSource::huge_values, StepSource::undetermined};
    return {numbers_in_hours(numbers, guess.unit), kSources[static_cast<int>(guess.reason)]};
}

const char* guessed_unit_name(StepSource source) {
    switch (source) {
        case StepSource::medium_values: return "seconds";
        case StepSource::huge_values: return "nanoseconds";
        default: return "hours";
    }
}

py::object valid_times(py::handle base_times, const Array<double>& hours) {
    Array<std::int64_t> base = datetime_ns(flat_values(base_times));
    const std::size_t n_base = static_cast<std::size_t>(base.size());
    const std::size_t n_steps = static_cast<std::size_t>(hours.size());
    // One slot for each pair: 2 base times and 3 steps make 6, and base 1 with step 2 lands at
    // index 5.
    Array<std::int64_t> out(static_cast<py::ssize_t>(n_base * n_steps));
    const std::int64_t* in = base.data();
    const double* step = hours.data();
    std::int64_t* result = out.mutable_data();
    {
        // If the kernel throws on overflow, unwinding this scope takes the GIL back before the
        // exception reaches Python code.
        py::gil_scoped_release release;
        model_reader::valid_times(in, n_base, step, n_steps, result);
    }
    return as_datetime64(out);
}

// Gives none for a time variable that is absent, not one-dimensional, without text units and
// calendar, or in a calendar other than the three accepted below, so callers must be ready for no
// result.
std::optional<CalendarTimes> other_calendar_times(py::handle raw) {
    if (!contains(raw.attr("variables"), "time")) return std::nullopt;
    py::object time = raw["time"];
    py::tuple dims = time.attr("dims");
    if (dims.size() != 1) return std::nullopt;
    py::object attrs = time.attr("attrs");
    py::object units = get(attrs, "units"), calendar = get(attrs, "calendar");
    if (!is_text(units) || !is_text(calendar) || !is_ascii(utf8_view(calendar)))
        return std::nullopt;
    const std::optional<CfCalendar> kind = cf_calendar(utf8_view(calendar));
    if (kind != CfCalendar::noleap && kind != CfCalendar::all_leap && kind != CfCalendar::days_360)
        return std::nullopt;
    py::object values;
    {
        // Reading the values may load lazily from a NetCDF file; the decoding below works on the
        // array in memory and needs no lock.
        NetcdfLockGuard lock;
        values = cached_attr("numpy", "asarray")(time.attr("values"));
    }
    CalendarTimes times;
    std::optional<Array<std::int64_t>> stamps =
        decode_since_stamps(values, units, calendar, CfPrecision::microseconds, &times.absent);
    if (!stamps) return std::nullopt;
    times.stamps = *stamps;
    times.calendar = py_str(calendar);
    times.dimension = py_str(dims[0]);
    return times;
}

py::object with_calendar_times(py::handle ds, const CalendarTimes& times, const std::string& base) {
    py::dict coords;
    // The full-length axis is assigned first, because the stamps match the dataset position by
    // position only before any step is dropped.
    coords["time"] = py::make_tuple(times.dimension, datetime_index(times.stamps));
    py::object result = ds.attr("assign_coords")(coords);
    if (times.absent == 0) return result;
    const std::size_t n = static_cast<std::size_t>(times.stamps.size());
    log::warning("Left out " + std::to_string(times.absent) + " of " + std::to_string(n) +
                 " time steps of " + base + ": their dates (calendar " + times.calendar +
                 ") are not in the standard calendar");
    // Positions rather than times are collected, as isel needs them: stamps of {t0, kNaT, t2} keep
    // 0 and 2.
    py::list kept;
    const std::int64_t* stamps = times.stamps.data();
    for (std::size_t i = 0; i < n; ++i)
        if (stamps[i] != kNaT) kept.append(i);
    py::dict indexer;
    indexer[py::str(times.dimension)] = kept;
    return result.attr("isel")(indexer);
}

py::object cut_to_period(py::handle ds, py::handle start_date, py::handle end_date, bool debug,
                         const std::string& base) {
    py::object result = py::reinterpret_borrow<py::object>(ds);
    if (!has_coord(ds, "time") || start_date.is_none() || end_date.is_none()) return result;
    const bool along_time = has_dim(ds, "time");
    // A scalar time counts as one step and is never cut, since both the selection and the None
    // result below need a time dimension.
    const py::ssize_t before = along_time ? ds.attr("sizes")["time"].cast<py::ssize_t>() : 1;

    const DateWindow window = period_window(timestamp_value(start_date), timestamp_value(end_date));
    py::ssize_t after = before;
    if (along_time) {
        py::object times = ds["time"].attr("values");
        py::object keep;
        if (is_datetime_array(times)) {
            std::size_t kept;
            keep = mask_in_window(times, window, &kept);
            after = static_cast<py::ssize_t>(kept);
        } else {
            // Times in another calendar (cftime objects): their own comparisons.
            py::handle timestamp = cached_attr("pandas", "Timestamp");
            py::object time = ds["time"];
            keep = time.attr("__ge__")(timestamp(window.first))
                       .attr("__and__")(time.attr("__le__")(timestamp(window.last)))
                       .attr("values");
            after = cached_attr("numpy", "count_nonzero")(keep).cast<py::ssize_t>();
        }
        // When every step is kept, the dataset is returned without indexing. Otherwise the mask
        // becomes positions: false, true, true gives 1 and 2.
        if (after != before) {
            py::dict indexer;
            indexer["time"] = cached_attr("numpy", "flatnonzero")(keep);
            result = ds.attr("isel")(indexer);
        }
    }
    if (debug && after != before)
        log::debug("  Filtered time: " + std::to_string(before) + " \xe2\x86\x92 " +
                   std::to_string(after) + " timesteps (kept " + py_str(start_date) + " to " +
                   time_text(window.last) + ")");
    // None, not an empty dataset, tells the caller to skip the file; a time axis that was empty
    // from the start ends here too.
    if (along_time && after == 0) {
        log::warning("  Skipping " + base + ": no data in requested time range");
        return py::none();
    }
    return result;
}

}  // namespace plixa::model_reader
