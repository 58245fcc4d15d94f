#pragma once
#include <pybind11/pybind11.h>

#include <functional>
#include <string>
#include <string_view>

namespace plixa {
namespace py = pybind11;

// Writes a file so that no reader ever sees it half-written: `write` is
// called with the path of a fresh temporary file beside `target` (same
// folder, so the final rename is atomic), fills it, and only when it returns
// is the file flushed to disk and renamed over `target`. If anything fails on
// the way (the writer raising, an interrupt, a folder that does not exist)
// the temporary file is removed, `target` keeps what it held before, and the
// error propagates: Python errors unchanged, system errors as Python's
// OSError naming `target`. The temporary file is created with the usual
// permissions (0666 less the umask), as a direct write would create it.
//
// Temporaries are named ".<target name>.<process id>-<tag>.tmp"; a write
// first removes the temporaries of the same target that writers in
// processes that no longer run left behind (a killed write's). A target
// whose name holds a NUL byte is refused (ValueError "embedded null byte",
// as open() refuses it) before anything is written. Needs the GIL.
//
// `target` is anything open() accepts (str, bytes, a path-like object); the
// writer gets the temporary's path as a str (os.fsdecode of its bytes, so a
// name that is not UTF-8 keeps its bytes).
void write_replacing(py::handle target, const std::function<void(const py::str& temporary)>& write);

// The same for a target held as text in C++ (the UTF-8 of a Python str, as
// py_str and utf8_bytes give it); the writer gets the temporary's path in
// the same form (hand it back to Python with str_from_utf8).
void write_replacing(const std::string& target,
                     const std::function<void(const std::string& temporary)>& write);

// A run's files stay in its output folder: while the package attribute
// `plixa.py._output_folder` names a folder (the evaluation command sets it to
// each task's output folder for the run), write_replacing refuses a target
// whose folder does not resolve (symbolic links followed) inside it, with
// PermissionError "Refusing to write <target>: it lies outside the output
// folder <folder>", before anything is written. A folder that cannot be
// resolved is left to the write itself to report.
//
// Writes a run makes elsewhere on purpose (the runtime home's generated
// tables) hold this for their scope; per thread.
class WritesOutsideOutputFolder {
public:
    WritesOutsideOutputFolder();
    ~WritesOutsideOutputFolder();
    WritesOutsideOutputFolder(const WritesOutsideOutputFolder&) = delete;
    WritesOutsideOutputFolder& operator=(const WritesOutsideOutputFolder&) = delete;

private:
    bool before_;
};

}  // namespace plixa

namespace plixa {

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
