// The station time-series file: one row per station, value key and step (or
// averaged period), each row filling only its own value column; the columns
// filled from the records in one pass, then one table for io.save_data.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "dataset_support.hpp"
#include "period_means.hpp"
#include "plixa/core/gc.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/paths.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/periods.hpp"
#include "plixa/pure/strings.hpp"
#include "plixa/pure/time.hpp"
#include "series_records.hpp"
#include "station_files.hpp"
#include "table_columns.hpp"
#include "time_values.hpp"

namespace plixa::stations {

namespace {

// The columns that frame() fills itself. save_table() leaves a value key of the same name out of
// the value columns, as it would otherwise replace the fixed column in the dict.
const char* const kBaseColumns[] = {"time", "site_id",     "site_name",    "lat",
                                    "lon",  "elevation_m", "average_type", "n_valid"};

// Missing means None or a NaN float. Python floats, numpy's float64 among them, take the quick
// check, and other numpy floats such as float32 take the slower one. Text, integers and booleans
// count as present.
bool is_missing(py::handle value) {
    if (value.is_none()) return true;
    if (PyFloat_Check(value.ptr())) return std::isnan(PyFloat_AS_DOUBLE(value.ptr()));
    if (py::isinstance(value, cached_attr("numpy", "floating")))
        return std::isnan(as_double(value));
    return false;
}

// Tells a lone value from a series or a nested structure. None is not ruled out here, so
// add_record() tests for it separately.
bool is_single_value(py::handle value) {
    return PyBool_Check(value.ptr()) || is_text(value) || is_real_number(value) ||
           py::isinstance(value, cached_attr("numbers", "Number")) ||
           py::isinstance(value, cached_attr("numpy", "bool_"));
}

// Booleans are turned away first, because Python's bool is a subclass of int and would pass
// PyLong_Check.
bool is_number_result(py::handle value) {
    return !PyBool_Check(value.ptr()) && (PyLong_Check(value.ptr()) || PyFloat_Check(value.ptr()) ||
                                          py::isinstance(value, cached_attr("numpy", "number")));
}

// The rows of one file, column by column.
class SeriesTable {
public:
    // Held once per station and named by index from its rows, so the growth of the vectors does
    // not disturb the link. These objects own the references that frame() reads as bare pointers.
    struct Station {
        py::object site_id, site_name, lat, lon, elevation;
    };

    std::size_t add_station(Station station) {
        stations_.push_back(std::move(station));
        return stations_.size() - 1;
    }
    // Gives the index of a key, adding it at first sight. Keys "o3", "no2", "o3" give 0, 1, 0, and
    // keys_ keeps the order of first sight. A key asked for here is listed by keys() even if no
    // row is ever added for it.
    std::size_t column(const std::string& key) {
        auto [it, added] = column_of_.try_emplace(key, keys_.size());
        if (added) keys_.push_back(key);
        return it->second;
    }
    // `value` must not be a null handle, since a null object marks a row whose value is in
    // `number`. Python's None is a real object and is fine.
    void add_row(std::size_t station, std::size_t column, py::object time, py::handle value,
                 py::handle average_type, std::int64_t n_valid) {
        rows_.push_back({station, column, std::move(time),
                         py::reinterpret_borrow<py::object>(value),
                         py::reinterpret_borrow<py::object>(average_type), n_valid});
    }
    // A row whose value is a float read from a buffer.
    void add_number_row(std::size_t station, std::size_t column, py::object time, double value,
                        py::handle average_type, std::int64_t n_valid) {
        rows_.push_back({station, column, std::move(time), py::object(),
                         py::reinterpret_borrow<py::object>(average_type), n_valid, value});
    }
    std::size_t size() const { return rows_.size(); }
    const std::vector<std::string>& keys() const { return keys_; }

    // The table with the columns in `order` (value columns by key).
    py::object frame(const std::vector<std::string>& value_order) const {
        // Builds one full-length column per key, and each row sets a cell only in its own, so the
        // other value columns stay unset at that row. The bare pointers gathered below stay valid
        // because rows_ and stations_ hold the references throughout.
        const std::size_t n = rows_.size();
        std::vector<PyObject*> time(n), site_id(n), site_name(n), average(n);
        CellColumn lat(n), lon(n), elevation(n);
        py::array_t<std::int64_t> n_valid(static_cast<py::ssize_t>(n));
        std::vector<CellColumn> values(keys_.size(), CellColumn(n));
        for (std::size_t i = 0; i < n; ++i) {
            const Row& row = rows_[i];
            const Station& s = stations_[row.station];
            time[i] = row.time.ptr();
            site_id[i] = s.site_id.ptr();
            site_name[i] = s.site_name.ptr();
            average[i] = row.average_type.ptr();
            lat.set(i, s.lat);
            lon.set(i, s.lon);
            elevation.set(i, s.elevation);
            n_valid.mutable_data()[i] = row.n_valid;
            // Tests for a null pointer, not for Python truth, so a value of 0 or "" still goes
            // through this branch.
            if (row.value)
                values[row.column].set(i, row.value);
            else
                values[row.column].set_number(i, row.number);
        }
        // The order of insertion into this dict is the order of the columns in the DataFrame:
        // fixed columns, value columns, then the averaging and its count.
        py::dict columns;
        columns["time"] = object_column(time);
        columns["site_id"] = object_column(site_id);
        columns["site_name"] = object_column(site_name);
        columns["lat"] = lat.to_array();
        columns["lon"] = lon.to_array();
        columns["elevation_m"] = elevation.to_array();
        for (const std::string& key : value_order)
            columns[py::str(key)] = values[column_of_.at(key)].to_array();
        columns["average_type"] = object_column(average);
        columns["n_valid"] = n_valid;
        return cached_attr("pandas", "DataFrame")(columns);
    }

private:
    struct Row {
        std::size_t station;
        std::size_t column;
        py::object time;
        py::object value;  // empty: `number` holds the value
        py::object average_type;
        std::int64_t n_valid;
        double number = 0.0;
    };
    std::vector<Station> stations_;
    std::vector<Row> rows_;
    std::vector<std::string> keys_;
    std::map<std::string, std::size_t> column_of_;
};

// What one save shares among its row makers: the request, the key names, the averaging choice and
// the work buffers. It refers to the request without copying it, so the request must outlive it.
struct Context {
    const SeriesFile& r;
    py::object tavg;
    bool step_rows;  // "raw" and "mean": list series step by step
    py::object mean_word = py::str("mean");
    TimeTexts times{};
    py::object time_key{}, lat_key{}, lon_key{};
    // Set when the averaging is the platform's own compute_time_average (not
    // replaced) and quiet: its periods are then computed here directly.
    std::optional<AveragePeriod> own_period{};
    // Buffers reused from series to series. period_means() clears `means` at its start and
    // float_values() resizes `numbers`, so their contents hold only until the next series is
    // averaged.
    PeriodMeans means{};
    std::vector<double> numbers{};
};

// The platform's compute_time_average, as the module bound it when loaded.
bool is_platform_averaging(py::handle function) {
    // A callable that is not a plain Python function, such as a class instance put in its place,
    // is refused before its names are read.
    if (!PyFunction_Check(function.ptr())) return false;
    py::object module = py::getattr(function, "__module__", py::none());
    py::object name = py::getattr(function, "__qualname__", py::none());
    return text_equals(module, "plixa.py.utils") && text_equals(name, "compute_time_average");
}

// The values of a list as floats, when every one is a float.
bool float_values(py::handle value_list, std::vector<double>& out) {
    // The unchecked list macros need `value_list` to be a real list, which add_value_rows() has
    // tested before this is reached.
    const py::ssize_t n = PyList_GET_SIZE(value_list.ptr());
    out.resize(static_cast<std::size_t>(n));
    for (py::ssize_t i = 0; i < n; ++i) {
        PyObject* v = PyList_GET_ITEM(value_list.ptr(), i);
        // Only exact floats pass. One integer, None or numpy scalar sends the whole series to the
        // Python averaging instead, and `out` is then partly filled and must not be used.
        if (!PyFloat_CheckExact(v)) return false;
        out[static_cast<std::size_t>(i)] = PyFloat_AS_DOUBLE(v);
    }
    return true;
}

// The times of a list series: a list (or index, or array) of date-times;
// anything else gives no times.
void series_times(Context& c, py::handle time_entry, std::vector<std::int64_t>& ns, bool coerce) {
    // Cleared first, so None or an entry of another type leaves no times, and the step rows of
    // such a series come to none.
    ns.clear();
    if (time_entry.is_none()) return;
    if (PyList_Check(time_entry.ptr())) {
        c.times.convert(time_entry, ns, coerce);
    } else if (py::isinstance(time_entry, cached_attr("pandas", "Index")) ||
               py::isinstance<py::array>(time_entry) || PyTuple_Check(time_entry.ptr())) {
        // An index, array or tuple is copied into a list first, so that both branches hand
        // convert() a list.
        c.times.convert(py::list(py::reinterpret_borrow<py::object>(time_entry)), ns, coerce);
    }
}

// Step rows of a series still held as columns: no list is made.
void add_column_step_rows(Context& c, SeriesTable& table, std::size_t station,
                          const StationColumn& times, const StationColumn& values,
                          const std::string& key) {
    // These are references into the columns, so no Python list or float is made for the values.
    const std::vector<std::int64_t>& ns = times.columns->times(times.station);
    const std::vector<double>& numbers = values.columns->values(values.station);
    // The shorter side decides: 5 times and 3 values give 3 rows. A NaN value still gets its row,
    // with n_valid 0.
    const std::size_t n = std::min(ns.size(), numbers.size());
    const std::size_t column = table.column(key);
    for (std::size_t i = 0; i < n; ++i)
        table.add_number_row(station, column, c.times.text(ns[i]), numbers[i], c.tavg,
                             std::isnan(numbers[i]) ? 0 : 1);
}

void add_step_rows(Context& c, SeriesTable& table, std::size_t station, const std::string& id,
                   const std::string& key, py::handle time_entry, py::handle value_list) {
    std::vector<std::int64_t> ns;
    series_times(c, time_entry, ns, true);
    // As with columns, steps beyond the shorter of the two lists get no row.
    const std::size_t n = std::min<std::size_t>(ns.size(), PyList_GET_SIZE(value_list.ptr()));
    const std::size_t column = table.column(key);
    std::size_t left_out = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Steps without a time are counted rather than reported one by one, so a long series gives
        // a single warning at the end.
        if (ns[i] == kNaT) {
            ++left_out;
            continue;
        }
        // A borrowed reference, valid because the caller holds the list. add_row() takes a
        // reference of its own.
        py::handle value(PyList_GET_ITEM(value_list.ptr(), static_cast<py::ssize_t>(i)));
        // An exact float is stored as a plain double. Anything else keeps its object, so an
        // integer or a text is handed to its column as it is.
        if (PyFloat_CheckExact(value.ptr())) {
            const double v = PyFloat_AS_DOUBLE(value.ptr());
            table.add_number_row(station, column, c.times.text(ns[i]), v, c.tavg,
                                 std::isnan(v) ? 0 : 1);
        } else {
            table.add_row(station, column, c.times.text(ns[i]), value, c.tavg,
                          is_missing(value) ? 0 : 1);
        }
    }
    if (left_out)
        log::warning("Left out " + std::to_string(left_out) + " step(s) of station " + id +
                     ", var=" + key + ": their time is missing or cannot be read.");
}

// Period means of a series still held as columns, when the averaging is the
// platform's own; false otherwise (the lists are made and averaged as any).
bool add_column_averaged_rows(Context& c, SeriesTable& table, std::size_t station,
                              const std::string& id, const StationColumn& times,
                              const StationColumn& values, const std::string& key) {
    const std::vector<std::int64_t>& ns = times.columns->times(times.station);
    const std::vector<double>& numbers = values.columns->values(values.station);
    // This test comes before anything is added to the table, so a false return lets the caller
    // start over with lists without doubling rows.
    if (!c.own_period || ns.size() != numbers.size()) return false;
    const std::size_t column = table.column(key);
    const std::size_t present =
        std::count_if(numbers.begin(), numbers.end(), [](double v) { return !std::isnan(v); });
    // Averaging needs at least two steps and one value that is not NaN. The series still counts as
    // dealt with, so true is returned and the caller does not try the lists; the key stays listed
    // as a column.
    if (numbers.size() < 2 || present == 0) {
        if (c.r.debug)
            log::debug("Station " + id + ", var=" + key +
                       " has insufficient or NaN data for averaging.");
        return true;
    }
    {
        // period_means() works on plain arrays and c.means, without Python objects, so other
        // threads may run meanwhile. The rows below make Python objects and must wait until the
        // block ends and the lock is held again.
        py::gil_scoped_release release;
        period_means(*c.own_period, ns.data(), numbers.data(), numbers.size(), c.means);
    }
    // Periods without any value get a row as well, with a NaN mean and n_valid 0, so a gap in the
    // series shows in the file.
    for (std::size_t k = 0; k < c.means.labels.size(); ++k)
        table.add_number_row(station, column, c.times.text(c.means.labels[k]), c.means.means[k],
                             c.tavg, c.means.counts[k]);
    return true;
}

// Averages a list series directly where the platform's own averaging applies and every value is an
// exact float; otherwise calls the Python function and accepts None, a list of mappings or a
// single number. A failure becomes a warning for this key and the other series go on, but rows
// added before it stay in the table.
void add_averaged_rows(Context& c, SeriesTable& table, std::size_t station, const std::string& id,
                       const std::string& key, py::handle time_list, py::handle value_list) {
    const std::size_t column = table.column(key);
    guarded(
        [&] {
            const std::size_t n = py::len(value_list);
            std::size_t present = 0;
            // A bool adds 0 or 1, so this counts the values that are not missing.
            for (py::handle value : value_list) present += !is_missing(value);
            if (n < 2 || present == 0) {
                if (c.r.debug)
                    log::debug("Station " + id + ", var=" + key +
                               " has insufficient or NaN data for averaging.");
                return 0;
            }
            std::vector<std::int64_t> ns;
            series_times(c, time_list, ns, false);
            // The lengths must agree because period_means() reads both arrays up to n.
            // float_values() comes last, as it walks the whole list and is not needed when an
            // earlier test fails.
            if (c.own_period && ns.size() == n && float_values(value_list, c.numbers)) {
                {
                    py::gil_scoped_release release;
                    period_means(*c.own_period, ns.data(), c.numbers.data(), n, c.means);
                }
                for (std::size_t k = 0; k < c.means.labels.size(); ++k)
                    table.add_number_row(station, column, c.times.text(c.means.labels[k]),
                                         c.means.means[k], c.tavg, c.means.counts[k]);
                return 0;
            }
            // The nanosecond integers are copied into an array and then viewed as datetime64[ns],
            // which reads the same 64 bits as dates with no parsing.
            py::array_t<std::int64_t> raw(static_cast<py::ssize_t>(ns.size()), ns.data());
            py::object converted =
                cached_attr("pandas", "DatetimeIndex")(raw.attr("view")("datetime64[ns]"));
            py::dict data;
            data["time"] = converted;
            data["value"] = value_list;
            py::object result = own_global("compute_time_average")(
                data, py::arg("averaging") = c.tavg, py::arg("data_type") = c.r.data_type,
                py::arg("debug") = c.r.debug);
            if (result.is_none()) return 0;
            if (PyList_Check(result.ptr())) {
                py::list elements = result;
                // Stays true for an empty list, which then gives no rows and no warning. A list
                // with even one other element falls through to the warning below.
                bool all_mappings = true;
                for (py::handle e : elements)
                    all_mappings = all_mappings &&
                                   py::isinstance(e, cached_attr("collections.abc", "Mapping"));
                if (all_mappings) {
                    for (py::handle e : elements) {
                        py::object value = e["value"];
                        const std::int64_t stamp = cached_attr("pandas", "Timestamp")(e["time"])
                                                       .attr("value")
                                                       .cast<std::int64_t>();
                        // The count the function gives is used where there is one. Without it a
                        // row counts as 1, or 0 when its value is missing.
                        const std::int64_t n_valid =
                            truthy(e.attr("__contains__")("n_valid"))
                                ? py::int_(e["n_valid"]).cast<std::int64_t>()
                                : (is_missing(value) ? 0 : 1);
                        table.add_row(station, column, c.times.text(stamp), value, c.tavg, n_valid);
                    }
                    return 0;
                }
            }
            // A single number stands for the whole series, so it becomes one row at the mean of
            // the known times, with the count of all present values.
            if (is_number_result(result)) {
                // Stamps in nanoseconds are near 1.7e18 for present-day dates, so the sum of six
                // would already pass the 64-bit limit of about 9.2e18.
                __int128 sum = 0;
                std::size_t count = 0;
                for (std::int64_t t : ns)
                    if (t != kNaT) sum += t, ++count;
                // The integer division drops the fraction: times 10 and 15 give 12. With no known
                // time the result is kNaT, which also avoids dividing by zero.
                const std::int64_t mean = count ? static_cast<std::int64_t>(sum / count) : kNaT;
                std::int64_t valid = 0;
                for (py::handle value : value_list) valid += !is_missing(value);
                table.add_row(station, column, c.times.text(mean), result, c.tavg, valid);
                return 0;
            }
            if (c.r.debug)
                log::warning("Unexpected format returned by compute_time_average for " + id +
                             ", var=" + key);
            return 0;
        },
        [&](const Failure& failure) {
            log::warning("Failed averaging for station " + id + ", var=" + key + ": " +
                         failure.message());
            return 0;
        });
}

void add_single_row(Context& c, SeriesTable& table, std::size_t station, const std::string& id,
                    const std::string& key, py::handle time_entry, py::handle value) {
    // Stays None when no time is found or its reading fails. The row is added after the guarded
    // block either way, so a bad time does not lose the value.
    py::object text = py::none();
    guarded(
        [&] {
            py::object first = py::none();
            if (PyList_Check(time_entry.ptr()) ||
                py::isinstance(time_entry, cached_attr("pandas", "Index"))) {
                // One value can have only one time, so the first of a list is taken; an empty list
                // leaves None.
                if (py::len(time_entry) > 0) first = time_entry[py::int_(0)];
            } else if (py::isinstance(time_entry, cached_attr("pandas", "Timestamp")) ||
                       is_text(time_entry)) {
                first = py::reinterpret_borrow<py::object>(time_entry);
            }
            if (!first.is_none()) {
                py::object stamp = to_datetime(first);
                // A time that pandas reads as missing is not turned into text.
                if (!truthy(cached_attr("pandas", "isna")(stamp)))
                    text = c.times.text(stamp.attr("value").cast<std::int64_t>());
            }
            return 0;
        },
        [&](const Failure& failure) {
            if (c.r.debug)
                log::warning("Could not parse time for station " + id + ": " + failure.message());
            return 0;
        });
    // The average type is "mean" here whatever averaging was asked for, since a lone value is not
    // averaged again.
    table.add_row(station, table.column(key), text, value, c.mean_word, is_missing(value) ? 0 : 1);
}

std::string lead_column(const SeriesFile& r, const py::object& display) {
    // An empty name tells save_table() that no column is to be moved to the front. Otherwise "o3"
    // gives "o3_obs" with collocation and "o3" without.
    if (display.is_none() || !is_text(display)) return {};
    return py::str(display).cast<std::string>() + (truthy(r.use_collocation) ? "_obs" : "");
}

// A record's time entry as a list, formed once for all its value keys (a
// column makes a new list, and new stamps, each time it is built).
class RecordTimes {
public:
    // The entry is borrowed, so the caller must keep it alive; add_record() does so through its
    // own `time_entry`.
    explicit RecordTimes(py::handle entry) : entry_(entry) {}
    py::handle entry() const { return entry_; }
    py::handle list() {
        // Formed at the first call only, so a record whose keys are all served from columns never
        // pays for the list.
        if (!formed_) {
            list_ = built_entry(entry_);
            formed_ = true;
        }
        return list_;
    }

private:
    py::handle entry_;
    py::object list_;
    bool formed_ = false;
};

// The rows of one value key of a station: from the columns the station
// layer holds where the rows can be made from them, else from lists.
void add_value_rows(Context& c, SeriesTable& table, std::size_t s, const std::string& id,
                    const std::string& key, py::handle held, RecordTimes& record_times) {
    const StationColumn* times = station_column(record_times.entry());
    const StationColumn* numbers = station_column(held);
    // Both entries must be held columns, one of times and one of values. If only one is, for
    // example plain list values beside a held time column, the list path below takes both.
    if (times && numbers && times->kind == StationColumn::Kind::times &&
        numbers->kind == StationColumn::Kind::values) {
        if (c.step_rows) {
            add_column_step_rows(c, table, s, *times, *numbers, key);
            return;
        }
        // False means nothing was added, so control goes on to the lists; true also covers a
        // series with too little data.
        if (add_column_averaged_rows(c, table, s, id, *times, *numbers, key)) return;
    }
    // Any other entry as a list, a column made one.
    py::object value = built_entry(held);
    // A borrowed handle to the list that `record_times` owns and shares among the keys of this
    // record.
    py::handle time_value = record_times.list();
    if (PyList_Check(value.ptr())) {
        if (c.step_rows)
            add_step_rows(c, table, s, id, key, time_value, value);
        else
            add_averaged_rows(c, table, s, id, key, time_value, value);
    } else {
        add_single_row(c, table, s, id, key, time_value, value);
    }
}

// The rows of one station record: its station, then the rows of each of
// its value keys (`excluded` names the keys that hold no values).
void add_record(Context& c, SeriesTable& table, py::handle record,
                const std::vector<py::object>& excluded) {
    // The series of the station layer's own records are read as the
    // columns they are held in.
    const bool columns = is_station_series(record);
    // Owns a reference to each key and value, so the entries stay alive while the rows are made
    // from them.
    std::vector<std::pair<py::object, py::object>> entries;
    if (columns) {
        entries = raw_entries(record);
    } else {
        for (py::handle item : record.attr("items")())
            entries.emplace_back(item[py::int_(0)], item[py::int_(1)]);
    }
    py::object get = record.attr("get");
    py::object time_entry = py::none();
    // The time entry is looked up among the raw entries, not through get(), so that a held column
    // is found still as a column.
    for (const auto& [k, value] : entries)
        if (k.equal(c.time_key)) time_entry = value;
    SeriesTable::Station station{get("site_id"), get("site_name"), get(c.lat_key), get(c.lon_key),
                                 get("elevation")};
    const std::string id = py_str(station.site_id);
    // The value keys are gathered before the station is added, so a record without any leaves no
    // station behind in the table.
    std::vector<std::pair<std::string, py::object>> value_keys;
    for (const auto& [k, value] : entries) {
        bool skip = false;
        for (const py::object& e : excluded) skip = skip || k.equal(e);
        if (skip) continue;
        // Lists, held columns and single values count as value entries. None and nested structures
        // such as a dict are passed over without a message.
        if (PyList_Check(value.ptr()) || station_column(value) != nullptr ||
            (is_single_value(value) && !value.is_none()))
            value_keys.emplace_back(py_str(k), value);
    }
    if (value_keys.empty()) {
        if (c.r.debug) log::warning("No value keys found for station " + id + ". Skipping.");
        return;
    }
    const std::size_t s = table.add_station(station);
    RecordTimes record_times(time_entry);
    for (const auto& [key, held] : value_keys)
        add_value_rows(c, table, s, id, key, held, record_times);
}

// The unit of each value column: the catalogue's unit of the variable the
// column is named after ("" when none is found).
py::object column_units(const SeriesFile& r, const std::vector<std::string>& columns,
                        const std::string& shown) {
    py::dict built;
    for (const std::string& column : columns) {
        // The name up to the first underscore is the first guess, so "o3_obs" looks up "o3"; a
        // name without an underscore is used whole.
        std::string lookup = column.substr(0, column.find('_'));
        // A shown variable that itself holds an underscore would be cut short by that guess. With
        // "pm_2" shown, "pm_2_obs" looks up "pm_2" and not "pm".
        if (!shown.empty() && (column == shown || starts_with(column, shown + "_"))) lookup = shown;
        // Each column is guarded on its own, so one failed lookup gives "" for that column and the
        // rest still get their units.
        built[py::str(column)] = guarded(
            [&]() -> py::object {
                py::object found = own_global("get_var_catalog")(py::arg("data_type") = r.data_type,
                                                                 py::arg("variable") = lookup);
                py::object unit =
                    import_now("plixa.py.style").attr("get_unit_from_mapping")(found, r.data_type);
                return unit.is_none() || !truthy(unit) ? py::object(py::str("")) : unit;
            },
            [&](const Failure&) -> py::object {
                if (r.debug) log::warning("Could not resolve unit for '" + lookup + "'");
                return py::str("");
            });
    }
    return std::move(built);
}

// The table saved through io.save_data with its units; a failure is
// reported and nothing else is written.
void save_table(const SeriesFile& r, const SeriesTable& table, const py::object& base) {
    guarded(
        [&] {
            // None when no variable was given; `shown` is then empty, so every unit is looked up
            // by the first part of its column name and no column is moved ahead.
            py::object display =
                r.variable.is_none()
                    ? py::object(py::none())
                    : py::object(
                          import_now("plixa.py.style").attr("extract_var_from_spec")(r.variable));
            const std::string shown = display.is_none() ? "" : py_str(display);
            std::vector<std::string> columns;
            for (const std::string& key : table.keys())
                if (std::find(std::begin(kBaseColumns), std::end(kBaseColumns), key) ==
                    std::end(kBaseColumns))
                    columns.push_back(key);
            // Units given by the caller are passed on unchanged and the catalogue is not asked.
            py::object units = r.variable_units;
            if (units.is_none())
                units = column_units(r, columns, shown);
            else if (r.debug)
                log::debug("Using provided variable_units: " + py_str(units));
            const std::string lead = lead_column(r, display);
            // Sorting makes the order of the value columns independent of the order in which the
            // stations brought their keys.
            std::sort(columns.begin(), columns.end());
            auto it = std::find(columns.begin(), columns.end(), lead);
            // Moves the lead column to the front and shifts those before it by one, so the rest
            // stay sorted: "a", "b", "o3", "z" with lead "o3" becomes "o3", "a", "b", "z".
            if (!lead.empty() && it != columns.end()) std::rotate(columns.begin(), it, it + 1);
            py::object frame = table.frame(columns);
            own_global("save_data")(frame, base, r.save_format, py::arg("debug") = r.debug,
                                    py::arg("variable_units") = units,
                                    py::arg("global_attributes") = r.global_attributes);
            return 0;
        },
        [&](const Failure& failure) {
            log::error("Failed to save station time series to " + py_str(base) + ": " +
                       failure.message());
            return 0;
        });
}

}  // namespace

// Gathers the rows of all records in one table and only then writes, so the paths are touched only
// if there is something to save. Failures inside averaging, time reading and saving are logged
// where they occur; others, such as one from making the directories, reach the caller.
void save_station_time_series(const SeriesFile& r) {
    // Declared first and so destroyed last, after the table and its rows.
    const GcPause no_collections;
    OperationLog op("save_station_time_series", r.debug);
    if (r.debug) log::debug("Processing data_type: " + py_str(r.data_type) + " ...");
    if (r.station_data.is_none() || !truthy(r.station_data)) {
        log::warning("No station time series data to save.");
        return;
    }
    // An empty dict stands in for a missing mapping, so the lookups below fall back to "time",
    // "lat" and "lon".
    py::object mapping = r.coords_mapping.is_none() ? py::dict() : r.coords_mapping;
    Context c{r, r.time_average,
              text_equals(r.time_average, "raw") || text_equals(r.time_average, "mean")};
    c.time_key = mapping.attr("get")("time", "time");
    c.lat_key = mapping.attr("get")("lat", "lat");
    c.lon_key = mapping.attr("get")("lon", "lon");
    if (r.debug) log::debug("Applying time averaging = " + py_str(r.time_average));
    // With debug on, the Python function is called instead and receives the debug flag. Step rows
    // need no period, and a replaced averaging function must be called for its results to count.
    if (!c.step_rows && !r.debug && is_text(r.time_average) &&
        is_platform_averaging(own_global("compute_time_average")))
        c.own_period = average_period(py::str(r.time_average).cast<std::string>());

    // Both the mapped time key and the plain "time" are listed, since a record can hold either;
    // neither may be taken for a value column.
    const std::vector<py::object> excluded = {
        c.time_key,           py::str("time"), py::str("site_id"), py::str("site_name"),
        py::str("elevation"), c.lat_key,       c.lon_key,          py::str("variable")};
    SeriesTable table;
    for (py::handle record : r.station_data) add_record(c, table, record, excluded);
    // Tested on rows, not stations: a station whose series all came to nothing has been added but
    // has nothing to write.
    if (table.size() == 0) {
        log::warning("No processable data found for this combination of stations and variables.");
        return;
    }
    py::object base = file_base(r.output_base_name, r.suffix);
    make_parent_directories(base);
    save_table(r, table, base);
    op.finish();
}

}  // namespace plixa::stations
