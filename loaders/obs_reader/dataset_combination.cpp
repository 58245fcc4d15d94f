/*
 * Folds the files of one key into a single dataset, from first to last. combine_pair joins the
 * running result with the next file: tables along "time", station files along a shared station
 * dimension once their time axes agree. It returns a reason instead of throwing when the joining
 * fails, and combine_files then warns and carries on with the later file alone.
 */
#include "dataset_combination.hpp"

#include <optional>
#include <string>

#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/netcdf_lock.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/times.hpp"
#include "plixa/pure/strings.hpp"
#include "time_decoding.hpp"

namespace plixa::obs_reader {
namespace {

// The order is the order of preference when two files share several of these.
constexpr const char* kStationDimensions[] = {"station", "stations", "site", "sites"};

// Both files must use the same name: "station" in one and "site" in the other do not match.
std::optional<std::string> shared_station_dimension(py::handle a, py::handle b) {
    for (const char* name : kStationDimensions)
        if (contains(a.attr("dims"), name) && contains(b.attr("dims"), name)) return name;
    return std::nullopt;
}

// Gives None for a missing attribute, so two files that both lack a calendar compare as equal.
py::object time_attr(py::handle ds, const char* name) {
    return ds.attr("__getitem__")("time").attr("attrs").attr("get")(name);
}

// The reason two station files cannot share one time axis, or nothing.
std::optional<std::string> time_mismatch(py::handle a, py::handle b) {
    const bool a_time = contains(a.attr("variables"), "time");
    const bool b_time = contains(b.attr("variables"), "time");
    if (a_time != b_time) return "only one of them has times";
    if (!a_time) return std::nullopt;
    // The joined axis keeps the stored numbers, which mean the same only under the same units and
    // calendar. A 5 in "days since 2000-01-01" and a 5 in "days since 2001-01-01" are a year
    // apart, yet would align as one time.
    for (const char* name : {"units", "calendar"})
        if (!equals(time_attr(a, name), time_attr(b, name)))
            return std::string("their time ") + name + " differ (" + py_repr(time_attr(a, name)) +
                   " and " + py_repr(time_attr(b, name)) + ")";
    py::object a_decoded = a.attr("attrs").attr("get")("_time_decoded");
    py::object b_decoded = b.attr("attrs").attr("get")("_time_decoded");
    if (!equals(a_decoded, b_decoded)) return "only one of them has decoded times";
    return std::nullopt;
}

// With "minimal", data variables that lack the dimension are not stretched along it.
py::object concat(py::handle a, py::handle b, const std::string& dimension) {
    return cached_attr("xarray", "concat")(py::make_tuple(a, b), py::arg("dim") = dimension,
                                           py::arg("data_vars") = "minimal");
}

// The pair combined, or the reason it cannot be.
std::optional<py::object> combine_pair(const LoadedFile& earlier, py::handle a,
                                       const LoadedFile& later, std::string& reason) {
    // The running dataset comes separately as `a`, because `earlier` describes only the last file
    // merged into it.
    py::handle b = later.dataset;
    if (earlier.kind != later.kind) {
        reason = "one is a table, the other a NetCDF file";
        return std::nullopt;
    }
    if (earlier.kind == FileKind::table) {
        return guarded([&]() -> std::optional<py::object> { return concat(a, b, "time"); },
                       [&](const Failure& failure) -> std::optional<py::object> {
                           reason = failure.message();
                           return std::nullopt;
                       });
    }
    std::optional<std::string> dimension = shared_station_dimension(a, b);
    if (!dimension) {
        reason = "they have no station dimension in common";
        return std::nullopt;
    }
    if (auto mismatch = time_mismatch(a, b)) {
        reason = *mismatch;
        return std::nullopt;
    }
    return guarded(
        [&]() -> std::optional<py::object> {
            NetcdfLockGuard lock;  // concatenating reads both files
            py::object combined = concat(a, b, *dimension);
            py::object attrs = combined.attr("attrs");
            py::object decoded = attrs.attr("get")("_time_decoded");
            // concat carries over the first dataset's attributes, so the decoded values found here
            // would fit that file's axis rather than the joined one. One units string serves the
            // whole axis because time_mismatch has already required equal units.
            if (!decoded.is_none() && decoded.cast<bool>()) {
                // The station files may cover different times: the joined axis
                // gets its own decoded times.
                py::object time = combined.attr("__getitem__")("time");
                std::size_t absent = 0;  // each file reported its own
                attrs["_decoded_time_values"] = decode_since_times(
                    time.attr("values"), time_attr(combined, "units"),
                    time.attr("attrs").attr("get")("calendar", "proleptic_gregorian"), &absent);
            }
            return combined;
        },
        [&](const Failure& failure) -> std::optional<py::object> {
            reason = failure.message();
            return std::nullopt;
        });
}

}  // namespace

py::object combine_files(py::handle key, const std::vector<LoadedFile>& files, bool debug) {
    // The list must not be empty, as front() is taken without a test. A single file is returned as
    // it is.
    py::object combined = files.front().dataset;
    const LoadedFile* last_merged = &files.front();
    std::size_t count = 1;
    for (std::size_t i = 1; i < files.size(); ++i) {
        const LoadedFile& next = files[i];
        std::string reason;
        if (auto joined = combine_pair(*last_merged, combined, next, reason)) {
            combined = *joined;
            ++count;
        } else {
            log::warning("Observation files " + py_str(last_merged->path) + " and " +
                         py_str(next.path) + " share the key " + py_str(key) +
                         " but cannot be combined (" + reason + "); keeping " + py_str(next.path) +
                         ".");
            // The whole combination so far is dropped, not just its last file. If A and B join and
            // C does not fit, the result is C alone and the warning names B and C.
            combined = next.dataset;
            count = 1;
        }
        // This moves on after a failure too, so the next file is compared with the one just kept.
        last_merged = &next;
    }
    if (debug && count > 1)
        log::debug("Combined " + std::to_string(count) + " files under the key " + py_str(key));
    return combined;
}

}  // namespace plixa::obs_reader
