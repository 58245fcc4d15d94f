// Observation/model pair files: the matched observation file joined with
// each experiment's matched model file on station and time, one file per
// experiment, read back by the pair-file scatter plot.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::processing {
namespace py = pybind11;

void process_obs_mod(const py::object& matched_obs_file, const py::object& matched_model_files,
                     const py::object& region, const py::object& var, const py::object& time_avg,
                     const py::object& output_base, const py::object& save_data_format,
                     const py::object& debug);

}  // namespace plixa::processing
