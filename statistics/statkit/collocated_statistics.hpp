// Statistics of one collocated sample (a station, or a region pooled into
// one pseudo-station): one row per experiment, optionally the observation
// row in front, and the Pearson correlation operation.
#pragma once
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "sample_statistics.hpp"
#include "stats_table.hpp"

namespace plixa::statkit {
namespace py = pybind11;

// The model column of one experiment, as buffer; `values` is null when the
// sample has no such column.
struct ExperimentColumn {
    py::object experiment;  // the name as listed
    std::string column;     // variable + "_" + name
    const double* values;
};

// A collocated sample as buffers; `holders` keep them alive.
struct CollocatedSample {
    std::size_t rows = 0;
    std::vector<unsigned char> time_present;  // empty: not read (no model column)
    const double* obs = nullptr;
    std::vector<ExperimentColumn> experiments;
    std::vector<py::object> holders;

    SampleRows sample_rows() const {
        return {time_present.empty() ? nullptr : time_present.data(), rows};
    }
};

// compute_statistics_from_collocated_df on a sample: its start and end
// lines, a warning per missing model column, the per-experiment debug line.
std::vector<StatsRow> score_experiments(const CollocatedSample& sample, bool debug);

// compute_statistics_from_collocated_df_with_obs_entry on a sample (the
// scoring's own lines nested in this operation's).
py::object statistics_with_observation_row(const CollocatedSample& sample,
                                           const RowContext& context, bool debug);

// The operations on a table.
py::object compute_statistics_from_collocated_df(const py::object& df,
                                                 const py::object& station_metadata,
                                                 const py::object& variable,
                                                 const py::object& experiments,
                                                 const py::object& tavg, bool debug);
py::object compute_statistics_from_collocated_df_with_obs_entry(const py::object& df,
                                                                const py::object& station_metadata,
                                                                const py::object& variable,
                                                                const py::object& experiments,
                                                                const py::object& tavg, bool debug);
py::object compute_pearson_r(const py::object& obs, const py::object& mod);

// An argument that must be a mapping: "<name> must be a mapping, not int".
void require_mapping(const py::handle& value, const char* name);

}  // namespace plixa::statkit
