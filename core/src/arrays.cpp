#include "plixa/core/arrays.hpp"

#include "plixa/core/imports.hpp"

namespace plixa {

Array<double> series_values(py::handle series) {
    // float64 data hold their missing values as NaN already; to_numpy with a
    // na_value would test every value for missing first (tens of
    // microseconds per call even for a few values).
    py::object dtype = py::getattr(series, "dtype", py::none());
    if (py::isinstance<py::dtype>(dtype) && dtype.attr("kind").cast<char>() == 'f' &&
        dtype.attr("itemsize").cast<int>() == 8)
        return as_array<double>(series.attr("to_numpy")());
    // to_numpy turns pandas' missing markers (NA, NaT, None) into NaN.
    py::object values = series.attr("to_numpy")(py::arg("dtype") = "float64",
                                                py::arg("na_value") = cached_attr("numpy", "nan"));
    return as_array<double>(values);
}

Array<std::int64_t> datetime_ns(py::handle values) {
    py::object asarray = py::reinterpret_borrow<py::object>(cached_attr("numpy", "asarray"));
    py::object as_datetime = asarray(values, py::arg("dtype") = "datetime64[ns]");
    return as_array<std::int64_t>(as_datetime.attr("view")("int64"));
}

}  // namespace plixa
