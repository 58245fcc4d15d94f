/*
 * Loads one network's observations as a dict from key to combined dataset. load_observations
 * drives the work: GHOST types are handed to load_ghost_observations, other types go through
 * version lookup, name-based date selection, decoding in a thread pool, grouping by key, combining
 * and longitude normalisation. Workers finish in no fixed order, so each file carries its position
 * in the sorted selection from files_in_date_range through load_in_pool to ordered_groups, which
 * uses it to restore a repeatable order. A name that cannot be checked drops just that file, while
 * an exception that leaves a worker ends the whole load.
 */
#include "network_loader.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dataset_combination.hpp"
#include "file_decoding.hpp"
#include "loader_support.hpp"
#include "plixa/core/flow.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/netcdf_lock.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/observation_layout.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/paths.hpp"
#include "plixa/core/progress.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/strings.hpp"
#include "time_decoding.hpp"

namespace plixa::obs_reader {
namespace {

constexpr const char* kOperation = "load_observations";

// A file that passed the date test on its name. Its index in the selection becomes LoadedFile's
// order, so the vector must not be reordered once the files are submitted.
struct SelectedFile {
    py::object file_date;  // None for a name without a date
    py::object path;
};

// Expects the lower-cased type, since the prefixes are matched in lower case only. What remains
// after stripping them is the network name, and the archive is looked for under "ghost" below the
// base directory: "ghost-abc" loads network "abc".
py::object load_ghost_network(const NetworkRequest& r, const std::string& lower_type) {
    std::string network = lower_type;
    for (const std::string prefix : {"ghost-", "ghost_"}) {
        // The search restarts from the beginning after each erase, so a prefix that forms when the
        // two sides join is removed too: "ghghost-ost-x" becomes "ghost-x" and then "x".
        for (size_t at; (at = network.find(prefix)) != std::string::npos;)
            network.erase(at, prefix.size());
    }
    py::object ghost_base = join_path(r.obs_base_dir, py::str("ghost"));
    if (r.debug) {
        log::debug("Detected GHOST observation type: network=" + network +
                   ", frequency=" + py_str(r.time_average));
        log::debug("Using GHOST base directory: " + py_str(ghost_base));
    }
    return own_global("load_ghost_observations")(
        py::arg("obs_base_dir") = ghost_base, py::arg("start_date") = r.start_date,
        py::arg("end_date") = r.end_date, py::arg("network") = network,
        py::arg("obs_version") = r.obs_version, py::arg("variables") = r.variables,
        py::arg("frequency") = r.time_average, py::arg("region_bounds") = r.region_bounds,
        py::arg("debug") = r.debug, py::arg("variable_contexts") = r.variable_contexts);
}

// The version directory of the network (core's archive layout, shared with
// the station list tool), with the loader's debug lines.
py::object version_directory(const NetworkRequest& r, const std::string& lower_type,
                             const std::string& lower_version) {
    NetworkDirectory found = network_version_directory(r.obs_base_dir, lower_type, lower_version);
    if (found.split && r.debug) {
        // Built for the debug message alone. The path returned is found.path, which can differ
        // from this one in letter case.
        const py::object lower_path =
            join_path(join_path(r.obs_base_dir, str_from_utf8(found.first)),
                      str_from_utf8(found.rest), str_from_utf8(lower_version));
        log::debug("Extracted subdirectory '" + found.first + "' and network '" + found.rest +
                   "' from obs_type '" + py_str(r.obs_type) + "'");
        log::debug("Constructed path: " + py_str(lower_path));
    }
    if (found.found_ignoring_case && r.debug)
        log::debug("Found case-insensitive match: " + py_str(found.path));
    return found.path;
}

// Selects by file name without opening anything. The result keeps sorted path order, and that
// order later decides how files within a key are combined.
std::vector<SelectedFile> files_in_date_range(const NetworkRequest& r, py::handle directory) {
    // Matches names containing a dot exactly one directory below the version directory; files
    // directly in it or nested deeper are not picked up.
    py::object pattern = join_path(directory, py::str("*"), py::str("*.*"));
    // glob promises no order, so the paths are sorted here to give each file the same index on
    // every run.
    py::list paths =
        regular_files_only(cached_attr("builtins", "sorted")(cached_attr("glob", "glob")(pattern)));
    if (r.debug)
        log::debug("Found " + std::to_string(paths.size()) + " files under '" + py_str(directory) +
                   "/*/*.*'");

    std::vector<SelectedFile> selected;
    py::handle extract = own_global("extract_date_from_filename");
    for (py::handle path : paths) {
        // Each path has its own guard, so a name whose dates cannot be read or compared drops that
        // file and the loop goes on.
        guarded(
            [&] {
                py::object range =
                    extract(str_from_utf8(base_name(path)), py::arg("debug") = false);
                // A name without a date says nothing about the period, so the file is kept
                // whatever the request, with None as its date.
                if (range.is_none()) {
                    if (r.debug)
                        log::warning("Could not extract date from " + py_str(path) +
                                     ", including all by default.");
                    selected.push_back({py::none(), py::reinterpret_borrow<py::object>(path)});
                    return;
                }
                auto [first, last] = unpack_two(range);
                // Two ranges overlap when each starts no later than the other ends, both ends
                // included. A file of 1 to 31 January against a request of 31 January to 5
                // February passes, as 1 January <= 5 February and 31 January >= 31 January. Only
                // the first date travels on with the file.
                if (first <= r.end_date && last >= r.start_date) {
                    selected.push_back({first, py::reinterpret_borrow<py::object>(path)});
                } else if (r.debug) {
                    log::debug("Skipping " + base_name(path) + ": file range " +
                               format_date(first, "%Y-%m-%d") + " to " +
                               format_date(last, "%Y-%m-%d") + " outside requested range " +
                               format_date(r.start_date, "%Y-%m-%d") + " to " +
                               format_date(r.end_date, "%Y-%m-%d"));
                }
            },
            [&](const Failure& failure) {
                if (r.debug)
                    log::warning("Skipping file " + py_str(path) + ": " + failure.message());
            });
    }
    if (r.debug)
        log::debug(std::to_string(selected.size()) + " files selected after date filtering.");
    return selected;
}

// Writes a debug line and changes nothing in the dataset. Failures inside the guard are logged as
// well, so an odd time variable cannot stop the load.
void log_time_resolution(py::handle ds) {
    if (!contains(ds.attr("variables"), "time")) return;
    guarded(
        [&] {
            // NetCDF station files keep their stored numbers in "time"; their
            // decoded times say what the resolution is.
            py::object decoded = ds.attr("attrs").attr("get")("_decoded_time_values");
            py::object values =
                decoded.is_none() ? ds.attr("__getitem__")("time").attr("values") : decoded;
            // The values are flattened first, so a time variable with several dimensions is read
            // as one sequence.
            py::object times =
                cached_attr("pandas", "to_datetime")(cached_attr("numpy", "ravel")(values));
            // A single time has no step to measure. The return leaves only the lambda.
            if (py::len(times) < 2) return;
            const double step = mean_time_step_seconds(times);
            // The limits are two hours and two days in seconds, set above the nominal steps so
            // that small gaps do not change the class: a mean of 3600 reads as hourly, 86400 as
            // daily and 2592000 (30 days) as monthly or coarser.
            if (step < 7200.0)
                log::debug("Inferred time resolution: Hourly or sub-hourly");
            else if (step < 172800.0)
                log::debug("Inferred time resolution: Daily");
            else
                log::debug("Inferred time resolution: Monthly or coarser");
        },
        [&](const Failure& failure) {
            log::debug("Could not infer time resolution: " + failure.message());
        });
}

// The guard lives until the function returns, so the time values read by log_time_resolution are
// covered by the lock as well as the summary.
void summarize_first_dataset(py::handle ds, py::handle path) {
    NetcdfLockGuard lock;  // workers may be opening files meanwhile
    guarded([&] { own_global("summarize_observation_dataset")(ds, path, py::arg("debug") = true); },
            [&](const Failure& failure) {
                log::warning("Could not summarise " + py_str(path) + ": " + failure.message());
            });
    log_time_resolution(ds);
}

// Files grouped by key; keys in the order their first path comes.
struct KeyGroup {
    py::object key;
    // In order of completion until ordered_groups sorts them. A group receives its first file
    // right after it is created, so this is not empty once the pool is done.
    std::vector<LoadedFile> files;
};

// Submits every file at once, then collects results on the calling thread as they finish. Only
// this thread touches groups and the dicts, so they need no lock of their own.
std::vector<KeyGroup> load_in_pool(const NetworkRequest& r,
                                   const std::vector<SelectedFile>& files) {
    // The callable given to Python holds a share of these settings, so they live as long as any
    // worker can still call it, independent of this function's locals.
    auto settings = std::make_shared<DecodingSettings>();
    settings->obs_type = r.obs_type;
    settings->debug = r.debug;
    settings->start_date = r.start_date;
    settings->end_date = r.end_date;
    settings->region_bounds = r.region_bounds;
    py::cpp_function load_single_dataset(
        [settings](py::object file_date_f_tuple) {
            return plixa::obs_reader::load_single_dataset(*settings, file_date_f_tuple);
        },
        py::name("load_single_dataset"), py::arg("file_date_f_tuple"));

    // max_workers is passed on unchanged; with None, ThreadPoolExecutor picks its own number of
    // threads.
    py::object pool = cached_attr("concurrent.futures",
                                  "ThreadPoolExecutor")(py::arg("max_workers") = r.max_workers);
    std::vector<KeyGroup> groups;
    // with ThreadPoolExecutor(...) as executor: its exit waits for the workers.
    with_context(pool, [&](py::object executor) {
        py::dict future_to_file;
        py::dict future_order;
        py::dict group_of_key;  // key -> index into groups
        for (std::size_t i = 0; i < files.size(); ++i) {
            py::tuple pair = py::make_tuple(files[i].file_date, files[i].path);
            py::object future = executor.attr("submit")(load_single_dataset, pair);
            future_to_file[future] = pair;
            // Results come back in completion order, and this index is the way from a future back
            // to its entry in files.
            future_order[future] = i;
        }
        py::dict style;
        style["ncols"] = 80;
        style["smoothing"] = 0.2;
        style["bar_format"] =
            "{l_bar}{bar}| {n_fmt}/{total_fmt} [{elapsed}<{remaining}, {rate_fmt}]";
        ProgressBar bar(py::len(future_to_file), "Loading observation datasets", "file", true,
                        "green", style);
        py::object completed = cached_attr("concurrent.futures", "as_completed")(future_to_file);
        for (py::handle future : bar.over(completed)) {
            // result() raises again whatever exception left the worker. Nothing here catches it,
            // so it ends the load after the executor's exit has waited for the other workers.
            py::object result = future.attr("result")();
            // None means the file contributed no dataset. It joins no group, which is why the
            // loaded count can be lower than the selected count.
            if (result.is_none()) continue;
            auto [key, ds] = unpack_two(result);
            const std::size_t order = future_order[future].cast<std::size_t>();
            const SelectedFile& file = files[order];
            // Keys are matched by Python hash and equality, so equal keys from different files
            // share a group. Keys arriving as A, B, A give group 0, group 1, then group 0 again.
            py::object index = get(group_of_key, key);
            if (index.is_none()) {
                // Stored before push_back, when size() is still the index the new group will get;
                // after it, the same index is size() - 1.
                group_of_key[key] = groups.size();
                groups.push_back({key, {}});
                index = py::int_(groups.size() - 1);
            }
            groups[index.cast<std::size_t>()].files.push_back(
                {order, file.path, file_kind(file.path), ds});
            if (r.debug && groups.size() == 1) summarize_first_dataset(ds, file.path);
        }
        bar.close();
    });
    return groups;
}

// Keys in date order; keys that cannot be compared keep the order of their
// first path.
std::vector<KeyGroup*> ordered_groups(std::vector<KeyGroup>& groups) {
    // Undoes the completion order inside each group, so the files reach combine_files in sorted
    // path order.
    for (KeyGroup& group : groups)
        std::sort(group.files.begin(), group.files.end(),
                  [](const LoadedFile& a, const LoadedFile& b) { return a.order < b.order; });
    std::vector<KeyGroup*> ordered;
    for (KeyGroup& group : groups) ordered.push_back(&group);
    // Compares the lowest order in each group, which is at the front only because the files were
    // sorted just above. This is the fallback order if the keys cannot be sorted.
    std::stable_sort(ordered.begin(), ordered.end(), [](const KeyGroup* a, const KeyGroup* b) {
        return a->files.front().order < b->files.front().order;
    });
    py::list keys;
    for (KeyGroup* group : ordered) keys.append(group->key);
    // Sorting raises when keys do not compare, such as None with a date. The empty handler then
    // leaves ordered as it was, because the assignment to it is the last step of the guarded part.
    guarded(
        [&] {
            py::list sorted_keys = cached_attr("builtins", "sorted")(keys);
            std::vector<KeyGroup*> by_date;
            std::vector<bool> used(ordered.size(), false);
            for (py::handle key : sorted_keys) {
                for (std::size_t i = 0; i < ordered.size(); ++i) {
                    // sorted() returns the same key objects, so identity finds the group without
                    // further Python comparisons. The used flags keep one key object shared by two
                    // groups from picking the same group twice. With keys March, January the
                    // sorted list takes group 1 first, then group 0.
                    if (used[i] || !ordered[i]->key.is(key)) continue;
                    used[i] = true;
                    by_date.push_back(ordered[i]);
                    break;
                }
            }
            ordered = by_date;
        },
        [&](const Failure&) {});
    return ordered;
}

}  // namespace

// Returns a dict whose insertion order is the key order from ordered_groups. A missing directory
// gives an empty dict and an error line, not an exception.
py::object load_observations(const NetworkRequest& r) {
    // Both bounds are checked before the operation log is opened and before any path is touched,
    // so a bad period fails first.
    require_period_bound(r.start_date, "start_date");
    require_period_bound(r.end_date, "end_date");
    OperationLog operation(kOperation, r.debug);

    const std::string lower_type = py_lower(require_text(r.obs_type, "lower"));
    // Searching backwards from position 0 can only match at the start, so this is a prefix test:
    // "ghost_abc" branches off here, "abc-ghost-x" does not. The branch comes before obs_version
    // is required to be text.
    if (lower_type.rfind("ghost-", 0) == 0 || lower_type.rfind("ghost_", 0) == 0)
        return load_ghost_network(r, lower_type);

    py::dict datasets;
    const std::string lower_version = py_lower(require_text(r.obs_version, "lower"));
    py::object directory = version_directory(r, lower_type, lower_version);
    // The period must format as dates, also when no message needs it.
    format_date(r.start_date, "%Y-%m-%d");
    format_date(r.end_date, "%Y-%m-%d");

    if (!is_directory(directory)) {
        log::error("Observation dataset type '" + py_str(r.obs_type) + "' not found in " +
                   py_str(r.obs_base_dir) + ".");
        return datasets;
    }

    std::vector<SelectedFile> files = files_in_date_range(r, directory);
    std::vector<KeyGroup> groups = load_in_pool(r, files);
    std::size_t loaded = 0;
    // Counts datasets that came back, not files tried: ten selected files of which two returned
    // None are logged as 8 of 10.
    for (const KeyGroup& group : groups) loaded += group.files.size();
    log::info("Observation files loaded: " + std::to_string(loaded) + " of " +
              std::to_string(files.size()) + " in the period, from " + py_str(directory));
    for (KeyGroup* group : ordered_groups(groups))
        datasets[group->key] = combine_files(group->key, group->files, r.debug);

    // Imported at call time, unlike the helpers fetched through own_global, which are looked up on
    // this module.
    py::object normalize = import_now("plixa.py.utils").attr("normalize_longitude_to_0_360");
    // Walks a list copy of the keys because the loop assigns into the same dict. Each dataset is
    // replaced under its existing key, so the order stays.
    for (py::handle key : py::list(datasets.attr("keys")()))
        datasets[key] = normalize(datasets[key], py::arg("debug") = r.debug);

    operation.finish();
    return datasets;
}

}  // namespace plixa::obs_reader
