/*
 * Chooses a bash by running candidates with --version. The virtual environment's bash comes first
 * and is accepted whatever version it reports; when it is absent, not runnable or fails its probe,
 * /bin/bash is tried. The system bash must also pass a version check read from its first output
 * line: below 3.2 ends the process, while a version that cannot be parsed only warns and is used
 * anyway. Console messages come before each exit.
 */
#include "shell_detection.hpp"

#include <optional>
#include <string>
#include <vector>

#include "console.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/paths.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "python_values.hpp"

namespace plixa::launcher {
namespace {

constexpr const char* kSystemBash = "/bin/bash";

// The first line of what `candidate --version` wrote to standard output, or
// nothing when it timed out, could not be started or exited with a status
// other than 0. subprocess.run is looked up at each call.
std::optional<py::str> probe_version(py::handle candidate) {
    py::module_ subprocess = import_now("subprocess");
    py::object completed;
    try {
        // The two-second limit keeps a candidate that hangs from blocking the command; it surfaces
        // as TimeoutExpired below.
        completed = subprocess.attr("run")(py::make_tuple(candidate, "--version"),
                                           py::arg("capture_output") = true, py::arg("text") = true,
                                           py::arg("timeout") = 2);
    } catch (py::error_already_set& error) {
        if (error.matches(subprocess.attr("TimeoutExpired")) ||
            error.matches(PyExc_FileNotFoundError))
            return std::nullopt;
        // Other errors propagate, for example the PermissionError of a file without execute
        // permission.
        throw;
    }
    py::object status = completed.attr("returncode");
    if (!status.equal(py::int_(0))) return std::nullopt;
    py::object output = completed.attr("stdout");
    // Missing output still counts as a successful probe, so the result is an empty text and not
    // nothing.
    if (output.is_none()) return py::str("");
    py::list lines = output.attr("splitlines")();
    return lines.empty() ? py::str("") : py::str(lines[0]);
}

// The virtual environment's bash is run only when it is a regular file that
// may be executed; anything else is passed over like a failed probe.
bool is_runnable_file(py::handle path) {
    // Without this test a file that may not be executed would raise out of probe_version, and the
    // system bash would not be tried.
    return cached_attr("os.path", "isfile")(path).cast<bool>() &&
           cached_attr("os", "access")(path, cached_module("os").attr("X_OK")).cast<bool>();
}

// Python's int() of a version part, or nothing when it does not convert.
std::optional<py::object> version_number(const std::string& part) {
    try {
        return cached_attr("builtins", "int")(str_from_utf8(part));
    } catch (py::error_already_set& error) {
        // A part such as "2-rc" raises ValueError and gives nothing; get_compatible_bash then
        // takes its "unknown version" branch.
        if (error.matches(PyExc_ValueError)) return std::nullopt;
        throw;
    }
}

// The caller dereferences optionals right after calling this, so it must not return; exit_process
// ends it.
[[noreturn]] void no_usable_bash() {
    print_error("No compatible bash found!");
    print_error("Options:");
    print_error("  1. Install bash in PLIXA venv: plixa-install-tools --install-bash");
    print_error("  2. Ensure system bash is >= 3.2");
    exit_process(1);
}

}  // namespace

py::tuple get_compatible_bash() {
    const std::optional<std::string> venv = environment_value("VIRTUAL_ENV");
    if (!venv || venv->empty()) {
        print_error("VIRTUAL_ENV not set. PLIXA must run inside its virtual environment.");
        print_error("Activate the venv: source ~/venv/plixa-dev/bin/activate");
        exit_process(1);
    }

    py::str venv_bash = cached_attr("os.path", "join")(str_from_utf8(*venv), "bin", "bash");
    if (path_exists(venv_bash) && is_runnable_file(venv_bash)) {
        if (std::optional<py::str> line = probe_version(venv_bash))
            return py::make_tuple(venv_bash, *line, "PLIXA venv");
    }

    py::str system_bash(kSystemBash);
    if (!path_exists(system_bash)) no_usable_bash();
    std::optional<py::str> version_line = probe_version(system_bash);
    if (!version_line) no_usable_bash();
    const std::string line = utf8_bytes(*version_line);
    const std::size_t first = line.find("version");
    if (first == std::string::npos) no_usable_bash();

    // "GNU bash, version 5.1.16(1)-release" is cut after "version" (7 letters), then at a second
    // "version" if there is one, then at "(", which leaves "5.1.16" after strip. Only the first
    // two parts are read: 5 and 1.
    std::string version = line.substr(first + 7);
    version = version.substr(0, version.find("version"));
    version = strip(version.substr(0, version.find('(')));
    const std::vector<std::string> parts = split(version, '.');
    std::optional<py::object> major = version_number(parts[0]);
    // Without a dot the minor part counts as 0, so "5" passes as 5.0 and "3" is refused as 3.0.
    std::optional<py::object> minor =
        parts.size() >= 2 ? version_number(parts[1]) : std::optional<py::object>(py::int_(0));
    if (!major || !minor) {
        print_warning("Could not parse bash version: " + line);
        print_warning("Attempting to use system bash anyway...");
        return py::make_tuple(system_bash, *version_line, "system (unknown version)");
    }

    // The minor part matters only for major 3: 4.0 passes by its major, 3.2 by its minor, and 3.1
    // fails.
    const bool new_enough = major->attr("__gt__")(3).cast<bool>() ||
                            (major->equal(py::int_(3)) && minor->attr("__ge__")(2).cast<bool>());
    if (!new_enough) {
        print_error("System bash version " + py_str(*major) + "." + py_str(*minor) +
                    " is too old (requires >= 3.2)");
        print_error("Install modern bash in venv: plixa-install-tools --install-bash");
        exit_process(1);
    }
    return py::make_tuple(system_bash, *version_line, "system");
}

}  // namespace plixa::launcher
