// The region list of --list-regions and the region box filter.
#include <algorithm>

#include "plixa/core/arrays.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/output.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/geo.hpp"
#include "station_filters.hpp"
#include "station_tables.hpp"
#include "station_text.hpp"

namespace plixa::extract_sites {
namespace {

struct RegionGroup {
    const char* heading;
    std::vector<const char*> codes;
};

// The groups of the region list, in order. Codes of the table that no group
// names are listed last, under "Other", so every code appears once.
const std::vector<RegionGroup> kRegionGroups = {
    {"Global/Continental", {"Globe", "ASIA", "AFRICA", "EU", "NA", "SA", "OC", "ANT", "NP"}},
    {"Major Oceans", {"PAC", "ATLA", "INDO", "ARC", "SOU"}},
    {"Desert Regions", {"SAH", "ARA", "GOBI", "OUTBACK", "ATACAMA"}},
    {"Countries", {"GB", "US", "CN", "JP", "SAU", "IR", "EG", "MA", "NG", "KE", "ZA", "IS", "DE",
                   "FR", "IT", "ES", "PL", "SE",  "FI", "NO", "NL", "BE", "AT", "CH", "CZ", "GR"}},
    {"US States", {"CA-US", "NY-US", "TX-US", "FL-US", "IL-US", "WA-US", "CO-US", "AZ-US"}},
    {"Regional Groups", {"MENA", "SSA"}},
    {"Major Cities",
     {"LA-US", "NYC-US", "SHA-CN", "BEI-CN", "TOK-JP", "FR-PAR", "DE-MUC", "DE-FRA", "IT-ROM",
      "ES-MAD", "PL-WAW", "NL-AMS"}},
};

py::dict region_table() { return own_global("REGION_METADATA"); }

// A row's `name`, or the code when it has none.
std::string region_name(py::handle row, const std::string& code) {
    if (py::isinstance<py::dict>(row) && row.attr("__contains__")("name").cast<bool>())
        return py_str(row["name"]);
    return code;
}

// A row's `bounds` as a list (empty when it has none).
py::list region_bounds(py::handle row) {
    if (!py::isinstance<py::dict>(row) || !row.attr("__contains__")("bounds").cast<bool>())
        return py::list();
    py::object bounds = row["bounds"];
    if (bounds.is_none()) return py::list();
    return py::list(bounds);
}

std::string fixed_width(py::handle value, int width) {
    std::string text = format_fixed(value.cast<double>(), 1);
    if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), ' ');
    return text;
}

void print_region_line(const std::string& code, py::handle row) {
    std::string name = region_name(row, code);
    py::list bounds = region_bounds(row);
    std::string line = "  " + pad_right(code, 12) + " - ";
    if (bounds.size() == 4) {
        line += pad_right(name, 30) + " [lat: " + fixed_width(bounds[0], 6) + " to " +
                fixed_width(bounds[1], 6) + ", lon: " + fixed_width(bounds[2], 7) + " to " +
                fixed_width(bounds[3], 7) + "]";
    } else {
        line += name;
    }
    print_stdout(line);
}

}  // namespace

void print_region_list() {
    py::dict regions = region_table();
    print_stdout("\nAvailable Region Codes:");
    print_stdout(std::string(80, '='));
    std::vector<std::string> named;
    for (const RegionGroup& group : kRegionGroups) {
        print_stdout(std::string("\n") + group.heading + ":");
        for (const char* code : group.codes) {
            named.push_back(code);
            if (regions.contains(code)) print_region_line(code, regions[code]);
        }
    }
    std::vector<std::pair<std::string, py::object>> others;
    for (auto item : regions) {
        std::string code = py_str(item.first);
        if (std::find(named.begin(), named.end(), code) == named.end())
            others.emplace_back(code, py::reinterpret_borrow<py::object>(item.second));
    }
    if (!others.empty()) {
        print_stdout("\nOther:");
        for (const auto& [code, row] : others) print_region_line(code, row);
    }
    print_stdout("\nTotal: " + std::to_string(py::len(regions)) + " regions available");
    print_stdout(std::string(80, '='));
}

py::object filter_stations_by_region(py::handle stations, const std::string& region_code) {
    if (region_code.empty()) return stations.attr("copy")();
    py::dict regions = region_table();
    if (!regions.contains(region_code)) {
        py::list codes = cached_module("builtins").attr("sorted")(regions);
        std::string available;
        for (py::handle code : codes) {
            if (!available.empty()) available += ", ";
            available += py_str(code);
        }
        throw py::value_error("Region '" + region_code +
                              "' not found in REGION_METADATA. Available regions: " + available);
    }
    py::object row = regions[py::str(region_code)];
    std::string name = region_name(row, region_code);
    py::list bounds = region_bounds(row);
    if (bounds.size() != 4)
        throw py::value_error("Region '" + region_code +
                              "' does not have valid bounds in REGION_METADATA");
    RegionBox box{bounds[0].cast<double>(), bounds[1].cast<double>(), bounds[2].cast<double>(),
                  bounds[3].cast<double>()};

    log::info("\nFiltering stations by region: " + name + " (" + region_code + ")");
    log::info("  Region bounds: lat=[" + py_str(bounds[0]) + ", " + py_str(bounds[1]) + "], lon=[" +
              py_str(bounds[2]) + ", " + py_str(bounds[3]) + "]");

    Array<double> lat = float_column(stations, "latitude");
    Array<double> lon = float_column(stations, "longitude");
    std::size_t total = static_cast<std::size_t>(lat.size());
    std::unique_ptr<bool[]> inside(new bool[total]);
    std::size_t kept = 0;
    run_without_gil(total, [&] {
        // Station longitudes on either range meet the box on 0..360: 350.25
        // lies in Europe's -10..40, and a box whose minimum lies above its
        // maximum (the Pacific's 120..-120) runs across the 180 meridian.
        kept = StationRegion(box).mark_inside(lat.data(), lon.data(), total, inside.get());
    });
    std::vector<bool> keep(inside.get(), inside.get() + total);
    py::object filtered = rows_where(stations, keep);
    std::size_t excluded = total - kept;
    log::info("  Total stations before filtering: " + std::to_string(total));
    log::info("  Stations within region: " + count_with_share(kept, total));
    log::info("  Stations excluded: " + count_with_share(excluded, total));
    if (kept == 0) log::warning("  WARNING: No stations found within region bounds!");
    return filtered;
}

}  // namespace plixa::extract_sites
