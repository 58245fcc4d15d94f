// The loops the gridded map drivers share: every experiment's maps, one per
// scale pass, then every other experiment minus the reference experiment
// (the last of the list), each difference pass guarded on its own. The
// drivers (surface, burden, cross-section) differ in their messages, their
// file bases and the renderer switches, which they hand in as a plan.
#pragma once
#include <pybind11/pybind11.h>

#include <functional>
#include <string>
#include <vector>

namespace plixa::map_charts {
namespace py = pybind11;

// The request keywords the drivers pass on (a PlotRequest subset).
struct MapRequest {
    py::object datasets_mod_by_exp, config, region, variable, time_avg, output_base,
        save_plot_formats, region_bounds, start_date, end_date, data_type, obs_type, mod_type,
        experiments;
    bool debug = false;
};

MapRequest map_request(py::handle datasets_mod_by_exp, py::handle config, py::handle region,
                       py::handle variable, py::handle time_avg, py::handle output_base,
                       py::handle save_plot_formats, py::handle region_bounds,
                       py::handle start_date, py::handle end_date, py::handle data_type,
                       py::handle obs_type, py::handle mod_type, py::handle experiments,
                       bool debug);

// The message texts of a driver. Placeholders: {exp} the experiment, {ref}
// the reference, {suffix} " (log scale)" in the log pass, {base} a file
// base, {pub} and {enable} the configuration's publication_style and
// enable_diff_plots, {message} an error's text.
struct MapWording {
    std::string model_pass;
    std::string diff_disabled;
    std::string diff_start;
    std::string diff_pass;
    std::string diff_calling;
    std::string diff_done;
    std::string diff_error;
};

// One map about to be drawn.
struct MapPass {
    py::object experiment;  // the experiment (model map) or the compared one (difference)
    py::object reference;   // None for a model map
    bool log_pass = false;
    bool normalised = false;
};

struct MapPlan {
    MapWording wording;
    bool burden = false;
    // The file base of a model map or of a difference map.
    std::function<py::object(const MapPass&)> model_file_base;
    std::function<py::object(const MapPass&)> diff_file_base;
    // The renderer's switches (use_collocation, use_mod, use_obs, use_burden,
    // use_zonal and any more), for model and difference maps alike; a
    // difference map also gets unified_vmin and unified_vmax None.
    std::function<void(const MapPass&, py::dict&)> switches;
    // Keywords of model maps alone (may be empty).
    std::function<void(const MapPass&, py::dict&)> model_extras;
};

// The switches most drivers pass: use_obs False and the given others.
void set_switches(py::dict& keywords, py::handle use_collocation, py::handle use_mod,
                  bool use_burden, bool use_zonal);

// The keywords that name a map's files (construct_map_filename and
// _load_collocation_data_from_file): the request's output base, region,
// variable, period, obs_type and config, and the configuration's model
// (default "ifs") and station_suffix (default "_station-locations").
py::dict file_naming_keywords(const MapRequest& request);

// The file base of one map (construct_map_filename): the experiment alone,
// or the experiment and the reference of a difference; the configuration's
// model (default "ifs") and station_suffix (default "_station-locations").
py::object map_file_base(const MapRequest& request, const MapPass& pass,
                         const std::string& plot_type, py::handle use_collocation,
                         py::handle time_avg);

// [False] or [False, True] by the configuration's use_log_scale.
std::vector<bool> scale_passes(py::handle config);

// The configuration's use_normalized_scale and publication_style, in a
// linear pass.
bool normalised_flag(py::handle config, bool log_pass);

// The experiment's dataset list, or None after the driver's warning ("No
// model data for experiment X" / "Empty model dataset for experiment X").
py::object experiment_datasets(const MapRequest& request, py::handle experiment);

// The maps of every experiment, then the differences, as the plan says.
void draw_model_maps(const MapRequest& request, const MapPlan& plan);
void draw_difference_maps(const MapRequest& request, const MapPlan& plan);

// A text with the placeholders of MapWording filled in.
std::string worded(std::string text, const MapPass& pass, const std::string& base = "",
                   const std::string& message = "");

}  // namespace plixa::map_charts
