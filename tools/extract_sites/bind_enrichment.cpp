/*
 * Binds the metadata enrichment. The file path is checked to be a str before enrich_with_metadata
 * runs, whereas the table is handed over unchecked; as the input table itself may come back,
 * callers should not assume a copy.
 */
#include "arguments.hpp"
#include "enrichment.hpp"
#include "extract_sites_bindings.hpp"

namespace plixa::extract_sites {

void register_enrichment(py::module_& m) {
    m.def(
        "enrich_with_metadata",
        [](py::object stations_df, py::object metadata_file) {
            return enrich_with_metadata(
                stations_df, text_argument(metadata_file, "enrich_with_metadata", "metadata_file"));
        },
        py::arg("stations_df"), py::arg("metadata_file"),
        "Names and altitudes from a metadata CSV file, matched on site_id (first\n"
        "row per identifier); underscores in names become blanks. The input table\n"
        "itself when the file cannot be used (a warning says why).");
}

}  // namespace plixa::extract_sites
