// The values that pass from one stage of the gridded map renderer to the
// next (plot_gridded_model_with_obs). One state lives for one call; every
// stage reads only what earlier stages set.
#pragma once
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <vector>

namespace plixa::map_charts {
namespace py = pybind11;

struct MapRenderState {
    // The 27 arguments.
    py::object datasets_mod, station_timeseries_obs, config, region, variable, time_avg,
        output_base, save_plot_formats, region_bounds, start_date, end_date, data_type, obs_type,
        exp_name, plot_file_base, mod_type;
    bool use_collocation = false, use_mod = true, use_obs = false, use_burden = false,
         use_zonal = false, use_meridional = false;
    py::object unified_vmin, unified_vmax, unified_scale_factor;
    bool debug = false, debug_extended = false;

    // "[<exp_name>] ", the opening of the renderer's messages.
    std::string tag;

    // Entry and inputs.
    bool is_diff_plot = false, publication_style = false, use_log_scale = false,
         use_normalized_scale = false, use_cartopy = true;
    py::object ds_model, mod_mapping, var_spec, model_name;
    std::string mapped_varname, model_mapping_type;

    // Units. unit_to and unit_to_prelogsafe may be None (nullopt).
    std::string unit_from;
    std::optional<std::string> unit_to, unit_to_prelogsafe;
    bool na_mode = false;
    // The field's conversion to unit_to failed: it is drawn in unit_from and
    // is not compared with observations in another unit.
    bool conversion_failed = false;
    py::object should_convert_units = py::bool_(false);  // Python truth value, as decided

    // The field.
    std::string var_name;
    py::object mod_var;  // labelled array; sections hand it on
    py::array mod_vals, mod_lats, mod_lons;

    // Horizontal grid.
    bool region_crosses_zero = false, is_regional_data = false;
    bool evenly_spaced_lons = false;  // the stored longitudes, for a cyclic column
    double lon_range = 0.0;
    py::object mod_lons_plot, mod_lats_2d = py::none(), mod_lons_2d = py::none();

    // Observations, one entry per site (empty without observations).
    py::object obs_lats = py::list(), obs_lons = py::list(), obs_vals = py::list();

    // The figure, 12 by 8 inches; handed to a section module or saved.
    py::object fig;
    bool figure_handed_off = false;

    // Canvas, colour range and scale.
    py::object ax, cmap, norm;
    double vmin = 0.0, vmax = 0.0;
    bool show_features = false, use_scientific_colorbar = false;
    py::object scale_factor_for_label = py::none();
    py::object tick_positions_temp = py::none(), minor_tick_positions = py::none(),
               contour_levels = py::none(), mod_vals_plot = py::none();

    // Drawing, colour bar and title.
    py::object cs = py::none();
    double marker_size = 80.0;
    std::string title;
};

// Canvas and colour range, colour scale, drawing, features, colour bar and
// title text, statistics and saving: the stages of draw_map. Those
// returning bool end the call when they answer false.
bool set_up_canvas(MapRenderState& s);
void set_colour_scale(MapRenderState& s);
void draw_field_and_observations(MapRenderState& s);
void add_map_features(MapRenderState& s);
void add_colorbar_and_title(MapRenderState& s);
void write_statistics_and_save(MapRenderState& s);

// The valid values of the field inside the map's region (the whole field
// when no cell lies inside): the range and the statistics describe what the
// map shows, though the field is drawn whole.
std::vector<double> field_values_in_region(MapRenderState& s);

// Stages, in the renderer's order. Those returning bool end the call when
// they answer false (their messages logged).
bool check_map_data(MapRenderState& s);
void read_flags(MapRenderState& s);
bool check_inputs(MapRenderState& s);
void choose_dataset(MapRenderState& s);
void look_up_mapping(MapRenderState& s);
void decide_units(MapRenderState& s);
bool find_variable(MapRenderState& s);
void take_variable(MapRenderState& s);
bool reduce_field(MapRenderState& s);
void convert_field_units(MapRenderState& s);
bool build_grid(MapRenderState& s);
bool gather_observations(MapRenderState& s);
void create_figure(MapRenderState& s);
bool hand_off_section(MapRenderState& s);

// The map itself (canvas to saving), after the figure exists.
void draw_map(MapRenderState& s);

// Text of an optional unit as messages show it ("None" when absent).
inline std::string unit_text(const std::optional<std::string>& unit) {
    return unit ? *unit : std::string("None");
}

// repr() of an optional unit ('degC' or None).
std::string unit_repr(const std::optional<std::string>& unit);

}  // namespace plixa::map_charts
