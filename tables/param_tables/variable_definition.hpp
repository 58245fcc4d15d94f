// VariableDefinition: the record of one variable of a table. A C type of its
// own (not a pybind11 class) because tables create thousands of records per
// load and the lookups read their fields in tight loops: the fields are
// plain object slots, and the record keeps the lower-cased forms of its
// searchable texts beside them, dropped whenever such a field is assigned.
#pragma once
#include <Python.h>
#include <pybind11/pybind11.h>

#include <cstdint>

namespace plixa::param_tables {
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
    PyObject_HEAD PyObject* fields[kFieldCount];
    // Cached lower-case forms: a str, Py_None for "no text to search", or
    // null when not computed yet. Strong references.
    PyObject* lowered[kLoweredCount];
    PyObject* dict;
    PyObject* weakrefs;
    uint64_t search_mark;  // the last fuzzy search that took the record
    uint64_t version;      // changes whenever a field is assigned
    // Fields (bit per field) that hold a mapping shared by the records of one
    // load, to be copied before anyone can see it (see share_mapping).
    uint32_t shared_fields;
};

extern const char* const kFieldNames[kFieldCount];

// The type, created by create_record_type.
extern PyTypeObject* g_record_type;
inline PyTypeObject* record_type() { return g_record_type; }

inline bool is_record(PyObject* obj) {
    return Py_TYPE(obj) == g_record_type || PyObject_TypeCheck(obj, g_record_type);
}

// A new record with every field unset, to be filled by a table reader with
// values that are already normalised. Returns a new reference.
RecordObject* allocate_record();

// Sets a field (steals `value`) and drops the lowered forms that depend on it.
void set_field(RecordObject* record, int field, PyObject* value);

// Sets a mapping field (coordinates, metadata) of a reader-made record to
// `mapping`, a dict of texts shared by many records (a new reference is
// taken). The record gets its own copy the first time the field can be
// reached from Python, so every record still has a mapping of its own; the
// many records whose mappings are never read cost no dict each.
void share_mapping(RecordObject* record, int field, PyObject* mapping);

// Stores `lowered` (a new reference; may be null) as the lower-cased form.
void set_lowered(RecordObject* record, int slot, PyObject* lowered);

// The lower-cased form for a lookup (borrowed): computed on first use.
// For the index slots (var_id, varname) a value that is not text raises a
// type error; for the searched texts Py_None stands for "nothing to search".
PyObject* compute_lowered(RecordObject* record, int slot);
inline PyObject* lowered(RecordObject* record, int slot) {
    PyObject* cached = record->lowered[slot];
    return cached != nullptr ? cached : compute_lowered(record, slot);
}

// Python's str.lower() of a str, returning `text` itself (a new reference)
// when lower-casing changes nothing.
PyObject* lower_text(PyObject* text);

py::object create_record_type(py::module_& m);

// Pauses Python's cyclic garbage collector while a table creates its records
// or its index lists: they are all new and reachable, and a collection every
// few hundred of them would walk the growing table again and again. Only C
// code runs meanwhile, with the GIL held; the collector's previous state is
// restored at the end of the scope.
class CollectorPause {
public:
    CollectorPause() : was_enabled_(PyGC_Disable() == 1) {}
    ~CollectorPause() {
        if (was_enabled_) PyGC_Enable();
    }
    CollectorPause(const CollectorPause&) = delete;
    CollectorPause& operator=(const CollectorPause&) = delete;

private:
    bool was_enabled_;
};

}  // namespace plixa::param_tables
