/*
 * Binds the path and period helpers and the two file searches. Parameters are taken as py::object,
 * so a wrong kind reaches the argument checks and gets a TypeError naming the operation instead of
 * pybind11's signature mismatch. Both searches convert their arguments first and start searching
 * afterwards, and both pass the period as a DateRange whose ends may be None.
 */
#include "arguments.hpp"
#include "discovery.hpp"
#include "extract_sites_bindings.hpp"

namespace plixa::extract_sites {

void register_discovery(py::module_& m) {
    m.def(
        "parse_date_from_path",
        [](py::object path_str) {
            // A component with an impossible month is passed over: for 'obs/202013/201907/x.nc'
            // the result is (2019, 7).
            auto year_month =
                parse_date_from_path(text_argument(path_str, "parse_date_from_path", "path_str"));
            // The absent result is still a pair, so callers can unpack year and month without
            // testing first.
            if (!year_month) return py::make_tuple(py::none(), py::none());
            return py::make_tuple(year_month->first, year_month->second);
        },
        py::arg("path_str"),
        "(year, month) of the first path component that is a month directory\n"
        "(six digits, year 1900..2100, month 1..12), else (None, None).");
    m.def(
        "date_in_range",
        [](py::object year, py::object month, py::object start_date, py::object end_date) {
            long long y = integer_argument(year, "date_in_range", "year");
            long long mo = integer_argument(month, "date_in_range", "month");
            // Tested ahead of the dates, so month 13 is a ValueError even when a date argument is
            // of the wrong kind. After it the cast of the month to int loses nothing.
            if (mo < 1 || mo > 12) throw py::value_error("month must be in 1..12");
            py::object start = optional_date(start_date, "date_in_range", "start_date");
            py::object end = optional_date(end_date, "date_in_range", "end_date");
            // For January, a start on the 31st overlaps, since 1 February is later, but a start on
            // 1 February does not.
            return date_in_range(static_cast<int>(y), static_cast<int>(mo), start, end);
        },
        py::arg("year"), py::arg("month"), py::arg("start_date"), py::arg("end_date"),
        "Whether the month overlaps the period: its first day <= end_date and the\n"
        "first day of the next month > start_date.");
    m.def(
        "find_observation_files",
        [](py::object obs_path, py::object obs_type, py::object obs_version, py::object variables,
           py::object start_date, py::object end_date, py::object sample_size) {
            // Named locals fix the order of the checks to that of the signature, so with several
            // wrong arguments the first is reported.
            const char* op = "find_observation_files";
            std::string path = text_argument(obs_path, op, "obs_path");
            std::string type = text_argument(obs_type, op, "obs_type");
            std::string version = text_argument(obs_version, op, "obs_version");
            // None and an empty list both give an empty vector, so the search cannot tell them
            // apart.
            std::vector<std::string> names = optional_text_list(variables, op, "variables");
            DateRange dates{optional_date(start_date, op, "start_date"),
                            optional_date(end_date, op, "end_date")};
            // None stays apart from 0 here: a missing sample_size is an empty optional, 0 is a
            // value.
            std::optional<long long> sample = optional_integer(sample_size, op, "sample_size");
            return find_observation_files(path, type, version, names, dates, sample);
        },
        py::arg("obs_path"), py::arg("obs_type"), py::arg("obs_version") = "latest",
        py::arg("variables") = py::none(), py::arg("start_date") = py::none(),
        py::arg("end_date") = py::none(), py::arg("sample_size") = py::none(),
        "The NetCDF and CSV files at any depth below the version folder of the\n"
        "evaluation's layout, <obs_path>/<network>/<frequency>/<obs_version> for a type\n"
        "<network>_<frequency> (found as the observation loader finds it), else\n"
        "<obs_path>/<obs_type>/<obs_version> (or <obs_path> itself when it names a version\n"
        "directory; falling back to the type folder of either layout, then obs_path).\n"
        "Filters, in order: the month directories\n"
        "against the period (both dates given), the variable names (substring of\n"
        "the file name, any case), then an unseeded random sample of sample_size.\n"
        "FileNotFoundError when obs_path does not exist.");
    m.def(
        "find_ghost_observation_files",
        [](py::object obs_path, py::object network, py::object obs_version, py::object frequency,
           py::object start_date, py::object end_date, py::object sample_size) {
            const char* op = "find_ghost_observation_files";
            std::string path = text_argument(obs_path, op, "obs_path");
            std::string net = text_argument(network, op, "network");
            std::string version = text_argument(obs_version, op, "obs_version");
            std::string freq = text_argument(frequency, op, "frequency");
            DateRange dates{optional_date(start_date, op, "start_date"),
                            optional_date(end_date, op, "end_date")};
            std::optional<long long> sample = optional_integer(sample_size, op, "sample_size");
            // Four texts of the same type go in a row, so a swapped pair would still compile; the
            // order is that of the Python signature, with the version before the frequency.
            return find_ghost_observation_files(path, net, version, freq, dates, sample);
        },
        py::arg("obs_path"), py::arg("network"), py::arg("obs_version") = "latest",
        py::arg("frequency") = "monthly", py::arg("start_date") = py::none(),
        py::arg("end_date") = py::none(), py::arg("sample_size") = py::none(),
        "The files <obs_path>/<network>/<obs_version>/<YYYYMM>/*_<frequency>.nc, months\n"
        "in order (within the period when both dates are given), falling back to the\n"
        "daily, hourly or monthly files of a month; a sample of sample_size is drawn\n"
        "with seed 42 and sorted. Empty when the version directory is missing.");
}

}  // namespace plixa::extract_sites
