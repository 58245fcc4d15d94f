#include <string>

#include "ghost_tables.hpp"
#include "plixa/core/abandoned.hpp"
#include "plixa/core/files.hpp"
#include "plixa/core/flow.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/output.hpp"
#include "plixa/core/paths.hpp"
#include "plixa/core/text.hpp"

namespace plixa::ghostkit {
namespace {

// The networks whose tables are generated, in order, with the entry key that
// holds each network's own name of a species.
const char* const kNetworks[][2] = {
    {"ebas", "ebas_parameter_name"},       {"aqs", "aqs_code"},   {"airbase", "airbase_name"},
    {"castnet", "castnet_parameter_name"}, {"naps", "naps_code"}, {"uk_air", "uk_air_name"},
    {"japan_nies", "japan_nies_code"}};

// The first candidate GHOST software directory that exists, or None.
py::object find_ghost_software(py::handle plixa_home) {
    py::module_ module = own_module();
    py::object home = cached_attr("pathlib", "Path").attr("home")();
    py::object candidate = home.attr("joinpath")(module.attr("GHOST_HOME_SUBPATH"));
    if (path_is_present(candidate)) return candidate;
    candidate =
        as_path(plixa_home).attr("parent").attr("joinpath")("dev", "ToDo", "GHOST_software");
    if (path_is_present(candidate)) return candidate;
    candidate = as_path(module.attr("GHOST_FALLBACK_DIR"));
    if (path_is_present(candidate)) return candidate;
    return py::none();
}

// A GHOST install that was looked for and not found is no fault of the
// run: the search of the candidate folders ends at debug level, while a
// folder that was named (or that vanished after it was found) is warned of.
bool skip(const std::string& message, bool named) {
    log::write(named ? log::WARNING : log::DEBUG, message);
    log::write(named ? log::INFO : log::DEBUG, "Skipping GHOST integration");
    return false;
}

// Tables are generated into a hidden staging folder of this process inside
// the output folder (kGhostStagingPrefix) and moved into place only when
// every network's table is written, so that a killed integration never
// leaves a set of tables that looks complete.

void remove_folder(const py::object& folder) {
    cached_attr("shutil", "rmtree")(folder, py::arg("ignore_errors") = true);
}

// Moves each staged table into `output` (os.replace: a table is either the
// old one or the new one); the final paths, in order.
py::list move_into_place(const py::list& staged, const py::object& output) {
    py::list placed;
    for (py::handle table : staged) {
        py::object name = table.attr("name");
        guarded(
            [&] {
                py::object target = output.attr("joinpath")(name);
                cached_attr("os", "replace")(table, target);
                placed.append(target);
                return 0;
            },
            [&](const Failure& failure) {
                log::error("Error generating table " + py_str(name) + ": " + failure.message());
                return 0;
            });
    }
    return placed;
}

}  // namespace

py::list generate_all_ghost_tables(py::handle ghost_software_dir, py::handle output_dir) {
    py::module_ module = own_module();
    py::list written;
    py::object standards =
        as_path(ghost_software_dir).attr("joinpath")("processing_modules", "GHOST_standards.py");
    if (!path_is_present(standards)) {
        log::error("GHOST standards file not found: " + py_str(standards));
        return written;
    }
    py::object species = module.attr("parse_ghost_standards_file")(standards);
    if (!truthy(species)) {
        log::error("Failed to parse GHOST standards");
        return written;
    }
    py::object output = as_path(output_dir);
    for (py::handle stale : entries_of_gone_processes(output, kGhostStagingPrefix))
        remove_folder(py::reinterpret_borrow<py::object>(stale));
    py::object staging = output.attr("joinpath")(own_process_name(kGhostStagingPrefix));
    remove_folder(staging);
    run_finally(
        [&] {
            py::list staged;
            for (const auto& network : kNetworks) {
                guarded(
                    [&] {
                        py::object table = module.attr("generate_ghost_network_table")(
                            species, network[0], network[1], staging);
                        if (!table.is_none()) staged.append(table);
                        return 0;
                    },
                    [&](const Failure& failure) {
                        log::error(std::string("Error generating table for ") + network[0] + ": " +
                                   failure.message());
                        return 0;
                    });
            }
            written = move_into_place(staged, output);
        },
        [&] { remove_folder(staging); });
    log::info("Generated " + std::to_string(py::len(written)) + " GHOST network tables");
    return written;
}

bool integrate_ghost_with_plixa(py::handle plixa_home, py::handle ghost_software_dir) {
    // The tables belong to the runtime home, not to the outputs of a run
    // that builds the catalogue.
    WritesOutsideOutputFolder into_the_home;
    py::object ghost_dir = ghost_software_dir.is_none() ? find_ghost_software(plixa_home)
                                                        : as_path(ghost_software_dir);
    if (ghost_dir.is_none() || !path_is_present(ghost_dir))
        return skip("GHOST software directory not found in any expected location",
                    !ghost_software_dir.is_none());
    py::object output_dir =
        as_path(plixa_home).attr("joinpath")("config", "tables", "obs_database");
    log::info("Integrating GHOST with PLIXA...");
    log::info("GHOST software: " + py_str(ghost_dir));
    log::info("Output directory: " + py_str(output_dir));
    if (!path_is_present(ghost_dir))
        return skip("GHOST software directory not found: " + py_str(ghost_dir), true);

    py::object tables = guarded(
        [&]() -> py::object {
            return own_global("generate_all_ghost_tables")(ghost_dir, output_dir);
        },
        [&](const Failure& failure) -> py::object {
            log::error("Error integrating GHOST: " + failure.message());
            return py::none();
        });
    if (tables.is_none()) return false;
    size_t count = py::len(tables);
    if (count == 0) {
        log::warning("No GHOST tables generated");
        return false;
    }
    log::info("Successfully integrated GHOST: " + std::to_string(count) +
              " network tables created");
    for (py::handle table : tables) log::info("  - " + py_str(table.attr("name")));
    return true;
}

int run_integration_self_test(py::handle argv) {
    py::module_ logging = py::module_::import("logging");
    logging.attr("basicConfig")(py::arg("level") = logging.attr("INFO"),
                                py::arg("format") = "%(levelname)s: %(message)s");
    py::list arguments;
    if (argv.is_none()) {
        py::list command_line(cached_module("sys").attr("argv"));
        for (size_t i = 1; i < command_line.size(); ++i) arguments.append(command_line[i]);
    } else {
        arguments = py::list(py::reinterpret_borrow<py::object>(argv));
    }
    py::object home = arguments.size() > 0
                          ? py::object(arguments[0])
                          : cached_attr("pathlib", "Path").attr("home")().attr("joinpath")("plixa");
    print_stdout("Testing GHOST integration with PLIXA_HOME=" + py_str(home));
    bool ok = own_global("integrate_ghost_with_plixa")(home).cast<bool>();
    print_stdout(ok ? "\n\u2713 GHOST integration successful!"
                    : "\n\u2717 GHOST integration failed");
    return ok ? 0 : 1;
}

}  // namespace plixa::ghostkit
