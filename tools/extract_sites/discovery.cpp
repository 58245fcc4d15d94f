/*
 * Finds the observation files of a run, with one search for .nc and .csv files at any depth below
 * a folder and one for GHOST files kept in month directories. Both settle on a folder, collect
 * paths, narrow them by date, may draw a random sample and return a Python list of paths; file
 * contents are not read. The general search takes the month from each path and can also filter on
 * variables in the file names, while the GHOST search takes it from the directory names. With no
 * folder to scan, the general search raises FileNotFoundError, whereas the GHOST search returns an
 * empty list.
 */
#include "discovery.hpp"

#include <algorithm>
#include <set>

#include "path_dates.hpp"
#include "plixa/core/errors.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/observation_layout.hpp"
#include "plixa/core/paths.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "station_tables.hpp"

namespace plixa::extract_sites {
namespace {

// A found file: the path as Python gave it (the list returned holds these),
// and its bytes as on disk for the tests on its name (names that are not
// valid UTF-8 keep their bytes through surrogateescape).
struct FoundFile {
    py::object path;
    std::string text;
};

FoundFile found_file(py::handle path) {
    py::object bytes = path.attr("encode")("utf-8", "surrogateescape");
    return {py::reinterpret_borrow<py::object>(path), bytes.cast<std::string>()};
}

// Paths are held as UTF-8 bytes with their undecodable bytes kept (core's
// utf8 conversions), so a path that is not UTF-8 reaches Python unchanged.
bool exists(const std::string& path) { return path_exists(str_from_utf8(path)); }

// Joins with pathlib's rules, so an empty part adds nothing: "/obs", "x" and "" give "/obs/x". At
// least one part is required, since the first is read unconditionally.
std::string joined(std::initializer_list<std::string> parts) {
    py::object path = cached_attr("pathlib", "Path")(str_from_utf8(*parts.begin()));
    for (auto part = parts.begin() + 1; part != parts.end(); ++part)
        path = path.attr("__truediv__")(str_from_utf8(*part));
    return py_str(path);
}

// Files below `folder` matching `pattern` at any depth (the folder's own
// entries included), in the order of the directory walk; hidden names are
// neither matched nor entered. The folder's name is escaped, so a "[" in it
// is taken literally.
std::vector<FoundFile> files_below(const std::string& folder, const char* pattern) {
    py::handle glob = cached_module("glob");
    py::object escaped = glob.attr("escape")(str_from_utf8(folder));
    py::object full = cached_attr("os.path", "join")(escaped, "**", pattern);
    std::vector<FoundFile> files;
    for (py::handle path : glob.attr("glob")(full, py::arg("recursive") = true))
        files.push_back(found_file(path));
    return files;
}

std::string two_digits(int value) {
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

// Zero padding makes text order equal to date order, which the sorted set in dated_files relies
// on: year 2024 and month 3 give "2024-03".
std::string month_key(int year, int month) {
    std::string text = std::to_string(year);
    while (text.size() < 4) text.insert(0, "0");
    return text + "-" + two_digits(month);
}

std::string date_text(py::handle date) {
    return month_key(date.attr("year").cast<int>(), date.attr("month").cast<int>()) + "-" +
           two_digits(date.attr("day").cast<int>());
}

std::string joined_text(const std::vector<std::string>& items, const char* separator) {
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty()) text += separator;
        text += item;
    }
    return text;
}

// Names of the folder's direct subdirectories, sorted; nothing when the
// folder cannot be listed.
std::vector<std::string> subdirectory_names(const std::string& folder) {
    std::vector<std::string> names;
    guarded(
        [&] {
            py::object entries = cached_attr("os", "scandir")(str_from_utf8(folder));
            for (py::handle entry : entries)
                if (truthy(entry.attr("is_dir")())) names.push_back(py_str(entry.attr("name")));
            entries.attr("close")();
            return 0;
        },
        [&](const Failure&) {
            // A failure partway through the listing would leave some of the names; clearing them
            // makes the result all or nothing.
            names.clear();
            return 0;
        });
    // scandir yields entries in arbitrary order.
    std::sort(names.begin(), names.end());
    return names;
}

// Whether the file name, in lower case, contains one of the names (given
// in lower case): a substring test, so o3 also selects a file named with no3.
bool names_a_variable(const FoundFile& file, const py::list& variables) {
    // Just the last path component is tested, so a folder named no2 does not select the files in
    // it. An empty variable name is contained in every file name and selects them all.
    py::object name = cached_attr("os.path", "basename")(file.path).attr("lower")();
    for (py::handle variable : variables)
        if (truthy(name.attr("__contains__")(variable))) return true;
    return false;
}

py::list as_list(const std::vector<FoundFile>& files) {
    py::list list;
    for (const FoundFile& file : files) list.append(file.path);
    return list;
}

// The inverse of as_list, used to rebuild the byte form of paths that come back from Python's glob
// and random modules.
std::vector<FoundFile> as_files(py::handle list) {
    std::vector<FoundFile> files;
    for (py::handle path : list) files.push_back(found_file(path));
    return files;
}

void log_file_names(const std::vector<FoundFile>& files) {
    // Compares the root logger's own level, and only an exact match with DEBUG lists the names.
    if (py::getattr(cached_attr("logging", "getLogger")(), "level").cast<int>() != log::DEBUG)
        return;
    // At most five names are shown: for 7 files, five lines and then "... and 2 more".
    for (std::size_t i = 0; i < files.size() && i < 5; ++i)
        log::debug("    - " + py_str(cached_attr("os.path", "basename")(files[i].path)));
    if (files.size() > 5) log::debug("    ... and " + std::to_string(files.size() - 5) + " more");
}

std::string shown_name(const FoundFile& file) {
    return py_str(cached_attr("os.path", "basename")(file.path));
}

// Keeps the files whose month overlaps the requested range, and also those whose path shows no
// month, since nothing proves them to be outside it. Both bounds of dates must be set; the caller
// checks given() first.
std::vector<FoundFile> dated_files(const std::vector<FoundFile>& files, const DateRange& dates) {
    std::vector<FoundFile> kept;
    std::set<std::string> months_seen;
    bool debug = log::enabled(log::DEBUG);
    for (const FoundFile& file : files) {
        auto year_month = year_month_in_path(file.text);
        if (!year_month) {
            kept.push_back(file);
            if (debug) log::debug("    Including " + shown_name(file) + " (date unknown)");
            continue;
        }
        auto [year, month] = *year_month;
        std::string key = month_key(year, month);
        // Recorded before the range test, so that the months on offer can be listed when no file
        // is kept.
        months_seen.insert(key);
        if (date_in_range(year, month, dates.start, dates.end)) {
            kept.push_back(file);
            if (debug) log::debug("    Including " + shown_name(file) + " (" + key + ")");
        } else if (debug) {
            log::debug("    Skipping " + shown_name(file) + " (" + key + ") - outside date range");
        }
    }
    log::info("  After date filtering: " + std::to_string(kept.size()) + " file(s)");
    // Undated files are kept, so this is reached with months to show only if every file had a date
    // and all of them were out of range.
    if (kept.empty() && !months_seen.empty()) {
        log::info("  Available data months: " +
                  joined_text({months_seen.begin(), months_seen.end()}, ", "));
        auto month_text = [](py::handle date) {
            return month_key(date.attr("year").cast<int>(), date.attr("month").cast<int>());
        };
        log::info("  Requested: " + month_text(dates.start) + " to " + month_text(dates.end));
    }
    return kept;
}

// The folder to scan: obs_path itself when it names a version folder; else
// the version folder of the evaluation's layout (<obs_path>/<network>/
// <frequency>/<version> for a type "<network>_<frequency>", as the
// observation loader finds it, letter case aside), else that of the
// type's own layout (<obs_path>/<type>/<version>); else, after a warning,
// the type folder of either layout, then obs_path.
std::string search_directory(const std::string& obs_path, const std::string& obs_type,
                             const std::string& obs_version) {
    // An obs_path that is already a version folder wins over the type and version arguments, which
    // are then not used.
    if (is_version_directory_name(last_component(obs_path)) && exists(obs_path)) return obs_path;
    const NetworkDirectory network = network_version_directory(
        str_from_utf8(obs_path), py_lower(obs_type), py_lower(obs_version));
    const std::string network_dir = py_str(network.path);
    if (exists(network_dir)) return network_dir;
    const std::string version_dir = joined({obs_path, obs_type, obs_version});
    if (exists(version_dir)) return version_dir;

    log::warning("Observation path does not exist: " + network_dir +
                 (version_dir != network_dir ? " (nor " + version_dir + ")" : ""));
    // These folders lie above the version folder. As the scan goes to any depth, using one of them
    // takes in the files of all versions below it.
    std::vector<std::string> fallbacks;
    if (network.split) fallbacks.push_back(joined({obs_path, network.first, network.rest}));
    fallbacks.push_back(joined({obs_path, obs_type}));
    fallbacks.push_back(obs_path);
    for (const std::string& folder : fallbacks)
        if (exists(folder)) return folder;
    // obs_path is the last fallback, so this point is reached only when obs_path itself was not
    // found either.
    raise_error(PyExc_FileNotFoundError, "Cannot find observation data at: " + obs_path);
}

}  // namespace

// pathlib ignores a trailing separator, so "/obs/v1/" gives "v1"; the root folder gives an empty
// string.
std::string last_component(const std::string& path) {
    return py_str(cached_attr("pathlib", "Path")(str_from_utf8(path)).attr("name"));
}

std::optional<std::pair<int, int>> parse_date_from_path(const std::string& path) {
    return year_month_in_path(path);
}

// Tests whether the month, from its first day up to but not including the first of the next,
// overlaps the range with both its ends included. February 2024 matches a range starting on
// 2024-02-29, but not one starting on 2024-03-01. The comparison methods are called directly, so
// the bounds must be datetime objects without a time zone.
bool date_in_range(int year, int month, py::handle start_date, py::handle end_date) {
    py::handle datetime = cached_attr("datetime", "datetime");
    py::object month_start = datetime(year, month, 1);
    // datetime rejects month 13, so December moves on to January of the next year.
    py::object month_end = month == 12 ? datetime(year + 1, 1, 1) : datetime(year, month + 1, 1);
    return truthy(month_start.attr("__le__")(end_date)) &&
           truthy(month_end.attr("__gt__")(start_date));
}

// The filters run in a fixed order: dates, variables, then the sample, so that the sample is drawn
// from files that passed both. The sampled list comes back in random order.
py::list find_observation_files(const std::string& obs_path, const std::string& obs_type,
                                const std::string& obs_version,
                                const std::vector<std::string>& variables, const DateRange& dates,
                                std::optional<long long> sample_size) {
    std::string search = search_directory(obs_path, obs_type, obs_version);
    log::info("Scanning for observation files in: " + search);
    if (dates.given())
        log::info("  Filtering by date range: " + date_text(dates.start) + " to " +
                  date_text(dates.end));

    std::vector<FoundFile> files = files_below(search, "*.nc");
    std::size_t netcdf_count = files.size();
    std::vector<FoundFile> csv_files = files_below(search, "*.csv");
    files.insert(files.end(), csv_files.begin(), csv_files.end());
    log::info("  Found " + std::to_string(netcdf_count) + " NetCDF and " +
              std::to_string(csv_files.size()) + " CSV file(s) (before filtering)");
    if (files.empty()) {
        log::warning("No observation files found in " + search);
        std::vector<std::string> subdirectories = subdirectory_names(search);
        if (!subdirectories.empty())
            log::info("  Available subdirectories: " + joined_text(subdirectories, ", "));
        return py::list();
    }

    if (dates.given()) files = dated_files(files, dates);

    // The variable filter before the sample: a sample of the matching files.
    if (!variables.empty()) {
        py::list lower;
        for (const std::string& variable : variables)
            lower.append(str_from_utf8(variable).attr("lower")());
        std::vector<FoundFile> matching;
        for (const FoundFile& file : files)
            if (names_a_variable(file, lower)) matching.push_back(file);
        // The second test avoids blaming the variable names when the date filter had already
        // removed every file.
        if (matching.empty() && !files.empty())
            log::warning("  None of the " + std::to_string(files.size()) + " file(s) names " +
                         joined_text(variables, ", ") +
                         " (this filter reads the file names, not the files)");
        // Done even when nothing matched: the result is then empty, not the unfiltered list.
        files.swap(matching);
    }

    // Without the max, a negative size would become a huge unsigned number and skip the sampling;
    // as it is, random.sample receives the negative number and raises ValueError. A size of 0
    // gives an empty list.
    if (sample_size && files.size() > static_cast<std::size_t>(std::max(0LL, *sample_size))) {
        std::size_t before = files.size();
        files = as_files(cached_attr("random", "sample")(as_list(files), *sample_size));
        log::info("  Sampling " + std::to_string(*sample_size) + " of " + std::to_string(before) +
                  " files (--sample-size specified)");
    }

    log::info("  Found " + std::to_string(files.size()) + " observation file(s)");
    log_file_names(files);
    return as_list(files);
}

// Returns the files month by month, sorted by path within each month. An obs_path that is itself a
// version folder is used as it stands, and network and obs_version are then ignored.
py::list find_ghost_observation_files(const std::string& obs_path, const std::string& network,
                                      const std::string& obs_version, const std::string& frequency,
                                      const DateRange& dates,
                                      std::optional<long long> sample_size) {
    std::string version_dir;
    if (is_version_directory_name(last_component(obs_path)) && exists(obs_path))
        version_dir = obs_path;
    else
        version_dir = joined({obs_path, network, obs_version});
    if (!exists(version_dir)) {
        log::warning("GHOST network path does not exist: " + version_dir);
        log::info(
            "Hint: Run 'plixa-extract-ghost --network <NETWORK>' to extract GHOST data first");
        return py::list();
    }

    std::vector<std::string> months;
    {
        py::object entries = cached_attr("os", "scandir")(str_from_utf8(version_dir));
        for (py::handle entry : entries) {
            std::string name = found_file(entry.attr("name")).text;
            // The name is tested first, so is_dir is asked only of entries that look like a month.
            if (is_month_directory_name(name) && truthy(entry.attr("is_dir")()))
                months.push_back(name);
        }
        entries.attr("close")();
    }
    std::sort(months.begin(), months.end());
    if (dates.given()) {
        // Months are compared as text in year-month form, and whole months are kept: a range from
        // 2023-12-15 to 2024-02-03 gives "202312" and "202402", both included along with "202401".
        std::string first = py_str(dates.start.attr("strftime")("%Y%m"));
        std::string last = py_str(dates.end.attr("strftime")("%Y%m"));
        months.erase(
            std::remove_if(months.begin(), months.end(),
                           [&](const std::string& month) { return month < first || month > last; }),
            months.end());
    }
    log::info("Found " + std::to_string(months.size()) + " GHOST month directories");
    if (months.empty()) return py::list();

    py::handle glob = cached_module("glob");
    auto by_text = [](const FoundFile& a, const FoundFile& b) { return a.text < b.text; };
    // Lists the files directly in month_dir whose names end in _<freq>.nc. Folder and frequency
    // are escaped, so that wildcard characters in them are taken literally. glob promises no
    // order, hence the sort.
    auto files_of = [&](const std::string& month_dir, const std::string& freq) {
        py::object pattern = cached_attr("os.path", "join")(
            glob.attr("escape")(str_from_utf8(month_dir)),
            str_from_utf8("*_" + py_str(glob.attr("escape")(str_from_utf8(freq))) + ".nc"));
        std::vector<FoundFile> found = as_files(glob.attr("glob")(pattern));
        std::sort(found.begin(), found.end(), by_text);
        return found;
    };
    std::vector<FoundFile> files;
    for (const std::string& month : months) {
        std::string month_dir = joined({version_dir, month});
        std::vector<FoundFile> found = files_of(month_dir, frequency);
        // The fallback is chosen for each month separately, so one result can mix frequencies. If
        // hourly is requested and a month has only daily and monthly files, its daily ones are
        // taken, being first in the list.
        if (found.empty()) {
            for (const char* fallback : {"daily", "hourly", "monthly"}) {
                found = files_of(month_dir, fallback);
                if (!found.empty()) {
                    log::debug(std::string("Found files with frequency: ") + fallback);
                    break;
                }
            }
        }
        files.insert(files.end(), found.begin(), found.end());
    }
    log::info("Found " + std::to_string(files.size()) + " total GHOST NetCDF files");

    if (sample_size && files.size() > static_cast<std::size_t>(std::max(0LL, *sample_size))) {
        std::size_t before = files.size();
        // Seeded: the same archive gives the same sample on every run.
        cached_attr("random", "seed")(42);
        // The seed fixes which positions are drawn, so the sample repeats only because months and
        // files were sorted beforehand. Seeding acts on Python's shared generator and so also
        // affects later draws in the process.
        files = as_files(cached_attr("random", "sample")(as_list(files), *sample_size));
        // random.sample returns its picks in random order; this restores the order by path.
        std::sort(files.begin(), files.end(), by_text);
        log::info("Sampling " + std::to_string(*sample_size) + " of " + std::to_string(before) +
                  " files (--sample-size specified)");
    }
    return as_list(files);
}

}  // namespace plixa::extract_sites
