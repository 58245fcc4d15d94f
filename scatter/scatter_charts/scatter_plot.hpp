// One scatter plot: the checks and preparation of a pair set, its
// statistics and axis limits, and the figure drawn, saved and closed.
#pragma once
#include <pybind11/pybind11.h>

#include <utility>

#include "plixa/core/arrays.hpp"
#include "scatter_kernels.hpp"

namespace plixa::scatter_charts {
namespace py = pybind11;

// The arguments of _create_scatter_plot. The switches that are only tested
// arrive as their truth; publication_style is shown in the log and debug
// handed on to the map module as they came.
struct ScatterRequest {
    py::object ref_data, exp_data, ref_label, exp_label, variable, unit, config, plot_file_base,
        save_plot_formats, publication_style;
    bool use_log_scale, use_normalized_scale, use_burden;
    py::object region, start_date, end_date, time_avg, unified_scale_factor, unified_axis_range;
    bool use_collocation;
    py::object debug;
};

// The pair set as it is drawn: scaled, shifted to Kelvin, filtered to
// positive pairs and taken to logarithms, as far as the request asks.
struct PreparedPairs {
    py::object ref;  // float64 arrays of equal length, at least one pair
    py::object exp;
    py::object unit;            // the unit label, "K" after the Kelvin test
    py::object applied_factor;  // None, or the factor both arrays were scaled by
};

// The preparation stages; no value when the plot is skipped (logged).
// Length mismatches raise ValueError.
bool prepare_pairs(const ScatterRequest& request, PreparedPairs& prepared);

// The statistics of a pair set (GIL released while they run).
ScatterStatistics statistics_of(py::handle ref, py::handle exp);

// The pairs reordered by ascending point density, with their densities
// (bins x bins cells over each axis's own extent). A NaN or infinite value
// is refused as numpy.histogram2d refuses it (ValueError).
struct DensitySorted {
    Array<double> ref, exp, density;
};
DensitySorted sort_by_density(py::handle ref, py::handle exp, int bins = 50);

// The axis limits of a publication-style plot or of the unified range:
// the 1st and 99th percentiles of `values` (NaN ignored) widened to the
// decimal magnitude of their spread, plus a margin of 5 % on each side.
std::pair<double, double> percentile_axis_range(py::handle values);

// The limits both axes share (the unified range as given, else the
// percentile range in publication style, else the data's extremes).
std::pair<double, double> axis_limits(const ScatterRequest& request, const PreparedPairs& prepared,
                                      const ScatterStatistics& stats);

// _create_scatter_plot: True when the figure was drawn and saved, False when
// the plot was skipped for want of data.
bool create_scatter_plot(const ScatterRequest& request);

}  // namespace plixa::scatter_charts
