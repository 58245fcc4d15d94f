// plixa.py.model_reader: model output of one experiment, variable and period.
#include "model_reader_bindings.hpp"
#include "plixa/core/module.hpp"

PYBIND11_MODULE(model_reader, m) {
    plixa::begin_module(
        m, "Model loading of plixa: file selection, pooled decoding of CSV, NetCDF and GRIB.");
    // The libraries the loader uses, imported when the module loads: a
    // missing one makes the module fail to load rather than a later call.
    // cfgrib is not among them: it is imported by each GRIB load, and its
    // absence disables GRIB files only.
    plixa::import_libraries({"os", "glob", "sys", "logging", "traceback", "numpy", "pandas",
                             "xarray", "concurrent.futures"});
    // Bound by name, as the calls look them up on this module.
    plixa::import_names(m, "plixa.py.style",
                        {"resolve_variable", "resolve_variable_ver0d", "get_var_catalog"});
    plixa::import_names(m, "plixa.py.utils",
                        {"extract_date_range_from_filename", "file_overlaps_date_range",
                         "summarize_model_data_dataset", "load_model_sites_to_dataframe",
                         "export_metadata", "print_metadata", "load_model_nc_files"});

    plixa::model_reader::register_model_loader(m);
    plixa::model_reader::register_kernels(m);
}
