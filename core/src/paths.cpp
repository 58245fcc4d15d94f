/*
 * Wraps Python's os, os.path and pathlib for C++ callers, so path rules and exceptions are
 * Python's. The lookups ignoring case build on list_directory and is_directory, descending one
 * level per name. The size and type checks share status_fault: small_file_fault applies it to a
 * path to report a reason, small_file_text to an open descriptor before reading. Python calls need
 * the GIL, which regular_files_only gives up only while it works on plain C++ data.
 */
#include "plixa/core/paths.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "plixa/core/flow.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"

namespace plixa {

py::object join_path(py::handle first, py::handle second) {
    return cached_attr("os.path", "join")(first, second);
}

py::object join_path(py::handle first, py::handle second, py::handle third) {
    return cached_attr("os.path", "join")(first, second, third);
}

bool is_directory(py::handle path) { return truthy(cached_attr("os.path", "isdir")(path)); }

bool path_exists(py::handle path) { return truthy(cached_attr("os.path", "exists")(path)); }

std::string base_name(py::handle path) { return py_str(cached_attr("os.path", "basename")(path)); }

py::list list_directory(py::handle path) { return py::list(cached_attr("os", "listdir")(path)); }

void make_directories(py::handle path) {
    cached_attr("os", "makedirs")(path, py::arg("exist_ok") = true);
}

void make_parent_directories(py::handle file_path) {
    py::object folder = cached_attr("os.path", "dirname")(file_path);
    // A bare name such as "notes.txt" has the folder "", which makedirs would refuse.
    if (truthy(folder)) make_directories(folder);
}

// lower_name must already be lowercase, since only the entry is lowered. Of several directories
// differing in case, the first that listdir yields wins, and that order is arbitrary.
std::optional<py::object> find_directory_ignoring_case(py::handle parent,
                                                       const std::string& lower_name) {
    for (py::handle entry : list_directory(parent)) {
        if (py_lower(py_str(entry)) != lower_name) continue;
        // A plain file of that name does not end the search; a directory may still match later.
        if (is_directory(join_path(parent, entry)))
            return py::reinterpret_borrow<py::object>(entry);
    }
    return std::nullopt;
}

std::optional<py::object> find_path_ignoring_case(py::handle parent,
                                                  std::initializer_list<std::string> lower_names) {
    py::object path = py::reinterpret_borrow<py::object>(parent);
    for (const std::string& name : lower_names) {
        std::optional<py::object> entry = find_directory_ignoring_case(path, name);
        if (!entry) return std::nullopt;
        path = join_path(path, *entry);
    }
    return path;
}

py::object as_path(py::handle value) { return cached_attr("pathlib", "Path")(value); }

py::object path_child(py::handle path, const char* part) {
    // The path type's own / operator does the joining. It returns a new reference, which is
    // therefore stolen below, not borrowed.
    PyObject* result = PyNumber_TrueDivide(path.ptr(), py::str(part).ptr());
    if (result == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(result);
}

bool path_is_present(py::handle path) {
    // As os.path.exists: a path the system cannot look at (a name too long
    // for the file system, a folder without permission) is not there.
    try {
        return truthy(path.attr("exists")());
    } catch (py::error_already_set& error) {
        if (!error.matches(PyExc_OSError)) throw;
        return false;
    }
}

py::list glob_paths(py::handle directory, const char* pattern) {
    return py::list(as_path(directory).attr("glob")(pattern));
}

py::list regular_files_only(py::handle paths) {
    py::list given(py::reinterpret_borrow<py::object>(paths));
    std::vector<std::string> names;
    // Names are turned into bytes while the GIL is held, so the loop without it touches no Python
    // object.
    for (py::handle path : given)
        names.push_back(
            cached_attr("os", "fsencode")(cached_attr("os", "fspath")(path)).cast<std::string>());
    std::vector<const char*> kinds(names.size(), nullptr);
    {
        py::gil_scoped_release unlocked;
        for (std::size_t i = 0; i < names.size(); ++i) {
            struct stat info {};
            // A null kind means keep: regular files, but also paths stat cannot examine, so a
            // missing file stays in the list. A name with an embedded NUL skips stat, because
            // c_str() would end at the NUL and name another path.
            if (names[i].find('\0') != std::string::npos || ::stat(names[i].c_str(), &info) != 0 ||
                S_ISREG(info.st_mode))
                continue;
            kinds[i] = S_ISDIR(info.st_mode)    ? "a folder"
                       : S_ISFIFO(info.st_mode) ? "a FIFO"
                       : S_ISSOCK(info.st_mode) ? "a socket"
                                                : "a device";
        }
    }
    py::list kept;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (kinds[i] == nullptr)
            kept.append(given[i]);
        else
            log::warning("Skipping " + py_str(given[i]) + ": " + kinds[i] + ", not a regular file");
    }
    return kept;
}

namespace {

// An empty string means no fault. The limit is inclusive: with largest 5242880, a size of 5242880
// passes and 5242881 gives "is larger than 5 MB (5242881 bytes)".
std::string status_fault(py::handle status, long long largest, const std::string& what) {
    if (!cached_attr("stat", "S_ISREG")(status.attr("st_mode")).cast<bool>())
        return "is not a regular file";
    const long long size = status.attr("st_size").cast<long long>();
    if (size > largest)
        return "is larger than " + std::to_string(largest / (1024 * 1024)) + " MB (" +
               std::to_string(size) + " bytes): " + what;
    return "";
}

}  // namespace

// A failing stat also yields the empty string, so an empty result does not prove that the file
// exists.
std::string small_file_fault(py::handle path, long long largest, const std::string& what) {
    return guarded([&] { return status_fault(cached_attr("os", "stat")(path), largest, what); },
                   [](const Failure&) { return std::string(); });
}

py::object small_file_text(py::handle path, long long largest, const std::string& what,
                           const std::string& subject) {
    py::handle os = cached_module("os");
    // O_NONBLOCK keeps the open of a FIFO without a writer from waiting; its type is rejected
    // below. Examining the descriptor, not the path, ensures that the file checked is the one
    // read.
    py::object descriptor =
        os.attr("open")(path, os.attr("O_RDONLY").cast<int>() | os.attr("O_NONBLOCK").cast<int>() |
                                  os.attr("O_CLOEXEC").cast<int>());
    py::object file;
    try {
        py::object status = os.attr("fstat")(descriptor);
        if (cached_attr("stat", "S_ISDIR")(status.attr("st_mode")).cast<bool>()) {
            // As open() says it of a folder.
            py::object error = cached_attr("builtins", "IsADirectoryError")(EISDIR,
                                                                            "Is a directory", path);
            PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
            throw py::error_already_set();
        }
        const std::string fault = status_fault(status, largest, what);
        if (!fault.empty()) throw py::value_error(subject + " " + fault);
        // On success the file object owns the descriptor, so closing it passes from the catch
        // block to file.close().
        file = cached_attr("builtins", "open")(descriptor);
    } catch (...) {
        os.attr("close")(descriptor);
        throw;
    }
    return run_finally(
        [&] {
            // The file may have grown since fstat, so the limit is applied again, now to
            // characters instead of bytes. Asking for one more than largest reveals an excess
            // without reading the whole file.
            py::object text = file.attr("read")(largest + 1);
            if (static_cast<long long>(py::len(text)) > largest)
                throw py::value_error(subject + " is larger than " +
                                      std::to_string(largest / (1024 * 1024)) + " MB: " + what);
            return text;
        },
        [&] { file.attr("close")(); });
}

}  // namespace plixa
