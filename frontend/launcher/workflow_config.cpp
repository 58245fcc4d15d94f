/*
 * Reads a workflow configuration line by line through TextLines, which splits the raw bytes and
 * checks each line's encoding as it is reached. parse_workflow_config gathers the retrieval filter
 * and the archive settings in one pass, with the quote and comment rules of workflow_text, and
 * turns a read failure into a warning. workflow_runs_archive_retrieval makes its own pass over the
 * file and lets errors through.
 */
#include "workflow_config.hpp"

#include <string_view>
#include <vector>

#include "console.hpp"
#include "plixa/core/files.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/paths.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/strings.hpp"
#include "python_values.hpp"
#include "workflow_text.hpp"

namespace plixa::launcher {
namespace {

constexpr const char* kArchiveKeys[] = {
    "CLASS",   "TYPE",     "STREAM",  "GRID",    "RESOL",    "AREA",        "TIME",
    "STEP",    "STEP_SFC", "STEP_PL", "STEP_ML", "LEVELIST", "PL_LEVELIST", "ML_LEVELIST",
    "NUMBER",  "ORIGIN",   "SYSTEM",  "METHOD",  "QUANTILE", "FREQUENCY",   "PRODUCT",
    "SECTION", "ACCURACY", "PADDING", "BITMAP",  "FRAME"};

// Exact, case-sensitive match: "class" or "export CLASS" is not an archive key.
bool is_archive_key(const std::string& key) {
    for (const char* archive_key : kArchiveKeys)
        if (key == archive_key) return true;
    return false;
}

constexpr std::string_view kArrayStart = "MARS_RETRIEVALS=(";

// The value of an assignment: without its trailing comment, then
// .strip(), .strip('"') and .strip("'") in this order.
std::string assignment_value(std::string_view raw) {
    // The comment goes first, while the quotes still protect a "#" inside them: '"a # b" # c'
    // gives 'a # b'.
    std::string value = strip(std::string(without_trailing_comment(raw)));
    // The order shows with nested quotes: "'x'" ends as x, but '"x"' keeps its double quotes,
    // because they are not at the ends when their turn comes.
    for (char quote : {'"', '\''}) {
        const std::size_t begin = value.find_first_not_of(quote);
        // Nothing but quotes, or nothing at all, gives an empty value; without this branch substr
        // would get npos as its start and throw.
        if (begin == std::string::npos) {
            value.clear();
            continue;
        }
        value = value.substr(begin, value.find_last_not_of(quote) - begin + 1);
    }
    return value;
}

py::str path_text(py::handle path) {
    py::object text = cached_attr("os", "fspath")(path);
    // os.fspath also lets bytes through, so the type is checked again here.
    if (!PyUnicode_Check(text.ptr()))
        throw py::type_error("workflow_config_path must be a str or a path, not " +
                             type_name(path));
    return text;
}

}  // namespace

TextLines::TextLines(py::handle path) : bytes_(read_file(path)) {}

std::optional<std::string> TextLines::next() {
    // A line end at the very end of the file opens no further line: "a\n" gives one line, not two.
    if (position_ >= bytes_.size()) return std::nullopt;
    const std::size_t end = bytes_.find_first_of("\r\n", position_);
    std::string_view line(bytes_);
    line = line.substr(position_, end == std::string::npos ? std::string::npos : end - position_);
    if (end == std::string::npos) {
        position_ = bytes_.size();
    } else {
        // "\r\n" is taken as one line end; otherwise its "\n" would give an extra empty line.
        position_ = end + 1;
        if (bytes_[end] == '\r' && position_ < bytes_.size() && bytes_[position_] == '\n')
            ++position_;
    }
    // Decoded strictly through Python, for its own error on a bad byte.
    py::object text = py::reinterpret_steal<py::object>(
        PyUnicode_DecodeUTF8(line.data(), static_cast<Py_ssize_t>(line.size()), "strict"));
    // The decoded text serves only as a check, the bytes are returned. position_ has already
    // passed the bad line, so another call would go on with the line after it.
    if (!text) throw py::error_already_set();
    return std::string(line);
}

py::tuple parse_workflow_config(py::handle workflow_config_path, py::handle var_filter) {
    require_exact_or_none(var_filter, &PyUnicode_Type, "var_filter", "a str");
    py::str path = path_text(workflow_config_path);
    py::object filter = py::reinterpret_borrow<py::object>(var_filter);
    py::dict overrides;
    if (!path_exists(path)) return py::make_tuple(filter, overrides, py::none());

    // Whatever was gathered before a failure is kept and returned; the failure itself only gives a
    // warning.
    try {
        TextLines lines(path);
        while (std::optional<std::string> raw = lines.next()) {
            const std::string line = strip(*raw);
            if (line.empty() || line.front() == '#') continue;
            // The whole stripped line must match: "return 0 # done" does not stop the reading.
            if (line == "return 0") break;
            // A filter found here is non-empty text, so later array lines no longer enter this
            // branch and the first one with items wins. '("O3" "NO2")' becomes "O3,NO2".
            if (!is_nonempty_text(filter) && starts_with(line, kArrayStart)) {
                const std::vector<std::string> items = double_quoted_items(
                    without_trailing_comment(std::string_view(line).substr(kArrayStart.size())));
                if (!items.empty()) {
                    std::string joined = items[0];
                    for (std::size_t i = 1; i < items.size(); ++i) joined += "," + items[i];
                    filter = py::str(joined);
                }
                continue;
            }
            // Only the first "=" splits, so a value may contain more of them; a key assigned twice
            // keeps its last value.
            const std::size_t equals = line.find('=');
            if (equals == std::string::npos || starts_with(line, "MARS_RETRIEVALS=")) continue;
            const std::string key = strip(line.substr(0, equals));
            if (is_archive_key(key))
                overrides[py::str(key)] = py::str(assignment_value(line.substr(equals + 1)));
        }
    } catch (...) {
        Failure failure = capture_failure();
        print_warning("Could not read workflow config: " + failure.message());
    }
    // The path is tested again, so a file that has gone in the meantime is reported as None.
    return py::make_tuple(filter, overrides, path_exists(path) ? py::object(path) : py::none());
}

bool workflow_runs_archive_retrieval(py::handle workflow_config_path) {
    TextLines lines(workflow_config_path);
    while (std::optional<std::string> raw = lines.next()) {
        const std::string line = strip(*raw);
        // The first such line decides, whatever follows; a file without one gives false.
        if (starts_with(line, "SUBSCRIPT_NAMES=")) return contains(line, "A1-MARS");
    }
    return false;
}

}  // namespace plixa::launcher
