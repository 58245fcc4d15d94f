/*
 * Exposes two builders of map file names to Python. Each lambda packs its arguments into a request
 * struct, converting the switches to bools, and turns the UTF-8 text that comes back into a Python
 * str. The builders return base names, so the extension is left to the code that saves the figure.
 * The two requests order their fields differently, and neither call can be adapted from the other
 * by position.
 */
#include <pybind11/pybind11.h>

#include "file_naming.hpp"
#include "map_charts_bindings.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/utf8.hpp"

namespace plixa::map_charts {

void register_file_naming(py::module_& m) {
    // Ten arguments are required and six optional. With the optional ones left out, plot_type and
    // config are None and the four switches are false, so none of the endings for plot type, log
    // or scaled is asked for.
    m.def(
        "construct_map_filename",
        [](py::object output_base, py::object model, py::object region, py::object station_suffix,
           py::object variable, py::object start_date, py::object end_date, py::object time_avg,
           py::object obs_type, py::object experiments, py::object plot_type, py::object is_diff,
           py::object use_collocation, py::object use_log_scale, py::object use_normalized_scale,
           py::object config) {
            // Filled by position, with the fields in the same order as the Python arguments. Ten
            // Python objects come first, so exchanging two of them, such as start_date and
            // end_date, would compile and put the values in the wrong parts of the name.
            MapNameRequest request{output_base,
                                   model,
                                   region,
                                   station_suffix,
                                   variable,
                                   start_date,
                                   end_date,
                                   time_avg,
                                   obs_type,
                                   experiments,
                                   plot_type,
                                   truthy(is_diff),
                                   truthy(use_collocation),
                                   truthy(use_log_scale),
                                   truthy(use_normalized_scale),
                                   config};
            // The builder works in UTF-8 bytes, and decoding here gives Python a str rather than
            // bytes, which matters for names with non-ASCII letters.
            return str_from_utf8(construct_map_filename(request));
        },
        py::arg("output_base"), py::arg("model"), py::arg("region"), py::arg("station_suffix"),
        py::arg("variable"), py::arg("start_date"), py::arg("end_date"), py::arg("time_avg"),
        py::arg("obs_type"), py::arg("experiments"), py::arg("plot_type") = py::none(),
        py::arg("is_diff") = false, py::arg("use_collocation") = false,
        py::arg("use_log_scale") = false, py::arg("use_normalized_scale") = false,
        py::arg("config") = py::none(),
        "Base name (no extension) of a map image: collocation or difference maps\n"
        "<base>_<model>_<obs suffix>_<var>_<S>-<E>_<tavg>_<collocated_obs_mod|mod_diff>_<exps>,\n"
        "observation maps <base>_<obs suffix>_<var>_<S>-<E>_<tavg>, model maps\n"
        "<base>_<model suffix>_<var>_<S>-<E>_<tavg>_mod_<exps>; then [_<plot "
        "type>][_log][_scaled].");
    // The unnamed parameters keep their positions so that calls passing arguments by position
    // still line up: exp_name remains the eleventh argument and use_collocation the twelfth.
    m.def(
        "get_plot_file_base",
        [](py::object output_base, py::object config, py::object region, py::object variable,
           py::object time_avg, py::object start_date, py::object end_date, py::object obs_type,
           py::object /*mod_type*/, py::object experiments, py::object exp_name,
           py::object use_collocation, py::object /*use_tavg*/, py::object /*data_type*/) {
            // Eleven of the fourteen arguments enter the request. Here config comes second and
            // time_avg stands before the dates, whereas the request above has config last and
            // time_avg after them.
            PlotBaseRequest request{output_base,
                                    config,
                                    region,
                                    variable,
                                    time_avg,
                                    start_date,
                                    end_date,
                                    obs_type,
                                    experiments,
                                    exp_name,
                                    truthy(use_collocation)};
            return str_from_utf8(get_plot_file_base(request));
        },
        py::arg("output_base"), py::arg("config"), py::arg("region"), py::arg("variable"),
        py::arg("time_avg"), py::arg("start_date"), py::arg("end_date"),
        py::arg("obs_type") = py::none(), py::arg("mod_type") = py::none(),
        py::arg("experiments") = py::none(), py::arg("exp_name") = py::none(),
        py::arg("use_collocation") = false, py::arg("use_tavg") = false,
        py::arg("data_type") = py::none(),
        "Base name (no extension) of a map's files: collocated, per experiment or\n"
        "observation-only. mod_type, use_tavg and data_type do not change it.");
}

}  // namespace plixa::map_charts
