/*
 * Builds series names and data file base names by joining the given parts with underscores. Parts
 * go in unchanged, so an empty part leaves two underscores in a row, or one at the end.
 */
#include "plixa/pure/file_names.hpp"

namespace plixa {
namespace {

void append(std::string& name, std::string_view part) {
    name += '_';
    name += part;
}

}  // namespace

std::string series_name(std::string_view source, std::string_view variable, std::string_view period,
                        std::string_view time_average) {
    std::string name(source);
    append(name, variable);
    append(name, period);
    append(name, time_average);
    return name;
}

std::string data_file_base(std::string_view output_base, std::string_view name) {
    std::string base(output_base);
    append(base, name);
    return base;
}

std::string data_file_base(std::string_view output_base, std::string_view name,
                           std::string_view kind, std::string_view experiments) {
    // Base "out" with name "a", kind "b" and experiments "c" gives "out_a_b_c".
    std::string base = data_file_base(output_base, name);
    append(base, kind);
    append(base, experiments);
    return base;
}

}  // namespace plixa
