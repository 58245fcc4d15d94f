// VariableDefinition: the record of one variable of a table. A C type of its
// own (not a pybind11 class) because tables create thousands of records per
// load and the lookups read their fields in tight loops: the fields are
// plain object slots, and the record keeps the lower-cased forms of its
// searchable texts beside them, dropped whenever such a field is assigned.
#pragma once
#include <Python.h>
#include <pybind11/pybind11.h>

namespace plixa::tables {
namespace py = pybind11;

enum Field : int {
    kVarId,
    kDisplayName,
    kGribParam,
    kNetcdfName,
    kUnit,
    kLevtype,
    kSourceType,
    kDataSource,
    kNativeName,
    kCoordinates,
    kLongDescription,
    kTableFile,
    kMetadata,
    kFieldCount
};

// The lower-cased texts a record keeps for the lookups.
enum Lowered : int {
    kLowerVarId,        // var_id
    kLowerDisplayName,  // display_name
    kLowerDescription,  // long_description
    kLowerGrib,         // grib_param
    kLowerVarname,      // netcdf_name, or var_id when that is empty
    kLoweredCount
};

struct RecordObject {
    PyObject_HEAD
    PyObject* fields[kFieldCount];
    // Cached lower-case forms: a str, Py_None for "no text to search", or
    // null when not computed yet. Strong references.
    PyObject* lowered[kLoweredCount];
    PyObject* dict;
    PyObject* weakrefs;
};

extern const char* const kFieldNames[kFieldCount];

// The type, created by register_variable_definition.
PyTypeObject* record_type();

inline bool is_record(PyObject* obj) {
    return Py_TYPE(obj) == record_type() || PyObject_TypeCheck(obj, record_type());
}

// A new record with every field unset, to be filled by a table reader with
// values that are already normalised. Returns a new reference.
RecordObject* allocate_record();

// Sets a field (steals `value`) and drops the lowered forms that depend on it.
void set_field(RecordObject* record, int field, PyObject* value);

// Stores `lowered` (a new reference; may be null) as the lower-cased form.
void set_lowered(RecordObject* record, int slot, PyObject* lowered);

// The lower-cased form for a lookup (borrowed): computed on first use.
// For the index slots (var_id, varname) a value that is not text raises a
// type error; for the searched texts Py_None stands for "nothing to search".
PyObject* lowered(RecordObject* record, int slot);

// Python's str.lower() of a str, returning `text` itself (a new reference)
// when lower-casing changes nothing.
PyObject* lower_text(PyObject* text);

py::object create_record_type(py::module_& m);

}  // namespace plixa::tables
