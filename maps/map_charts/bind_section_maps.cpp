/*
 * Exposes the cross-section driver, its zonal and meridional shortcuts and the observation station
 * map to Python. The shortcuts do no drawing themselves: section_entry fixes the section type at
 * compile time, and forward_section calls the module's own plot_cross_section_map with that type
 * added. Control therefore leaves C++, passes through the Python attribute and normally comes back
 * in by the first binding, where debug becomes a bool. The shortcuts' arguments travel as borrowed
 * handles, kept alive by the outer call.
 */
#include <pybind11/pybind11.h>

#include "map_drivers_bindings.hpp"
#include "map_support.hpp"
#include "plixa/core/objects.hpp"
#include "section_maps.hpp"

namespace plixa::map_charts {
namespace {

using namespace pybind11::literals;

// plot_zonal_map / plot_meridional_map: every argument by keyword to the
// module's plot_cross_section_map, as it is at the time of the call.
py::object forward_section(const char* type, py::handle datasets_mod_by_exp, py::handle config,
                           py::handle region, py::handle variable, py::handle time_avg,
                           py::handle output_base, py::handle save_plot_formats,
                           py::handle region_bounds, py::handle start_date, py::handle end_date,
                           py::handle data_type, py::handle obs_type, py::handle mod_type,
                           py::handle experiments, py::handle debug) {
    // Going through the attribute means a replacement set on the module from Python also takes
    // effect for both shortcuts, which a direct C++ call would bypass. debug is passed on
    // unconverted, as the called binding applies truthy itself.
    return module_attr("plot_cross_section_map")(
        "datasets_mod_by_exp"_a = datasets_mod_by_exp, "config"_a = config, "region"_a = region,
        "variable"_a = variable, "time_avg"_a = time_avg, "output_base"_a = output_base,
        "save_plot_formats"_a = save_plot_formats, "region_bounds"_a = region_bounds,
        "start_date"_a = start_date, "end_date"_a = end_date, "data_type"_a = data_type,
        "obs_type"_a = obs_type, "mod_type"_a = mod_type, "experiments"_a = experiments,
        "cross_section_type"_a = type, "debug"_a = debug);
}

// A string literal cannot be a template argument, so Type has to point to a named array with
// static storage, as the two constants below provide. The fourteen handles before debug go on in
// the order in which forward_section declares them; as they share one type, a swap would compile
// unnoticed.
template <const char* Type>
py::object section_entry(py::handle a, py::handle b, py::handle c, py::handle d, py::handle e,
                         py::handle f, py::handle g, py::handle h, py::handle i, py::handle j,
                         py::handle k, py::handle l, py::handle m, py::handle n, py::handle debug) {
    return forward_section(Type, a, b, c, d, e, f, g, h, i, j, k, l, m, n, debug);
}

// Arrays rather than pointer variables: the address of the array itself is what tells the
// instantiations of section_entry apart.
constexpr char kZonal[] = "zonal";
constexpr char kMeridional[] = "meridional";

}  // namespace

void register_section_maps(py::module_& m) {
    m.def(
        "plot_cross_section_map",
        [](const py::object& datasets_mod_by_exp, const py::object& config,
           const py::object& region, const py::object& variable, const py::object& time_avg,
           const py::object& output_base, const py::object& save_plot_formats,
           const py::object& region_bounds, const py::object& start_date,
           const py::object& end_date, const py::object& data_type, const py::object& obs_type,
           const py::object& mod_type, const py::object& experiments,
           const py::object& cross_section_type, const py::object& debug) {
            // cross_section_type goes on as the caller gave it; this layer does not check it
            // against the two known names.
            plot_cross_section_map(datasets_mod_by_exp, config, region, variable, time_avg,
                                   output_base, save_plot_formats, region_bounds, start_date,
                                   end_date, data_type, obs_type, mod_type, experiments,
                                   cross_section_type, truthy(debug));
        },
        py::arg("datasets_mod_by_exp"), py::arg("config"), py::arg("region"), py::arg("variable"),
        py::arg("time_avg"), py::arg("output_base"), py::arg("save_plot_formats"),
        py::arg("region_bounds"), py::arg("start_date"), py::arg("end_date"), py::arg("data_type"),
        py::arg("obs_type"), py::arg("mod_type"), py::arg("experiments"),
        py::arg("cross_section_type") = "zonal", py::arg("debug") = false,
        "Zonal or meridional sections (cross_section_type) of every experiment per scale pass\n"
        "and of every other experiment minus the last one, one renderer call per figure.");
    // Both instantiations have the same function type, so the two pairs fit one list and share one
    // set of argument names. The section type is absent from that set, so in a positional call
    // debug is the fifteenth argument here but the sixteenth of plot_cross_section_map.
    for (auto [name, entry] : {std::pair{"plot_zonal_map", &section_entry<kZonal>},
                               std::pair{"plot_meridional_map", &section_entry<kMeridional>}})
        m.def(name, entry, py::arg("datasets_mod_by_exp"), py::arg("config"), py::arg("region"),
              py::arg("variable"), py::arg("time_avg"), py::arg("output_base"),
              py::arg("save_plot_formats"), py::arg("region_bounds"), py::arg("start_date"),
              py::arg("end_date"), py::arg("data_type"), py::arg("obs_type"), py::arg("mod_type"),
              py::arg("experiments"), py::arg("debug") = false,
              "plot_cross_section_map of this section type, every argument by keyword.");

    // Takes the observation table instead of model datasets and experiments, and so has neither
    // data_type nor mod_type. debug is the one argument converted here.
    m.def(
        "plot_obs_station_map",
        [](const py::object& station_timeseries_obs, const py::object& config,
           const py::object& region, const py::object& variable, const py::object& time_avg,
           const py::object& output_base, const py::object& save_plot_formats,
           const py::object& region_bounds, const py::object& start_date,
           const py::object& end_date, const py::object& obs_type, const py::object& debug) {
            plot_obs_station_map(station_timeseries_obs, config, region, variable, time_avg,
                                 output_base, save_plot_formats, region_bounds, start_date,
                                 end_date, obs_type, truthy(debug));
        },
        py::arg("station_timeseries_obs"), py::arg("config"), py::arg("region"),
        py::arg("variable"), py::arg("time_avg"), py::arg("output_base"),
        py::arg("save_plot_formats"), py::arg("region_bounds"), py::arg("start_date"),
        py::arg("end_date"), py::arg("obs_type"), py::arg("debug") = false,
        "The observation table saved as '<base>.<save_data_format>' (the '<variable>_obs'\n"
        "column) and drawn from that file as a station value map ('<base>_map.<fmt>').");
}

}  // namespace plixa::map_charts
