// Workflow configurations (config/workflows/plixa_<name>.conf): shell
// syntax, read here as data. Nothing in them is run, sourced or expanded.
#pragma once
#include <pybind11/pybind11.h>

#include <cstddef>
#include <optional>
#include <string>

namespace plixa::launcher {
namespace py = pybind11;

// The lines of a text file, one at a time, each decoded from UTF-8 on its
// own when it is reached (a bad byte fails that line, not the lines before
// it). Lines end at "\n", "\r\n" or "\r", as Python's text files read them;
// the line end is not part of the line.
class TextLines {
public:
    // Reads the file's bytes; failures raise the OSError open() raises.
    explicit TextLines(py::handle path);
    // The next line, or nothing at the end; UnicodeDecodeError for a line
    // that is not UTF-8.
    std::optional<std::string> next();

private:
    std::string bytes_;
    std::size_t position_ = 0;
};

// (var_filter, archive overrides, path as text or None): the items of the
// first MARS_RETRIEVALS=( line with any, when `var_filter` is empty; the
// plain assignments of the 26 archive keys; both read up to "return 0".
py::tuple parse_workflow_config(py::handle workflow_config_path, py::handle var_filter);

// Whether the file's first SUBSCRIPT_NAMES= line names "A1-MARS" (errors
// of opening and decoding propagate).
bool workflow_runs_archive_retrieval(py::handle workflow_config_path);

}  // namespace plixa::launcher
