// The fuzzy search of a table over one contiguous copy of its records'
// lower-cased searched texts. A scan over records spread across the heap is
// bound by memory latency; the same texts laid end to end are scanned at
// memory speed. The copy is checked against the table's list (each record by
// identity and by its change counter) before every search and rebuilt when
// anything differs.
#pragma once
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string_view>

namespace plixa::param_tables {
namespace py = pybind11;

// A number for one search: records taken by it carry it (search_mark), so a
// record listed twice is taken once.
uint64_t next_search_mark();

// The records of `variables` that match `needle` (lower-cased, UTF-8, no NUL
// byte), through the table's index; None when the list cannot be indexed
// (it is not a plain list of VariableDefinition records).
py::object indexed_fuzzy_search(py::handle table, py::handle variables, std::string_view needle);

}  // namespace plixa::param_tables
