/*
 * Joins matched observations with each experiment's matched model data and writes one pair file
 * per experiment. The observations are loaded and given comparable keys once; each model table
 * then goes through the same key treatment, an inner merge on station and time, and the CSV or
 * NetCDF writer. An unusable format or absent observations end the whole call, while a problem
 * with an experiment's name or data skips only that experiment.
 */
#include "pair_files.hpp"

#include <optional>
#include <string>

#include "plixa/core/files.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/netcdf_lock.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"

namespace plixa::processing {
namespace {

// The extension a format word writes: "csv" a CSV file, "nc" or "netcdf" a
// NetCDF file, in any letter case; nothing for any other word.
std::optional<std::string> pair_file_extension(const py::object& format) {
    if (!is_text(format)) return std::nullopt;
    const std::string word = py_lower(format.cast<std::string>());
    if (word == "csv") return std::string("csv");
    if (word == "nc" || word == "netcdf") return std::string("nc");
    return std::nullopt;
}

// Whether an experiment name would lead the file name out of the output
// folder: a path separator or "..".
bool unsafe_file_word(const std::string& name) {
    std::string separators = "/";
    // os.altsep is None on POSIX systems, where "/" is the only separator; on Windows it is "/"
    // and os.sep adds the backslash.
    py::handle alternative = cached_attr("os", "altsep");
    if (!alternative.is_none()) separators += alternative.cast<std::string>();
    separators += cached_attr("os", "sep").cast<std::string>();
    return name.find_first_of(separators) != std::string::npos ||
           name.find("..") != std::string::npos;
}

// A copy of a matched table whose keys compare alike whatever file they
// came from: station identifiers as text (the site-id rule of the station
// layer: decoded bytes, 1234.0 as "1234", blanks stripped; missing ones stay
// missing) and times as date-times.
py::object with_pair_keys(const py::object& table) {
    py::object ids = table[py::str("station_id")];
    py::object normalize = import_now("plixa.py.utils").attr("normalize_site_id");
    py::dict texts;
    // Normalizes each distinct identifier once, however many rows carry it. Missing identifiers
    // are left out of the mapping, and pandas map turns values without an entry into missing ones.
    for (py::handle id : ids.attr("dropna")().attr("unique")()) texts[id] = normalize(id);
    py::dict keys;
    keys["station_id"] = ids.attr("map")(texts);
    keys["time"] = cached_attr("pandas", "to_datetime")(table[py::str("time")]);
    // assign returns a new table, so the one that was loaded keeps its original columns.
    return table.attr("assign")(**keys);
}

void write_pairs(const py::object& pairs, const std::string& file_name, bool csv) {
    if (csv) {
        // The lambda must write to the temporary name it receives, not to file_name. index=False
        // keeps the row numbers out of the CSV.
        write_replacing(file_name, [&](const std::string& temporary) {
            pairs.attr("to_csv")(str_from_utf8(temporary), py::arg("index") = false);
        });
        return;
    }
    // With time alone as index the rows stay a flat list along one dimension, and a time shared by
    // several stations simply repeats. A station and time index would instead be expanded to a
    // full grid with gaps.
    py::object dataset =
        cached_attr("xarray", "Dataset").attr("from_dataframe")(pairs.attr("set_index")("time"));
    write_netcdf_replacing(dataset, file_name);
}

}  // namespace

void process_obs_mod(const py::object& matched_obs_file, const py::object& matched_model_files,
                     const py::object& region, const py::object& var, const py::object& time_avg,
                     const py::object& output_base, const py::object& save_data_format,
                     const py::object& debug) {
    const bool logging = truthy(debug);
    OperationLog operation("process_obs_mod", logging);
    // The format is settled before anything is loaded, so an unsupported word costs no file
    // reading.
    const std::optional<std::string> extension = pair_file_extension(save_data_format);
    if (!extension) {
        log::error("[ERROR] Unsupported pair file format: " + py_repr(save_data_format) +
                   " (use 'csv', 'nc' or 'netcdf'). No pair files written for " + py_str(var) +
                   " " + py_str(region) + ".");
        return;
    }
    py::object load = own_global("load_matched_data");
    py::object observations = load(matched_obs_file, py::arg("debug") = debug);
    if (observations.is_none()) {
        log::warning("No matched obs data for " + py_str(var) + " " + py_str(region));
        return;
    }
    // Both sides of the merge need this treatment: a station read as 1234.0 in one file and "1234"
    // in the other would otherwise not pair.
    observations = with_pair_keys(observations);
    py::list on;
    on.append("station_id");
    on.append("time");
    // For base out/x, region Europe, variable no2, average daily and experiment e1 the CSV file is
    // out/x_Europe_no2_daily_obs_mod_e1.csv.
    const std::string prefix = py_str(output_base) + "_" + py_str(region) + "_" + py_str(var) +
                               "_" + py_str(time_avg) + "_obs_mod_";
    for (py::handle item : matched_model_files.attr("items")()) {
        py::tuple entry = py::reinterpret_borrow<py::tuple>(item);
        const std::string experiment = py_str(entry[0]);
        // Tested before the model file is loaded, on the same printed name that later goes into
        // the file name.
        if (unsafe_file_word(experiment)) {
            log::warning("Skipping pair file of experiment " + py_repr(entry[0]) +
                         ": the name holds a path separator or '..'");
            continue;
        }
        py::object model = load(entry[1], py::arg("debug") = debug);
        if (model.is_none()) continue;
        // The inner join drops stations and times found on one side only. The suffixes apply just
        // to non-key columns present in both tables, so a shared column "value" becomes value_obs
        // and value_mod. Repeated keys multiply: two observation rows and two model rows with the
        // same key give four pairs.
        py::object pairs = cached_attr("pandas", "merge")(
            observations, with_pair_keys(model), py::arg("on") = on, py::arg("how") = "inner",
            py::arg("suffixes") = py::make_tuple("_obs", "_mod"));
        const std::string file_name = prefix + experiment + "." + *extension;
        // An empty join is reported but still written, so the file for this experiment exists
        // without rows.
        if (py::len(pairs) == 0)
            log::warning("No station and time of " + py_str(var) + " " + py_str(region) +
                         " pairs observations with experiment " + experiment + "; " + file_name +
                         " holds no rows");
        write_pairs(pairs, file_name, *extension == "csv");
        if (logging) log::debug("Saved scatter data: " + file_name);
    }
    operation.finish();
}

}  // namespace plixa::processing
