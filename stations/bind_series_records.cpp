// StationSeries, the records of station value extraction: dicts whose
// "time" and value entries are made lists when something first reads them.
// Every way of reading a dict's values goes through the methods below (dict
// itself would hand out the columns); keys, length and membership need no
// list and stay dict's own.
#include <pybind11/pybind11.h>

#include "plixa/core/classes.hpp"
#include "series_records.hpp"
#include "stations_bindings.hpp"

namespace plixa::stations {

namespace {

py::handle dict_type() { return reinterpret_cast<PyObject*>(&PyDict_Type); }

// Makes the entry `key` of `self` a list when it is still a column.
void build(py::handle self, py::handle key) {
    PyObject* value = PyDict_GetItemWithError(self.ptr(), key.ptr());
    if (value == nullptr) {
        if (PyErr_Occurred()) throw py::error_already_set();
        return;
    }
    if (station_column(value) == nullptr) return;
    py::object built = built_entry(value);
    if (PyDict_SetItem(self.ptr(), key.ptr(), built.ptr()) != 0) throw py::error_already_set();
}

void build_all(py::handle self) {
    py::list columns;
    PyObject *key, *value;
    Py_ssize_t at = 0;
    while (PyDict_Next(self.ptr(), &at, &key, &value))
        if (station_column(value) != nullptr) columns.append(key);
    for (py::handle key : columns) build(self, key);
}

}  // namespace

void register_series_records(py::module_& m) {
    py::class_<StationColumn>(m, "_StationColumn").def("__repr__", [](const StationColumn& column) {
        return std::string("<") + (column.kind == StationColumn::Kind::times ? "times" : "values") +
               " of a station series, not made a list yet>";
    });

    py::object cls = define_class(
        m, "StationSeries", dict_type(),
        "One station's series of a station value extraction: a dict with every key of the\n"
        "station's record, \"site_id\" as text, \"time\" (a list of time stamps) and the\n"
        "variable (a list of floats), the two lists made when first read.");
    define_method(cls, "__getitem__", [](py::object self, py::object key) {
        build(self, key);
        return py::object(dict_type().attr("__getitem__")(self, key));
    });
    define_method(
        cls, "get",
        [](py::object self, py::object key, py::object fallback) {
            build(self, key);
            return py::object(dict_type().attr("get")(self, key, fallback));
        },
        py::arg("key"), py::arg("default") = py::none());
    define_method(
        cls, "pop",
        [](py::object self, py::object key, py::args fallback) {
            build(self, key);
            return py::object(dict_type().attr("pop")(self, key, *fallback));
        },
        py::arg("key"));
    define_method(
        cls, "setdefault",
        [](py::object self, py::object key, py::object fallback) {
            build(self, key);
            return py::object(dict_type().attr("setdefault")(self, key, fallback));
        },
        py::arg("key"), py::arg("default") = py::none());
    // Everything that reads all values (and dict(self), {**self}, which take
    // the keys and __getitem__ once __iter__ is not dict's own).
    for (const char* name : {"items", "values", "copy", "popitem", "__repr__"})
        define_method(cls, name, [name](py::object self) {
            build_all(self);
            return py::object(dict_type().attr(name)(self));
        });
    define_method(cls, "__iter__",
                  [](py::object self) { return py::iter(dict_type().attr("keys")(self)); });
    for (const char* name : {"__eq__", "__ne__", "__or__", "__ror__"})
        define_method(cls, name, [name](py::object self, py::object other) {
            build_all(self);
            if (is_station_series(other)) build_all(other);
            return py::object(dict_type().attr(name)(self, other));
        });
}

}  // namespace plixa::stations
