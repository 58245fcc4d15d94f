/*
 * Gives C++ callers Python's own rules for unpacking, membership, equality and lookup. An error
 * from the C API becomes py::error_already_set, so a failing __eq__ or __hash__ is not read as a
 * plain "no". Exact dicts and sets take a direct path; other types, subclasses included, go
 * through their own methods.
 */
#include "plixa/core/objects.hpp"

#include <string>

#include "plixa/core/text.hpp"

namespace plixa {

std::vector<py::object> unpack_exactly(py::handle value, std::size_t count) {
    if (!py::hasattr(value, "__iter__") && !PySequence_Check(value.ptr()))
        throw py::type_error("cannot unpack non-iterable " + type_name(value) + " object");
    std::vector<py::object> items;
    for (py::handle item : py::iter(value)) {
        // Checked before the push, so an endless iterator stops after one surplus item: with count
        // 2, the third item raises.
        if (items.size() == count)
            throw py::value_error("too many values to unpack (expected " + std::to_string(count) +
                                  ")");
        items.push_back(py::reinterpret_borrow<py::object>(item));
    }
    if (items.size() < count)
        throw py::value_error("not enough values to unpack (expected " + std::to_string(count) +
                              ", got " + std::to_string(items.size()) + ")");
    return items;
}

bool contains(py::handle container, py::handle key) {
    PyObject* c = container.ptr();
    int found;
    if (PyDict_CheckExact(c))
        found = PyDict_Contains(c, key.ptr());
    else if (PyAnySet_CheckExact(c))
        found = PySet_Contains(c, key.ptr());
    else
        found = PySequence_Contains(c, key.ptr());
    if (found < 0) throw py::error_already_set();
    return found == 1;
}

bool contains(py::handle container, const char* key) { return contains(container, py::str(key)); }

bool equals(py::handle a, py::handle b) {
    // Identity counts as equal before __eq__ is asked, so a NaN object equals itself here.
    const int equal = PyObject_RichCompareBool(a.ptr(), b.ptr(), Py_EQ);
    if (equal < 0) throw py::error_already_set();
    return equal == 1;
}

py::object get(py::handle mapping, py::handle key, py::handle fallback) {
    if (PyDict_CheckExact(mapping.ptr())) {
        PyObject* found = PyDict_GetItemWithError(mapping.ptr(), key.ptr());
        if (found != nullptr) return py::reinterpret_borrow<py::object>(found);
        // Null means either a missing key or a failed hash or comparison; only the error indicator
        // tells them apart.
        if (PyErr_Occurred()) throw py::error_already_set();
        return py::reinterpret_borrow<py::object>(fallback);
    }
    return mapping.attr("get")(key, fallback);
}

py::object get(py::handle mapping, const char* key, py::handle fallback) {
    return get(mapping, py::str(key), fallback);
}

}  // namespace plixa
