/*
 * Finds entries of a folder whose names are a prefix and a process id, and reports those whose
 * process no longer runs.
 */
#include "plixa/core/abandoned.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "plixa/core/imports.hpp"
#include "plixa/core/paths.hpp"
#include "plixa/core/utf8.hpp"

namespace plixa {

// Signal 0 only tests for existence. EPERM means a process is there, so ESRCH alone counts; 0 and
// negative ids would address groups.
bool process_gone(long pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

std::string own_process_name(const std::string& prefix) {
    return prefix + std::to_string(::getpid());
}

py::list entries_of_gone_processes(py::handle folder, const std::string& prefix) {
    py::list gone;
    py::object names;
    try {
        names = cached_attr("os", "listdir")(folder);
    } catch (py::error_already_set& error) {
        if (!error.matches(PyExc_OSError)) throw;
        return gone;
    }
    names.attr("sort")();
    for (py::handle name : names) {
        const std::string text = utf8_bytes(name);
        // A name equal to the prefix is skipped too, so stol never gets an empty text.
        if (text.size() <= prefix.size() || text.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = text.substr(prefix.size());
        if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const long pid = std::stol(digits);
        if (pid != ::getpid() && process_gone(pid))
            gone.append(as_path(folder).attr("joinpath")(name));
    }
    return gone;
}

}  // namespace plixa
