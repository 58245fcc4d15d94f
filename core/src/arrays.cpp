#include "plixa/core/arrays.hpp"

#include "plixa/core/imports.hpp"

namespace plixa {

Array<double> series_values(py::handle series) {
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
