/*
 * Loads the files of the selected months into one Python dict keyed by month and variable, such as
 * "201801_sconco3", with an xarray dataset as each value. The request is checked first, the file
 * walk then supplies the directory, months and paths, and the files are opened, tested against the
 * region and stored one by one. Transformations from the variable contexts are applied in place
 * once reading is over. An error while reading one file is logged and the load goes on; a missing
 * period bound raises, and several frequencies or an absent network give an empty dict.
 */
#include "ghost_loader.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "ghost_file_walk.hpp"
#include "loader_support.hpp"
#include "plixa/core/errors.hpp"
#include "plixa/core/files.hpp"
#include "plixa/core/flow.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/netcdf_check.hpp"
#include "plixa/core/netcdf_lock.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/paths.hpp"
#include "plixa/core/regions.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/geo.hpp"
#include "plixa/pure/strings.hpp"
#include "time_decoding.hpp"

namespace plixa::obs_reader {
namespace {

constexpr const char* kOperation = "load_ghost_observations";

void frequency_error_box(const std::string& freq_str) {
    const std::string rule(80, '=');
    const std::string records[] = {
        rule,
        "GHOST NETWORK FREQUENCY ERROR",
        rule,
        "GHOST observations require a SINGLE frequency value, got: " + freq_str,
        "",
        "GHOST networks have pre-averaged files in the same directory:",
        "  - daily",
        "  - hourly",
        "  - hourly_instantaneous",
        "  - monthly",
        "",
        "For normal observation networks, 'time_average' is used to calculate averages.",
        "For GHOST networks, the data is already pre-averaged, requiring single selection.",
        "",
        "SOLUTION: In your config JSON, set time_average to ONE value:",
        "  \"time_average\": \"daily\"     <- CORRECT",
        "  \"time_average\": \"daily,monthly\"   <- ERROR (multiple values)",
        "",
        "To process multiple frequencies, run separate plixa-py commands with different configs.",
        rule,
    };
    for (const std::string& record : records) log::error(record);
}

// The frequency text when it names several frequencies, else nothing.
std::optional<std::string> several_frequencies(py::handle frequency) {
    // A list or tuple gives a value whatever its length: ["daily"] yields "daily" and an empty
    // list yields "", and the loader refuses both, since it tests for the presence of a value and
    // not its content.
    if (py::isinstance<py::list>(frequency) || py::isinstance<py::tuple>(frequency)) {
        std::string joined;
        bool first = true;
        for (py::handle item : frequency) {
            if (!first) joined += ",";
            joined += py_str(item);
            first = false;
        }
        return joined;
    }
    if (is_text(frequency)) {
        std::string text = utf8_bytes(frequency);
        // "daily,monthly" is returned as it stands; "daily" falls through to no value and is
        // accepted.
        if (text.find(',') != std::string::npos) return text;
    }
    return std::nullopt;
}

py::object open_loaded(py::handle path, bool decode_times) {
    py::dict keywords;
    keywords["decode_times"] = py::bool_(decode_times);
    return load_netcdf_dataset(path, keywords);
}

// Both the exception type and its message must fit. Any other error, such as a ValueError about
// something else, is raised again by open_ghost_file instead of leading to a second opening.
bool mentions_time_decoding(const Failure& failure) {
    if (!failure.is(PyExc_ValueError) && !failure.is(PyExc_OSError)) return false;
    const std::string text = failure.message();
    return text.find("months since") != std::string::npos ||
           text.find("unable to decode time") != std::string::npos;
}

// Monthly files store "months since <date>", which the default decoding
// refuses: the times are the reference date plus whole months.
py::object open_with_month_counts(py::handle path, bool debug) {
    if (debug) log::debug("    Monthly time encoding detected, using decode_times=False");
    py::object ds = open_loaded(path, false);
    // The dataset is handed back with its raw time values when it has no time variable, no text
    // units, or units other than months.
    if (!contains(ds.attr("variables"), "time")) return ds;
    py::object time = ds.attr("__getitem__")("time");
    py::object units = time.attr("attrs").attr("get")("units");
    if (!is_text(units)) return ds;
    const std::string text = utf8_bytes(units);
    if (text.find("months since") == std::string::npos) return ds;
    // "months since 2018-01-01" leaves "2018-01-01" to be parsed, so a stored count of 3 stands
    // for 2018-04-01.
    py::object reference =
        cached_attr("pandas", "to_datetime")(py::str(replace_all(text, "months since ", "")));
    py::object times = add_months_to_reference(reference, time.attr("values"));
    // The tuple holds the dimension name and the data but no attributes, so the old "months since"
    // units do not stay beside times that are now dates.
    ds.attr("__setitem__")("time", py::make_tuple("time", times));
    return ds;
}

py::object open_ghost_file(py::handle path, bool debug) {
    py::handle warnings = cached_module("warnings");
    // The filter is set after the context is entered, so leaving it restores the earlier filters.
    // The second opening with month counts also runs inside it and is just as quiet.
    return with_context(warnings.attr("catch_warnings")(), [&](py::object) {
        warnings.attr("simplefilter")("ignore");
        return guarded([&] { return open_loaded(path, true); },
                       [&](const Failure& failure) -> py::object {
                           if (!mentions_time_decoding(failure)) reraise(failure);
                           return open_with_month_counts(path, debug);
                       });
    });
}

// The caller chooses what a missing dimension means: a file without "station" is counted as one
// station, a file without "time" as zero times.
py::ssize_t dimension_size(py::handle ds, const char* name, py::ssize_t absent) {
    py::object sizes = ds.attr("sizes");
    if (!contains(sizes.attr("keys")(), name)) return absent;
    return sizes[py::str(name)].cast<py::ssize_t>();
}

bool sized_and_non_empty(py::handle value) {
    if (value.is_none()) return false;
    // Length is asked before truth because a NumPy array of several elements raises when used as a
    // boolean.
    if (py::hasattr(value, "__len__")) return py::len(value) > 0;
    return truthy(value);
}

double first_value(py::handle ds, const char* name) {
    // Flattening lets a scalar variable and a one-element array be read alike. An empty array
    // raises at the index, and read_file reports the file as failed.
    py::object values = cached_attr("numpy", "ravel")(ds.attr("__getitem__")(name).attr("values"));
    return values[py::int_(0)].cast<double>();
}

// Single-station files outside the region are dropped (and closed).
bool outside_region(const GhostRequest& r, py::handle ds, bool debug) {
    // Files with several stations are kept whole, without testing their positions, as are all
    // files when no bounds are given.
    if (!sized_and_non_empty(r.region_bounds) || dimension_size(ds, "station", 1) != 1)
        return false;
    const RegionBox box = region_box(r.region_bounds);
    // Returns before any position is read, so with a global region a file needs no latitude or
    // longitude.
    if (is_global_box(box)) return false;
    const double lat = first_value(ds, "latitude");
    const double lon = first_value(ds, "longitude");
    if (StationRegion(box).contains(lat, lon)) return false;
    if (debug) {
        // Guarded so that trouble in formatting the position costs only the detail of the message;
        // the file is still closed and dropped.
        guarded(
            [&] {
                log::debug("    Station outside region bounds (lat=" + format_fixed(lat, 2) +
                           ", lon=" + format_fixed(lon, 2) + "), skipping");
            },
            [&](const Failure&) { log::debug("    Station outside region bounds, skipping"); });
    }
    // The caller returns without storing the dataset, so it has to be closed here.
    ds.attr("close")();
    return true;
}

// Nineteen characters keep the text up to the seconds: "2018-01-01T00:00:00.000000000" becomes
// "2018-01-01T00:00:00".
std::string time_text(py::handle value) { return py_str(value).substr(0, 19); }

void progress_records(py::handle ds, const std::string& variable, size_t index, size_t count) {
    const bool is_first = index == 0;
    const bool is_last = index + 1 == count;
    // With 25 files, records are due for files 1, 10, 20 and 25; with ten or fewer, just for the
    // first and the last. A file that is both is labelled "first".
    const bool show_progress =
        count > 10 && index > 0 && index + 1 < count && (index + 1) % 10 == 0;
    if (!is_first && !is_last && !show_progress) return;
    // Errors are swallowed because the dataset is already in the result: one that escaped would
    // reach the handler in read_file, which would log a failed load and close the stored dataset.
    guarded(
        [&] {
            const py::ssize_t n_stations = dimension_size(ds, "station", 1);
            const py::ssize_t n_times = dimension_size(ds, "time", 0);
            if (is_first || is_last) {
                std::string time_info;
                // A failure here loses only the time range; the station and time counts are still
                // written.
                guarded(
                    [&] {
                        if (contains(ds.attr("coords"), "time") && n_times > 0) {
                            py::object values = ds.attr("__getitem__")("time").attr("values");
                            time_info = " | Time: " + time_text(values[py::int_(0)]) + " to " +
                                        time_text(values[py::int_(n_times - 1)]);
                        }
                    },
                    [&](const Failure&) { time_info.clear(); });
                log::debug(std::string("  ") + (is_first ? "first" : "last") +
                           " file: " + variable + " (" + std::to_string(n_stations) +
                           " station(s), " + std::to_string(n_times) + " times" + time_info + ")");
            } else {
                log::debug("  ... processed " + std::to_string(index + 1) + "/" +
                           std::to_string(count) + " files ...");
            }
        },
        [&](const Failure&) {});
}

void read_file(const GhostRequest& r, py::dict& result, const std::string& month, py::handle path,
               size_t index, size_t count) {
    // Declared outside the guarded body so that the failure handler can close it. It stays None
    // until the opening succeeds, which tells the handler whether there is anything to close.
    py::object ds = py::none();
    guarded(
        [&] {
            const std::string base = base_name(path);
            const std::string variable = variable_name_of(base);
            if (variable.empty()) {
                log::warning("Could not extract variable name from " + base + ", skipping");
                return;
            }
            ds = open_ghost_file(path, r.debug);
            if (outside_region(r, ds, r.debug)) return;
            // The month is part of the key, so 201801_sconco3 and 201802_sconco3 stay separate
            // entries. Only datasets of the same month and variable are joined along the station
            // dimension; if that join fails, the earlier entry is left as it was.
            py::str key(month + "_" + variable);
            if (contains(result, key))
                result[key] = cached_attr("xarray", "concat")(py::make_tuple(result[key], ds),
                                                              py::arg("dim") = "station");
            else
                result[key] = ds;
            if (r.debug) progress_records(ds, variable, index, count);
        },
        [&](const Failure& failure) {
            log::error("Failed to load " + py_str(path) + ": " + failure.message());
            if (r.debug) print_traceback(failure.value);
            // Closing has its own guard, so a second error here cannot stop the remaining files
            // from being read.
            if (!ds.is_none()) guarded([&] { ds.attr("close")(); }, [](const Failure&) {});
        });
}

// An absent or empty unit and the placeholders "n/a", "none" and "-", in any letter case, mean
// that no conversion is wanted.
bool transformation_requested(py::handle target_unit) {
    if (!truthy(target_unit)) return false;
    const std::string lower = py_lower(require_text(target_unit, "lower"));
    return lower != "n/a" && lower != "none" && lower != "-";
}

void apply_transformations(const GhostRequest& r, py::dict& result) {
    py::module_ utils = import_now("plixa.py.utils");
    py::object apply = utils.attr("apply_data_transformation");
    py::object label = utils.attr("get_transformed_unit_label");
    for (py::handle key_handle : py::list(result.attr("keys")())) {
        const std::string key = py_str(key_handle);
        // Splits at the first underscore only, since the month has none: "201801_sconco3_max"
        // gives "sconco3_max".
        const size_t underscore = key.find('_');
        const std::string variable =
            underscore == std::string::npos ? key : key.substr(underscore + 1);
        py::str variable_name(variable);
        if (!contains(r.variable_contexts, variable_name)) continue;
        py::object context = r.variable_contexts[variable_name];
        py::object obs_op = context.attr("get")("obs_op");
        py::object obs_fac = context.attr("get")("obs_fac", 1.0);
        py::object target_unit = context.attr("get")("unit_to");
        const bool unit_conversion = transformation_requested(target_unit);
        // A requested target unit takes precedence: obs_op and obs_fac are then left unapplied,
        // even when both are set.
        if (!truthy(obs_op) || unit_conversion) continue;
        if (r.debug)
            log::debug("Applying transformation to " + variable + ": " + py_str(obs_op) + " " +
                       py_str(cached_attr("builtins", "format")(obs_fac, "g")));
        // This is the same object the result holds, so changes made to it need no storing back.
        py::object ds = result[key_handle];
        py::object target = py::none();
        for (py::handle name : ds.attr("data_vars")) {
            const std::string text = py_str(name);
            // Names match when either contains the other, so variable "sconco3" finds
            // "sconco3_mean". The first match in the dataset's own order wins, and a dataset
            // without one is left unchanged.
            if (text.find(variable) != std::string::npos ||
                variable.find(text) != std::string::npos) {
                target = py::reinterpret_borrow<py::object>(name);
                break;
            }
        }
        if (target.is_none()) continue;
        ds.attr("__setitem__")(target, apply(ds.attr("__getitem__")(target), obs_op, obs_fac));
        // Read after the assignment, so the label is written to the transformed variable. If that
        // carries no units, the label is built from "unknown".
        py::object attrs = ds.attr("__getitem__")(target).attr("attrs");
        py::object source_unit = attrs.attr("get")("units", "unknown");
        attrs["units"] = label(source_unit, obs_op, obs_fac,
                               py::arg("variable_spec") = context.attr("get")("variable_spec"));
        if (r.debug) log::debug("  Transformed " + py_str(target) + " in dataset " + key);
    }
}

}  // namespace

py::object load_ghost_observations(const GhostRequest& r) {
    require_period_bound(r.start_date, "start_date");
    require_period_bound(r.end_date, "end_date");
    OperationLog operation(kOperation, r.debug);
    if (r.debug) {
        log::debug("  Network: " + py_str(r.network));
        log::debug("  Frequency: " + py_str(r.frequency));
        log::debug(sized_and_non_empty(r.variables)
                       ? "  Variables filter: " + py_str(r.variables)
                       : std::string("  Variables filter: None (load all)"));
    }

    // Refused before any directory is touched; the caller gets an empty dict and the explanation
    // goes to the log.
    if (std::optional<std::string> freq_str = several_frequencies(r.frequency)) {
        frequency_error_box(*freq_str);
        return py::dict();
    }

    py::dict result;
    const std::string network_lower = py_lower(require_text(r.network, "lower"));
    const std::string version_lower = py_lower(require_text(r.obs_version, "lower"));
    py::object network_dir = ghost_network_directory(r, network_lower, version_lower);
    // The resolver also returns a path when it finds nothing, so existence has to be settled here.
    if (!is_directory(network_dir)) {
        log::error("GHOST network '" + py_str(r.network) + "' not found in " +
                   py_str(r.obs_base_dir) + ".");
        log::info(
            "Hint: Run 'plixa-extract-ghost --network <NETWORK>' to extract GHOST data first.");
        return result;
    }
    const std::vector<std::string> selected = months_in_period(r, network_dir);
    if (selected.empty()) return result;

    // Left empty when no variables are given, which month_files takes as a wish for all of them.
    std::vector<std::string> wanted;
    if (sized_and_non_empty(r.variables))
        for (py::handle name : r.variables) wanted.push_back(py_str(name));
    for (const std::string& month : selected) {
        const std::vector<py::object> files = month_files(r, network_dir, month, wanted);
        if (files.empty()) continue;
        if (r.debug) log::debug("Loading " + std::to_string(files.size()) + " files from " + month);
        // The index starts again with each month, so the progress records count files within a
        // month and not over the whole load.
        for (size_t i = 0; i < files.size(); ++i)
            read_file(r, result, month, files[i], i, files.size());
    }

    debug_records(
        r.debug,
        [&] {
            const size_t n = py::len(result);
            log::debug("Loaded " + std::to_string(n) + " variable-month combinations");
            if (n > 0) {
                std::vector<std::string> first_keys;
                for (py::handle key : py::list(result.attr("keys")())) {
                    // Keys come in the order of insertion, by month and then by file. With 8
                    // entries, five are shown and the closing record says "3 more".
                    if (first_keys.size() == 5) break;
                    first_keys.push_back(py_str(key));
                }
                std::string joined;
                for (size_t i = 0; i < first_keys.size(); ++i)
                    joined += (i ? ", " : "") + first_keys[i];
                log::debug("  Sample variables: " + joined);
            }
            if (n > 5) log::debug("  ... and " + std::to_string(n - 5) + " more");
        },
        "Loaded GHOST datasets");

    // Runs after all files are read, so data joined from several files is transformed once; doing
    // it per file would transform the earlier part again at each join.
    if (sized_and_non_empty(r.variable_contexts)) apply_transformations(r, result);
    operation.finish();
    return result;
}

}  // namespace plixa::obs_reader
