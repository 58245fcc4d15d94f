/*
 * Turns a pandas table of station rows into a dict from site id to that site's entry of metadata,
 * times and values. Both map functions start with sites_of, which numbers the sites and times and
 * has site_slices arrange the row numbers per site; for_each_site then hands each site's rows to a
 * callback that builds the entry. collocated_site_map fills its entries with Python lists read
 * through ColumnReader, while plain_site_map cuts pandas Series out of the table. Sites enter the
 * dict in order of first appearance.
 */
#include "site_series_map.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "figure_support.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "site_slices.hpp"

namespace plixa::series_charts {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The cells of one table column as Python objects, read from its buffer:
// float64 and int64 columns give Python floats and ints, object columns
// their objects; any other kind goes through pandas.
class ColumnReader {
public:
    // The dtype's text picks the storage: at most one of the three optionals is set, and with none
    // set the other methods fall back to pandas.
    explicit ColumnReader(py::object column) : column_(std::move(column)) {
        std::string dtype = py_str(column_.attr("dtype"));
        if (dtype == "float64") {
            floats_ = as_array<double>(column_.attr("to_numpy")());
        } else if (dtype == "int64") {
            ints_ = as_array<std::int64_t>(column_.attr("to_numpy")());
        } else if (dtype == "object") {
            objects_ = column_.attr("to_numpy")();
        }
    }

    // `row` is a position in the table, not an index label, which is why the fallback uses iat.
    py::object cell(std::size_t row) const {
        if (floats_) return py::float_(floats_->data()[row]);
        if (ints_) return py::int_(ints_->data()[row]);
        if (objects_) return object_at(row);
        return column_.attr("iat")[py::int_(row)];
    }

    // Gives the cells in the order of `rows`, so a site's time-sorted rows yield a time-sorted
    // list.
    py::list list(const std::size_t* rows, std::size_t count) const {
        if (!floats_ && !ints_ && !objects_) {
            Array<std::int64_t> positions(static_cast<py::ssize_t>(count));
            // take also works by position, so the row numbers can be passed on whatever index the
            // table has.
            for (std::size_t i = 0; i < count; ++i) positions.mutable_at(i) = rows[i];
            return column_.attr("take")(positions).attr("tolist")();
        }
        py::list cells(count);
        for (std::size_t i = 0; i < count; ++i) {
            PyObject* item;
            if (floats_)
                item = PyFloat_FromDouble(floats_->data()[rows[i]]);
            else if (ints_)
                item = PyLong_FromLongLong(ints_->data()[rows[i]]);
            else
                item = object_at(rows[i]).release().ptr();
            // A null item means that the Python call failed and set its error. Throwing here is
            // fine for the half-filled list, as its deallocation skips empty slots.
            if (item == nullptr) throw py::error_already_set();
            // PyList_SET_ITEM takes over the reference, so each branch above has to supply one
            // that it owns; hence the release() for objects.
            PyList_SET_ITEM(cells.ptr(), static_cast<py::ssize_t>(i), item);
        }
        return cells;
    }

    // Whether every cell of the rows is missing (NaN, None, NaT).
    bool all_missing(const std::size_t* rows, std::size_t count) const {
        // Float columns are tested on the buffer and stop at the first value found; the other
        // kinds build a list and ask pandas.
        if (floats_) {
            for (std::size_t i = 0; i < count; ++i)
                if (!std::isnan(floats_->data()[rows[i]])) return false;
            return true;
        }
        return truthy(cached_attr("pandas", "isna")(list(rows, count)).attr("all")());
    }

private:
    py::object object_at(std::size_t row) const {
        // The array keeps its own reference to the cell, so borrowing adds a new one for the
        // caller.
        PyObject* item = static_cast<PyObject* const*>(objects_->data())[row];
        return py::reinterpret_borrow<py::object>(item);
    }

    py::object column_;
    std::optional<Array<double>> floats_;
    std::optional<Array<std::int64_t>> ints_;
    std::optional<py::array> objects_;
};

// The sites of a table in order of first appearance, each with its rows
// sorted by time.
struct TableSites {
    py::list ids;                  // one per site, missing ids included
    std::vector<bool> missing_id;  // such a site matches no row
    // order holds row numbers, and begin[s] to begin[s + 1] bounds the part that belongs to site
    // s.
    SiteSlices slices;
    // The time object of each row: one object per distinct time.
    std::vector<py::object> time_objects;  // by time code
    // Doubles as the index into time_objects and, copied in sites_of, as the sort rank of the row.
    Array<std::int64_t> time_codes;        // per row, -1 for a missing time
};

// A cell of an object column that pandas counts as missing.
bool missing_cell(PyObject* cell) {
    // The common kinds are decided without a call into pandas; what is left, such as NaT, goes to
    // isna.
    if (cell == Py_None) return true;
    if (PyFloat_Check(cell)) return std::isnan(PyFloat_AS_DOUBLE(cell));
    if (PyUnicode_Check(cell) || PyLong_Check(cell)) return false;
    return truthy(cached_attr("pandas", "isna")(py::handle(cell)));
}

// The distinct site ids in order of first appearance and each row's code;
// missing ids (None, NaN) share one entry, at their first appearance.
// Object columns (text ids) are hashed here through a dict; other kinds go
// through pandas.factorize.
std::vector<std::int64_t> site_codes(const py::object& site_ids, py::list& ids,
                                     std::vector<bool>& missing) {
    // Example: the ids B, A, A, None, B, NaN give the codes 0, 1, 1, 2, 0, 2, with `ids` holding
    // B, A, None and `missing` false, false, true. The two vectors stay parallel because each
    // append to one comes with a push to the other.
    py::object values = site_ids.attr("to_numpy")();
    if (py_str(values.attr("dtype")) == "object") {
        py::array cells = values;
        const std::size_t rows = static_cast<std::size_t>(cells.size());
        PyObject* const* items = static_cast<PyObject* const*>(cells.data());
        std::vector<std::int64_t> codes(rows);
        py::dict index;
        std::int64_t missing_code = -1;
        for (std::size_t i = 0; i < rows; ++i) {
            PyObject* cell = items[i];
            // Rows of one site mostly follow each other.
            if (i > 0 && (cell == items[i - 1] ||
                          (PyUnicode_CheckExact(cell) && PyUnicode_CheckExact(items[i - 1]) &&
                           PyUnicode_Compare(cell, items[i - 1]) == 0))) {
                codes[i] = codes[i - 1];
                continue;
            }
            // Returns a borrowed reference, or null both for an absent key and for a failure such
            // as an unhashable id; the PyErr_Occurred test below tells the two apart.
            PyObject* known = PyDict_GetItemWithError(index.ptr(), cell);
            if (known != nullptr) {
                codes[i] = PyLong_AsLongLong(known);
                continue;
            }
            if (PyErr_Occurred()) throw py::error_already_set();
            // Missing ids are not put into `index`, because None and NaN are different keys there
            // and would get separate codes; missing_code joins them.
            if (missing_cell(cell)) {
                if (missing_code < 0) {
                    missing_code = static_cast<std::int64_t>(py::len(ids));
                    ids.append(py::handle(cell));
                    missing.push_back(true);
                }
                codes[i] = missing_code;
                continue;
            }
            const std::int64_t code = static_cast<std::int64_t>(py::len(ids));
            index[py::handle(cell)] = py::int_(code);
            ids.append(py::handle(cell));
            missing.push_back(false);
            codes[i] = code;
        }
        return codes;
    }
    // Without the sentinel pandas gives missing ids a code of their own instead of -1, which
    // matches the object branch.
    py::tuple coded =
        cached_attr("pandas", "factorize")(site_ids, py::arg("use_na_sentinel") = false);
    Array<std::int64_t> codes = as_array<std::int64_t>(coded[0]);
    ids = py::list(coded[1]);
    Array<bool> absent = as_array<bool>(cached_attr("pandas", "isna")(coded[1]));
    missing.assign(absent.data(), absent.data() + absent.size());
    return {codes.data(), codes.data() + codes.size()};
}

// Relabels the rows of missing ids as -1 while leaving those ids in the list, so the codes 0, 1,
// 1, 2, 0, 2 with site 2 missing become 0, 1, 1, -1, 0, -1. for_each_site can then still report
// the missing id, although no row belongs to it.
TableSites sites_of(const py::object& table, bool need_times) {
    TableSites sites;
    py::object factorize = py::reinterpret_borrow<py::object>(cached_attr("pandas", "factorize"));
    std::vector<std::int64_t> codes =
        site_codes(table[py::str("site_id")], sites.ids, sites.missing_id);
    const std::size_t rows = codes.size();
    for (std::int64_t& code : codes)
        if (code >= 0 && sites.missing_id[static_cast<std::size_t>(code)]) code = -1;

    std::vector<std::int64_t> ranks(rows, 0);
    if (need_times || rows > 0) {
        py::object times = table[py::str("time")];
        // With sort on, the codes follow the order of the times, so they can serve as ranks: the
        // times 03, 01, 02, 01 get 2, 0, 1, 0.
        py::tuple time_codes_and_values = factorize(times, py::arg("sort") = true);
        sites.time_codes = as_array<std::int64_t>(time_codes_and_values[0]);
        // Converted once per distinct time, so that sites observed at the same stamps share the
        // objects instead of each making its own.
        for (py::handle value : py::list(time_codes_and_values[1].attr("tolist")()))
            sites.time_objects.push_back(py::reinterpret_borrow<py::object>(value));
        std::copy(sites.time_codes.data(), sites.time_codes.data() + rows, ranks.begin());
    }
    const std::size_t site_count = sites.ids.size();
    {
        // site_slices gets plain vectors only, so no Python object is needed while the GIL is
        // released.
        py::gil_scoped_release unlocked;
        sites.slices = site_slices(codes.data(), ranks.data(), rows, site_count);
    }
    return sites;
}

// The site's time list: the shared object of each row's time, a missing
// time as the table holds it (NaT for date-times).
py::list time_list(const TableSites& sites, const ColumnReader& time_cells, const std::size_t* rows,
                   std::size_t count) {
    py::list times(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::int64_t code = sites.time_codes.data()[rows[i]];
        // A code of -1 has no entry in time_objects, so the cell is read from the table itself.
        py::object item = code >= 0 ? sites.time_objects[static_cast<std::size_t>(code)]
                                    : time_cells.cell(rows[i]);
        // The list slot takes over the reference that release() gives up; without it the object
        // would be released once too often.
        PyList_SET_ITEM(times.ptr(), static_cast<py::ssize_t>(i), item.release().ptr());
    }
    return times;
}

// Calls `build(site_id, rows, count)` for each site with rows, in order;
// a site id that matches no row (a missing id) is reported instead.
template <class Build>
void for_each_site(const TableSites& sites, Build&& build) {
    for (std::size_t s = 0; s < sites.ids.size(); ++s) {
        py::object site_id = sites.ids[s];
        // The lookup at s + 1 needs `begin` to have one entry more than there are sites.
        const std::size_t first = sites.slices.begin[s], count = sites.slices.begin[s + 1] - first;
        if (sites.missing_id[s] || count == 0) {
            log::warning("[" + py_str(site_id) + "] No data rows found.");
            continue;
        }
        build(site_id, sites.slices.order.data() + first, count);
    }
}

}  // namespace

// Optional columns that the table lacks become an empty text for site_name and NaN for the others.
// The single cells, n_valid among them, come from the first row of the site's slice, while the
// time and value lists cover all its rows.
py::dict collocated_site_map(const py::object& table, const std::string& variable, bool debug) {
    py::dict map;
    TableSites sites = sites_of(table, true);
    ColumnReader time_cells(table[py::str("time")]);
    // Readers are built before the loop over the sites, so each column is converted once and not
    // once per site.
    auto optional_reader = [&](const char* name) -> std::optional<ColumnReader> {
        if (!has_key(table.attr("columns"), name)) return std::nullopt;
        return ColumnReader(table[py::str(name)]);
    };
    std::optional<ColumnReader> site_name = optional_reader("site_name");
    std::optional<ColumnReader> lat = optional_reader("lat");
    std::optional<ColumnReader> lon = optional_reader("lon");
    std::optional<ColumnReader> elevation = optional_reader("elevation_m");
    std::optional<ColumnReader> n_valid = optional_reader("n_valid");
    std::vector<std::pair<std::string, ColumnReader>> series;
    for (py::handle column : table.attr("columns")) {
        // Column labels need not be texts; others are skipped, since is_value_key compares names.
        if (!is_text(column)) continue;
        std::string name = py_str(column);
        if (is_value_key(name, variable))
            series.emplace_back(name, ColumnReader(table[py::str(name)]));
    }

    for_each_site(sites, [&](const py::object& site_id, const std::size_t* rows,
                             std::size_t count) {
        py::dict entry;
        entry["site_id"] = site_id;
        entry["site_name"] = site_name ? site_name->cell(rows[0]) : py::str("");
        entry["lat"] = lat ? lat->cell(rows[0]) : py::float_(kNaN);
        entry["lon"] = lon ? lon->cell(rows[0]) : py::float_(kNaN);
        entry["elevation_m"] = elevation ? elevation->cell(rows[0]) : py::float_(kNaN);
        entry["time"] = time_list(sites, time_cells, rows, count);
        entry["n_valid"] = n_valid ? n_valid->cell(rows[0]) : py::float_(kNaN);
        for (const auto& [name, reader] : series) {
            entry[py::str(name)] = reader.list(rows, count);
            // The missing-value check, and with it the warning, runs only in debug mode, which
            // spares normal runs a scan of each column.
            if (!debug) continue;
            const std::string site = py_str(site_id);
            log::debug("[" + site + "] Loaded " + name + ": " + std::to_string(count) + " values");
            if (reader.all_missing(rows, count))
                log::warning("[" + site + "] Column " + name + " contains only NaNs.");
        }
        map[site_id] = entry;
    });
    return map;
}

// The time, value, min and max entries are Series cut out by position, and they keep the table's
// index labels. The time and variable columns are looked up before the loop, so their absence
// fails even when no site has rows.
py::dict plain_site_map(const py::object& table, const std::string& variable) {
    py::dict map;
    TableSites sites = sites_of(table, true);
    py::object times = table[py::str("time")];
    py::object values = table[py::str(variable)];
    // The range is copied only when both columns exist; with just one of them, neither entry is
    // set.
    const bool with_range =
        has_key(table.attr("columns"), "min") && has_key(table.attr("columns"), "max");
    std::optional<ColumnReader> site_name, lat, lon, elevation;
    for_each_site(sites,
                  [&](const py::object& site_id, const std::size_t* rows, std::size_t count) {
                      // The four readers are filled together at the first site that has rows, so
                      // testing one is enough. For a table without such a site they are not looked
                      // up at all.
                      if (!site_name) {
                          // Required columns: a missing one fails with its KeyError.
                          site_name.emplace(table[py::str("site_name")]);
                          lat.emplace(table[py::str("lat")]);
                          lon.emplace(table[py::str("lon")]);
                          elevation.emplace(table[py::str("elevation_m")]);
                      }
                      // One position array serves all the take calls below, which keeps the time,
                      // value and range entries aligned row by row.
                      Array<std::int64_t> positions(static_cast<py::ssize_t>(count));
                      for (std::size_t i = 0; i < count; ++i) positions.mutable_at(i) = rows[i];
                      py::dict entry;
                      entry["site_id"] = site_id;
                      entry["site_name"] = site_name->cell(rows[0]);
                      entry["lat"] = lat->cell(rows[0]);
                      entry["lon"] = lon->cell(rows[0]);
                      entry["elevation_m"] = elevation->cell(rows[0]);
                      entry["time"] = times.attr("take")(positions);
                      entry["value"] = values.attr("take")(positions);
                      if (with_range) {
                          entry["min"] = table[py::str("min")].attr("take")(positions);
                          entry["max"] = table[py::str("max")].attr("take")(positions);
                      }
                      map[site_id] = entry;
                  });
    return map;
}

}  // namespace plixa::series_charts
