#include "csv_units.hpp"

#include "plixa/core.hpp"

namespace plixa::io {
namespace {

// The record, one entry per file: its real path to (modification time in ns,
// size, units). Kept on the module, so that it lives as long as the module.
py::dict record() {
    py::object module = py::module_::import("plixa.py.io");
    if (!py::hasattr(module, "_csv_units")) module.attr("_csv_units") = py::dict();
    return module.attr("_csv_units");
}

py::str key_of(const std::string& file_name) {
    return cached_attr("os.path", "realpath")(str_from_utf8(file_name));
}

// (modification time in ns, size) of the file, or None when it cannot be
// looked at.
py::object stamp_of(const py::str& path) {
    return guarded(
        [&]() -> py::object {
            py::object status = cached_attr("os", "stat")(path);
            return py::make_tuple(status.attr("st_mtime_ns"), status.attr("st_size"));
        },
        [](const Failure&) -> py::object { return py::none(); });
}

}  // namespace

void remember_csv_units(const std::string& file_name, const py::object& variable_units) {
    py::dict kept = record();
    py::str key = key_of(file_name);
    py::object stamp = stamp_of(key);
    if (variable_units.is_none() || !truthy(variable_units) || stamp.is_none()) {
        if (kept.contains(key)) PyDict_DelItem(kept.ptr(), key.ptr());
        return;
    }
    py::dict units;
    for (auto item : variable_units.attr("items")())
        units[py::str(item.cast<py::tuple>()[0])] = item.cast<py::tuple>()[1];
    kept[key] = py::make_tuple(stamp, units);
}

py::object remembered_csv_units(const std::string& file_name) {
    py::dict kept = record();
    py::str key = key_of(file_name);
    if (!kept.contains(key)) return py::none();
    py::tuple entry = kept[key];
    if (!equals(entry[0], stamp_of(key))) return py::none();
    return py::dict(entry[1].attr("copy")());
}

}  // namespace plixa::io
