// Finding the model files of one experiment and choosing those that cover
// the period best: the experiment directory (in any letter case), the file
// pattern of the mode, the accepted extensions, the date range of each file
// name, and the exact / minimal-overhang / all-overlapping choice.
#pragma once
#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <vector>

namespace plixa::model_reader {
namespace py = pybind11;

struct SelectionRequest {
    py::object exp;
    py::object var;
    py::object mod_path;
    py::object start_date;
    py::object end_date;
    bool debug;
    bool use_ver0d_mod;
    bool use_tavg;
};

// A selected file: the start of its date range (the key of its entry in the
// loader's result) and its full path.
struct SelectedFile {
    py::object start;
    py::object path;
};

// The experiment's directory: mod_path/<exp lower-cased>, else the first
// directory of mod_path whose name matches exp in any letter case; none
// when neither exists (the warning is logged).
std::optional<py::object> experiment_directory(const SelectionRequest& r);

// The files of the experiment directory that the mode's pattern and the
// accepted extensions admit, sorted by path.
py::list model_files(const SelectionRequest& r, py::handle directory);

// The files to load, in load order: the first exact match alone, else the
// fully containing file of least overhang alone, else every overlapping
// file by start (equal starts in path order).
std::vector<SelectedFile> select_files(const SelectionRequest& r, const py::list& paths);

}  // namespace plixa::model_reader
