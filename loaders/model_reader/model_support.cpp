/*
 * Bridges the loader's C++ code to Python objects: late lookups, membership tests, datetime
 * conversions and the closing of datasets. DatasetCloser moves its dataset out before closing it,
 * so an explicit close() that raises leaves nothing for the destructor to close again. The
 * destructor closes what is still held and swallows any error, since throwing during unwinding
 * would end the process.
 */
#include "model_support.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/netcdf_lock.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/time.hpp"

namespace plixa::model_reader {
py::object utils_attr(const char* name) { return import_now("plixa.py.utils").attr(name); }

bool has_coord(py::handle ds, const char* name) { return contains_name(ds.attr("coords"), name); }

bool has_dim(py::handle ds, const char* name) { return contains_name(ds.attr("dims"), name); }

bool given(py::handle value) {
    if (value.is_none()) return false;
    // Length goes before truth because a numpy array of several elements raises when asked for its
    // truth value.
    if (py::hasattr(value, "__len__")) return py::len(value) > 0;
    return truthy(value);
}

bool is_datetime_array(py::handle values) {
    return cached_attr("numpy", "issubdtype")(values.attr("dtype"),
                                              cached_attr("numpy", "datetime64"))
        .cast<bool>();
}

std::string time_text(std::int64_t nanoseconds) {
    if (nanoseconds == kNaT) return "NaT";
    return py_str(cached_attr("pandas", "Timestamp")(nanoseconds));
}

py::object as_datetime64(const Array<std::int64_t>& nanoseconds) {
    return nanoseconds.attr("view")("datetime64[ns]");
}

void DatasetCloser::close() {
    py::object ds = std::move(ds_);
    if (!ds) return;
    if (netcdf_) {
        // Scoped to this branch, so other formats do not wait for NetCDF work.
        NetcdfLockGuard lock;
        ds.attr("close")();
    } else {
        ds.attr("close")();
    }
}

DatasetCloser::~DatasetCloser() {
    if (!ds_) return;
    py::error_scope keep_error;  // a failure in flight stays the one reported
    try {
        close();
    } catch (...) {
        // Closing after a failure is a courtesy; the first failure is reported.
    }
}

}  // namespace plixa::model_reader
