/*
 * Keeps station series as C++ columns and turns them into Python lists on demand.
 * station_series_record puts StationColumn handles into a dict, and built_entry later resolves
 * such a handle through the SeriesColumns it shares. raw_entries and station_column give access to
 * the handles without building a list.
 */
#include "series_records.hpp"

#include "dataset_support.hpp"
#include "plixa/core/module.hpp"

namespace plixa::stations {

// Growing stations_ can move its elements, so a reference from values() must not be held across an
// add.
std::size_t SeriesColumns::add(Times times, std::vector<double> values) {
    stations_.push_back({std::move(times), std::move(values)});
    return stations_.size() - 1;
}

py::object SeriesColumns::stamp(std::int64_t ns) {
    auto it = stamps_.find(ns);
    if (it != stamps_.end()) return it->second;
    return stamps_.emplace(ns, timestamp_of(ns)).first->second;
}

py::list SeriesColumns::stamp_list(std::size_t station) {
    const std::vector<std::int64_t>& times = *stations_[station].times;
    // Keyed by the vector's address, which stays unique because stations_ keeps each axis alive.
    // Equal axes in separate vectors get separate lists but share their stamps.
    auto it = stamp_lists_.find(&times);
    if (it == stamp_lists_.end()) {
        py::list stamps(times.size());
        for (std::size_t i = 0; i < times.size(); ++i) {
            py::object made = stamp(times[i]);
            // PyList_SET_ITEM takes over the reference, hence release().
            PyList_SET_ITEM(stamps.ptr(), static_cast<py::ssize_t>(i), made.release().ptr());
        }
        it = stamp_lists_.emplace(&times, std::move(stamps)).first;
    }
    // A shallow copy: changes to the returned list don't reach the cached one, while the Timestamp
    // objects are shared.
    PyObject* copy = PyList_GetSlice(it->second.ptr(), 0, PY_SSIZE_T_MAX);
    if (copy == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::list>(copy);
}

bool is_station_series(py::handle record) {
    return py::isinstance(record, own_global("StationSeries"));
}

std::vector<std::pair<py::object, py::object>> raw_entries(py::handle record) {
    std::vector<std::pair<py::object, py::object>> entries;
    PyObject *key, *value;
    Py_ssize_t at = 0;
    // PyDict_Next lends its references, so each entry takes its own. The dict must not change size
    // during the walk.
    while (PyDict_Next(record.ptr(), &at, &key, &value))
        entries.emplace_back(py::reinterpret_borrow<py::object>(key),
                             py::reinterpret_borrow<py::object>(value));
    return entries;
}

const StationColumn* station_column(py::handle value) {
    if (!py::isinstance<StationColumn>(value)) return nullptr;
    // Points into the Python object, so it is valid only while value is alive.
    return &value.cast<const StationColumn&>();
}

py::object built_entry(py::handle value) {
    const StationColumn* column = station_column(value);
    if (column == nullptr) return py::reinterpret_borrow<py::object>(value);
    SeriesColumns& columns = *column->columns;
    if (column->kind == StationColumn::Kind::times) return columns.stamp_list(column->station);
    const std::vector<double>& values = columns.values(column->station);
    py::list numbers(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        PyObject* number = PyFloat_FromDouble(values[i]);
        if (number == nullptr) throw py::error_already_set();
        PyList_SET_ITEM(numbers.ptr(), static_cast<py::ssize_t>(i), number);
    }
    return std::move(numbers);
}

py::object station_series_record(const py::handle& record, py::handle site_id, py::handle value_key,
                                 std::shared_ptr<SeriesColumns> columns, std::size_t station) {
    py::object series = own_global("StationSeries")();
    // Copied first, so that the entries set below replace the record's own.
    if (PyDict_Update(series.ptr(), record.ptr()) != 0) throw py::error_already_set();
    series[py::str("site_id")] = site_id;
    // This handle copies the shared pointer and the next one moves it; the other way round, this
    // one would hold null.
    series[py::str("time")] = StationColumn{columns, station, StationColumn::Kind::times};
    series[value_key] = StationColumn{std::move(columns), station, StationColumn::Kind::values};
    return series;
}

}  // namespace plixa::stations
