#include "loader_support.hpp"

#include <vector>

#include "plixa/core.hpp"

namespace plixa::obs_reader {
py::object join_path(py::handle first, py::handle second) {
    return cached_attr("os.path", "join")(first, second);
}

py::object join_path(py::handle first, py::handle second, py::handle third) {
    return cached_attr("os.path", "join")(first, second, third);
}

bool is_directory(py::handle path) {
    return cached_attr("os.path", "isdir")(path).cast<bool>();
}

py::list list_directory(py::handle path) {
    return py::list(cached_attr("os", "listdir")(path));
}

std::string base_name(py::handle path) {
    return py_str(cached_attr("os.path", "basename")(path));
}

std::optional<py::object> find_directory_ignoring_case(py::handle parent,
                                                       const std::string& lower_name) {
    for (py::handle entry : list_directory(parent)) {
        if (py_lower(py_str(entry)) != lower_name) continue;
        py::object candidate = join_path(parent, entry);
        if (is_directory(candidate)) return py::reinterpret_borrow<py::object>(entry);
    }
    return std::nullopt;
}

void require_period_bound(py::handle value, const char* argument) {
    bool missing = value.is_none();
    if (!missing) {
        py::object is_nat = cached_attr("pandas", "isna")(value);
        missing = py::isinstance<py::bool_>(is_nat) && is_nat.cast<bool>();
    }
    if (missing)
        throw py::value_error(std::string(argument) +
                              " is required: give the period bound as a date-time value, not " +
                              py_repr(value));
}

std::string format_date(py::handle value, const char* format) {
    return py_str(value.attr("strftime")(format));
}

RegionBox unpack_region_bounds(py::handle bounds) {
    std::vector<py::object> held = unpack_exactly(bounds, 4);
    double values[4];
    for (int i = 0; i < 4; ++i) {
        values[i] = PyFloat_AsDouble(held[i].ptr());
        if (values[i] == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    }
    return {values[0], values[1], values[2], values[3]};
}

std::pair<py::object, py::object> unpack_two(py::handle value) {
    std::vector<py::object> items = unpack_exactly(value, 2);
    return {items[0], items[1]};
}

void print_traceback(py::handle exception) {
    py::object file = cached_module("sys").attr("stderr");
    cached_attr("traceback", "print_exception")(
        exception.get_type(), exception, exception.attr("__traceback__"), py::arg("file") = file);
}

}  // namespace plixa::obs_reader
