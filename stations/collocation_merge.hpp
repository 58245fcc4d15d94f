// The collocated table of one variable, period and time average: the
// observation file and each experiment's station file read back, their
// value columns named after their source and converted to one target unit,
// merged on site and time, stations without any value dropped.
#pragma once
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

namespace plixa::stations {
namespace py = pybind11;

struct MergeRequest {
    py::object input_file_list;
    py::object output_file_base;
    py::object read_data_format;
    py::object save_data_format;
    py::object global_attributes;
    py::object variable;
    py::object obs_type;
    py::object mod_type;
    py::object experiments;
    py::object suffix;
    bool debug;
    py::object config;
};

void merge_obs_mod(const MergeRequest& request);

// The merge of prepared tables (value columns named, "n_valid" and "index"
// dropped), as the chained pandas outer merges on site_id and time, the
// "_dup" fill of repeated columns, the station filter on `value_columns`
// (unless `filter` is false) and the sort by site_id and time give it.
// Returns the table and the number of stations left.
struct MergedTable {
    py::object table;
    std::size_t stations;
};
MergedTable merge_frames(const std::vector<py::object>& frames,
                         const std::vector<std::string>& value_columns, bool filter = true);

}  // namespace plixa::stations
