/*
 * Sorts file names into final and intermediate tables by fixed endings and substrings alone; no
 * file is opened.
 */
#include "file_name_rules.hpp"

#include "plixa/pure/strings.hpp"

namespace plixa::io {
bool is_final_collocated(const std::string& file_name) {
    return ends_with(file_name, "_collocated.csv") || contains(file_name, "_NH4_as_collocated.csv");
}

bool is_intermediate(const std::string& file_name) {
    if (contains(file_name, "_obs_daily.csv")) return true;
    if (contains(file_name, "_NH4_as_obs.csv") && !contains(file_name, "_collocated_")) return true;
    // The final test comes first, so "x_NH4_as_exp_collocated.csv" is not intermediate, although
    // it holds both a tag and "_collocated".
    if (!contains(file_name, "_NH4_as_") || is_final_collocated(file_name)) return false;
    bool experiment_tag = false;
    for (const char* tag : {"_b2ro", "_b2rn", "_exp", "mod_"})
        experiment_tag = experiment_tag || contains(file_name, tag);
    return experiment_tag && contains(file_name, "_collocated");
}

}  // namespace plixa::io
