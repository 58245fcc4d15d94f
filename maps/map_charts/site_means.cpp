#include "site_means.hpp"

#include <vector>

#include "field_reductions.hpp"
#include "plixa/core.hpp"
#include "plixa/pure/sums.hpp"

namespace plixa::maps {
namespace {

py::array_t<double> to_numpy(const std::vector<double>& values) {
    py::array_t<double> array(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), array.mutable_data());
    return array;
}

}  // namespace

SiteMeans site_means(py::handle table, const std::string& column) {
    // pandas' hashing gives the codes, in order of first appearance.
    py::tuple factorized =
        cached_attr("pandas", "factorize")(table[py::str("site_id")], py::arg("sort") = false);
    Array<std::int64_t> codes = Array<std::int64_t>::ensure(factorized[0]);
    py::object site_ids = factorized[1];
    const std::size_t sites = py::len(site_ids);
    Array<double> lat = series_values(table[py::str("lat")]);
    Array<double> lon = series_values(table[py::str("lon")]);
    Array<double> values = series_values(table[py::str(column)]);
    const std::size_t rows = static_cast<std::size_t>(codes.size());
    std::vector<double> lats(sites), lons(sites), means;
    {
        py::gil_scoped_release release;
        const std::vector<std::int64_t> first = first_rows(codes.data(), rows, sites);
        means = group_means(codes.data(), values.data(), rows, sites);
        for (std::size_t k = 0; k < sites; ++k) {
            lats[k] = lat.data()[first[k]];
            lons[k] = lon.data()[first[k]];
        }
    }
    return {site_ids, codes, to_numpy(lats), to_numpy(lons), to_numpy(means)};
}

}  // namespace plixa::maps
