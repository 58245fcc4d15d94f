/*
 * Binds run_station_extraction as main; the lambda takes no arguments and discards whatever the
 * run returns, so Python gets None.
 */
#include "driver.hpp"
#include "extract_sites_bindings.hpp"

namespace plixa::extract_sites {

void register_driver(py::module_& m) {
    m.def(
        "main", [] { run_station_extraction(); },
        "Run plixa-extract-sites: discover the observation files, extract and merge\n"
        "their stations, enrich, filter and sample them, and write the station list\n"
        "file. Returns None; handled failures exit with status 1.");
}

}  // namespace plixa::extract_sites
