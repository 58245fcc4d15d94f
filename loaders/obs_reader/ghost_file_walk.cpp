/*
 * Turns a request into file paths in steps that build on each other: the network directory is
 * resolved first, its month folders are then cut down to the period, and each chosen month is
 * searched for files of the requested frequency. Nothing is opened here; folders are listed and
 * names compared as text. No state is kept between calls, so the caller passes the resolved
 * directory on to the later steps. A missing month folder or a failed search gives an empty list,
 * and an unresolved network gives a path that may not exist, which the caller has to test.
 */
#include "ghost_file_walk.hpp"

#include <algorithm>
#include <optional>

#include "loader_support.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/paths.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/strings.hpp"

namespace plixa::obs_reader {
namespace {

// Tried in this order when the variable name is cut out of a file name.
constexpr const char* kFrequencySuffixes[] = {"_hourly_instantaneous", "_monthly", "_hourly",
                                              "_daily"};

// Files beside the observations in a month directory, never loaded as such.
constexpr const char* kAuxiliaryPrefixes[] = {"ASTER_", "ETOPO1_", "EDGAR_", "GHSL_",
                                              "station_number_"};

// Checks only the length and the digits, so 202313 passes too. The fixed width is what lets months
// be sorted and compared as plain text further on.
bool is_month_name(const std::string& name) {
    if (name.size() != 6) return false;
    for (char c : name)
        if (c < '0' || c > '9') return false;
    return true;
}

bool is_observation_file(const std::string& base, const std::vector<std::string>& wanted) {
    for (const char* prefix : kAuxiliaryPrefixes)
        if (starts_with(base, prefix)) return false;
    // The auxiliary prefixes are ruled out before this point, so they stay excluded even when no
    // variables are named and everything else is accepted.
    if (wanted.empty()) return true;
    // The added underscore makes the name match as a whole word: "sconc" does not accept
    // "sconco3_daily.nc", while "sconco3" does.
    for (const std::string& variable : wanted)
        if (starts_with(base, variable + "_")) return true;
    return false;
}

std::vector<std::string> month_directories(py::handle network_dir) {
    std::vector<std::string> months;
    for (py::handle entry : list_directory(network_dir)) {
        std::string name = py_str(entry);
        if (is_month_name(name) && is_directory(join_path(network_dir, entry)))
            months.push_back(name);
    }
    // Directory listings come in no promised order; for six-digit names, text order is also date
    // order.
    std::sort(months.begin(), months.end());
    return months;
}

}  // namespace

py::object ghost_network_directory(const GhostRequest& r, const std::string& network_lower,
                                   const std::string& version_lower) {
    py::object candidate =
        join_path(r.obs_base_dir, py::str(network_lower), py::str(version_lower));
    // The search ignoring case is tried only when there is a base directory to search. Otherwise
    // the lower-case path is returned untested.
    if (is_directory(candidate) || !is_directory(r.obs_base_dir)) return candidate;
    std::optional<py::object> found =
        find_path_ignoring_case(r.obs_base_dir, {network_lower, version_lower});
    if (!found) return candidate;
    if (r.debug) log::debug("Found case-insensitive match: " + py_str(*found));
    return *found;
}

std::string variable_name_of(const std::string& base) {
    for (const char* suffix : kFrequencySuffixes) {
        // The ending includes ".nc", so "sconco3_hourly_instantaneous.nc" gives "sconco3" and
        // "pm10.nc", without a known suffix, gives "pm10". A bare "_daily.nc" gives an empty name,
        // which the loader skips.
        const std::string ending = std::string(suffix) + ".nc";
        if (ends_with(base, ending)) return replace_all(base, ending, "");
    }
    return replace_all(base, ".nc", "");
}

std::vector<std::string> months_in_period(const GhostRequest& r, py::handle network_dir) {
    // Both bounds are cut to their month, so the first and last months count in full: 2018-01-15
    // to 2018-03-02 selects 201801, 201802 and 201803.
    const std::string sdate = format_date(r.start_date, "%Y%m");
    const std::string edate = format_date(r.end_date, "%Y%m");
    std::vector<std::string> months = month_directories(network_dir);
    debug_records(
        r.debug,
        [&] {
            log::debug("Found " + std::to_string(months.size()) + " month directories in " +
                       py_str(network_dir));
            log::debug("Date range filter: " + sdate + " to " + edate);
        },
        "Found month directories");

    std::vector<std::string> selected;
    for (const std::string& month : months)
        if (sdate <= month && month <= edate) selected.push_back(month);
    // Has to come before the records below, which read front() and back() of the selection.
    if (selected.empty()) {
        log::warning("No GHOST data found for " + py_str(r.network) + " in date range " + sdate +
                     "-" + edate);
        return selected;
    }
    debug_records(
        r.debug,
        [&] {
            if (selected.size() == 1)
                log::debug("1 month selected after date filtering: " + selected.front());
            else
                log::debug(std::to_string(selected.size()) +
                           " months selected after date filtering: " + selected.front() + " to " +
                           selected.back());
            log::debug("Processing " + std::to_string(selected.size()) +
                       " months of GHOST data...");
        },
        "Month filtering complete");
    return selected;
}

std::vector<py::object> month_files(const GhostRequest& r, py::handle network_dir,
                                    const std::string& month,
                                    const std::vector<std::string>& wanted) {
    std::vector<py::object> files;
    // The frequency must sit right before ".nc": "*_hourly.nc" does not pick up
    // "sconco3_hourly_instantaneous.nc".
    const std::string pattern = "*_" + py_str(r.frequency) + ".nc";
    py::object month_path = join_path(network_dir, py::str(month));
    if (!is_directory(month_path)) {
        debug_records(
            r.debug, [&] { log::debug("Skipping non-directory: " + py_str(month_path)); },
            "Skipping non-directory");
        return files;
    }
    debug_records(
        r.debug,
        [&] { log::debug("  Searching for files with pattern: " + pattern + " in " + month); },
        nullptr);
    // No value means the search itself failed and was logged as a warning; an empty list means it
    // worked and found nothing. Sorting fixes the order in which the files are later read and
    // joined.
    std::optional<py::list> candidates = guarded(
        [&]() -> std::optional<py::list> {
            return regular_files_only(cached_attr("builtins", "sorted")(
                cached_attr("glob", "glob")(join_path(month_path, py::str(pattern)))));
        },
        [&](const Failure& failure) -> std::optional<py::list> {
            log::warning("Error globbing files in " + py_str(month_path) + ": " +
                         failure.message());
            return std::nullopt;
        });
    if (!candidates) return files;
    if (candidates->empty()) {
        debug_records(
            r.debug,
            [&] {
                log::debug("No " + py_str(r.frequency) + " files found in " + py_str(month_path));
            },
            "No files found in month directory");
        return files;
    }
    for (py::handle path : *candidates)
        if (is_observation_file(base_name(path), wanted))
            files.push_back(py::reinterpret_borrow<py::object>(path));
    if (files.empty() && r.debug) log::debug("No matching files after filtering in " + month);
    return files;
}

}  // namespace plixa::obs_reader
