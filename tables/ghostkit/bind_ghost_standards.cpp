/*
 * Exposes the reader of GHOST standards files to Python; generate_all_ghost_tables fetches it by
 * this name as a module attribute, so the name must stay.
 */
#include "ghost_tables.hpp"
#include "ghostkit_bindings.hpp"

namespace plixa::ghostkit {

void register_ghost_standards(py::module_& m) {
    m.def("parse_ghost_standards_file", &parse_ghost_standards_file,
          py::arg("ghost_standards_path"),
          "The species of a GHOST standards file, read as data (the file is never run): "
          "species name -> {key: text or list of texts}, in file order. Empty when the file "
          "does not exist.");
}

}  // namespace plixa::ghostkit
