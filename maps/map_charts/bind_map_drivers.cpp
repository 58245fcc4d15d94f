#include <pybind11/pybind11.h>

#include "map_drivers.hpp"
#include "map_drivers_bindings.hpp"
#include "station_loaders.hpp"

namespace plixa::map_charts {

void register_map_drivers(py::module_& m) {
    m.def("_load_observation_data_from_file", &load_observation_data_from_file,
          py::arg("output_base"), py::arg("obs_type"), py::arg("region"), py::arg("variable"),
          py::arg("start_date"), py::arg("end_date"), py::arg("time_avg"), py::arg("config"),
          py::arg("debug") = false,
          "The observation station file of a run, '<output_base>_<obs_suffix>_<variable>_\n"
          "<start>-<end>_<time_avg>.<save_data_format>', as a table (attrs['source_file']\n"
          "names the file); None when it cannot be read (logged).");

    m.def("plot_surface_map", &plot_surface_map, py::arg("datasets_mod_by_exp"),
          py::arg("station_timeseries_obs"), py::arg("config"), py::arg("region"),
          py::arg("variable"), py::arg("time_avg"), py::arg("output_base"),
          py::arg("save_plot_formats"), py::arg("region_bounds"), py::arg("start_date"),
          py::arg("end_date"), py::arg("data_type"), py::arg("obs_type"), py::arg("mod_type"),
          py::arg("experiments"), py::arg("use_mod") = true, py::arg("use_obs") = false,
          py::arg("plot_avg") = "avg", py::arg("debug") = false,
          "Surface maps: the observation-only station map (use_obs without use_mod), or every\n"
          "experiment's model map per scale pass and every other experiment minus the last\n"
          "one (enable_diff_plots).");

    m.def("plot_surface_collocation_map", &plot_surface_collocation_map,
          py::arg("datasets_mod_by_exp"), py::arg("station_timeseries_obs"), py::arg("config"),
          py::arg("region"), py::arg("variable"), py::arg("time_avg"), py::arg("output_base"),
          py::arg("save_plot_formats"), py::arg("region_bounds"), py::arg("start_date"),
          py::arg("end_date"), py::arg("data_type"), py::arg("obs_type"), py::arg("mod_type"),
          py::arg("experiments"), py::arg("debug") = false,
          "Every experiment's surface map with the collocated observations on top (the\n"
          "collocated file is read when no table is given).");

    m.def("plot_burden_map", &plot_burden_map, py::arg("datasets_mod_by_exp"), py::arg("config"),
          py::arg("region"), py::arg("variable"), py::arg("time_avg"), py::arg("output_base"),
          py::arg("save_plot_formats"), py::arg("region_bounds"), py::arg("start_date"),
          py::arg("end_date"), py::arg("data_type"), py::arg("obs_type"), py::arg("mod_type"),
          py::arg("experiments"), py::arg("debug") = false,
          "Burden (vertical integral) maps of every experiment per scale pass and of every other\n"
          "experiment minus the last one.");

    m.def("process_model_obs_map", &process_model_obs_map, py::arg("datasets_mod_by_exp"),
          py::arg("station_timeseries_obs"), py::arg("config"), py::arg("region"),
          py::arg("variable"), py::arg("time_avg"), py::arg("output_base"),
          py::arg("save_plot_formats"), py::arg("region_bounds"), py::arg("start_date"),
          py::arg("end_date"), py::arg("data_type"), py::arg("obs_type"),
          py::arg("mod_type") = py::none(), py::arg("use_collocation") = false,
          py::arg("use_mod") = true, py::arg("use_obs") = false, py::arg("use_burden") = false,
          py::arg("use_zonal") = false, py::arg("experiments") = py::none(),
          py::arg("debug") = false, py::arg("debug_extended") = false,
          "One map driver by the request's switches: zonal sections, burden maps, surface\n"
          "collocation maps, else surface maps.");
}

}  // namespace plixa::map_charts
