// load_model_data: the model files of one experiment, variable and period,
// decoded in a pool of worker threads into a mapping from file start to
// dataset, on 0..360 longitudes, with the model side of the variable's
// transformation applied.
#pragma once
#include <pybind11/pybind11.h>

#include "file_selection.hpp"

namespace plixa::model_reader {
namespace py = pybind11;

struct ModelRequest {
    SelectionRequest selection;  // exp, var, mod_path, period, debug, file modes
    py::object region_bounds;
    py::object max_workers;
    py::object lazy_load_nc;
    py::object mod_type;
    py::object outdir;
    bool use_forecast;
    py::object variable_context;
};

py::dict load_model_data(const ModelRequest& r);

// The per-file loader for `var`, as the pool runs it:
// load_single_dataset(file_date_f_tuple, variable=None, region_bounds=None,
// debug=False, data_type=None, lazy_load_nc=True, use_ver0d_mod=False,
// start_date=None, end_date=None, outdir=None, use_forecast=False).
py::cpp_function single_dataset_loader(py::object var);

}  // namespace plixa::model_reader
