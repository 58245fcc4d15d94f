/*
 * Turns a GHOST standards file into a Python dict that maps each species name to a dict of its
 * fields. The path is checked first, then the bytes are read and validated as UTF-8, then scanned
 * into plain C++ blocks without the GIL, and last converted to Python objects. The source is
 * tokenized as text and not run as Python code.
 */
#include <string>

#include "ghost_tables.hpp"
#include "plixa/core/files.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/paths.hpp"
#include "plixa/core/text.hpp"
#include "standards_scanner.hpp"

namespace plixa::ghostkit {
namespace {

// Text mode's universal newlines: "\r\n" and "\r" read as "\n".
std::string with_newlines(std::string_view text) {
    // "a\r\nb\rc" becomes "a\nb\nc". The scanner ends comments and one-line strings at '\n' alone,
    // so a bare '\r' has to be turned into one first.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

py::object text_object(const std::string& text) {
    // Escapes in the file may spell lone surrogates, which a str can hold.
    PyObject* obj =
        PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogatepass");
    if (obj == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(obj);
}

py::object value_object(const EntryValue& value) {
    // Numbers arrive here as text too, so a field written as 48.0 becomes the str "48.0".
    if (!value.is_list) return text_object(value.text);
    py::list items;
    for (const std::string& item : value.items) items.append(text_object(item));
    return std::move(items);
}

}  // namespace

py::dict parse_ghost_standards_file(py::handle ghost_standards_path) {
    std::string shown = py_str(ghost_standards_path);
    log::info("Parsing GHOST standards from " + shown);
    py::dict species;
    if (!path_is_present(as_path(ghost_standards_path))) {
        log::warning("GHOST standards file not found: " + shown);
        return species;
    }
    std::string bytes = read_file(ghost_standards_path);
    // Decoding checks the text, and fails with the UnicodeDecodeError that
    // reading the file as UTF-8 text gives; the scan then runs on the bytes.
    PyObject* decoded =
        PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "strict");
    if (decoded == nullptr) throw py::error_already_set();
    Py_DECREF(decoded);
    std::vector<SpeciesBlock> blocks;
    bool too_deep = false;
    {
        // The scan touches no Python objects, so other threads may run meanwhile; logging and dict
        // building wait until the GIL is held again.
        py::gil_scoped_release release;
        blocks = scan_species_blocks(with_newlines(bytes), &too_deep);
    }
    if (too_deep)
        log::warning("Skipped malformed values in GHOST standards file " + shown +
                     ": nested more than " + std::to_string(kMaxNesting) + " levels deep");
    for (const SpeciesBlock& block : blocks) {
        py::dict entry;
        for (const auto& [key, value] : block.entry.pairs())
            entry[text_object(key)] = value_object(value);
        // A species name that occurs in several blocks keeps the entry of the last one.
        species[text_object(block.name)] = entry;
    }
    log::info("Parsed " + std::to_string(py::len(species)) +
              " chemical species from GHOST standards");
    return species;
}

}  // namespace plixa::ghostkit
