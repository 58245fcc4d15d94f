/*
 * Turns the text form of a variable specification into plain structs, from the outside in.
 * parse_variable_spec cuts the text at "|" and hands the fields to parse_transform and
 * parse_target_unit, which cut them at ",". Fields are trimmed at each level, and an absent or
 * empty field leaves its struct at the defaults: no name, factor 1.0. Malformed input ends in a
 * Python value error that quotes the trimmed text.
 */
#include "spec_grammar.hpp"

#include <Python.h>
#include <pybind11/pybind11.h>

#include <cmath>
#include <vector>

#include "plixa/core/errors.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/text.hpp"

namespace plixa::style {
namespace {

// The error text in parse_transform spells out the same four operations, so change both together.
const char* const kOperations[] = {"*", "+", "-", ":"};

bool is_operation(const std::string& op) {
    for (const char* valid : kOperations)
        if (op == valid) return true;
    return false;
}

std::vector<std::string> split_trimmed(const std::string& text, char separator) {
    std::vector<std::string> parts = split(text, separator);
    for (auto& part : parts) part = strip(part);
    return parts;
}

// float(text) as the runtime reads it; not finite or not a number: nullopt.
std::optional<double> read_factor(const std::string& text) {
    py::str source(text);
    // Returns a new reference, or null with a Python error set. The error has to be cleared here
    // because the caller reports its own message, and the reference is dropped once the double is
    // read. "nan", "inf" and an overflowing "1e999" all parse as floats and are turned away by the
    // isfinite test.
    PyObject* number = PyFloat_FromString(source.ptr());
    if (number == nullptr) {
        PyErr_Clear();
        return std::nullopt;
    }
    double value = PyFloat_AS_DOUBLE(number);
    Py_DECREF(number);
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

size_t character_count(const std::string& utf8) {
    size_t count = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace

// Expects text that is already trimmed; " none " with its blanks would not match. Case does not
// matter.
bool is_no_conversion_unit(const std::string& trimmed) {
    std::string lower = py_lower(trimmed);
    return lower == "n/a" || lower == "none" || lower == "-" || lower.empty();
}

std::string display_name(const std::string& spec) { return strip(split(spec, '|').front()); }

Transform parse_transform(const std::optional<std::string>& text) {
    Transform result;
    if (!text || text->empty()) return result;
    std::string trimmed = strip(*text);
    // Without a comma the whole text is the name, with no operation and factor 1.0. With commas,
    // "no2,*,1.9" gives var "no2", op "*" and fac 1.9.
    if (trimmed.find(',') == std::string::npos) {
        result.var = trimmed;
        return result;
    }
    std::vector<std::string> parts = split_trimmed(trimmed, ',');
    if (parts.size() != 3)
        raise_error(
            PyExc_ValueError,
            "Transform specification must be 'var,op,value' or 'var', got: '" + trimmed + "'");
    const std::string& op = parts[1];
    if (!is_operation(op))
        raise_error(PyExc_ValueError, "Invalid operation '" + op + "' in '" + trimmed +
                                          "'. Valid operations: ['*', '+', '-', ':']");
    std::optional<double> fac = read_factor(parts[2]);
    if (!fac)
        raise_error(PyExc_ValueError,
                    "Invalid numeric value '" + parts[2] + "' in '" + trimmed + "'");
    // Only division refuses zero; a factor of 0 is accepted with the other operations.
    if (op == ":" && *fac == 0.0)
        throw py::value_error("Cannot divide by zero in transform specification");
    result.var = parts[0];
    result.op = op;
    result.fac = *fac;
    return result;
}

TargetUnit parse_target_unit(const std::optional<std::string>& text) {
    TargetUnit result;
    if (!text || text->empty()) return result;
    std::string trimmed = strip(*text);
    if (is_no_conversion_unit(trimmed)) return result;
    if (trimmed.find(',') == std::string::npos) {
        result.unit = trimmed;
        return result;
    }
    std::vector<std::string> parts = split_trimmed(trimmed, ',');
    if (parts.size() != 2)
        raise_error(PyExc_ValueError,
                    "Unit specification must be 'unit,unitFAC' or 'unit', got: '" + trimmed + "'");
    std::optional<double> fac = read_factor(parts[1]);
    if (!fac)
        raise_error(PyExc_ValueError,
                    "Invalid numeric value '" + parts[1] + "' for unitFAC in '" + trimmed + "'");
    // The factor survives even when the unit word means no conversion: "N/A,2.5" gives no unit and
    // fac 2.5, whereas plain "N/A" has already returned with fac 1.0.
    if (!is_no_conversion_unit(parts[0])) result.unit = parts[0];
    result.fac = *fac;
    return result;
}

VariableSpec parse_variable_spec(const std::optional<std::string>& spec) {
    if (!spec || spec->empty()) throw py::value_error("Variable specification cannot be empty");
    std::string trimmed = strip(*spec);
    // White space only is as empty as the empty text.
    if (trimmed.empty()) throw py::value_error("Variable specification cannot be empty");
    // Asked once, so the message strings are built only when debug logging is on.
    bool debug = log::enabled(log::DEBUG);
    if (debug)
        log::debug("Parsing variable spec: '" + trimmed +
                   "' (length: " + std::to_string(character_count(trimmed)) + ")");
    std::vector<std::string> parts = split_trimmed(trimmed, '|');
    if (debug)
        log::debug("Split into " + std::to_string(parts.size()) + " parts: " + list_repr(parts));

    VariableSpec result;
    result.user_var = parts[0];
    switch (parts.size()) {
        // The single field is used as the model name as it stands, without parse_transform, so a
        // comma in it stays part of the name. The observation side stays empty.
        case 1: result.model.var = parts[0]; break;
        case 2:
            result.model = parse_transform(parts[1]);
            // Copies the operation and factor along with the name: "NO2|no2,*,2" doubles both the
            // model and the observation side.
            result.obs = result.model;
            break;
        case 3:
        case 4:
            result.model = parse_transform(parts[1]);
            result.obs = parse_transform(parts[2]);
            if (parts.size() == 4) result.target = parse_target_unit(parts[3]);
            break;
        default:
            throw py::value_error("Variable spec must be 1, 2, 3, or 4 parts, got " +
                                  std::to_string(parts.size()) + " parts: '" + trimmed + "'");
    }
    return result;
}

}  // namespace plixa::style
