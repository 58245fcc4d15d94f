// Argument checks of the public operations: the kind of each argument is
// tested before anything runs, and a wrong kind is a TypeError naming the
// operation and the argument.
#pragma once
#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <vector>

namespace plixa::extract_sites {
namespace py = pybind11;

std::string text_argument(py::handle value, const char* operation, const char* argument);

// An integer, or another number truncated to one.
long long integer_argument(py::handle value, const char* operation, const char* argument);
std::optional<long long> optional_integer(py::handle value, const char* operation,
                                          const char* argument);

// A list of texts, or None (an empty list).
std::vector<std::string> optional_text_list(py::handle value, const char* operation,
                                            const char* argument);

// Whether a name of the observation archive (a type or version folder) is a
// plain folder name: not empty, not "." or "..", without "/" or "\\".
bool is_folder_name(const std::string& name);
// What such a name must be, for messages.
extern const char* const kFolderNameRule;

// A date-time (or date), or None.
py::object optional_date(py::handle value, const char* operation, const char* argument);

}  // namespace plixa::extract_sites
