// What the name of a written CSV station file says about it.
#pragma once
#include <string>

namespace plixa::io {

// The final collocated table of a run ("..._collocated.csv").
bool is_final_collocated(const std::string& file_name);

// An intermediate file of the collocation (daily observation tables and the
// NH4 helper tables): saved quietly, at debug level only.
bool is_intermediate(const std::string& file_name);

}  // namespace plixa::io
