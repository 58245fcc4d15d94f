/*
 * Helpers for the Python datasets and time values that station code handles: membership tests, a
 * search for the time dimension, conversion of times to and from int64 nanoseconds, and argument
 * checks. The work is done by numpy and pandas through cached_attr, and the functions share no
 * state of their own.
 */
#include "dataset_support.hpp"

#include "plixa/core/arrays.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/strings.hpp"
#include "plixa/pure/time.hpp"

namespace plixa::stations {

bool has_variable(py::handle ds, py::handle name) { return contains(ds.attr("variables"), name); }
bool has_dimension(py::handle ds, py::handle name) { return contains(ds.attr("dims"), name); }
bool has_coordinate(py::handle ds, py::handle name) { return contains(ds.attr("coords"), name); }
bool has_variable(py::handle ds, const char* name) { return has_variable(ds, py::str(name)); }
bool has_dimension(py::handle ds, const char* name) { return has_dimension(ds, py::str(name)); }

py::list dimension_names(py::handle ds) { return py::list(ds.attr("dims")); }

std::vector<std::string> variable_dimensions(py::handle ds, py::handle name) {
    std::vector<std::string> dims;
    py::object names = ds[name].attr("dims");
    for (py::handle dim : names) dims.push_back(py::str(dim));
    return dims;
}

bool holds_datetimes(py::handle array) {
    // Matches date-times of any unit, so datetime64[s] counts here although datetime_nanoseconds
    // takes its short path only for datetime64[ns].
    return truthy(cached_attr("numpy", "issubdtype")(array.attr("dtype"),
                                                     cached_attr("numpy", "datetime64")));
}

// Goes through the dimensions in the dataset's own order and returns the name of the first whose
// values are date-times, or None if there is none.
py::object first_datetime_dimension(py::handle ds) {
    for (py::handle dim : dimension_names(ds))
        if (holds_datetimes(ds[dim])) return py::reinterpret_borrow<py::object>(dim);
    return py::none();
}

py::object dataset_source(py::handle ds, py::handle fallback) {
    return ds.attr("encoding").attr("get")("source", fallback);
}

py::object to_datetime(py::handle values) { return cached_attr("pandas", "to_datetime")(values); }

std::vector<std::int64_t> datetime_nanoseconds(py::handle values) {
    // Date-times already (a datetime64[ns] array or column): their numbers.
    if (py::hasattr(values, "dtype") &&
        py::str(values.attr("dtype")).cast<std::string>() == "datetime64[ns]") {
        // The view reads the same 64-bit values as integers without converting them, and ravel
        // flattens any shape to one dimension.
        py::object numbers = cached_attr("numpy", "asarray")(values).attr("view")("int64");
        Array<std::int64_t> ns = as_array<std::int64_t>(numbers.attr("ravel")());
        // Copied into the vector, so the result does not depend on the array staying alive.
        return {ns.data(), ns.data() + ns.size()};
    }
    // Everything else, such as strings or date-times of another unit, is parsed by pandas first.
    py::object index = cached_attr("pandas", "DatetimeIndex")(to_datetime(values));
    Array<std::int64_t> ns = datetime_ns(index);
    return {ns.data(), ns.data() + ns.size()};
}

// The way back from datetime_nanoseconds for one value: 0 gives 1970-01-01 00:00, and the kNaT
// marker gives pandas' NaT.
py::object timestamp_of(std::int64_t ns) {
    if (ns == kNaT) return py::reinterpret_borrow<py::object>(cached_attr("pandas", "NaT"));
    return cached_attr("pandas", "Timestamp")(py::int_(ns));
}

py::object to_float(py::handle value) { return py::float_(as_double(value)); }

// Python's int, float and bool all pass this test; strings and None do not.
bool is_real_number(py::handle value) {
    return py::isinstance(value, cached_attr("numbers", "Real"));
}

void require_argument(bool ok, const char* name, const char* expected, py::handle value) {
    if (!ok)
        throw py::type_error(std::string(name) + " must be " + expected + ", got " +
                             type_name(value));
}

}  // namespace plixa::stations
