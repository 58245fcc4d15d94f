#include "time_decoding.hpp"

#include <datetime.h>
#include <pybind11/numpy.h>

#include <cmath>
#include <vector>

#include "civil_time.hpp"
#include "plixa/core.hpp"
#include "station_kernels.hpp"

namespace plixa::obs_reader {
namespace {

void ensure_datetime_api() {
    static bool imported = false;
    if (!imported) {
        PyDateTime_IMPORT;
        if (PyDateTimeAPI == nullptr) throw py::error_already_set();
        imported = true;
    }
}

[[noreturn]] void raise_stamp_error(StampError error, const CivilTime& parts) {
    std::string text = stamp_error_text(error, parts);
    if (error == StampError::out_of_bounds) {
        py::handle type = cached_attr("pandas.errors", "OutOfBoundsDatetime");
        PyErr_SetString(type.ptr(), text.c_str());
        throw py::error_already_set();
    }
    throw py::value_error(text);
}

std::int64_t long_attr(PyObject* object, PyObject* name) {
    PyObject* value = PyObject_GetAttr(object, name);
    if (value == nullptr) throw py::error_already_set();
    long long number = PyLong_AsLongLong(value);
    Py_DECREF(value);
    if (number == -1 && PyErr_Occurred()) throw py::error_already_set();
    return number;
}

struct DateFieldNames {
    py::str year{"year"}, month{"month"}, day{"day"}, hour{"hour"}, minute{"minute"},
        second{"second"};
};

const DateFieldNames& field_names() {
    static const auto* names = new DateFieldNames();  // kept for the process
    return *names;
}

py::object datetime_index(Array<std::int64_t>& stamps) {
    py::object as_datetime = stamps.attr("view")("datetime64[ns]");
    return cached_attr("pandas", "DatetimeIndex")(as_datetime);
}

// Time values as int64 nanoseconds (NaT as kNaT).
Array<std::int64_t> stamps_of(py::handle times) {
    return datetime_ns(times);
}

}  // namespace

py::object dates_to_timestamps(py::handle dates) {
    ensure_datetime_api();
    py::object objects =
        cached_attr("numpy", "asarray")(dates, py::arg("dtype") = "object").attr("ravel")();
    auto array = py::reinterpret_borrow<py::array>(objects);
    const py::ssize_t n = array.size();
    Array<std::int64_t> stamps(n);
    std::int64_t* out = stamps.mutable_data();
    PyObject* const* items = static_cast<PyObject* const*>(array.data());
    const DateFieldNames& names = field_names();

    for (py::ssize_t i = 0; i < n; ++i) {
        PyObject* date = items[i];
        CivilTime parts;
        if (PyDateTime_Check(date)) {
            parts = {PyDateTime_GET_YEAR(date),        PyDateTime_GET_MONTH(date),
                     PyDateTime_GET_DAY(date),         PyDateTime_DATE_GET_HOUR(date),
                     PyDateTime_DATE_GET_MINUTE(date), PyDateTime_DATE_GET_SECOND(date)};
        } else if (PyObject_HasAttr(date, names.year.ptr())) {
            // cftime dates of the non-real-world calendars.
            parts = {long_attr(date, names.year.ptr()),   long_attr(date, names.month.ptr()),
                     long_attr(date, names.day.ptr()),    long_attr(date, names.hour.ptr()),
                     long_attr(date, names.minute.ptr()), long_attr(date, names.second.ptr())};
        } else {
            py::object stamp = cached_attr("pandas", "Timestamp")(py::handle(date));
            out[i] = stamp.attr("value").cast<std::int64_t>();
            continue;
        }
        StampError error = timestamp_ns(parts, out[i]);
        if (error != StampError::none) raise_stamp_error(error, parts);
    }
    return datetime_index(stamps);
}

namespace {

// Whole-number times as int64: netCDF4 converts integers in about two
// thirds of the time it takes for floats, and to the same dates.
py::object as_integers_when_whole(py::object flat) {
    py::object dtype = flat.attr("dtype");
    if (py_str(dtype.attr("kind")) != "f") return flat;
    Array<double> values = as_array<double>(flat);
    ConstSpan<double> view = span(values);
    bool whole;
    {
        py::gil_scoped_release release;
        whole = all_whole_numbers(view.data, static_cast<std::size_t>(view.size));
    }
    return whole ? flat.attr("astype")("int64") : flat;
}

}  // namespace

py::object decode_since_times(py::handle values, py::handle units, py::handle calendar) {
    py::object flat = as_integers_when_whole(cached_attr("numpy", "ravel")(values));
    // Real-world calendars come back as datetime objects, whose fields are
    // read without a Python call; the dates are the same either way.
    py::object dates = cached_attr("netCDF4", "num2date")(
        flat, units, calendar, py::arg("only_use_cftime_datetimes") = false);
    return dates_to_timestamps(dates);
}

bool times_all_identical(py::handle times) {
    Array<std::int64_t> stamps = stamps_of(times);
    if (stamps.size() < 2) return false;
    ConstSpan<std::int64_t> view = span(stamps);
    py::gil_scoped_release release;
    return all_times_identical(view.data, static_cast<std::size_t>(view.size));
}

double mean_time_step_seconds(py::handle times) {
    Array<std::int64_t> stamps = stamps_of(times);
    ConstSpan<std::int64_t> view = span(stamps);
    py::gil_scoped_release release;
    return mean_step_seconds(view.data, static_cast<std::size_t>(view.size));
}

py::object add_months_to_reference(py::handle reference, py::handle raw_values) {
    const std::int64_t base =
        cached_attr("pandas", "Timestamp")(reference).attr("value").cast<std::int64_t>();
    Array<double> raw = as_array<double>(cached_attr("numpy", "ravel")(raw_values));
    const py::ssize_t n = raw.size();
    Array<std::int64_t> stamps(n);
    std::int64_t* out = stamps.mutable_data();
    const double* in = raw.data();
    for (py::ssize_t i = 0; i < n; ++i) {
        if (std::isnan(in[i])) throw py::value_error("cannot convert float NaN to integer");
        if (std::isinf(in[i])) {
            PyErr_SetString(PyExc_OverflowError, "cannot convert float infinity to integer");
            throw py::error_already_set();
        }
        const double truncated = std::trunc(in[i]);
        const std::int64_t months = std::fabs(truncated) > 9e15
                                        ? (truncated > 0 ? INT64_MAX / 2 : -(INT64_MAX / 2))
                                        : static_cast<std::int64_t>(truncated);
        CivilTime parts;
        StampError error = add_months(base, months, out[i], parts);
        if (error != StampError::none) raise_stamp_error(error, parts);
    }
    return datetime_index(stamps);
}

}  // namespace plixa::obs_reader
