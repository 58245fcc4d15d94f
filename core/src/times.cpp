/*
 * Converts dates and CF "since" numbers to int64 nanosecond stamps and selects stamps by a date
 * window. Decoding first tries a C++ route that works on a flat buffer without the GIL and returns
 * nothing for input it does not take; decode_since_times then turns to netCDF4, whose dates are
 * read field by field and checked for range. Decoded results are flat whatever the shape of the
 * input, and missing entries become NaT.
 */
#include "plixa/core/times.hpp"

#include <datetime.h>

#include "plixa/core/imports.hpp"
#include "plixa/core/text.hpp"

namespace plixa {
namespace {

// The datetime C macros work through a pointer that is null until this import, so this must run
// before any of them is used.
void ensure_datetime_api() {
    static bool imported = false;
    if (!imported) {
        PyDateTime_IMPORT;
        // The import macro returns nothing, so a null pointer is the only sign of failure. The
        // flag is set after this test, and a failed import is tried again on the next call.
        if (PyDateTimeAPI == nullptr) throw py::error_already_set();
        imported = true;
    }
}

std::int64_t long_attr(PyObject* object, PyObject* name) {
    PyObject* value = PyObject_GetAttr(object, name);
    if (value == nullptr) throw py::error_already_set();
    long long number = PyLong_AsLongLong(value);
    Py_DECREF(value);
    // -1 is both a possible value and the error result, so only a pending Python error tells them
    // apart.
    if (number == -1 && PyErr_Occurred()) throw py::error_already_set();
    return number;
}

// Attribute names built once, so that reading a long array of dates does not create six strings
// for each date.
struct DateFieldNames {
    py::str year{"year"}, month{"month"}, day{"day"}, hour{"hour"}, minute{"minute"},
        second{"second"};
};

const DateFieldNames& field_names() {
    static const auto* names = new DateFieldNames();  // kept for the process
    return *names;
}

// Whole-number times as int64: netCDF4 converts integers in about two
// thirds of the time it takes for floats, and to the same dates.
py::object as_integers_when_whole(py::object flat) {
    py::object dtype = flat.attr("dtype");
    if (py_str(dtype.attr("kind")) != "f") return flat;
    Array<double> values = as_array<double>(flat);
    const double* data = values.data();
    const py::ssize_t n = values.size();
    // One fraction, NaN or infinity keeps the whole array as floats: NaN differs from itself, and
    // infinity fails the bounds. From 2^53 on a double cannot hold every integer, so such values
    // stay floats too. An empty array counts as whole.
    bool whole = true;
    {
        // The loop touches only the raw buffer, which values keeps alive, so other Python threads
        // may run meanwhile.
        py::gil_scoped_release release;
        constexpr double kExact = 9007199254740992.0;  // 2^53
        for (py::ssize_t i = 0; i < n && whole; ++i)
            whole = data[i] == std::trunc(data[i]) && data[i] < kExact && data[i] > -kExact;
    }
    return whole ? flat.attr("astype")("int64") : flat;
}

}  // namespace

std::int64_t timestamp_value(py::handle value) {
    return cached_attr("pandas", "Timestamp")(value).attr("value").cast<std::int64_t>();
}

py::object datetime_index(const Array<std::int64_t>& stamps) {
    // The view relabels the same 64-bit numbers without arithmetic, so the stamps must already be
    // nanoseconds.
    py::object as_datetime = stamps.attr("view")("datetime64[ns]");
    return cached_attr("pandas", "DatetimeIndex")(as_datetime);
}

// Gives one flag for each stamp; kept may be null when the caller does not need the number
// selected.
Array<bool> mask_in_window(py::handle times, const DateWindow& window, std::size_t* kept) {
    Array<std::int64_t> stamps = datetime_ns(times);
    Array<bool> keep(stamps.size());
    ConstSpan<std::int64_t> in = span(stamps);
    // The output pointer is taken while the GIL is held, because mutable_data works on the Python
    // array.
    bool* out = keep.mutable_data();
    std::size_t count;
    {
        py::gil_scoped_release release;
        count = select_in_window(in.data, static_cast<std::size_t>(in.size), window, out);
    }
    if (kept != nullptr) *kept = count;
    return keep;
}

// Leaves by an exception on each path. Out-of-range dates raise the pandas class, so Python code
// that catches the pandas error catches this one too.
void raise_stamp_error(StampError error, const CivilTime& parts) {
    std::string text = stamp_error_text(error, parts);
    if (error == StampError::out_of_bounds) {
        py::handle type = cached_attr("pandas.errors", "OutOfBoundsDatetime");
        PyErr_SetString(type.ptr(), text.c_str());
        throw py::error_already_set();
    }
    throw py::value_error(text);
}

namespace {

// The whole-second stamps of converted dates, flattened (see dates_to_timestamps).
Array<std::int64_t> stamps_of_dates(py::handle dates) {
    ensure_datetime_api();
    // The object dtype makes each element a PyObject pointer, and ravel lays them out in one
    // contiguous run, which the plain indexing below relies on.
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
            // Microseconds and any time zone are not read: 12:00:00.9 gives the stamp of 12:00:00.
            parts = {PyDateTime_GET_YEAR(date),        PyDateTime_GET_MONTH(date),
                     PyDateTime_GET_DAY(date),         PyDateTime_DATE_GET_HOUR(date),
                     PyDateTime_DATE_GET_MINUTE(date), PyDateTime_DATE_GET_SECOND(date)};
        } else if (PyObject_HasAttr(date, names.year.ptr())) {
            // cftime dates of the non-real-world calendars.
            parts = {long_attr(date, names.year.ptr()),   long_attr(date, names.month.ptr()),
                     long_attr(date, names.day.ptr()),    long_attr(date, names.hour.ptr()),
                     long_attr(date, names.minute.ptr()), long_attr(date, names.second.ptr())};
        } else {
            // Items with no date fields, such as strings, are left for pandas to read.
            out[i] = timestamp_value(date);
            continue;
        }
        StampError error = timestamp_ns(parts, out[i]);
        // The first date that cannot be a stamp ends the whole conversion; no partial result is
        // returned.
        if (error != StampError::none) raise_stamp_error(error, parts);
    }
    return stamps;
}

bool is_ascii_text(py::handle value) {
    return py::isinstance<py::str>(value) && PyUnicode_IS_ASCII(value.ptr());
}

// The values as one flat numpy array, masked entries of floats as NaN;
// nothing for masked integers (netCDF4 reads their mask itself).
std::optional<py::array> flat_numbers(py::handle values) {
    py::object flat = cached_attr("numpy", "ravel")(values);
    if (cached_attr("numpy.ma", "isMaskedArray")(flat).cast<bool>()) {
        // Integers have no NaN that could mark a masked entry, so the caller is told to use
        // another route.
        if (py_str(flat.attr("dtype").attr("kind")) != "f") return std::nullopt;
        flat = flat.attr("filled")(cached_attr("numpy", "nan"));
    }
    return py::reinterpret_borrow<py::array>(cached_attr("numpy", "asarray")(flat));
}

// The stamps array must have as many elements as flat, since the decoder writes through its raw
// pointer. Returns the decoder's verdict; on false the stamps are not to be used.
template <class T>
bool decode_buffer(const py::array& flat, const CfSinceUnits& units, CfCalendar calendar,
                   CfPrecision precision, Array<std::int64_t>& stamps, std::size_t* absent) {
    Array<T> numbers = as_array<T>(flat);
    ConstSpan<T> in = span(numbers);
    std::int64_t* out = stamps.mutable_data();
    // Declared last, so the GIL is held again before the numbers array above is released.
    py::gil_scoped_release release;
    return decode_cf_times(in.data, static_cast<std::size_t>(in.size), units, calendar, precision,
                           out, absent);
}

// netCDF4's decoding of the values that are present; NaN and masked entries
// are NaT (netCDF4 itself refuses NaN).
py::object decode_through_netcdf4(py::handle values, py::handle units, py::handle calendar) {
    py::handle numpy = cached_module("numpy");
    py::object flat = numpy.attr("ravel")(values);
    // getmaskarray gives a full array of flags even for input without a mask, so the steps below
    // need no special case.
    py::object missing = cached_attr("numpy.ma", "getmaskarray")(flat);
    py::object data = cached_attr("numpy.ma", "getdata")(flat);
    // Only floats can hold NaN, and isnan would fail on some other types.
    if (py_str(data.attr("dtype").attr("kind")) == "f")
        missing = missing.attr("__or__")(numpy.attr("isnan")(data));
    py::object present = missing.attr("__invert__")();
    const bool complete = numpy.attr("all")(present).cast<bool>();
    // Missing entries are removed first, so a NaN among whole numbers does not prevent the faster
    // integer form.
    py::object numbers = as_integers_when_whole(complete ? data : data[present]);
    // Real-world calendars come back as datetime objects, whose fields are
    // read without a Python call; the dates are the same either way.
    py::object dates = cached_attr("netCDF4", "num2date")(
        numbers, units, calendar, py::arg("only_use_cftime_datetimes") = false);
    Array<std::int64_t> found = stamps_of_dates(dates);
    if (complete) return datetime_index(found);
    Array<std::int64_t> stamps(py::len(flat));
    // Every slot starts as NaT and only the present ones are overwritten. For 0, NaN, 2 in days
    // since 2000-01-01, netCDF4 sees 0 and 2, and the result is 1 January, NaT, 3 January.
    stamps.attr("fill")(kNaT);
    stamps[present] = found;
    return datetime_index(stamps);
}

}  // namespace

py::object dates_to_timestamps(py::handle dates) { return datetime_index(stamps_of_dates(dates)); }

// An empty result means that this route does not take the input, not that the input is wrong; the
// caller may still decode it another way.
std::optional<Array<std::int64_t>> decode_since_stamps(py::handle values, py::handle units,
                                                       py::handle calendar, CfPrecision precision,
                                                       std::size_t* absent) {
    if (!is_ascii_text(units) || !is_ascii_text(calendar)) return std::nullopt;
    const std::optional<CfSinceUnits> parsed = parse_cf_since_units(utf8_view(units));
    const std::optional<CfCalendar> kind = cf_calendar(utf8_view(calendar));
    if (!parsed || !kind) return std::nullopt;
    std::optional<py::array> flat = flat_numbers(values);
    if (!flat) return std::nullopt;
    const py::dtype dtype = flat->dtype();
    const char type = dtype.kind();
    Array<std::int64_t> stamps(flat->size());
    bool decoded = false;
    std::size_t left_out = 0;
    // Counts into a local, so a decode that is declined half way leaves the caller's total as it
    // was.
    std::size_t* counted = absent ? &left_out : nullptr;
    // Wider floats would lose digits as doubles, and 8-byte unsigned integers can exceed int64,
    // while 4-byte ones, up to 4294967295, fit. Those and the remaining types, such as objects,
    // stay undecoded.
    if (type == 'f' && dtype.itemsize() <= 8)
        decoded = decode_buffer<double>(*flat, *parsed, *kind, precision, stamps, counted);
    else if (type == 'i' || (type == 'u' && dtype.itemsize() < 8))
        decoded = decode_buffer<std::int64_t>(*flat, *parsed, *kind, precision, stamps, counted);
    if (!decoded) return std::nullopt;
    // Adds to the total and does not set it, so a caller can sum over several calls but must start
    // it at zero.
    if (absent) *absent += left_out;
    return stamps;
}

py::object decode_since_times(py::handle values, py::handle units, py::handle calendar,
                              std::size_t* absent) {
    // Asks for whole seconds because the datetime fields read on the netCDF4 route carry no
    // fractions either.
    if (std::optional<Array<std::int64_t>> stamps =
            decode_since_stamps(values, units, calendar, CfPrecision::whole_seconds, absent))
        return datetime_index(*stamps);
    return decode_through_netcdf4(values, units, calendar);
}

}  // namespace plixa
