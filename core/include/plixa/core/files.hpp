#pragma once
#include <pybind11/pybind11.h>

#include <functional>
#include <string>
#include <string_view>

namespace plixa {

// Writes a file so that no reader ever sees it half-written: `write` is
// called with the path of a fresh temporary file beside `target` (same
// folder, so the final rename is atomic), fills it, and only when it returns
// is the file flushed to disk and renamed over `target`. If anything fails on
// the way (the writer raising, an interrupt, a folder that does not exist)
// the temporary file is removed, `target` keeps what it held before, and the
// error propagates: Python errors unchanged, system errors as Python's
// OSError naming `target`. The temporary file is created with the usual
// permissions (0666 less the umask), as a direct write would create it.
// Needs the GIL.
void write_replacing(const std::string& target,
                     const std::function<void(const std::string& temporary)>& write);

}  // namespace plixa

namespace plixa {
namespace py = pybind11;

// Whole-file reading and writing for C++ code that parses or produces a
// file's bytes itself. `path` is anything Python's open() accepts (str,
// bytes, a path-like object); failures raise the OSError that open() would
// raise in Python (FileNotFoundError, IsADirectoryError, ...), naming `path`,
// and a name holding a NUL byte is a ValueError, as in open(). The I/O runs
// with the GIL released. Need the GIL.

// The bytes of the file.
std::string read_file(py::handle path);

// `content` written through write_replacing: readers see the old file or
// the complete new one, never a partial one.
void write_file_atomically(py::handle path, std::string_view content);

}  // namespace plixa
