/*
 * Correlates an observation series with a model series in three ways and writes ready-made
 * statistics to a one-row CSV file. The calendar variant lets pandas match shifted index labels
 * and passes the joined columns to compute_pearson_r. The two positional variants turn their
 * inputs into float arrays of equal length, drop pairs with a NaN and compute with the interpreter
 * lock released. A correlation that is not defined comes back as NaN, not as an exception. The
 * functions share no state and need no order of calls.
 */
#include "correlation_variants.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "plixa/core/arrays.hpp"
#include "plixa/core/files.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/output.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/pair_stats.hpp"
#include "plixa/pure/strings.hpp"
#include "sample_statistics.hpp"

namespace plixa::statkit {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Two sequences of numbers of equal length, paired by position.
struct PairedValues {
    // Owning the arrays here keeps the raw pointers taken from them valid while the interpreter
    // lock is released.
    Array<double> obs, mod;
    std::size_t size;
};

PairedValues paired_values(const py::object& obs_vals, const py::object& mod_vals) {
    Array<double> obs = as_array<double>(obs_vals);
    Array<double> mod = as_array<double>(mod_vals);
    if (obs.ndim() != 1 || mod.ndim() != 1)
        throw py::value_error("obs_vals and mod_vals must be one-dimensional");
    if (obs.size() != mod.size())
        throw py::value_error("obs_vals and mod_vals must have the same length (" +
                              std::to_string(obs.size()) + " and " + std::to_string(mod.size()) +
                              ")");
    // Read before the return statement moves obs away, after which its size can no longer be asked
    // for.
    const std::size_t size = static_cast<std::size_t>(obs.size());
    return {std::move(obs), std::move(mod), size};
}

// The step-by-step correlation of the first `count` positions of obs and
// mod, pairs with a NaN left out.
StepwiseCorrelation correlate(const double* obs, const double* mod, std::size_t count) {
    // count is the upper bound, reached when no pair is dropped; only the first kept elements are
    // used afterwards. Nothing here touches Python objects, so callers may run it without the
    // interpreter lock.
    std::vector<double> kept_obs(count), kept_mod(count);
    std::size_t kept = keep_valid_pairs(obs, mod, count, kept_obs.data(), kept_mod.data());
    return stepwise_correlation(kept_obs.data(), kept_mod.data(), kept);
}

}  // namespace

py::object compute_pearson_r_with_shift(const py::object& obs_series, const py::object& mod_series,
                                        const py::object& shift) {
    py::object moved = obs_series;
    int shifted = PyObject_RichCompareBool(shift.ptr(), py::int_(0).ptr(), Py_NE);
    if (shifted < 0) throw py::error_already_set();
    if (shifted == 1) {
        // The copy keeps the caller's series from getting the new index; with a shift of 0 the
        // series is only read, so no copy is made.
        moved = obs_series.attr("copy")();
        // The offset moves labels by calendar months, not by positions: with a shift of 1 the
        // observation of 2020-01-01 is labelled 2020-02-01 and so meets the model's February value
        // in the inner join.
        py::object offset = cached_attr("pandas", "DateOffset")(py::arg("months") = shift);
        py::object index = moved.attr("index");
        PyObject* moved_index = PyNumber_Add(index.ptr(), offset.ptr());
        if (moved_index == nullptr) throw py::error_already_set();
        moved.attr("index") = py::reinterpret_steal<py::object>(moved_index);
    }
    py::object joined = cached_attr("pandas", "concat")(
        py::make_tuple(moved, mod_series), py::arg("axis") = 1, py::arg("join") = "inner");
    // Pairs with a missing value do not count.
    joined = joined.attr("dropna")();
    if (py::len(joined) > 1) {
        py::object columns = joined.attr("iloc");
        py::object compute_pearson_r = own_global("compute_pearson_r");
        // Columns are picked by position because both series may carry the same name, which would
        // make a lookup by label ambiguous.
        return compute_pearson_r(
            columns[py::make_tuple(py::slice(py::none(), py::none(), py::none()), 0)],
            columns[py::make_tuple(py::slice(py::none(), py::none(), py::none()), 1)]);
    }
    return py::float_(kNaN);
}

py::object compute_pearson_r_with_shift2(const py::object& obs_vals, const py::object& mod_vals,
                                         const py::object& shift) {
    PairedValues values = paired_values(obs_vals, mod_vals);
    PyObject* index = PyNumber_Index(shift.ptr());  // a whole number, as operator.index
    if (index == nullptr) throw py::error_already_set();
    const long long positions = py::reinterpret_steal<py::int_>(index).cast<long long>();
    // Shift first (observation i against model value i + shift), then drop
    // the pairs with a missing value.
    const std::size_t n = values.size;
    // Capping at n keeps count from wrapping below zero. With n = 5 and a shift of 2, obs 0..2
    // meet mod 2..4 and count is 3; with -2, obs 2..4 meet mod 0..2; with 7, moved is 5 and no
    // pair is left.
    const std::size_t moved =
        std::min<std::size_t>(n, static_cast<std::size_t>(positions < 0 ? -positions : positions));
    const std::size_t count = n - moved;
    StepwiseCorrelation result;
    {
        const double* obs = values.obs.data() + (positions < 0 ? moved : 0);
        const double* mod = values.mod.data() + (positions > 0 ? moved : 0);
        // The lock is taken again at the end of this block, before the Python float is built.
        py::gil_scoped_release unlocked;
        result = correlate(obs, mod, count);
    }
    return py::float_(result.defined ? result.r : kNaN);
}

py::object compute_pearson_r2(const py::object& obs_vals, const py::object& mod_vals) {
    PairedValues values = paired_values(obs_vals, mod_vals);
    StepwiseCorrelation result;
    {
        py::gil_scoped_release unlocked;
        result = correlate(values.obs.data(), values.mod.data(), values.size);
    }
    // An undefined correlation returns before anything is printed.
    if (!result.defined) return py::float_(kNaN);
    print_stdout("Mean(obs)=" + float_repr(result.obs_mean) +
                 ", Mean(mod)=" + float_repr(result.mod_mean));
    print_stdout("Numerator=" + float_repr(result.numerator) +
                 ", Denominator=" + float_repr(result.denominator));
    print_stdout("Pearson R=" + float_repr(result.r));
    print_stdout("Flipped Pearson R=" + float_repr(result.flipped));
    return py::float_(result.r);
}

void save_stats(const py::object& stats, const py::object& output_csv) {
    static const char* kNames[] = {"R", "R_squared", "RMSE", "MB", "Bias", "STD_dev"};
    py::list values;
    py::list names;
    for (const char* name : kNames) {
        values.append(stats[py::str(name)]);
        names.append(name);
    }
    py::dict column;
    // The six values form one column indexed by statistic name, so transposing gives a single row
    // labelled dateTime with the statistics as its columns.
    column["dateTime"] = values;
    py::object table =
        cached_attr("pandas", "DataFrame")(column, py::arg("index") = names).attr("T");
    // Only the extension is replaced: a folder named "x.csv" stays whole.
    std::string path = py_str(output_csv);
    // "runs/a.csv" becomes "runs/a_stats.csv"; a path with another ending is used unchanged.
    if (ends_with(path, ".csv")) path = path.substr(0, path.size() - 4) + "_stats.csv";
    write_replacing(path, [&](const std::string& temporary) {
        table.attr("to_csv")(str_from_utf8(temporary));
    });
    // A file the run writes: logged with the others, not printed.
    log::info("Statistics saved to " + path);
}

}  // namespace plixa::statkit
