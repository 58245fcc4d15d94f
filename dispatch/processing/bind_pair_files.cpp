/*
 * Binds the pairing of observation and model files directly, without a wrapper, so arguments are
 * converted by the function's own signature.
 */
#include "pair_files.hpp"
#include "processing_bindings.hpp"

namespace plixa::processing {

void register_pair_files(py::module_& m) {
    // Base "out/run", region "EU", variable "o3", average "daily" and experiment "exp1" give
    // "out/run_EU_o3_daily_obs_mod_exp1.csv".
    m.def("process_obs_mod", &process_obs_mod, py::arg("matched_obs_file"),
          py::arg("matched_model_files"), py::arg("region"), py::arg("var"), py::arg("time_avg"),
          py::arg("output_base"), py::arg("save_data_format") = "csv", py::arg("debug") = false,
          "Pair the matched observation file with each experiment's matched model file on\n"
          "station_id (as text) and time (as date-times), keeping matches only, and write\n"
          "'<output_base>_<region>_<var>_<time_avg>_obs_mod_<experiment>.csv' (format 'csv')\n"
          "or '.nc' ('nc', 'netcdf'), shared columns suffixed '_obs' and '_mod'. Returns None.");
}

}  // namespace plixa::processing
