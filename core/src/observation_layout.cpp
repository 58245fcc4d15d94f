/*
 * Maps a lowercase type and version to a directory under a base, listing directories only when the
 * exact lowercase path is absent. A result comes back even when nothing matches: its path then
 * keeps the lowercase spelling.
 */
#include "plixa/core/observation_layout.hpp"

#include <optional>

#include "plixa/core/paths.hpp"
#include "plixa/core/utf8.hpp"

namespace plixa {

NetworkDirectory network_version_directory(py::handle base, const std::string& lower_type,
                                           const std::string& lower_version) {
    NetworkDirectory found;
    // Only the first underscore splits: "ab_cd_ef" gives "ab" and "cd_ef", hence
    // base/ab/cd_ef/version.
    const std::size_t underscore = lower_type.find('_');
    found.split = underscore != std::string::npos;
    found.first = found.split ? lower_type.substr(0, underscore) : lower_type;
    found.rest = found.split ? lower_type.substr(underscore + 1) : "";
    const py::str version = str_from_utf8(lower_version);
    found.path = found.split ? join_path(join_path(base, str_from_utf8(found.first)),
                                         str_from_utf8(found.rest), version)
                             : join_path(base, str_from_utf8(lower_type), version);

    if (is_directory(found.path) || !is_directory(base)) return found;
    py::object parent = py::reinterpret_borrow<py::object>(base);
    if (found.split) {
        // The first part must exist in lowercase as given; only the levels below it are matched
        // ignoring case.
        parent = join_path(base, str_from_utf8(found.first));
        if (!is_directory(parent)) return found;
    }
    std::optional<py::object> match =
        find_path_ignoring_case(parent, {found.split ? found.rest : lower_type, lower_version});
    if (match) {
        found.path = *match;
        found.found_ignoring_case = true;
    }
    return found;
}

}  // namespace plixa
