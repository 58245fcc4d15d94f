// The one-pass merge of prepared station tables: keys encoded per table, the
// merged rows from merge_kernels, each column gathered once.
#include <cmath>
#include <map>
#include <optional>

#include "collocation_merge.hpp"
#include "dataset_support.hpp"
#include "merge_kernels.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/time.hpp"
#include "table_columns.hpp"

namespace plixa::stations {

namespace {

// Bools (kind 'b') do not count as numbers, so a table with such sites sends all tables down the
// object route of encode_sites.
bool numeric_kind(char kind) { return kind == 'i' || kind == 'u' || kind == 'f'; }

bool is_missing_object(PyObject* value, PyObject* pandas_na) {
    return value == Py_None || value == pandas_na ||
           (PyFloat_Check(value) && std::isnan(PyFloat_AS_DOUBLE(value)));
}

// Site codes of every table (equal sites, one code; -1 missing) and the
// rank of each code in the sorted order of the sites.
struct SiteCodes {
    // Ranks come from one numbering shared by all tables, so they can be compared across tables.
    std::vector<std::vector<std::int32_t>> rank;  // per table, per row
};

// pandas refuses to merge numbers with text keys.
void check_key_types(const std::vector<py::array>& sites) {
    // Compares each table with the one before it. At least one table is needed, as the first is
    // read unchecked.
    py::handle infer = cached_attr("pandas.api.types", "infer_dtype");
    py::object left = sites[0].dtype();
    for (std::size_t f = 1; f < sites.size(); ++f) {
        py::object right = sites[f].dtype();
        const char l = sites[f - 1].dtype().kind(), r = sites[f].dtype().kind();
        // An object column may still hold numbers, so its cells decide: int64 beside objects that
        // are Python ints passes, int64 beside texts such as "A1" raises.
        const bool mixed = (numeric_kind(l) && r == 'O') || (l == 'O' && numeric_kind(r));
        if (mixed) {
            const py::array& objects = l == 'O' ? sites[f - 1] : sites[f];
            const std::string inferred = py::str(infer(objects, py::arg("skipna") = false));
            if (inferred != "integer" && inferred != "mixed-integer" && inferred != "floating" &&
                inferred != "mixed-integer-float" && inferred != "empty")
                throw py::value_error("You are trying to merge on " + py_str(left) + " and " +
                                      py_str(right) +
                                      " columns. If you wish to proceed you should use pd.concat");
        }
        left = right;
    }
}

// Codes are first numbered by occurrence, then replaced by ranks, so comparing two ranks compares
// the sites. If every table has numeric sites they are matched as doubles, so 3 and 3.0 are one
// site; a single other column sends all tables through a Python dict, where Python's hash and
// equality decide.
SiteCodes encode_sites(const std::vector<py::array>& sites) {
    check_key_types(sites);
    bool all_numeric = true;
    for (const py::array& s : sites) all_numeric = all_numeric && numeric_kind(s.dtype().kind());
    SiteCodes result;
    std::vector<std::vector<std::int32_t>> codes(sites.size());
    std::vector<std::int32_t> order;  // rank of each code
    if (all_numeric) {
        // A sorted map rather than a hash map, because the walk over it below yields the ranks.
        std::map<double, std::int32_t> seen;
        for (std::size_t f = 0; f < sites.size(); ++f) {
            Array<double> values = as_array<double>(sites[f]);
            codes[f].resize(values.size());
            for (py::ssize_t i = 0; i < values.size(); ++i) {
                const double v = values.data()[i];
                // NaN must stay out of the map: it compares false with everything, which breaks
                // the ordering the map relies on.
                if (std::isnan(v)) {
                    codes[f][i] = -1;
                    continue;
                }
                codes[f][i] =
                    seen.emplace(v + 0.0, static_cast<std::int32_t>(seen.size())).first->second;
            }
        }
        order.resize(seen.size());
        std::int32_t rank = 0;
        for (const auto& [value, code] : seen) order[code] = rank++;  // the map is sorted
    } else {
        py::dict seen;
        py::list uniques;
        PyObject* pandas_na = cached_attr("pandas", "NA").ptr();
        for (std::size_t f = 0; f < sites.size(); ++f) {
            py::array objects = sites[f].dtype().kind() == 'O'
                                    ? sites[f]
                                    : py::array(sites[f].attr("astype")("object"));
            // The loop reads PyObject pointers straight from the buffer, so it has to be
            // contiguous. The pointers are borrowed, and `objects` keeps the cells alive while the
            // table is read.
            objects = cached_attr("numpy", "ascontiguousarray")(objects);
            auto** data = static_cast<PyObject**>(objects.mutable_data());
            const py::ssize_t n = objects.size();
            codes[f].resize(n);
            // Starts anew for each table, since the cells of the previous table's array may be
            // gone.
            PyObject* previous = nullptr;
            std::int32_t previous_code = -1;
            for (py::ssize_t i = 0; i < n; ++i) {
                PyObject* value = data[i];
                // A site repeated from the row before takes its code without a dict lookup.
                // Identity also covers a repeated None; PyUnicode_Compare is called only when both
                // are exact str objects.
                if (previous && (value == previous ||
                                 (PyUnicode_CheckExact(value) && PyUnicode_CheckExact(previous) &&
                                  PyUnicode_Compare(value, previous) == 0))) {
                    codes[f][i] = previous_code;
                    continue;
                }
                std::int32_t code = -1;
                if (!is_missing_object(value, pandas_na)) {
                    // Gives a borrowed reference, or null both for an absent key and for an error
                    // such as an unhashable site; PyErr_Occurred tells the two apart.
                    PyObject* found = PyDict_GetItemWithError(seen.ptr(), value);
                    if (found) {
                        code = static_cast<std::int32_t>(PyLong_AsLong(found));
                    } else {
                        if (PyErr_Occurred()) throw py::error_already_set();
                        // The code is the site's place in `uniques`, which lets the sort below use
                        // codes as indices.
                        code = static_cast<std::int32_t>(PyList_GET_SIZE(uniques.ptr()));
                        py::int_ number(code);
                        if (PyDict_SetItem(seen.ptr(), value, number.ptr()) != 0)
                            throw py::error_already_set();
                        uniques.append(py::handle(value));
                    }
                }
                codes[f][i] = code;
                previous = value;
                previous_code = code;
            }
        }
        // Sites sort as pandas sorts an object column (Python's <).
        py::list ranked =
            py::module_::import("builtins")
                .attr("sorted")(py::module_::import("builtins").attr("range")(uniques.size()),
                                py::arg("key") = uniques.attr("__getitem__"));
        // `ranked` lists codes in site order and is inverted here: uniques ["B", "C", "A"] give
        // ranked [2, 0, 1], hence order [1, 2, 0]. Sites that Python cannot compare, such as 1 and
        // "a", make sorted raise before this point.
        order.resize(uniques.size());
        for (std::size_t r = 0; r < ranked.size(); ++r)
            order[ranked[r].cast<std::size_t>()] = static_cast<std::int32_t>(r);
    }
    for (std::vector<std::int32_t>& table : codes)
        for (std::int32_t& code : table) code = code < 0 ? -1 : order[code];
    result.rank = std::move(codes);
    return result;
}

py::array int64_array(const std::vector<std::int64_t>& values) {
    // Without a base object array_t copies the numbers, so the array does not depend on the vector
    // afterwards.
    return py::array_t<std::int64_t>(static_cast<py::ssize_t>(values.size()), values.data());
}

// take(values, indexer, allow_fill=True): a missing row is NaN (ints become
// floats, bools objects), as the merges fill the rows a table lacks.
py::object taken(py::handle column, const py::array& indexer) {
    // With allow_fill an indexer of -1 means a missing row; without it, -1 would take the last row
    // of the table.
    return cached_attr("pandas.api.extensions", "take")(column.attr("_values"), indexer,
                                                        py::arg("allow_fill") = true);
}

// The first three can be gathered through raw pointers; `other` leaves the column to pandas.
enum class Kind { float64, object, datetime, other };

Kind kind_of(const py::array& values) {
    const py::dtype dtype = values.dtype();
    if (dtype.kind() == 'f' && dtype.itemsize() == 8) return Kind::float64;
    if (dtype.kind() == 'O') return Kind::object;
    // The unit is part of the test: a column in seconds has the same 64-bit layout but other
    // numbers, and would be misread as nanoseconds.
    if (dtype.kind() == 'M' && py::str(py::handle(dtype)).cast<std::string>() == "datetime64[ns]")
        return Kind::datetime;
    return Kind::other;
}

// pandas.isna for the cells of object columns: None, NaN, pd.NA, NaT; any
// other kind of cell is asked of pandas.
class ObjectMissing {
public:
    // Both pointers are borrowed; the pandas module holds the two singletons, so identity is
    // enough to recognise them.
    ObjectMissing()
        : na_(cached_attr("pandas", "NA").ptr()), nat_(cached_attr("pandas", "NaT").ptr()) {}
    bool operator()(PyObject* value) const {
        // Exact str and int cells are never missing and are answered before any other test. Cells
        // of less usual types, such as numpy's own NaT scalar, reach the pandas call, which needs
        // the GIL.
        if (PyUnicode_CheckExact(value) || PyLong_CheckExact(value)) return false;
        if (value == Py_None || value == na_ || value == nat_) return true;
        if (PyFloat_Check(value)) return std::isnan(PyFloat_AS_DOUBLE(value));
        return truthy(cached_attr("pandas", "isna")(py::handle(value)));
    }

private:
    PyObject* na_;
    PyObject* nat_;
};

// One merged column from the tables holding it, in one pass: each row from
// the earliest table that has it and a value there (keys: that has it).
// Float64, object and date-time columns; none for other dtypes.
std::optional<py::object> gather_column(const std::vector<py::array>& sources,
                                        const std::vector<const std::vector<std::int64_t>*>& rows,
                                        bool key) {
    // `sources` and `rows` run in parallel: (*rows[h])[i] is the row of sources[h] that feeds
    // merged row i, negative if that table lacks it. Sources are ordered from the earliest table
    // on. An empty result tells the caller to use pandas.
    const Kind kind = kind_of(sources[0]);
    if (kind == Kind::other) return std::nullopt;
    // The loops below read all sources through one pointer type, so a single source of another
    // kind rules out this route.
    for (const py::array& s : sources)
        if (kind_of(s) != kind || s.ndim() != 1) return std::nullopt;
    const std::size_t n = rows[0]->size();
    const std::size_t holders = sources.size();
    if (kind == Kind::object) {
        std::vector<PyObject* const*> data;
        for (const py::array& s : sources) data.push_back(static_cast<PyObject* const*>(s.data()));
        const ObjectMissing missing;
        py::object nan = py::float_(std::nan(""));
        // The cells are borrowed pointers: `sources` and `nan` must live until object_column has
        // been called. `nan` also marks a row for which nothing has been found yet.
        std::vector<PyObject*> cells(n, nan.ptr());
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t h = 0; h < holders; ++h) {
                const std::int64_t r = (*rows[h])[i];
                if (r < 0) continue;
                PyObject* value = data[h][r];
                // The last holder's value is taken even if missing. Holders with None, pd.NA and
                // no row give None, the first missing value seen; if the third has the row with a
                // NaN, that NaN replaces it.
                if (key || !missing(value) || h + 1 == holders) {
                    cells[i] = value;
                    break;
                }
                if (cells[i] == nan.ptr()) cells[i] = value;  // a missing value kept
            }
        return py::object(object_column(cells));
    }
    if (kind == Kind::float64) {
        py::array_t<double> out(static_cast<py::ssize_t>(n));
        double* result = out.mutable_data();
        std::vector<const double*> data;
        for (const py::array& s : sources) data.push_back(static_cast<const double*>(s.data()));
        py::gil_scoped_release release;
        for (std::size_t i = 0; i < n; ++i) {
            double value = std::nan("");
            for (std::size_t h = 0; h < holders; ++h) {
                const std::int64_t r = (*rows[h])[i];
                if (r < 0) continue;
                // A NaN is overwritten by the next table that has the row: no row, NaN and 4.5
                // give 4.5. If no table has a value the result stays NaN. For a key the first
                // table with the row ends the search.
                value = data[h][r];
                if (key || !std::isnan(value)) break;
            }
            result[i] = value;
        }
        // The GIL is still released here. The return merely moves the handle; anything that
        // touches a reference count must not be added to it.
        return py::object(std::move(out));
    }
    py::array_t<std::int64_t> out(static_cast<py::ssize_t>(n));
    std::int64_t* result = out.mutable_data();
    std::vector<const std::int64_t*> data;
    for (const py::array& s : sources) data.push_back(static_cast<const std::int64_t*>(s.data()));
    {
        // Held in a block of its own, since the `view` call after it runs Python and needs the GIL
        // back.
        py::gil_scoped_release release;
        for (std::size_t i = 0; i < n; ++i) {
            std::int64_t value = kNaT;
            for (std::size_t h = 0; h < holders; ++h) {
                const std::int64_t r = (*rows[h])[i];
                if (r < 0) continue;
                value = data[h][r];
                // As an int64, NaT equals itself, so a plain comparison does what isnan does for
                // floats.
                if (key || value != kNaT) break;
            }
            result[i] = value;
        }
    }
    // Reinterprets the same 64-bit numbers as times, with no conversion.
    return py::object(out.attr("view")("datetime64[ns]"));
}

}  // namespace

// Merges on keys first and touches the columns afterwards: site ranks and int64 times go to
// merge_table_keys, which yields for each table the source row of every merged row, and these row
// lists then drive the gathering of each column. It needs at least one frame, and in each frame
// the columns site_id and time. The order of `frames` matters: earlier tables win where several
// hold a value.
MergedTable merge_frames(const std::vector<py::object>& frames,
                         const std::vector<std::string>& value_columns, bool filter) {
    const std::size_t n = frames.size();
    std::vector<py::array> sites;
    std::vector<Array<std::int64_t>> times;
    for (std::size_t f = 0; f < n; ++f) {
        sites.push_back(cached_attr("numpy", "asarray")(py::object(frames[f]["site_id"])));
        // The times as their int64 numbers (a view of datetime64[ns] values).
        py::object time = frames[f]["time"];
        // Times of another dtype are converted first; with "coerce" a text that cannot be parsed
        // becomes NaT instead of raising.
        if (py::str(time.attr("dtype")).cast<std::string>() != "datetime64[ns]")
            time = cached_attr("pandas", "to_datetime")(time, py::arg("errors") = "coerce");
        times.push_back(
            as_array<std::int64_t>(cached_attr("numpy", "asarray")(time).attr("view")("int64")));
    }
    SiteCodes codes = encode_sites(sites);

    // TableKeys take raw pointers into `codes` and `times`, so neither may be resized or destroyed
    // before the merge has run.
    std::vector<TableKeys> keys;
    for (std::size_t f = 0; f < n; ++f)
        keys.push_back(
            {codes.rank[f].data(), times[f].data(), static_cast<std::size_t>(times[f].size())});
    // Which rows hold a value, per table (its value column, if any).
    std::vector<std::vector<char>> present(n);
    for (std::size_t f = 0; f < n; ++f) {
        py::object columns = frames[f].attr("columns");
        for (const std::string& column : value_columns) {
            if (!truthy(columns.attr("__contains__")(column))) continue;
            py::object notna = cached_attr("pandas", "notna")(frames[f][py::str(column)]);
            Array<bool> mask = as_array<bool>(notna);
            // Several value columns are combined with "or": masks {1, 0, 0} and {0, 0, 1} give {1,
            // 0, 1}. A table with none of them keeps an empty vector, not one of zeros.
            if (present[f].empty()) present[f].assign(mask.size(), 0);
            for (py::ssize_t i = 0; i < mask.size(); ++i) present[f][i] |= mask.data()[i];
        }
    }
    MergedRows merged;
    std::size_t stations;
    {
        // Nothing in this block may touch a Python object: it works on C++ vectors and on the
        // buffers behind `keys`.
        py::gil_scoped_release release;
        merged = merge_table_keys(keys);
        if (filter) {
            stations = keep_stations_with_values(merged, present);
        } else {
            // Counts the changes of rank, which relies on the rows of a station being adjacent:
            // ranks 0, 0, 1, 2, 2 give 3.
            stations = 0;
            for (std::size_t i = 0; i < merged.size(); ++i)
                stations += i == 0 || merged.site_rank[i] != merged.site_rank[i - 1];
        }
    }

    // Columns: the first table's, then each later table's new ones.
    std::vector<std::string> order;
    std::vector<std::vector<std::size_t>> holders;
    std::map<std::string, std::size_t> position;
    for (std::size_t f = 0; f < n; ++f)
        for (py::handle name : frames[f].attr("columns")) {
            const std::string column = py::str(name);
            // order.size() is read before the push and so is the new column's index. Tables with
            // (site_id, time, a) and (site_id, time, b, a) give the order site_id, time, a, b,
            // with holders {0, 1} for a and {1} for b.
            auto [it, added] = position.try_emplace(column, order.size());
            if (added) {
                order.push_back(column);
                holders.emplace_back();
            }
            // Tables are visited in ascending order, so each list starts with the earliest holder;
            // gather_column and the fillna loop take their precedence from that.
            holders[it->second].push_back(f);
        }
    // Row indexers as numpy arrays, made for the columns pandas gathers.
    std::vector<std::optional<py::array>> indexer_arrays(n);
    auto indexers = [&](std::size_t f) -> const py::array& {
        // Made on first use and kept for later columns. The vector has its full size from the
        // start, so the returned references stay valid.
        if (!indexer_arrays[f]) indexer_arrays[f] = int64_array(merged.rows[f]);
        return *indexer_arrays[f];
    };
    py::handle series = cached_attr("pandas", "Series");
    py::dict columns;
    for (std::size_t c = 0; c < order.size(); ++c) {
        const std::string& column = order[c];
        const std::vector<std::size_t>& from = holders[c];
        py::str name(column);
        std::vector<py::array> sources;
        std::vector<const std::vector<std::int64_t>*> source_rows;
        for (std::size_t f : from) {
            // Extension columns become numpy arrays here, and the dtype after this conversion
            // decides whether gather_column accepts them.
            sources.push_back(cached_attr(
                "numpy", "ascontiguousarray")(py::object(frames[f][name].attr("_values"))));
            // Points into `merged`, which must not change from here on.
            source_rows.push_back(&merged.rows[f]);
        }
        const bool key = column == "site_id" || column == "time";
        if (std::optional<py::object> fast = gather_column(sources, source_rows, key)) {
            columns[name] = *fast;
            continue;
        }
        // Wrapped in a Series with the default index 0 to n-1. fillna aligns by label, and as both
        // sides carry this index the filling goes row by row.
        py::object values = series(taken(frames[from[0]][name], indexers(from[0])));
        // Later tables fill the rows the earlier ones leave empty (a key is
        // never empty where its table holds the row).
        for (std::size_t k = 1; k < from.size(); ++k)
            values = values.attr("fillna")(series(taken(frames[from[k]][name], indexers(from[k]))));
        if (column == "site_id" || column == "time") {
            // A key keeps the dtype the tables' keys have in common.
            py::list dtypes;
            for (std::size_t f : from) dtypes.append(frames[f][name].attr("dtype"));
            py::object common = cached_attr("pandas.core.dtypes.cast", "find_common_type")(dtypes);
            // Taking rows with gaps turns integers into floats; once the later tables have filled
            // them, int32 and int64 keys go back to int64. If a gap remains the cast is skipped,
            // as NaN has no integer form.
            if (!truthy(values.attr("isna")().attr("any")()))
                values = values.attr("astype")(common);
        }
        // Drops the 0 to n-1 index: given a Series, the DataFrame constructor would align it with
        // merged.labels by label and move or lose values.
        columns[name] = values.attr("_values");
    }
    py::object index = cached_attr("pandas", "Index")(int64_array(merged.labels));
    py::object table = cached_attr("pandas", "DataFrame")(columns, py::arg("index") = index);
    return {table, stations};
}

}  // namespace plixa::stations
