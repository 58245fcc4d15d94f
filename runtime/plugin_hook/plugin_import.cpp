#include "plugin_import.hpp"

#include <string>

#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"

namespace plixa::plugin_hook {
namespace {

py::object os_path(const char* function, py::handle argument) {
    return cached_attr("os.path", function)(argument);
}

// Only a plain identifier names a file directly inside the directory: dots,
// path separators and ".." would reach other files or packages.
bool is_plain_module_name(py::handle name) {
    return is_text(name) && name.attr("isidentifier")().cast<bool>();
}

// Whether the sys.modules entry `existing` is this same plug-in file loaded
// before (a reload), rather than a module from elsewhere.
bool is_this_plugin(py::handle existing, py::handle plugin_file) {
    py::object file = py::getattr(existing, "__file__", py::none());
    if (!is_text(file)) return false;
    return os_path("realpath", file).equal(os_path("realpath", plugin_file));
}

bool lies_inside(py::handle file, py::handle directory) {
    py::object real_directory = os_path("realpath", directory);
    py::object real_file = os_path("realpath", file);
    py::object common =
        cached_attr("os.path", "commonpath")(py::make_tuple(real_directory, real_file));
    return common.equal(real_directory);
}

}  // namespace

py::object default_plugin_directory() { return os_path("expanduser", py::str("~/plixa/plugin")); }

py::object try_import_plugin_module(py::handle module_name, py::handle plugin_directory) {
    if (!is_plain_module_name(module_name)) {
        log::warning("[PLUGIN] Refused plugin module name " + py_repr(module_name) +
                     ": only a plain module name (an identifier, without dots or path "
                     "separators) is accepted");
        return py::none();
    }
    const std::string name = utf8_bytes(module_name);
    py::object plugin_file =
        cached_attr("os.path", "join")(plugin_directory, py::str(name + ".py"));

    py::object modules = cached_module("sys").attr("modules");
    if (modules.contains(module_name) && !is_this_plugin(modules[module_name], plugin_file)) {
        log::warning("[PLUGIN] Refused plugin module '" + name +
                     "': a module of that name is already loaded from elsewhere");
        return py::none();
    }

    if (!os_path("isfile", plugin_file).cast<bool>()) {
        log::info("[PLUGIN] Module '" + name + "' not found in " + py_str(plugin_directory));
        return py::none();
    }
    if (!lies_inside(plugin_file, plugin_directory)) {
        log::warning("[PLUGIN] Refused plugin module '" + name + "': its file resolves to " +
                     py_str(os_path("realpath", plugin_file)) + ", outside " +
                     py_str(plugin_directory));
        return py::none();
    }

    py::object spec =
        cached_attr("importlib.util", "spec_from_file_location")(module_name, plugin_file);
    py::object module = cached_attr("importlib.util", "module_from_spec")(spec);
    // Registered before its code runs, so that the plug-in importing its own
    // name finds the module being loaded.
    modules[module_name] = module;
    try {
        spec.attr("loader").attr("exec_module")(module);
    } catch (...) {
        // A half-initialised module must not stay behind for later imports.
        modules.attr("pop")(module_name, py::none());
        Failure failure = capture_failure();
        log::with_traceback(
            log::WARNING,
            "[PLUGIN] Failed to load plugin module '" + name + "': " + failure.message(),
            failure.value);
        return py::none();
    }
    log::info("[PLUGIN] Loaded plugin module: " + name);
    return module;
}

}  // namespace plixa::plugin_hook
