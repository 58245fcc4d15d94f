// The gridded NetCDF branch of the per-file loader: structure and level
// report, forecast steps in hours, and the time axis as base time + step.
#include <optional>
#include <string>

#include "file_decoding.hpp"
#include "model_kernels.hpp"
#include "model_support.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/netcdf_check.hpp"
#include "plixa/core/netcdf_lock.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/times.hpp"
#include "plixa/pure/strings.hpp"
#include "plixa/pure/time.hpp"
#include "time_axis.hpp"

namespace plixa::model_reader {
namespace {

// The corruption check runs before the lock is taken and before xarray touches the file. The guard
// covers the opening alone; because xarray loads values lazily, the netcdf lock is also handed to
// it for the reads that come later.
py::object open_netcdf(py::handle path, bool decode_times, py::object drop_variables = py::none()) {
    refuse_corrupt_netcdf(path);
    NetcdfLockGuard lock;
    return cached_attr("xarray", "open_dataset")(path, py::arg("decode_times") = decode_times,
                                                 py::arg("drop_variables") = drop_variables,
                                                 py::arg("lock") = netcdf_lock());
}

// Taking `.values` may read from the file, as the datasets here are lazy, so the guard is held
// until numpy has the array.
py::object values_of(py::handle variable) {
    NetcdfLockGuard lock;
    return cached_attr("numpy", "asarray")(variable.attr("values"));
}

// The surface level the file's levels give (reported only: the dataset
// keeps every level).
void report_surface_level(py::handle ds, py::handle dims) {
    const char* level = first_name_in(dims, kLevelNames);
    if (level == nullptr) return;
    log::debug(std::string("Pressure/level data detected. Dimension: ") + level);
    guarded(
        [&] {
            py::object values = cached_attr("numpy", "ravel")(values_of(ds[py::str(level)]));
            log::debug(std::string("  ") + level + " values: " + py_str(values));
            if (py::len(values) > 0) log_surface_level("  ", choose_surface_level(level, values));
        },
        [&](const Failure& failure) {
            log::debug("  Surface level not reported: " + failure.message());
        });
}

// `name` may be a dimension or merely a coordinate of the dataset, so has_dim is checked before it
// is used as an axis. `units` is kept beside the hours because decode_gridded_netcdf looks in it
// for " since ".
struct StepAxis {
    std::string name;
    Array<double> hours;
    std::string units;  // lower-cased, stripped; empty for none
};

// The forecast steps of the working variable, or of the dataset, in hours.
std::optional<StepAxis> find_steps(const FileSettings& s, py::handle ds, py::handle working,
                                   const std::string& base) {
    py::object values;
    const char* step = first_name_in(working.attr("dims"), kStepNames);
    if (step != nullptr) {
        // For a dimension without a coordinate xarray answers with the positions 0, 1, 2 and so
        // on; no units are read for it below.
        values = values_of(working[py::str(step)]);
        if (s.debug) log::debug(std::string("Found forecast step dimension: ") + step);
    } else if ((step = first_name_in(ds.attr("coords"), kStepNames)) != nullptr) {
        values = values_of(ds[py::str(step)]);
        if (s.debug) log::debug(std::string("Found forecast step coordinate: ") + step);
    } else {
        return std::nullopt;
    }
    if (s.debug) {
        log::debug(std::string("  ") + step + " values: " + py_str(values));
        log::debug(std::string("Processing forecast data with ") + step + " dimension");
    }

    std::string units;
    // The caller opened the file with decode_times off, so xarray has left the units in `attrs`;
    // decoding would have moved them to `encoding`.
    if (has_coord(ds, step)) {
        py::object attribute = ds[py::str(step)].attr("attrs").attr("get")("units");
        if (!attribute.is_none() && truthy(attribute)) {
            units = py_strip(py_lower(py_str(attribute)));
            if (s.debug) log::debug("  Step units from attribute: " + units);
        }
    }
    StepHours found = netcdf_step_hours(values, units);
    const std::string hours_text = py_str(found.hours);
    switch (found.source) {
        case StepSource::durations:
            if (s.debug) log::debug("  Converted timedelta64 to hours: " + hours_text);
            break;
        case StepSource::unit_word: break;
        case StepSource::small_values:
            if (s.debug) log::debug("  No units attribute - values < 100 suggest hours");
            break;
        case StepSource::medium_values:
            if (s.debug) log::debug("  No units attribute - values < 10000 suggest seconds");
            break;
        case StepSource::huge_values:
            if (s.debug)
                log::debug("  No units attribute - large values (>1e9) suggest nanoseconds");
            break;
        case StepSource::undetermined:
            if (s.debug) log::debug("  WARNING: Could not determine step units, assuming hours");
            break;
    }
    // Only durations and a recognised unit word settle the unit. With the other sources it is a
    // guess, so the warning goes out even without debug, since a wrong guess gives wrong valid
    // times.
    if (found.source != StepSource::durations && found.source != StepSource::unit_word)
        log::warning("Forecast steps '" + std::string(step) + "' of " + base +
                     " carry no unit: taken as " + guessed_unit_name(found.source) +
                     " from the size of the values");
    if (s.debug) log::debug("  Forecast steps (hours): " + hours_text);
    return StepAxis{step, std::move(found.hours), units};
}

// The base time of the steps: a base_time coordinate, a single time, the
// instant every time less its step gives, or else the first time less the
// first step when that falls on a synoptic hour, else the first time.
std::optional<std::int64_t> base_time(const FileSettings& s, py::handle ds, const StepAxis& steps,
                                      const std::string& base) {
    if (has_coord(ds, "base_time")) {
        py::object values = cached_attr("numpy", "ravel")(values_of(ds["base_time"]));
        if (py::len(values) > 0) {
            const std::int64_t found = timestamp_value(values[py::int_(0)]);
            if (s.debug) log::debug("  Found base_time coordinate: " + time_text(found));
            return found;
        }
    }
    py::object values = cached_attr("numpy", "ravel")(values_of(ds["time"]));
    if (!is_datetime_array(values))
        throw py::value_error("the times of " + base +
                              " are not date-times, so forecast steps cannot be added to them");
    Array<std::int64_t> times = datetime_ns(values);
    const std::size_t n = static_cast<std::size_t>(times.size());
    if (n == 0) return std::nullopt;
    const std::int64_t first = times.data()[0];
    // A lone time is taken as the base whatever the steps are: 00:00 with steps 0, 6 and 12 keeps
    // 00:00 as base.
    if (n == 1) {
        if (s.debug) log::debug("  Using single time coordinate as base_time: " + time_text(first));
        return first;
    }
    // Times and steps can be paired only when they are equally many. Times 06:00, 12:00, 18:00
    // with steps 6, 12, 18 all give 00:00. With 06:00 and 13:00 for steps 6 and 12 the bases 00:00
    // and 01:00 differ, so the first pair alone is tried, and its 00:00 is accepted as a synoptic
    // hour.
    if (n == static_cast<std::size_t>(steps.hours.size())) {
        std::optional<std::int64_t> common = common_base_time(times.data(), steps.hours.data(), n);
        if (!common) {
            const std::optional<std::int64_t> offset = hours_to_nanos(steps.hours.data()[0]);
            if (offset && first != kNaT && at_synoptic_hour(first - *offset))
                common = first - *offset;
        }
        if (common) {
            if (s.debug) log::debug("  Calculated base_time: " + time_text(*common));
            return common;
        }
    }
    if (s.debug) log::debug("  Using first time as base_time: " + time_text(first));
    return first;
}

// The step dimension becomes the one time axis, holding the valid times;
// the step values stay as a coordinate along it.
py::object apply_valid_times(const FileSettings& s, py::object ds, const StepAxis& steps,
                             std::int64_t base_instant, const std::string& base) {
    // One base instant gives one valid time per step, so the result fits as a coordinate along the
    // step dimension: base 12:00 with steps 0, 3, 6 gives 12:00, 15:00, 18:00.
    Array<std::int64_t> base_array(1);
    base_array.mutable_data()[0] = base_instant;
    py::object valid = valid_times(as_datetime64(base_array), steps.hours);
    if (s.debug) {
        log::debug("  Calculated valid times from base_time + step");
        if (py::len(valid) > 0)
            log::debug("  Valid time range: " + py_str(valid[py::int_(0)]) + " to " +
                       py_str(valid[py::int_(py::len(valid) - 1)]));
    }
    // A time coordinate lying along the steps is no dimension and passes by. A time dimension
    // beside the steps must have length one, since a single axis cannot hold several base times
    // each with its own steps. Taking index 0 then removes that dimension, so time 1 by step 9
    // becomes step 9.
    if (steps.name != "time" && has_dim(ds, "time")) {
        const py::ssize_t n = ds.attr("sizes")["time"].cast<py::ssize_t>();
        if (n != 1)
            throw py::value_error("the time axis of " + base + " holds " + std::to_string(n) +
                                  " base times beside its forecast steps '" + steps.name +
                                  "'; only one base time per file can be turned into valid times");
        py::dict first;
        first["time"] = 0;
        ds = ds.attr("isel")(first);
    }
    if (contains_name(ds.attr("variables"), "time")) ds = ds.attr("drop_vars")("time");
    // `time` is first assigned along the steps and then swapped in as their dimension; swapped
    // before that, the axis would have no valid times to take as its coordinate.
    py::dict time;
    time["time"] = py::make_tuple(steps.name, valid);
    py::dict swap;
    swap[py::str(steps.name)] = "time";
    return ds.attr("assign_coords")(time).attr("swap_dims")(swap);
}

void report_decoded_times(py::handle ds) {
    py::object values = cached_attr("numpy", "ravel")(values_of(ds["time"]));
    const py::ssize_t n = py::len(values);
    log::debug("  Time coordinate after decoding:");
    log::debug("    First 5 times: " + py_str(values[py::slice(0, 5, 1)]));
    if (n > 5) log::debug("    Last 3 times: " + py_str(values[py::slice(n - 3, n, 1)]));
}

}  // namespace

// The file is opened twice. The first opening leaves times undecoded, so that the raw step units
// and calendar can be read, and gives the summary; the second decodes the times, leaving out the
// variables handled apart. Returns None after an error line when there are no data variables, and
// otherwise a dataset still backed by the open file, which closing the dataset releases.
py::object decode_gridded_netcdf(const FileSettings& s, py::handle path, const std::string& base) {
    if (s.debug) log::debug("Loading gridded NetCDF file: " + py_str(path));
    DatasetCloser structure(true);
    structure.hold(open_netcdf(path, false));
    const py::object& first = structure.dataset();
    py::object summary;
    {
        NetcdfLockGuard lock;
        summary = module_attr("summarize_model_data_dataset")(first, s.data_type, path,
                                                              py::arg("debug") = s.debug);
    }
    if (s.debug) report_structure(first, "");

    py::list data_vars(first.attr("data_vars"));
    if (data_vars.empty()) {
        log::error("No data variables found in " + py_str(path));
        structure.close();
        return py::none();
    }
    // The first data variable stands for the whole file: its dimensions decide which levels are
    // reported and where steps are looked for first.
    py::object working = first[data_vars[0]];
    if (s.debug) report_surface_level(first, working.attr("dims"));
    std::optional<StepAxis> steps = find_steps(s, first, working, base);
    // Times on a noleap, all_leap or 360_day calendar: decoded here onto the
    // standard calendar (xarray would keep them as cftime dates, which the
    // period and the station series cannot compare).
    std::optional<CalendarTimes> calendar_times = other_calendar_times(first);
    structure.close();

    // Steps counted "since" something ("hours since start") are no dates:
    // time decoding would fail on them, and their hours are known by now.
    py::list dropped;
    // The units were lower-cased, so "Hours since start" is dropped while plain "hours" is not.
    // Only the variable goes; the dimension stays with the data that use it, so has_dim below
    // still finds it.
    if (steps && contains(steps->units, " since ")) dropped.append(steps->name);
    if (calendar_times) dropped.append("time");
    py::object drop = dropped.empty() ? py::object(py::none()) : py::object(py::tuple(dropped));
    DatasetCloser decoded(true);
    decoded.hold(open_netcdf(path, true, drop));
    py::object ds = decoded.dataset();
    // This comes before base_time, which reads `ds["time"]`; that variable was dropped at the
    // opening when calendar times are in use.
    if (calendar_times) ds = with_calendar_times(ds, *calendar_times, base);
    if (s.debug && has_coord(ds, "time")) report_decoded_times(ds);
    if (steps && has_coord(ds, "time")) {
        std::optional<std::int64_t> found = base_time(s, ds, *steps, base);
        // A step that is only a scalar coordinate has no dimension to turn into the time axis, so
        // the decoded times stay. They also stay when the file holds no times and thus gives no
        // base.
        if (found && has_dim(ds, steps->name.c_str()))
            ds = apply_valid_times(s, ds, *steps, *found, base);
    }

    ds.attr("attrs")["metadata"] = summary;
    py::object meta_dir = metadata_folder(s);
    if (!meta_dir.is_none()) {
        NetcdfLockGuard lock;
        module_attr("export_metadata")(py::arg("ds") = ds, py::arg("file") = base,
                                       py::arg("meta_dir") = meta_dir, py::arg("debug") = s.debug);
    }
    // Until here a failure leaves the closing to `decoded`; from the release on it belongs to the
    // dataset returned.
    py::object opened = decoded.release();
    // The dataset handed on closes the file of the one opened.
    if (!ds.is(opened)) ds.attr("set_close")(opened.attr("close"));
    return ds;
}

}  // namespace plixa::model_reader
