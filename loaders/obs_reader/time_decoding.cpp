/*
 * Decodes times to int64 nanosecond stamps and derives an identity check, a mean step and month
 * offsets from them. The two checks share one pattern: decode under the GIL, take a plain view,
 * then scan with the GIL released. The month path keeps the GIL throughout, since its loop can
 * raise Python errors.
 */
#include "time_decoding.hpp"

#include <pybind11/numpy.h>

#include <cmath>

#include "plixa/core/arrays.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/times.hpp"
#include "plixa/pure/time.hpp"

namespace plixa::obs_reader {

bool times_all_identical(py::handle times) {
    Array<std::int64_t> stamps = datetime_ns(times);
    // An empty or single-element input has no pair to compare, so it does not count as identical.
    if (stamps.size() < 2) return false;
    ConstSpan<std::int64_t> view = span(stamps);
    // Declared after stamps, so it is destroyed first and the GIL is held again when the array
    // drops its reference.
    py::gil_scoped_release release;
    return all_times_identical(view.data, static_cast<std::size_t>(view.size));
}

double mean_time_step_seconds(py::handle times) {
    Array<std::int64_t> stamps = datetime_ns(times);
    ConstSpan<std::int64_t> view = span(stamps);
    py::gil_scoped_release release;
    return mean_step_seconds(view.data, static_cast<std::size_t>(view.size));
}

py::object add_months_to_reference(py::handle reference, py::handle raw_values) {
    const std::int64_t base = timestamp_value(reference);
    Array<double> raw = as_array<double>(cached_attr("numpy", "ravel")(raw_values));
    const py::ssize_t n = raw.size();
    Array<std::int64_t> stamps(n);
    std::int64_t* out = stamps.mutable_data();
    const double* in = raw.data();
    for (py::ssize_t i = 0; i < n; ++i) {
        if (std::isnan(in[i])) throw py::value_error("cannot convert float NaN to integer");
        if (std::isinf(in[i])) {
            PyErr_SetString(PyExc_OverflowError, "cannot convert float infinity to integer");
            // error_already_set takes over the pending Python error, so the error must be set
            // before this throw.
            throw py::error_already_set();
        }
        const double truncated = std::trunc(in[i]);
        // Converting a double outside the int64 range is undefined, so huge counts are pinned
        // first: 1e20 becomes INT64_MAX / 2, while -1.7 was already cut to -1 and converts
        // normally.
        const std::int64_t months = std::fabs(truncated) > 9e15
                                        ? (truncated > 0 ? INT64_MAX / 2 : -(INT64_MAX / 2))
                                        : static_cast<std::int64_t>(truncated);
        CivilTime parts;
        StampError error = add_months(base, months, out[i], parts);
        // The first value that fails ends the whole call, so a partly filled index is never
        // returned.
        if (error != StampError::none) raise_stamp_error(error, parts);
    }
    return datetime_index(stamps);
}

}  // namespace plixa::obs_reader
