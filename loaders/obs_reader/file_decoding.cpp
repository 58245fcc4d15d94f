/*
 * Turns one (file date, path) pair into a (key, dataset) pair, choosing the decoder by the file's
 * suffix. Decoders signal a file to leave out by throwing Skipped, which becomes None without a
 * warning. Other failures caught by the guard also become None, but are logged, so one bad file
 * does not stop the load.
 */
#include "file_decoding.hpp"

#include <chrono>
#include <utility>

#include "decoding_steps.hpp"
#include "loader_support.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/paths.hpp"
#include "plixa/core/text.hpp"

namespace plixa::obs_reader {

FileKind file_kind(py::handle path) {
    // Only the last suffix counts: "a.CSV" is a table, while "a.nc.gz" ends in ".gz" and is other.
    py::tuple parts = cached_attr("os.path", "splitext")(path);
    std::string extension = py_lower(py_str(parts[1]));
    if (extension == ".csv") return FileKind::table;
    if (extension == ".nc" || extension == ".netcdf") return FileKind::netcdf;
    return FileKind::other;
}

py::object load_single_dataset(const DecodingSettings& s, py::handle file_date_f_tuple) {
    // Unpacking stays outside the guard, so a malformed pair raises to the caller. The path's text
    // is also made out here because the failure message needs it.
    std::pair<py::object, py::object> pair = unpack_two(file_date_f_tuple);
    const py::object& file_date = pair.first;
    const py::object& path = pair.second;
    const std::string path_text = py_str(path);
    const FileKind kind = file_kind(path);

    return guarded(
        [&]() -> py::object {
            const auto started = std::chrono::steady_clock::now();
            // One line per file at debug level; the loader sums them up.
            log::debug("Observation file available: " + path_text);
            const std::string base = base_name(path);
            py::object ds;
            try {
                if (kind == FileKind::table) {
                    ds = decode_table(s, path, base);
                } else if (kind == FileKind::netcdf) {
                    ds = decode_netcdf(s, path, base);
                } else {
                    if (s.debug) log::warning("Unsupported file format: " + path_text);
                    return py::none();
                }
            } catch (const Skipped&) {
                return py::none();
            }
            const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            if (s.debug) log::debug("Loaded " + base + " ...");
            // The slow-file warning does not depend on the debug flag.
            if (elapsed > 5.0)
                log::warning("Loading " + base + " took " + format_fixed(elapsed, 1) + " seconds!");
            // Undated files of one load all get the period start as key, so they can meet under
            // one key.
            py::object key = truthy(file_date) ? file_date : s.start_date;
            return py::make_tuple(key, ds);
        },
        [&](const Failure& failure) -> py::object {
            log::warning("Failed to load " + path_text + ": " + failure.message());
            return py::none();
        });
}

}  // namespace plixa::obs_reader
