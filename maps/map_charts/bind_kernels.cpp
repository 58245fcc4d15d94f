// The renderer's per-element steps, bound one by one in the private
// submodule `_kernels`, so tests can hold each against the plain xarray or
// pandas computation and the benchmarks can time it alone.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "field_buffers.hpp"
#include "map_charts_bindings.hpp"
#include "plixa/core/text.hpp"
#include "site_means.hpp"

namespace plixa::map_charts {

// Unlike the other bindings, several of these take C++ types, so pybind11 checks and converts the
// arguments itself and raises TypeError on a mismatch before the body runs.
void register_kernels(py::module_& m) {
    py::module_ kernels = m.def_submodule("_kernels", "Per-element steps of the map renderer.");
    // None for level_dim arrives as an empty optional, meaning that no level dimension was named.
    // level_index must convert to a C++ integer, so a float such as 1.0 is refused.
    kernels.def(
        "reduce_field",
        [](py::object field, std::optional<std::string> level_dim, long level_index,
           bool sum_levels) {
            std::vector<std::string> dims;
            // The names are collected in axis order, since a name's position in the list is what
            // ties it to an axis of the values: with dims (time, lev, lat, lon), entry 1 describes
            // axis 1.
            for (py::handle dim : field.attr("dims")) dims.push_back(py_str(dim));
            return reduce_levels_and_time(field.attr("values"), dims, level_dim, level_index,
                                          sum_levels);
        },
        py::arg("field"), py::arg("level_dim") = py::none(), py::arg("level_index") = 0,
        py::arg("sum_levels") = false,
        "Values of a labelled array: the level `level_index` along `level_dim` (or, with\n"
        "sum_levels, the sum over it, missing only where every level is), then the\n"
        "NaN-skipping mean over 'time'.");
    kernels.def(
        "colour_range_statistics",
        [](py::object mod_vals, py::object obs_vals) {
            // Two pools are kept because the statistics cover two populations: the field alone,
            // and the field together with the observations. mod_vals therefore goes into both,
            // obs_vals into joined alone.
            PooledArrays field, joined;
            field.add(mod_vals);
            joined.add(mod_vals);
            joined.add(obs_vals);
            // The extremes come from the field alone; observations can move the joined percentiles
            // but not low or high.
            const auto [low, high] = min_max_values(mod_vals);
            std::vector<double> own = field.percentiles({1.0, 99.0});
            std::vector<double> both = joined.percentiles({1.0, 99.0});
            // Percentiles come back in the order requested, so index 0 is the 1st and index 1 the
            // 99th. The six numbers are positional in Python too: the field's four first, then the
            // joined pair.
            return py::make_tuple(low, high, own[0], own[1], both[0], both[1]);
        },
        py::arg("mod_vals"), py::arg("obs_vals"),
        "(min, max, p1, p99) of the field and (p1, p99) of the field joined with the\n"
        "observations, NaN skipped, without a joined copy.");
    kernels.def(
        "field_summary",
        [](py::object values) {
            // The struct is flattened to a plain tuple, so its order is part of the interface:
            // count is last, after the standard deviation.
            FieldSummary summary = summarize_values(values);
            return py::make_tuple(summary.min, summary.max, summary.mean, summary.std,
                                  summary.count);
        },
        py::arg("values"), "(min, max, mean, std, count) of the values, NaN skipped.");
    kernels.def(
        "site_means",
        [](py::object table, std::string column) {
            // The four results are parallel: position i in the ids, latitudes, longitudes and
            // means refers to the same site, so none of them may be sorted or filtered alone.
            SiteMeans sites = site_means(table, column);
            return py::make_tuple(sites.site_ids, sites.lats, sites.lons, sites.means);
        },
        py::arg("table"), py::arg("column"),
        "(site ids in order of first appearance, first lat, first lon, NaN-skipping mean).");
}

}  // namespace plixa::map_charts
