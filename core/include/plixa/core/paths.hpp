#pragma once
#include <pybind11/pybind11.h>

#include <initializer_list>
#include <optional>
#include <string>

namespace plixa {
namespace py = pybind11;

// Paths through Python's own os.path and pathlib, so that every kind of path
// a caller hands in (str, bytes, os.PathLike) behaves as it would in Python.
// Need the GIL.

// os.path.join(first, second[, third]).
py::object join_path(py::handle first, py::handle second);
py::object join_path(py::handle first, py::handle second, py::handle third);

// os.path.isdir, os.path.exists, os.path.basename (as text), os.listdir.
bool is_directory(py::handle path);
bool path_exists(py::handle path);
std::string base_name(py::handle path);
py::list list_directory(py::handle path);

// os.makedirs(path, exist_ok=True); make_parent_directories makes the
// folder part of a file path (os.path.dirname), when it has one.
void make_directories(py::handle path);
void make_parent_directories(py::handle file_path);

// The first entry of `parent`, in listing order, that is a directory and
// whose name, lower-cased, is `lower_name` (how network and version folders
// are found whatever their letter case); nothing when there is none.
std::optional<py::object> find_directory_ignoring_case(py::handle parent,
                                                       const std::string& lower_name);

// parent/<first>/<second>/..., each level found as
// find_directory_ignoring_case finds it (joined with os.path.join); nothing
// when a level is missing.
std::optional<py::object> find_path_ignoring_case(py::handle parent,
                                                  std::initializer_list<std::string> lower_names);

// pathlib.Path(value); `path / part`; path.exists() (false, as os.path.exists, for a
// path the system cannot look at: a name too long, no permission); list(Path(dir).glob(pattern)).
py::object as_path(py::handle value);
py::object path_child(py::handle path, const char* part);
bool path_is_present(py::handle path);
py::list glob_paths(py::handle directory, const char* pattern);

// The entries of `paths` that are regular files (or links to them), in
// their order. A FIFO, a device, a socket or a folder named like a data file
// would block a reader or fail it in its own way: each is skipped with the
// warning "Skipping <path>: a FIFO, not a regular file" (a device, a socket,
// a folder). A path that cannot be looked at is kept, for its reader to
// report.
py::list regular_files_only(py::handle paths);

// The text of a small input file (a task file, a workflow configuration):
// opened without blocking (a FIFO is refused, not waited on) and read only
// when the open file is a regular file of at most `largest` bytes, so that
// a device or a huge file never fills the memory. Otherwise ValueError
// "<subject> is not a regular file" or "<subject> is larger than <N> MB:
// <what>" (`subject`: "the file", "Config file <path>"). A folder raises
// IsADirectoryError, as open() does; what `open` raises (no such file, no
// permission) passes as it is.
py::object small_file_text(py::handle path, long long largest, const std::string& what,
                           const std::string& subject);

// Why `path` is no such small input file ("is not a regular file", "is
// larger than <N> MB (<size> bytes): <what>"), from os.stat; empty when it
// is one, or when it cannot be looked at (its reader then says why).
std::string small_file_fault(py::handle path, long long largest, const std::string& what);

}  // namespace plixa
