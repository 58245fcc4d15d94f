// The names of a run's station-series and collocated files, formed once for
// their writers and every reader (the station layer, the collocation pass,
// the map module's loaders and figure names, the evaluation command): a
// file found by another stage is found only when both formed its name
// alike. Pure C++ (no Python); names without extension.
#pragma once
#include <string>
#include <string_view>

namespace plixa {

// The kind word of an experiment's station-series file and of the collocated
// file that the maps, scatter plots and Taylor comparison read.
inline constexpr std::string_view kExperimentSeriesWord = "mod";
inline constexpr std::string_view kCollocatedWord = "collocated_obs_mod";

// "<source>_<variable>_<period>_<time average>": what follows the output
// base in a series file's name. The source is the observation suffix
// ("ebas_EU"), or for an experiment's file the model and its suffix
// ("ifs_EU"); the period the start and end date as "%Y%m%d" joined by "-".
std::string series_name(std::string_view source, std::string_view variable, std::string_view period,
                        std::string_view time_average);

// "<output base>_<name>", and with a kind "_<kind>_<experiments>": "mod"
// and the experiment's name for an experiment's station file; for a
// collocated file, whose name is the model, "_" and the observations'
// series name, the data-type word ("collocated_obs_mod") and the experiment
// names joined by "_". Every part is kept as given, an empty one too (no
// model name: "<base>__ebas_EU_..."; no experiments: a name ending in "_").
std::string data_file_base(std::string_view output_base, std::string_view name);
std::string data_file_base(std::string_view output_base, std::string_view name,
                           std::string_view kind, std::string_view experiments);

}  // namespace plixa
