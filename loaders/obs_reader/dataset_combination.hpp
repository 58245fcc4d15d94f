// Files of one load that share a key (one date in their names, or no date)
// are combined rather than dropped: tables by rows, station files along
// their station dimension, always in the sorted order of their paths.
#pragma once
#include <pybind11/pybind11.h>

#include <cstddef>
#include <vector>

#include "file_decoding.hpp"

namespace plixa::obs_reader {
namespace py = pybind11;

struct LoadedFile {
    std::size_t order;  // position of the path in the sorted file list
    py::object path;
    FileKind kind;
    py::object dataset;
};

// One dataset for the files of `key`, given in path order. Where two cannot
// be combined, the later path wins and a warning names both.
py::object combine_files(py::handle key, const std::vector<LoadedFile>& files, bool debug);

}  // namespace plixa::obs_reader
