// The per-file loader: one model file (CSV, station or gridded NetCDF, GRIB)
// becomes one dataset cut to the period, or None when it yields nothing
// usable (the reason is logged). Runs in the loader's worker threads.
#pragma once
#include <pybind11/pybind11.h>

#include <chrono>
#include <cstddef>
#include <string>

#include "model_support.hpp"
#include "plixa/pure/levels.hpp"

namespace plixa::model_reader {
namespace py = pybind11;

struct FileSettings {
    py::object var;  // the variable requested from load_model_data
    py::object region_bounds;
    bool debug = false;
    py::object data_type;
    bool use_ver0d_mod = false;
    py::object start_date;
    py::object end_date;
    py::object outdir;
    bool use_forecast = false;
};

// load_single_dataset((key, path), ...): None, or (key, dataset).
py::object load_single_dataset(const FileSettings& s, py::handle file_date_f_tuple);

// Whether the loader decodes `path` as NetCDF (by its extension, as the
// loader picks its decoding): such files are read under the NetCDF lock.
bool is_netcdf_file(py::handle path);

// The decodings, each returning the dataset for the common tail or None.
py::object decode_csv(const FileSettings& s, py::handle path, const std::string& base);
py::object decode_station_netcdf(const FileSettings& s, py::handle path, const std::string& base);
py::object decode_gridded_netcdf(const FileSettings& s, py::handle path, const std::string& base);
py::object decode_grib(const FileSettings& s, py::handle path, const std::string& base);

// `outdir` + "/metadata/" when an output folder is set, else None.
py::object metadata_folder(const FileSettings& s);

// The names the gridded NetCDF and GRIB decodings look for, in search order.
inline constexpr const char* kLevelNames[] = {"level",        "plev",   "isobaricInhPa",
                                              "isobaricInPa", "hybrid", "hybridLayer"};
inline constexpr const char* kStepNames[] = {"step", "forecast_period", "leadtime", "ftime",
                                             "forecast_step"};

// The first of `names` that `container` holds (dimension names, the
// coordinates), or nullptr.
template <std::size_t N>
const char* first_name_in(py::handle container, const char* const (&names)[N]);

// The surface level of a level axis: its position in `values` (the level
// coordinate's values, flattened) by the surface-level rule.
struct LevelChoice {
    const char* name;
    py::object values;
    SurfaceLevel surface;
};
LevelChoice choose_surface_level(const char* level, py::object values);

// The debug line naming the choice ("Using level index 0 (pressure:
// 100000.0) for surface", ...), after `indent`.
void log_surface_level(const std::string& indent, const LevelChoice& choice);

// The debug lines "File dimensions: ", "File coordinates: " and "File
// variables: ", each after `indent`.
void report_structure(py::handle ds, const char* indent);

template <std::size_t N>
const char* first_name_in(py::handle container, const char* const (&names)[N]) {
    for (const char* name : names)
        if (contains_name(container, name)) return name;
    return nullptr;
}

}  // namespace plixa::model_reader
