/*
 * Turns statistics structs into the columns of a pandas DataFrame. The Field enum drives
 * everything: it gives a column its name, its kind and the struct member its cells come from. The
 * two table functions choose the columns and, for each, a list of row pointers in which null means
 * a missing cell; make_table then has column_values build each column in the type pandas would
 * give it. Those pointers refer to the caller's rows, which must stay in place until the table is
 * built.
 */
#include "stats_table.hpp"

#include <array>
#include <cmath>
#include <limits>

#include "plixa/core/arrays.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/objects.hpp"

namespace plixa::statkit {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The order carries meaning: kind_of and field_order use the ranges kR to kMedian and kSID to
// kPlAVG. A new number belongs inside the first range and needs a case in number_of, otherwise its
// column is all NaN.
enum Field {
    kExperiment,
    kR,
    kR2,
    kRMSE,
    kMB,
    kBias,
    kStdDev,
    kMean,
    kMin,
    kMax,
    kAverage,
    kMedian,
    kCount,
    kSID,
    kNAME,
    kLAT,
    kLON,
    kELE,
    kVariable,
    kSDATE,
    kEDATE,
    kPlAVG,
    kFieldCount
};

// Indexed by Field, so the order must match the enum; a forgotten name at the end would be a null
// pointer. plot_statistics requires the first 13 names in exactly this spelling.
const std::array<const char*, kFieldCount> kFieldNames = {
    "Experiment", "R",   "R2",       "RMSE",   "MB",    "Bias", "STD_dev", "Mean",
    "Min",        "Max", "Average",  "Median", "Count", "SID",  "NAME",    "LAT",
    "LON",        "ELE", "Variable", "SDATE",  "EDATE", "plAVG"};

// A row with 3 or more complete rows (and the observation row) lists its
// fields in declaration order; a short row puts Count second.
std::vector<Field> field_order(bool count_second) {
    std::vector<Field> order;
    order.reserve(kFieldCount);
    order.push_back(kExperiment);
    // With count_second the order is Experiment, Count, R and so on to Median, then SID; without
    // it Count stands between Median and SID.
    if (count_second) order.push_back(kCount);
    for (int f = kR; f <= kMedian; ++f) order.push_back(static_cast<Field>(f));
    if (!count_second) order.push_back(kCount);
    for (int f = kSID; f <= kPlAVG; ++f) order.push_back(static_cast<Field>(f));
    return order;
}

// Decides how a column is stored: Number as float64, Count as int64 while no cell is missing,
// Object by the types of its cells.
enum class Kind { Number, Count, Object };

Kind kind_of(Field field) {
    if (field >= kR && field <= kMedian) return Kind::Number;
    if (field == kCount) return Kind::Count;
    return Kind::Object;
}

double number_of(const StatsRow& row, Field field) {
    switch (field) {
        case kR: return row.r;
        case kR2: return row.r2;
        case kRMSE: return row.rmse;
        case kMB: return row.mb;
        case kBias: return row.bias;
        case kStdDev: return row.std_dev;
        case kMean: return row.mean;
        case kMin: return row.min;
        case kMax: return row.max;
        case kAverage: return row.average;
        case kMedian: return row.median;
        default: return kNaN;
    }
}

py::object object_of(const StatsRow& row, Field field, const RowContext& context) {
    const StationMetadata& meta = context.metadata;
    switch (field) {
        case kExperiment: return row.experiment;
        case kSID: return meta.sid;
        case kNAME: return meta.name;
        case kLAT: return meta.lat;
        case kLON: return meta.lon;
        case kELE: return meta.ele;
        case kVariable: return context.variable;
        case kSDATE: return meta.sdate;
        case kEDATE: return meta.edate;
        case kPlAVG: return context.tavg;
        default: return py::none();
    }
}

// A cell pandas counts as missing: None, NaN, NaT, NA.
bool missing_object(const py::object& value) {
    if (value.is_none()) return true;
    // Answers the common types without a call into pandas. numpy's float64 is a subclass of float
    // and is caught here as well.
    if (PyFloat_Check(value.ptr())) return std::isnan(PyFloat_AS_DOUBLE(value.ptr()));
    // A text is never missing, not even an empty one or "nan".
    if (PyUnicode_Check(value.ptr()) || PyLong_Check(value.ptr())) return false;
    py::object answer = cached_attr("pandas", "isna")(value);
    // Containers give an array of answers: such a cell is not missing.
    if (PyBool_Check(answer.ptr())) return answer.ptr() == Py_True;
    if (py::isinstance(answer, cached_attr("numpy", "bool_"))) return truthy(answer);
    return false;
}

bool missing_cell(const StatsRow& row, Field field, const RowContext& context) {
    switch (kind_of(field)) {
        case Kind::Number: return std::isnan(number_of(row, field));
        // A count of 0 is still a value, so the Count column survives the dropping of missing
        // columns.
        case Kind::Count: return false;
        case Kind::Object: return missing_object(object_of(row, field, context));
    }
    return false;
}

// The column pandas makes of a list of cells: texts an object column,
// floats a float64 column, ints an int64 column, built here directly for
// these common cases; any other mix is left to pandas' own inference.
py::object typed_column(const py::list& cells) {
    const py::ssize_t size = static_cast<py::ssize_t>(py::len(cells));
    bool texts = true, floats = true, ints = true;
    for (py::handle cell : cells) {
        PyObject* p = cell.ptr();
        // The exact checks keep subclasses out. A bool is a subclass of int, so a column of True
        // and False is left to pandas and does not turn into 1 and 0.
        texts = texts && PyUnicode_CheckExact(p);
        floats = floats && PyFloat_Check(p);
        ints = ints && PyLong_CheckExact(p);
    }
    if (texts) return cached_attr("numpy", "array")(cells, py::arg("dtype") = "O");
    if (floats) {
        Array<double> column(size);
        for (py::ssize_t i = 0; i < size; ++i) column.mutable_at(i) = as_double(cells[i]);
        return std::move(column);
    }
    if (ints) {
        Array<std::int64_t> column(size);
        for (py::ssize_t i = 0; i < size; ++i) {
            long long value = PyLong_AsLongLong(cells[i].ptr());
            // -1 is both a valid value and the error mark, so only the error state tells them
            // apart. The error is cleared because a number such as 2**63 is no failure here: the
            // half-filled array is dropped and the list returned.
            if (value == -1 && PyErr_Occurred()) {
                PyErr_Clear();
                return cells;  // beyond int64: pandas decides
            }
            column.mutable_at(i) = value;
        }
        return std::move(column);
    }
    return cells;
}

// Rows of one part of a table, a null pointer standing for a row of the
// other part, whose cell in this column is missing.
using RowSlots = std::vector<const StatsRow*>;

py::object column_values(Field field, const RowSlots& slots, const RowContext& context) {
    const py::ssize_t size = static_cast<py::ssize_t>(slots.size());
    bool complete = true;
    for (const StatsRow* row : slots) complete = complete && row != nullptr;
    Kind kind = kind_of(field);
    if (kind == Kind::Count && complete) {
        Array<std::int64_t> counts(size);
        for (py::ssize_t i = 0; i < size; ++i) counts.mutable_at(i) = slots[i]->count;
        return std::move(counts);
    }
    if (kind != Kind::Object) {
        // A count column with a missing cell becomes a float column, as a
        // join of integer and missing cells does in pandas.
        Array<double> numbers(size);
        for (py::ssize_t i = 0; i < size; ++i) {
            const StatsRow* row = slots[i];
            // For example, the slots {null, 24 rows} give {NaN, 24.0}.
            numbers.mutable_at(i) = row == nullptr        ? kNaN
                                    : kind == Kind::Count ? static_cast<double>(row->count)
                                                          : number_of(*row, field);
        }
        return std::move(numbers);
    }
    py::list cells(size);
    for (py::ssize_t i = 0; i < size; ++i) {
        const StatsRow* row = slots[i];
        // NaN rather than None for the missing cell keeps a column of floats in float64: {NaN,
        // 48.5} passes the float test of typed_column, while {NaN, "A1"} is mixed and goes to
        // pandas.
        py::object cell = row == nullptr ? py::float_(kNaN) : object_of(*row, field, context);
        cells[i] = std::move(cell);
    }
    return typed_column(cells);
}

// The two vectors run in parallel: slots_per_column[c] holds the rows of columns[c], and all its
// entries need the same length. The dict keeps insertion order, which becomes the column order.
py::object make_table(const std::vector<Field>& columns,
                      const std::vector<RowSlots>& slots_per_column, const RowContext& context) {
    py::dict data;
    for (std::size_t c = 0; c < columns.size(); ++c)
        data[py::str(kFieldNames[columns[c]])] =
            column_values(columns[c], slots_per_column[c], context);
    // The arrays were made for this table alone, so it can take them without a copy.
    return cached_attr("pandas", "DataFrame")(data, py::arg("copy") = false);
}

py::object empty_table() { return cached_attr("pandas", "DataFrame")(); }

}  // namespace

StationMetadata read_station_metadata(const py::handle& station_metadata) {
    py::object get = station_metadata.attr("get");
    return {get("SID"), get("NAME"),  get("LAT"),  get("LON"),
            get("ELE"), get("SDATE"), get("EDATE")};
}

// The values are given by position and must follow the member order of StatsRow. The mean is
// passed twice, as mean and as average.
StatsRow experiment_row(py::object experiment, const ExperimentStatistics& stats) {
    return {std::move(experiment),
            stats.count <= 2,
            static_cast<long long>(stats.count),
            stats.r,
            stats.r2,
            stats.rmse,
            stats.mb,
            stats.bias,
            stats.std_dev,
            stats.mean,
            stats.min,
            stats.max,
            stats.mean,
            stats.median};
}

StatsRow observation_row(const ObservationStatistics& stats) {
    // display_labels looks for this name to show the row as "OBS". The five NaN are r, r2, rmse,
    // mb and bias, which need a model to compare with.
    return {py::str("obs"), false,       static_cast<long long>(stats.count),
            kNaN,           kNaN,        kNaN,
            kNaN,           kNaN,        stats.std_dev,
            stats.mean,     stats.min,   stats.max,
            stats.mean,     stats.median};
}

py::object experiment_table(const std::vector<StatsRow>& rows, const RowContext& context) {
    if (rows.empty()) return empty_table();
    // All rows have the same fields, so the first row alone settles the order, even when later
    // rows are short or long.
    std::vector<Field> columns = field_order(rows.front().count_second);
    RowSlots slots;
    for (const StatsRow& row : rows) slots.push_back(&row);
    return make_table(columns, std::vector<RowSlots>(columns.size(), slots), context);
}

// With scored experiments the table starts with Experiment, STD_dev, Mean, Min, Max, Average,
// Median and Count, then the station columns that hold a value; R, R2, RMSE, MB and Bias come
// last, NaN in the observation row. If every experiment is short, those five are all missing and
// do not appear at all.
py::object table_with_observation_row(const StatsRow& observation,
                                      const std::vector<StatsRow>& rows,
                                      const RowContext& context) {
    std::vector<Field> columns;
    std::array<bool, kFieldCount> in_observation{};
    for (Field field : field_order(false)) {
        if (missing_cell(observation, field, context)) continue;
        columns.push_back(field);
        in_observation[field] = true;
    }
    std::array<bool, kFieldCount> in_experiments{};
    if (!rows.empty()) {
        for (Field field : field_order(rows.front().count_second)) {
            bool all_missing = true;
            // One row with a value is enough to keep the column; the other rows then show their
            // own NaN in it.
            for (const StatsRow& row : rows)
                all_missing = all_missing && missing_cell(row, field, context);
            if (all_missing) continue;
            in_experiments[field] = true;
            // Count is never missing, so the observation row has already placed it and a short
            // first experiment cannot move it.
            if (!in_observation[field]) columns.push_back(field);
        }
    }
    std::vector<RowSlots> slots_per_column;
    for (Field field : columns) {
        RowSlots slots;
        slots.push_back(in_observation[field] ? &observation : nullptr);
        // A column the experiments lost but the observations kept gets null for each experiment
        // row, so every column still has 1 + rows.size() cells.
        for (const StatsRow& row : rows) slots.push_back(in_experiments[field] ? &row : nullptr);
        slots_per_column.push_back(std::move(slots));
    }
    return make_table(columns, slots_per_column, context);
}

}  // namespace plixa::statkit
