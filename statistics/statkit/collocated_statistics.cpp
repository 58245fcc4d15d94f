#include "collocated_statistics.hpp"

#include <limits>

#include "plixa/core/arrays.hpp"
#include "plixa/core/errors.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/parallel.hpp"
#include "plixa/pure/strings.hpp"
#include "plixa/pure/time.hpp"

namespace plixa::statkit {
namespace {

constexpr const char* kScoring = "compute_statistics_from_collocated_df";
constexpr const char* kWithObservations = "compute_statistics_from_collocated_df_with_obs_entry";

bool has_column(const py::object& df, const std::string& name) {
    return contains(df.attr("columns"), name.c_str());
}

// A table column as float64 values (missing values NaN); a float64 column
// is read in place.
py::object column_numbers(const py::object& df, const std::string& name, std::size_t rows) {
    py::object column = df[py::str(name)];
    py::object dtype = column.attr("dtype");
    Array<double> values = dtype.equal(cached_attr("numpy", "float64"))
                               ? as_array<double>(column.attr("to_numpy")())
                               : series_values(column);
    if (values.ndim() != 1 || static_cast<std::size_t>(values.size()) != rows)
        throw py::value_error("The column '" + name + "' must be a single column of values");
    return std::move(values);
}

// Which rows have a time: date-times read as nanoseconds, other kinds of time
// through pandas' missing-value test.
std::vector<unsigned char> times_present(const py::object& df, std::size_t rows) {
    py::object times = df[py::str("time")];
    std::vector<unsigned char> present(rows);
    if (py_str(times.attr("dtype")) == "datetime64[ns]") {
        Array<std::int64_t> ns = datetime_ns(times);
        if (static_cast<std::size_t>(ns.size()) != rows)
            throw py::value_error("The column 'time' must be a single column of times");
        for (std::size_t i = 0; i < rows; ++i) present[i] = ns.data()[i] != kNaT;
        return present;
    }
    Array<bool> missing = as_array<bool>(times.attr("isna")());
    if (static_cast<std::size_t>(missing.size()) != rows)
        throw py::value_error("The column 'time' must be a single column of times");
    for (std::size_t i = 0; i < rows; ++i) present[i] = !missing.data()[i];
    return present;
}

// The table as a sample: the observation column, the model column of each
// experiment and, when some model column exists, the times.
CollocatedSample sample_of_table(const py::object& df, const std::string& variable,
                                 const py::object& experiments) {
    const std::string obs_column = variable + "_obs";
    if (!has_column(df, obs_column))
        throw py::value_error("Observation column '" + obs_column + "' not found in DataFrame.");
    CollocatedSample sample;
    sample.rows = py::len(df);
    py::object obs = column_numbers(df, obs_column, sample.rows);
    sample.obs = obs.cast<Array<double>>().data();
    sample.holders.push_back(std::move(obs));
    bool any_model = false;
    for (py::handle experiment : experiments) {
        ExperimentColumn column{py::reinterpret_borrow<py::object>(experiment),
                                variable + "_" + py_str(experiment), nullptr};
        if (has_column(df, column.column)) {
            py::object values = column_numbers(df, column.column, sample.rows);
            column.values = values.cast<Array<double>>().data();
            sample.holders.push_back(std::move(values));
            any_model = true;
        }
        sample.experiments.push_back(std::move(column));
    }
    if (any_model) sample.time_present = times_present(df, sample.rows);
    return sample;
}

void check_table_arguments(const py::object& station_metadata, const py::object& variable,
                           const py::object& experiments, const py::object& tavg) {
    require_mapping(station_metadata, "station_metadata");
    require_str(variable, "variable");
    if (!PyList_Check(experiments.ptr()))
        throw py::type_error("experiments must be a list, not " + type_name(experiments));
    require_str(tavg, "tavg");
}

}  // namespace

void require_mapping(const py::handle& value, const char* name) {
    if (PyDict_Check(value.ptr())) return;
    if (!py::isinstance(value, cached_attr("collections.abc", "Mapping")))
        throw py::type_error(std::string(name) + " must be a mapping, not " + type_name(value));
}

namespace {

// From this many rows on, the experiments (and the observations) of a sample
// are scored on threads of their own; a station's few thousand rows are
// scored faster in the calling thread than threads start.
constexpr std::size_t kRowsForThreads = 100000;

// The statistics of every experiment with a model column and, when
// `observed` is given, of the observations, side by side on threads for a
// large sample (each piece is computed as it is alone, so the numbers are
// the same).
std::vector<ExperimentStatistics> experiment_numbers(const CollocatedSample& sample,
                                                     ObservationStatistics* observed) {
    const std::size_t experiments = sample.experiments.size();
    std::vector<ExperimentStatistics> stats(experiments);
    py::gil_scoped_release unlocked;
    const std::size_t pieces = experiments + (observed != nullptr);
    const unsigned threads = sample.rows >= kRowsForThreads ? default_threads() : 1u;
    for_each_in_threads(pieces, threads, [&](std::size_t e) {
        Scratch scratch;
        if (e == experiments) {
            *observed = observation_statistics(sample.sample_rows(), sample.obs, scratch);
            return;
        }
        const ExperimentColumn& column = sample.experiments[e];
        if (column.values != nullptr)
            stats[e] =
                experiment_statistics(sample.sample_rows(), sample.obs, column.values, scratch);
    });
    return stats;
}

// The scoring loop: a warning per missing model column and, with `debug`,
// the number of complete rows of each experiment; the observations'
// statistics too into `observed` when given.
std::vector<StatsRow> score_rows(const CollocatedSample& sample, bool debug,
                                 ObservationStatistics* observed = nullptr) {
    std::vector<ExperimentStatistics> stats = experiment_numbers(sample, observed);
    std::vector<StatsRow> rows;
    for (std::size_t e = 0; e < sample.experiments.size(); ++e) {
        const ExperimentColumn& column = sample.experiments[e];
        if (column.values == nullptr) {
            log::warning(column.column + " not found in DataFrame. Skipping.");
            continue;
        }
        if (debug)
            log::debug(py_str(column.experiment) +
                       ": After dropna: " + std::to_string(stats[e].count) + " rows");
        rows.push_back(experiment_row(column.experiment, stats[e]));
    }
    return rows;
}

ObservationStatistics observation_numbers(const CollocatedSample& sample) {
    py::gil_scoped_release unlocked;
    Scratch scratch;
    return observation_statistics(sample.sample_rows(), sample.obs, scratch);
}

// The observation row joined in front of the experiment rows, or the
// experiment table unchanged when no row has a time and an observation.
py::object join_observation_row(const ObservationStatistics& observed,
                                const std::vector<StatsRow>& rows, const RowContext& context) {
    if (observed.count == 0) return experiment_table(rows, context);
    return table_with_observation_row(observation_row(observed), rows, context);
}

}  // namespace

std::vector<StatsRow> score_experiments(const CollocatedSample& sample, bool debug) {
    OperationLog operation(kScoring, debug);
    std::vector<StatsRow> rows = score_rows(sample, debug);
    operation.finish();
    return rows;
}

py::object statistics_with_observation_row(const CollocatedSample& sample,
                                           const RowContext& context, bool debug) {
    OperationLog operation(kWithObservations, debug);
    std::vector<StatsRow> rows = score_experiments(sample, debug);
    py::object table = join_observation_row(observation_numbers(sample), rows, context);
    operation.finish();
    return table;
}

py::object compute_statistics_from_collocated_df(const py::object& df,
                                                 const py::object& station_metadata,
                                                 const py::object& variable,
                                                 const py::object& experiments,
                                                 const py::object& tavg, bool debug) {
    check_table_arguments(station_metadata, variable, experiments, tavg);
    OperationLog operation(kScoring, debug);
    CollocatedSample sample = sample_of_table(df, py_str(variable), experiments);
    RowContext context{read_station_metadata(station_metadata), variable, tavg};
    std::vector<StatsRow> rows = score_rows(sample, debug);
    operation.finish();
    return experiment_table(rows, context);
}

py::object compute_statistics_from_collocated_df_with_obs_entry(
    const py::object& df, const py::object& station_metadata, const py::object& variable,
    const py::object& experiments, const py::object& tavg, bool debug) {
    check_table_arguments(station_metadata, variable, experiments, tavg);
    OperationLog operation(kWithObservations, debug);
    RowContext context{read_station_metadata(station_metadata), variable, tavg};
    std::vector<StatsRow> rows;
    CollocatedSample sample;
    ObservationStatistics observed;
    bool observed_yet = false;
    {
        OperationLog scoring(kScoring, debug);
        sample = sample_of_table(df, py_str(variable), experiments);
        // With a model column the times are read, and the observations are
        // scored beside the experiments.
        observed_yet = !sample.time_present.empty();
        rows = score_rows(sample, debug, observed_yet ? &observed : nullptr);
        scoring.finish();
    }
    if (!observed_yet) {
        // The observation row needs the times even without a model column.
        sample.time_present = times_present(df, sample.rows);
        observed = observation_numbers(sample);
    }
    py::object table = join_observation_row(observed, rows, context);
    operation.finish();
    return table;
}

py::object compute_pearson_r(const py::object& obs, const py::object& mod) {
    if (py::len(obs) > 1 && py::len(mod) > 1) {
        py::object pearsonr = own_global("pearsonr");
        return pearsonr(obs, mod)[py::int_(0)];
    }
    return py::float_(std::numeric_limits<double>::quiet_NaN());
}

}  // namespace plixa::statkit
