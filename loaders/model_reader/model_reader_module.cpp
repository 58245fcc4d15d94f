// plixa.py.model_reader: model output of one experiment, variable and period.
#include <pybind11/pybind11.h>

#include "model_reader_bindings.hpp"
#include "model_support.hpp"

namespace py = pybind11;

PYBIND11_MODULE(model_reader, m) {
    m.doc() = "Model loading of plixa: file selection, pooled decoding of CSV, NetCDF and GRIB.";

    // The libraries the loader uses, imported when the module loads: a
    // missing one makes the module fail to load rather than a later call.
    // cfgrib is not among them: it is imported by each GRIB load, and its
    // absence disables GRIB files only.
    for (const char* library : {"os", "glob", "sys", "logging", "traceback", "numpy", "pandas",
                                "xarray", "concurrent.futures"})
        py::module_::import(library);

    // Bound by name, as the calls look them up on this module.
    py::module_ style = py::module_::import("plixa.py.style");
    for (const char* name : {"resolve_variable", "resolve_variable_ver0d", "get_var_catalog"})
        m.attr(name) = style.attr(name);
    py::module_ utils = py::module_::import("plixa.py.utils");
    for (const char* name : {"extract_date_range_from_filename", "file_overlaps_date_range",
                             "summarize_model_data_dataset", "load_model_sites_to_dataframe",
                             "export_metadata", "print_metadata", "load_model_nc_files"})
        m.attr(name) = utils.attr(name);

    plixa::model_reader::set_module(m);
    plixa::model_reader::register_model_loader(m);
    plixa::model_reader::register_kernels(m);
}
