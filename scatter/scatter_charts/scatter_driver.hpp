// plot_scatter_experiments: one scatter plot per experiment (and log pass)
// against a reference experiment or the observations of a collocated table.
#pragma once
#include <pybind11/pybind11.h>

#include <optional>
#include <string>

namespace plixa::scatter_charts {
namespace py = pybind11;

// The driver's switches are handed on to the other plots and shown in the
// log as they came; their truth is taken once, when the driver starts.
struct ScatterArguments {
    py::object experiments, ref_exp, exp_labels, variable, config, output_base, region,
        region_bounds, start_date, end_date, time_avg, data_type, datasets_mod_by_exp,
        station_timeseries_obs, use_collocation, use_burden, debug;
};

// The source and target unit of a comparison's conversion, looked up once
// per call: both empty when no conversion is asked for.
struct ComparisonUnits {
    py::object unit_from;  // the model unit of the mapping
    py::object unit_to;    // the configuration's unit_to
    bool conversion_due = false;
};

// One call of the driver: the settings and reference values of the set-up
// stages, then the per-experiment pass.
class ScatterDriver {
public:
    explicit ScatterDriver(ScatterArguments arguments);
    void run();

private:
    // Set-up stages; false ends the call (logged).
    void log_request();
    bool clean_experiments();
    void choose_reference();
    void read_settings();
    void check_units();
    void unified_scaling();
    bool check_model_data();
    bool load_reference();
    bool load_observation_reference();
    bool load_experiment_reference();
    void unified_axis_range();

    // The per-experiment pass.
    void plot_experiment(const py::object& experiment);
    bool pair_from_table(const py::object& experiment, py::object& ref_values,
                         py::object& exp_values);
    bool pair_from_field(const py::object& experiment, py::object& ref_values,
                         py::object& exp_values);
    void plot_pass(const py::object& experiment, bool log_pass, const py::object& ref_values,
                   const py::object& exp_values, const ComparisonUnits& units);
    std::optional<py::object> unit_label(const std::string& experiment);

    // Values from the collocated table: the reference, else each experiment.
    bool values_from_table() const;
    const ComparisonUnits& comparison_units();
    py::object converted(const py::object& values, const ComparisonUnits& units) const;
    py::object converted_datasets();

    ScatterArguments args_;
    bool use_collocation_ = false;
    bool use_burden_ = false;
    bool debug_ = false;
    py::object construct_map_filename_, get_experiment_label_;
    py::object var_spec_;
    py::list experiment_list_;
    py::object reference_;  // "OBS" or an experiment name
    py::object publication_style_, use_log_scale_, use_normalized_scale_;
    py::list save_plot_formats_;
    py::object unified_scale_factor_ = py::none();
    py::object unified_axis_range_ = py::none();
    py::object ref_data_;   // the reference values (flat)
    py::object ref_field_;  // the reduced reference field, when it comes from a field
    py::object ref_label_;
    std::optional<ComparisonUnits> comparison_units_;
};

}  // namespace plixa::scatter_charts
