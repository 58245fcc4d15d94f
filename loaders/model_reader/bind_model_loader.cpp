/*
 * Turns the keyword arguments of Python calls into the C++ structures that model loading works on.
 * load_model_data fills one ModelRequest for a whole selection of files; _load_single_dataset
 * builds a loader for one variable with single_dataset_loader and calls it at once on one file.
 * Most flags become C++ bools here through truthy, while the other arguments stay Python objects
 * and are passed on unconverted.
 */
#include <pybind11/pybind11.h>

#include "file_decoding.hpp"
#include "model_loader.hpp"
#include "model_reader_bindings.hpp"
#include "plixa/core/objects.hpp"

namespace plixa::model_reader {

// The per-file loader the pool calls with the loader's keywords; its flags
// are converted here, with the bound operations' own.
py::cpp_function single_dataset_loader(py::object var) {
    // var is captured by value, so the returned function holds its own reference and can outlive
    // this call. The keywords variable and lazy_load_nc are accepted, so that a caller may pass
    // the full set, but have no effect: the variable loaded is the captured one.
    return py::cpp_function(
        [var](py::object file_date_f_tuple, py::object /*variable*/, py::object region_bounds,
              py::object debug, py::object data_type, py::object /*lazy_load_nc*/,
              py::object use_ver0d_mod, py::object start_date, py::object end_date,
              py::object outdir, py::object use_forecast) {
            // Each call fills its own settings, so calls running in several threads share none of
            // them.
            FileSettings s;
            s.var = var;
            s.region_bounds = region_bounds;
            s.debug = truthy(debug);
            s.data_type = data_type;
            s.use_ver0d_mod = truthy(use_ver0d_mod);
            s.start_date = start_date;
            s.end_date = end_date;
            s.outdir = outdir;
            s.use_forecast = truthy(use_forecast);
            // The result goes back unchanged: None for a file that is skipped or fails, else the
            // pair of key and dataset.
            return load_single_dataset(s, file_date_f_tuple);
        },
        py::name("load_single_dataset"), py::arg("file_date_f_tuple"),
        py::arg("variable") = py::none(), py::arg("region_bounds") = py::none(),
        py::arg("debug") = false, py::arg("data_type") = py::none(), py::arg("lazy_load_nc") = true,
        py::arg("use_ver0d_mod") = false, py::arg("start_date") = py::none(),
        py::arg("end_date") = py::none(), py::arg("outdir") = py::none(),
        py::arg("use_forecast") = false);
}

void register_model_loader(py::module_& m) {
    m.def(
        "load_model_data",
        [](py::object exp, py::object var, py::object mod_path, py::object start_date,
           py::object end_date, py::object region_bounds, py::object debug, py::object max_workers,
           py::object lazy_load_nc, py::object use_ver0d_mod, py::object mod_type,
           py::object use_tavg, py::object outdir, py::object use_forecast,
           py::object variable_context) {
            ModelRequest r;
            // The values are matched by position, not by name. The last three are bools, so
            // swapping two of them would still compile and silently change the selection.
            r.selection = {exp,
                           var,
                           mod_path,
                           start_date,
                           end_date,
                           truthy(debug),
                           truthy(use_ver0d_mod),
                           truthy(use_tavg)};
            r.region_bounds = region_bounds;
            // max_workers and lazy_load_nc stay Python objects, unlike the flags: a caller's None
            // reaches load_model_data as None, not as 0 or false.
            r.max_workers = max_workers;
            r.lazy_load_nc = lazy_load_nc;
            r.mod_type = mod_type;
            r.outdir = outdir;
            // Converted like the flags in the selection, so None, 0 and False mean the same.
            // use_tavg, whose default is None, therefore counts as false when it is left out.
            r.use_forecast = truthy(use_forecast);
            r.variable_context = variable_context;
            return load_model_data(r);
        },
        py::arg("exp"), py::arg("var"), py::arg("mod_path"), py::arg("start_date"),
        py::arg("end_date"), py::arg("region_bounds") = py::none(), py::arg("debug") = false,
        py::arg("max_workers") = 8, py::arg("lazy_load_nc") = true,
        py::arg("use_ver0d_mod") = false, py::arg("mod_type") = py::none(),
        py::arg("use_tavg") = py::none(), py::arg("outdir") = py::none(),
        py::arg("use_forecast") = false, py::arg("variable_context") = py::none(),
        "Load the model files of one experiment, variable and period.\n\n"
        "Files of <mod_path>/<exp>/ (the experiment folder in any letter case) named\n"
        "'*<exp>_<range>_<var>.<ext>' (ext .nc, .netcdf, .grb, .grib, .grb2, .csv)\n"
        "whose date range overlaps the period: the exact match, else the file that\n"
        "contains the period with the least overhang, else every overlapping file.\n"
        "They are decoded in max_workers threads. Returns a dict from the start of\n"
        "each file's range (a datetime, keys ascending; files sharing a start are\n"
        "joined along time) to an xarray Dataset cut to the period, longitudes on\n"
        "0..360, with variable_context's model transformation applied.");

    // The first two arguments are named here and the rest collected, so the keyword defaults are
    // those of the inner loader and are written in one place only.
    m.def(
        "_load_single_dataset",
        [](py::object file_date_f_tuple, py::object var, py::kwargs kwargs) {
            // The loader is built for this one call. A keyword it does not know raises TypeError
            // from the inner call, not from this function's own signature.
            return single_dataset_loader(var)(file_date_f_tuple, **kwargs);
        },
        py::arg("file_date_f_tuple"), py::arg("var"),
        "The per-file loader of load_model_data for the variable var: (key, path) and\n"
        "the loader's keywords (region_bounds, debug, data_type, use_ver0d_mod,\n"
        "start_date, end_date, outdir, use_forecast); None or (key, dataset).");
}

}  // namespace plixa::model_reader
