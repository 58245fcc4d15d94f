// The station series of one station value extraction, held as columns: per
// station its time axis (shared by every station whose series the same
// datasets' time axes make) and its values as float64. The records handed
// out are `StationSeries`: dicts holding every key of the station record,
// whose "time" and value entries stay columns until something reads them,
// and are then made the lists of time stamps and floats the records
// promise, once. The station layer's own steps (the series file) read the
// columns and never make the lists.
#pragma once
#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace plixa::stations {
namespace py = pybind11;

// The columns of one call's stations, and the time stamps made from them
// (one per instant, shared by every list that holds it).
class SeriesColumns {
public:
    using Times = std::shared_ptr<const std::vector<std::int64_t>>;

    // Adds a station's series; returns its number.
    std::size_t add(Times times, std::vector<double> values);
    const std::vector<std::int64_t>& times(std::size_t station) const {
        return *stations_[station].times;
    }
    const std::vector<double>& values(std::size_t station) const {
        return stations_[station].values;
    }
    // The pandas Timestamp of an instant, made once. Needs the GIL.
    py::object stamp(std::int64_t ns);
    // A new list of the Timestamps of a station's time axis: each record
    // gets a list of its own, copied from the one list made per axis. Needs
    // the GIL.
    py::list stamp_list(std::size_t station);

private:
    struct Series {
        Times times;
        std::vector<double> values;
    };
    std::vector<Series> stations_;
    std::unordered_map<std::int64_t, py::object> stamps_;
    std::unordered_map<const std::vector<std::int64_t>*, py::list> stamp_lists_;
};

// A record's entry that is still a column.
struct StationColumn {
    enum class Kind { times, values };
    std::shared_ptr<SeriesColumns> columns;
    std::size_t station = 0;
    Kind kind = Kind::values;
};

// The StationSeries record of `station`: a copy of `record` with "site_id"
// set to `site_id`, and "time" and `value_key` as columns. Needs the GIL.
py::object station_series_record(const py::handle& record, py::handle site_id, py::handle value_key,
                                 std::shared_ptr<SeriesColumns> columns, std::size_t station);

// Whether `record` is a StationSeries.
bool is_station_series(py::handle record);

// The entries of a StationSeries as they are, columns left columns, in the
// record's order.
std::vector<std::pair<py::object, py::object>> raw_entries(py::handle record);

// The column an entry still is, or null (a value of any other kind).
const StationColumn* station_column(py::handle value);

// The entry as the record promises it: a column made a list (not kept: the
// caller holds the record), anything else as it is.
py::object built_entry(py::handle value);

}  // namespace plixa::stations
