/*
 * Infers a time frequency from the time axes of several datasets. The positive steps within each
 * dataset go into one shared pool in nanoseconds, and the median of the whole pool is turned into
 * the frequency text. No step is taken between two datasets, so gaps between files do not count.
 * Datasets without usable times are passed over, and an empty pool gives "H".
 */
#include "time_frequency.hpp"

#include <cstdint>
#include <vector>

#include "dataset_support.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/order_stats.hpp"
#include "plixa/pure/time.hpp"
#include "time_steps.hpp"

namespace plixa::stations {

namespace {

std::string dataset_label(std::size_t i) { return "Dataset " + std::to_string(i); }

// Adds the positive steps of one dataset to the pool; `time_field` may be
// replaced by a date-time dimension found here, for this and later datasets.
void pool_dataset_steps(py::handle ds, std::size_t i, py::object& time_field, bool debug,
                        std::vector<std::int64_t>& pool) {
    const std::string label = dataset_label(i);
    if (ds.is_none()) {
        if (debug) log::debug(label + ": None/invalid, skipping");
        return;
    }
    // The given name is kept when the dataset has it as a variable or a coordinate; the search for
    // a date-time dimension is only the fallback.
    if (!has_variable(ds, time_field) && !has_coordinate(ds, time_field)) {
        py::object found = first_datetime_dimension(ds);
        if (found.is_none()) {
            if (debug) log::debug(label + ": '" + py_str(time_field) + "' not found");
            return;
        }
        time_field = found;
    }

    py::object attrs = ds.attr("attrs");
    py::object times;
    // Decoded times kept in the attributes win over the time variable. The call returns -1 with a
    // Python error set on failure, which is why the other branch checks for an error first.
    if (PySequence_Contains(attrs.ptr(), py::str("_decoded_time_values").ptr()) == 1) {
        times = to_datetime(attrs["_decoded_time_values"]);
        if (debug) log::debug(label + ": Using pre-decoded time values from metadata");
    } else {
        if (PyErr_Occurred()) throw py::error_already_set();
        times = to_datetime(ds[time_field].attr("values"));
    }
    if (times.is_none() || py::len(times) == 0) {
        if (debug) log::debug(label + ": Empty or invalid time values");
        return;
    }
    const py::ssize_t count = py::len(times);
    py::object earliest = times.attr("min")();
    py::object latest = times.attr("max")();
    // Equal earliest and latest values mean that each step would be zero. This warning appears
    // even without debug; a single time value is left to the quieter count check below.
    if (count > 1 && truthy(earliest.attr("__eq__")(latest))) {
        py::object source = dataset_source(ds, py::none());
        std::string name = source.is_none() ? "dataset_" + std::to_string(i)
                                            : py_str(cached_attr("os.path", "basename")(source));
        log::warning(label + " (" + name + "): All time values are identical (" +
                     py_str(times[py::int_(0)]) +
                     "). Time decoding may have failed. Skipping for frequency inference.");
        return;
    }
    if (debug) {
        py::object source = dataset_source(ds, py::str("dataset_" + std::to_string(i)));
        log::debug(label + " (" + py_str(source) + "): " + std::to_string(count) + " time values");
        log::debug("  Time range: " + py_str(earliest) + " to " + py_str(latest));
    }
    if (count < 2) {
        if (debug) log::debug(label + ": Less than 2 time values, skipping");
        return;
    }
    std::vector<std::int64_t> ns = datetime_nanoseconds(times);
    StepCount steps;
    {
        // Only C++ vectors are used here, so the GIL can be released. Times of 0, 1, 1 and 3 hours
        // have steps of 1, 0 and 2 hours, and the zero is not pooled.
        py::gil_scoped_release release;
        steps = append_positive_steps(ns.data(), ns.size(), kNaT, pool);
    }
    if (steps.valid == 0) {
        if (debug) log::debug(label + ": No valid time differences");
    } else if (steps.positive == 0) {
        if (debug) log::debug(label + ": All time differences are zero (duplicates)");
    } else if (debug) {
        log::debug(label + ": Added " + std::to_string(steps.positive) + " time differences");
    }
}

}  // namespace

// The time field is taken by value, so a name found in one dataset carries over to the later ones
// but does not reach the caller.
std::string infer_time_frequency(py::handle datasets, py::object time_field, bool debug) {
    if (datasets.is_none() || !truthy(datasets)) {
        if (debug) log::debug("No datasets provided - defaulting to hourly");
        return "H";
    }
    std::vector<std::int64_t> pool;
    std::size_t i = 0;
    for (py::handle ds : datasets) {
        // A dataset that raises is passed over and the others still count. The index advances in
        // either case, so labels match the positions in the input.
        guarded(
            [&] {
                pool_dataset_steps(ds, i, time_field, debug, pool);
                return 0;
            },
            [&](const Failure& failure) {
                if (debug)
                    log::debug(dataset_label(i) +
                               ": Could not infer frequency: " + failure.message());
                return 0;
            });
        ++i;
    }
    if (pool.empty()) {
        if (debug)
            log::warning("No valid time differences found in any dataset - defaulting to hourly");
        return "H";
    }
    // Read before the pool is handed over, so the number in the log does not depend on what the
    // median does to the vector.
    const std::size_t pool_size = pool.size();
    // The median keeps a few gaps from changing the result: steps of 1, 1, 1 and 24 hours give 1
    // hour. That is 3.6e12 nanoseconds, passed on as 3600 seconds.
    const double median_ns = median_step(pool);
    const std::string frequency = frequency_text(median_ns / 1e9);
    if (debug) {
        py::object median =
            cached_attr("pandas", "Timedelta")(py::int_(static_cast<long long>(median_ns)), "ns");
        log::debug("Inferred time frequency from " + std::to_string(pool_size) +
                   " time differences: " + frequency + " (median diff: " + py_str(median) + ")");
    }
    return frequency;
}

}  // namespace plixa::stations
