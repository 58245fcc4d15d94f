/*
 * Tries three sources in a fixed order and returns at the first that applies, so an earlier source
 * hides the later ones.
 */
#include "runtime_home.hpp"

#include "plixa/core/imports.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/paths.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/strings.hpp"
#include "python_values.hpp"

namespace plixa::launcher {
namespace {

constexpr const char* kDevMarker = "plixa-dev";

py::str in_user_home(const char* name) {
    return join_path(cached_attr("os.path", "expanduser")("~"), py::str(name));
}

}  // namespace

py::tuple detect_plixa_runtime() {
    py::object environ = cached_module("os").attr("environ");
    // Presence decides, not content: a PLIXA_HOME that is set but empty is still returned as
    // "explicit".
    if (environ.contains("PLIXA_HOME")) return py::make_tuple(environ["PLIXA_HOME"], "explicit");

    const std::string venv = environment_value("VIRTUAL_ENV").value_or("");
    const std::string interpreter_dir =
        utf8_bytes(cached_attr("os.path", "dirname")(cached_module("sys").attr("executable")));
    if (contains(venv, kDevMarker) || contains(interpreter_dir, kDevMarker)) {
        py::str dev_home = in_user_home("plixa-dev-run");
        // The marker alone is not enough: without this directory, control falls through to the
        // production home.
        if (path_exists(dev_home)) return py::make_tuple(dev_home, "dev");
    }
    return py::make_tuple(in_user_home("plixa"), "production");
}

}  // namespace plixa::launcher
