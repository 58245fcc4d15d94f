#include "csv_units.hpp"

#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/utf8.hpp"

namespace plixa::io {
namespace {

// The record, one entry per file: its real path to [the file's stamp, units
// or None, table or None, the table's bytes]. Kept on the module, so that it
// lives as long as the module; tables kept later come later.
py::dict record() {
    py::module_ module = own_module();
    if (!py::hasattr(module, "_csv_units")) module.attr("_csv_units") = py::dict();
    return module.attr("_csv_units");
}

py::str key_of(const std::string& file_name) {
    return cached_attr("os.path", "realpath")(str_from_utf8(file_name));
}

// What tells the file from any later one at its path (device, inode,
// modification time in ns, size), or None when it cannot be looked at.
py::object stamp_of(const py::str& path) {
    return guarded(
        [&]() -> py::object {
            py::object status = cached_attr("os", "stat")(path);
            return py::make_tuple(status.attr("st_dev"), status.attr("st_ino"),
                                  status.attr("st_mtime_ns"), status.attr("st_size"));
        },
        [](const Failure&) -> py::object { return py::none(); });
}

constexpr int kStamp = 0, kUnits = 1, kTable = 2, kBytes = 3;

// The entry of the file as it is now: a fresh one when the file changed
// since; None when the file cannot be looked at (its entry goes).
py::object current_entry(py::dict& kept, const py::str& key) {
    py::object stamp = stamp_of(key);
    if (stamp.is_none()) {
        if (kept.contains(key)) PyDict_DelItem(kept.ptr(), key.ptr());
        return py::none();
    }
    if (kept.contains(key)) {
        py::list entry = kept[key];
        if (equals(entry[kStamp], stamp)) return std::move(entry);
    }
    py::list entry;
    for (py::object value :
         {stamp, py::object(py::none()), py::object(py::none()), py::object(py::int_(0))})
        entry.append(value);
    kept[key] = entry;
    return std::move(entry);
}

// The entry kept for the file as it still is, or None.
py::object kept_entry(const std::string& file_name) {
    py::dict kept = record();
    py::str key = key_of(file_name);
    if (!kept.contains(key)) return py::none();
    py::list entry = kept[key];
    if (!equals(entry[kStamp], stamp_of(key))) return py::none();
    return std::move(entry);
}

void drop_if_empty(py::dict& kept, py::handle key, const py::list& entry) {
    if (entry[kUnits].is_none() && entry[kTable].is_none()) PyDict_DelItem(kept.ptr(), key.ptr());
}

}  // namespace

void remember_csv_units(const std::string& file_name, const py::object& variable_units) {
    py::dict kept = record();
    py::str key = key_of(file_name);
    py::object found = current_entry(kept, key);
    if (found.is_none()) return;
    py::list entry = found;
    if (variable_units.is_none() || !truthy(variable_units)) {
        entry[kUnits] = py::none();
    } else {
        py::dict units;
        for (auto item : variable_units.attr("items")())
            units[py::str(item.cast<py::tuple>()[0])] = item.cast<py::tuple>()[1];
        entry[kUnits] = units;
    }
    drop_if_empty(kept, key, entry);
}

py::object remembered_csv_units(const std::string& file_name) {
    py::object entry = kept_entry(file_name);
    if (entry.is_none() || entry[py::int_(kUnits)].is_none()) return py::none();
    return py::dict(entry[py::int_(kUnits)].attr("copy")());
}

void remember_csv_table(const std::string& file_name, py::object table, std::size_t bytes) {
    py::dict kept = record();
    py::str key = key_of(file_name);
    py::object found = current_entry(kept, key);
    if (found.is_none()) return;
    py::list entry = found;
    entry[kTable] = py::none();
    entry[kBytes] = py::int_(0);
    if (!table.is_none() && bytes <= kTableBudget / 2) {
        // Kept last; the tables kept longest go while the budget is exceeded.
        PyDict_DelItem(kept.ptr(), key.ptr());
        std::size_t held = bytes;
        for (auto item : kept) held += item.second.cast<py::list>()[kBytes].cast<std::size_t>();
        for (auto item : py::list(kept.attr("items")())) {
            if (held <= kTableBudget) break;
            py::list other = item.cast<py::tuple>()[1];
            held -= other[kBytes].cast<std::size_t>();
            other[kTable] = py::none();
            other[kBytes] = py::int_(0);
            drop_if_empty(kept, item.cast<py::tuple>()[0], other);
        }
        entry[kTable] = std::move(table);
        entry[kBytes] = py::int_(bytes);
        kept[key] = entry;
    }
    drop_if_empty(kept, key, entry);
}

py::object remembered_csv_table(const std::string& file_name) {
    py::object entry = kept_entry(file_name);
    if (entry.is_none() || entry[py::int_(kTable)].is_none()) return py::none();
    return entry[py::int_(kTable)].attr("copy")(py::arg("deep") = true);
}

}  // namespace plixa::io
