// What the parts of the model loader share: the module's own late-bound
// names, dataset membership tests, time values between numpy and C++, and
// closing a dataset that a failing step leaves open.
#pragma once
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

#include "plixa/core/arrays.hpp"
#include "plixa/core/errors.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/pure/strings.hpp"

namespace plixa::model_reader {
namespace py = pybind11;

// An attribute of plixa.py.model_reader as it is now: the names the module
// binds when it loads (resolve_variable_ver0d, print_metadata, ...) are
// looked up at the time of the call, as a Python module's globals are.
inline py::object module_attr(const char* name) { return own_global(name); }

// An attribute of plixa.py.utils looked up at the time of the call (the
// names the loader takes lazily).
py::object utils_attr(const char* name);

// `name in container` (a mapping's keys, a tuple of dimension names, ...).
inline bool contains_name(py::handle container, py::handle name) {
    return contains(container, name);
}
inline bool contains_name(py::handle container, const char* name) {
    return contains(container, name);
}

bool has_coord(py::handle ds, const char* name);  // name in ds.coords
bool has_dim(py::handle ds, const char* name);    // name in ds.dims

// An argument given and not empty: not None, and of non-zero length when it
// has one (a region box, an output folder).
bool given(py::handle value);

// Whether a numpy array holds datetime64 values.
bool is_datetime_array(py::handle values);

// str(pandas.Timestamp(nanoseconds)): "2020-01-01 06:00:00".
std::string time_text(std::int64_t nanoseconds);

// int64 nanoseconds viewed as a datetime64[ns] array (the array is kept).
py::object as_datetime64(const Array<std::int64_t>& nanoseconds);

// traceback.print_exception of a captured failure, to sys.stderr as it is now.
inline void print_traceback(const Failure& failure) { plixa::print_traceback(failure.value); }

// Closes a dataset when the scope that opened it is left by a failure, so no
// file stays open; `release()` hands the dataset on instead. NetCDF datasets
// are closed under the NetCDF lock.
class DatasetCloser {
public:
    explicit DatasetCloser(bool netcdf) : netcdf_(netcdf) {}
    ~DatasetCloser();
    DatasetCloser(const DatasetCloser&) = delete;
    DatasetCloser& operator=(const DatasetCloser&) = delete;

    void hold(py::object ds) { ds_ = std::move(ds); }
    const py::object& dataset() const { return ds_; }
    py::object release() { return std::move(ds_); }
    void close();  // closes now (a failure to close raises)

private:
    bool netcdf_;
    py::object ds_;
};

}  // namespace plixa::model_reader
