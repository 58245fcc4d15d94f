// The per-element steps of the figures, bound in the private submodule
// `_kernels`, so tests can hold them against the plain pandas computation
// and the benchmark can time them alone.
#include <pybind11/pybind11.h>

#include "figure_support.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/series_lists.hpp"
#include "regional_tables.hpp"
#include "series_charts_bindings.hpp"
#include "site_series_map.hpp"

namespace plixa::series_charts {
namespace {

py::dict site_series_map(const py::object& table, const std::string& variable, bool collocated) {
    return collocated ? collocated_site_map(table, variable, false)
                      : plain_site_map(table, variable);
}

// Runs the same steps as plot_station_timeseries_collocation, collocated_keys and then
// paired_regional_stats with one shared converter, but returns the numbers instead of drawing
// them.
py::dict collocated_curves(const py::object& data, const std::string& variable) {
    DatetimeListConverter converter;
    CollocatedKeys keys = collocated_keys(data, variable, converter);
    PairedRegionalStats stats = paired_regional_stats(data, keys, converter);
    py::dict curves;
    curves["time"] = stamp_index(stats.regional_time);
    curves["obs_mean"] = value_array(stats.obs_mean);
    curves["min"] = value_array(stats.regional_min);
    curves["max"] = value_array(stats.regional_max);
    py::dict experiments;
    // Each experiment brings its own time array, because its stamps need not be those of "time".
    // The means are returned as computed; the figures later align them to the regional axis and
    // drop missing values.
    for (const auto& [key, mean] : stats.experiment_means)
        experiments[py::str(key)] =
            py::make_tuple(stamp_index(mean.stamps), value_array(mean.values));
    curves["experiments"] = experiments;
    return curves;
}

// The model keys are found over the same sorted site ids that the biases are then computed from.
// Each key gets three parallel arrays: time, bias and band.
py::dict bias_curves(const py::object& data, const std::string& variable) {
    DatetimeListConverter converter;
    py::list site_ids = sorted_site_ids(data);
    py::dict curves;
    for (const auto& [key, bias] :
         regional_biases(data, site_ids, variable, model_keys(data, site_ids, variable), converter))
        curves[py::str(key)] = py::make_tuple(stamp_index(bias.stamps), value_array(bias.bias),
                                              value_array(bias.band));
    return curves;
}

// The line that plot_series draws of (times, values): (x, y, the positions
// of the lone points, the series' step in nanoseconds).
py::tuple line_with_gaps(const py::object& times, const py::object& values) {
    Array<std::int64_t> stamps = datetime_ns(times);
    Array<double> numbers = Array<double>::ensure(values);
    // The gap search walks both series by one index, so unequal lengths are refused before any
    // work starts.
    if (stamps.size() != numbers.size()) throw py::value_error("times and values differ in length");
    // Copying into plain vectors leaves the block below with no Python object to touch, which is
    // what lets it run without the GIL.
    std::vector<std::int64_t> t(stamps.data(), stamps.data() + stamps.size());
    std::vector<double> v(numbers.data(), numbers.data() + numbers.size());
    // The results are declared outside the block so that they outlive the GIL release.
    BrokenSeries line;
    std::int64_t step = 0;
    {
        // The GIL is taken back at the closing brace, before the list and arrays are built. Code
        // added inside the block must not use Python objects.
        py::gil_scoped_release unlocked;
        step = typical_step(t);
        line = broken_at_gaps(t, {&v}, step);
    }
    py::list isolated;
    // These positions index the line after it was broken, not the input series, as inserted points
    // shift what follows them.
    for (std::size_t i : line.isolated) isolated.append(i);
    return py::make_tuple(stamp_array(line.stamps), value_array(line.columns[0]), isolated, step);
}

}  // namespace

// These functions are bound directly, so variable is a std::string here and None is refused with a
// TypeError, whereas the figure functions accept None for it.
void register_kernels(py::module_& m) {
    py::module_ kernels = m.def_submodule("_kernels", "Per-element steps of the figures.");
    kernels.def("site_series_map", &site_series_map, py::arg("table"), py::arg("variable"),
                py::arg("collocated") = true,
                "The per-site series map of a station table (collocated or plain form).");
    kernels.def("collocated_curves", &collocated_curves, py::arg("data"), py::arg("variable"),
                "The regional curves of the collocated figures: {'time', 'obs_mean', 'min',\n"
                "'max', 'experiments': {key: (time, paired mean)}}.");
    kernels.def("bias_curves", &bias_curves, py::arg("data"), py::arg("variable"),
                "The regional bias of each model key: {key: (time, bias, band)}.");
    kernels.def("line_with_gaps", &line_with_gaps, py::arg("times"), py::arg("values"),
                "The line drawn of a series: (x, y with a NaN point in every missing step,\n"
                "positions of the points no segment reaches, the step in nanoseconds).");
}

}  // namespace plixa::series_charts
