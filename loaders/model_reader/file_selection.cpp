/*
 * Narrows one experiment's folder to the files worth loading, in three steps where each result
 * feeds the next: the resolved directory goes to the file search, and the sorted paths go to the
 * selection. Paths become candidates carrying a date range read from the file name alone, so no
 * model file is opened here. Path order matters throughout, because it settles ties between
 * equally good files. The steps share no state beyond the request passed to each of them.
 */
#include "file_selection.hpp"

#include <algorithm>

#include "model_support.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/paths.hpp"
#include "plixa/core/text.hpp"

namespace plixa::model_reader {
namespace {

// Entries must be lower case and keep their dot, since they are compared with a lower-cased
// splitext suffix.
constexpr const char* kAcceptedExtensions[] = {".nc", ".netcdf", ".grb", ".grb2", ".grib", ".csv"};

// One file that overlaps the period. overhang_days is computed only when fully_contains is set and
// stays 0 otherwise, so it means nothing without that flag.
struct Candidate {
    py::object file;
    py::object start;
    py::object end;
    bool fully_contains;
    bool is_exact;
    long overhang_days;
};

std::string bool_text(bool value) { return value ? "True" : "False"; }

// The days attribute rounds down: a difference of 1 day 18 hours counts as 1.
long whole_days(py::handle later, py::handle earlier) {
    return (later - earlier).attr("days").cast<long>();
}

// The comparison gives -1 when Python raised; rethrowing lets select_files skip that one file with
// the reason.
bool compares(py::handle a, int op, py::handle b) {
    const int result = PyObject_RichCompareBool(a.ptr(), b.ptr(), op);
    if (result < 0) throw py::error_already_set();
    return result == 1;
}

// A start or end that the file name did not give.
bool missing_date(py::handle value) {
    // None is settled first; isna then catches NaT. For an array isna returns an array, not a
    // bool, and that counts as not missing.
    if (value.is_none()) return true;
    py::object is_missing = cached_attr("pandas", "isna")(value);
    return py::isinstance<py::bool_>(is_missing) && is_missing.cast<bool>();
}

// Returns nothing for a file without usable dates or outside the period. For a period of 10 to 20
// January, a file covering 1 to 31 January contains it with an overhang of 11 + 9 = 20 days.
std::optional<Candidate> examine(const SelectionRequest& r, py::handle path) {
    const std::string base = base_name(path);
    py::object range =
        module_attr("extract_date_range_from_filename")(py::str(base), py::arg("debug") = r.debug);
    std::vector<py::object> pair = unpack_exactly(range, 2);
    const py::object& start = pair[0];
    const py::object& end = pair[1];
    if (missing_date(start) || missing_date(end)) {
        log::warning("Could not extract valid date range from filename: " + py_str(path));
        return std::nullopt;
    }
    // Must follow the missing-date test, so that the overlap check gets two real dates. A file
    // outside the period is dropped without a log line.
    if (!truthy(module_attr("file_overlaps_date_range")(start, end, r.start_date, r.end_date)))
        return std::nullopt;
    // Borrowing takes a reference of its own, so the candidate keeps the path alive after the
    // caller's loop moves on.
    Candidate c{py::reinterpret_borrow<py::object>(path), start, end, false, false, 0};
    c.fully_contains = compares(start, Py_LE, r.start_date) && compares(end, Py_GE, r.end_date);
    c.is_exact = compares(start, Py_EQ, r.start_date) && compares(end, Py_EQ, r.end_date);
    // Containment makes both differences zero or positive, so they add up without cancelling each
    // other.
    if (c.fully_contains)
        c.overhang_days = whole_days(end, r.end_date) + whole_days(r.start_date, start);
    if (r.debug)
        log::debug("Candidate: " + base + " (covers " + py_str(start) + " to " + py_str(end) +
                   ", exact=" + bool_text(c.is_exact) +
                   ", fully_contains=" + bool_text(c.fully_contains) +
                   ", overhang=" + std::to_string(c.overhang_days) + ")");
    return c;
}

}  // namespace

std::optional<py::object> experiment_directory(const SelectionRequest& r) {
    const std::string lower_exp = py_lower(require_text(r.exp, "lower"));
    py::object directory = join_path(r.mod_path, py::str(lower_exp));
    // The listing is only a fallback, and mod_path is tested first because listdir raises on a
    // missing folder.
    if (!is_directory(directory) && is_directory(r.mod_path)) {
        for (py::handle entry : py::list(cached_attr("os", "listdir")(r.mod_path))) {
            if (py_lower(py_str(entry)) != lower_exp) continue;
            py::object candidate = join_path(r.mod_path, entry);
            // A plain file with a matching name does not end the search; a later entry may be the
            // directory.
            if (!is_directory(candidate)) continue;
            directory = candidate;
            if (r.debug)
                log::debug("Found case-insensitive match for experiment: " + py_str(directory));
            break;
        }
    }
    // When nothing matched, directory still holds the lower-cased path, and the warning names that
    // one.
    if (!is_directory(directory)) {
        log::warning("Directory " + py_str(directory) + " does not exist.");
        return std::nullopt;
    }
    return directory;
}

py::list model_files(const SelectionRequest& r, py::handle directory) {
    // Only "*" is a wildcard: the names themselves match literally.
    py::handle escape = cached_attr("glob", "escape");
    const std::string exp = py_str(escape(r.exp));
    const std::string var = py_str(escape(r.var));
    std::string pattern;
    // This mode wins over use_tavg and ignores the variable. For exp abcd and var 2t the three
    // patterns are *abcd_*.*, *abcd_*_2t_*.* and *abcd_*_2t.*
    if (r.use_ver0d_mod)
        pattern = "*" + exp + "_*.*";
    else if (r.use_tavg)
        pattern = "*" + exp + "_*_" + var + "_*.*";
    else
        pattern = "*" + exp + "_*_" + var + ".*";
    // The directory is escaped too, or brackets in a folder name would be read as a character
    // class.
    py::object search = join_path(escape(directory), py::str(pattern));
    // glob promises no order; sorting makes the tie-breaks in select_files repeatable.
    py::list found = cached_attr("builtins", "sorted")(cached_attr("glob", "glob")(search));

    py::list accepted;
    py::handle splitext = cached_attr("os.path", "splitext");
    for (py::handle path : found) {
        py::tuple parts = splitext(path);
        // Only the last suffix counts, in any letter case: run.NC passes, run.nc.gz does not.
        const std::string extension = py_lower(py_str(parts[1]));
        if (std::find(std::begin(kAcceptedExtensions), std::end(kAcceptedExtensions), extension) !=
            std::end(kAcceptedExtensions))
            accepted.append(path);
    }
    accepted = regular_files_only(accepted);
    if (r.debug)
        log::debug("Found " + std::to_string(accepted.size()) + " files in " + py_str(directory));
    return accepted;
}

std::vector<SelectedFile> select_files(const SelectionRequest& r, const py::list& paths) {
    std::vector<Candidate> candidates;
    for (py::handle path : paths) {
        // Each file has its own guard, so one unreadable name costs that file and not the whole
        // selection.
        guarded(
            [&] {
                if (std::optional<Candidate> c = examine(r, path)) candidates.push_back(*c);
            },
            [&](const Failure& failure) {
                log::warning("Skipping file " + py_str(path) + ": " + failure.message());
            });
    }

    // These pointers refer into candidates, which must not grow or be reordered from here on.
    std::vector<const Candidate*> chosen;
    auto exact = std::find_if(candidates.begin(), candidates.end(),
                              [](const Candidate& c) { return c.is_exact; });
    // The strict comparison below keeps the earlier path when two files have the same overhang.
    const Candidate* least_overhang = nullptr;
    for (const Candidate& c : candidates)
        if (c.fully_contains &&
            (!least_overhang || c.overhang_days < least_overhang->overhang_days))
            least_overhang = &c;

    // No candidates leaves chosen empty, and the caller gets an empty list.
    if (candidates.empty()) {
    } else if (exact != candidates.end()) {
        chosen.push_back(&*exact);
        if (r.debug) log::debug("Selected exact match: " + base_name(exact->file));
    } else if (least_overhang != nullptr) {
        chosen.push_back(least_overhang);
        if (r.debug)
            log::debug("Selected minimal overhang file: " + base_name(least_overhang->file) +
                       " (overhang: " + std::to_string(least_overhang->overhang_days) + " days)");
    } else {
        // By start, equal starts in path order: sorted() of (start, position)
        // pairs compares the starts as Python does.
        py::list order;
        // The position both breaks ties between equal starts and leads back to the candidate after
        // sorting.
        for (std::size_t i = 0; i < candidates.size(); ++i)
            order.append(py::make_tuple(candidates[i].start, i));
        for (py::handle item : py::list(cached_attr("builtins", "sorted")(order)))
            chosen.push_back(&candidates[item.cast<py::tuple>()[1].cast<std::size_t>()]);
        if (r.debug)
            log::debug("No single file covers range - using " + std::to_string(chosen.size()) +
                       " files");
    }
    if (r.debug)
        log::debug(std::to_string(chosen.size()) + " files selected after smart filtering.");

    std::vector<SelectedFile> selected;
    // The start and path are copied as owning references, so the result outlives candidates.
    for (const Candidate* c : chosen) selected.push_back({c->start, c->file});
    return selected;
}

}  // namespace plixa::model_reader
