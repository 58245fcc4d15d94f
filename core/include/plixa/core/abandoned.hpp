#pragma once
#include <pybind11/pybind11.h>

#include <string>

namespace plixa {
namespace py = pybind11;

// What a killed process leaves behind (a temporary file, a staging folder)
// is named with its process id, so that a later process can tell it from
// the work of one that still runs.

// The GHOST integration writes its tables into "<prefix><pid>" inside the
// observation table folder and moves them into place when all are written;
// such a folder of a process that no longer runs marks an interrupted
// integration (ghostkit removes it, the catalogue integrates again).
inline constexpr char kGhostStagingPrefix[] = ".ghost-staging-";

// Whether no process with this id runs any more. No GIL needed.
bool process_gone(long pid);

// "<prefix><id of this process>".
std::string own_process_name(const std::string& prefix);

// The entries of `folder` named "<prefix><pid>" whose process no longer
// runs, as pathlib paths in name order; none when `folder` cannot be read.
// Needs the GIL.
py::list entries_of_gone_processes(py::handle folder, const std::string& prefix);

}  // namespace plixa
