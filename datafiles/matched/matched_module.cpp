// plixa.py.matched: matched observation/model files.
#include "matched_bindings.hpp"
#include "plixa/core/module.hpp"

// Sets the module up first, then loads its libraries and the two table functions of `plixa.py.io`,
// and registers the matched-file functions last.
PYBIND11_MODULE(matched, m) {
    plixa::begin_module(
        m, "Matched station data (station, time and values of one variable) as files.");
    plixa::import_libraries({"numpy", "pandas", "xarray", "cftime"});
    plixa::import_names(m, "plixa.py.io", {"read_data", "save_data"});

    plixa::matched::register_matched_files(m);
}
