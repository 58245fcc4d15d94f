/*
 * Implements a Python record type in C whose attributes live in an array of owned references,
 * indexed by field number. Construction fills the array and then normalises it; later writes go
 * through set_field, which stamps a new version and drops the lower-cased texts computed from the
 * changed field. Those texts are cached per record and made by compute_lowered. Mappings may be
 * shared between records until one is about to be handed out or the record gains a value that is
 * not plain text or None; ensure_tracked then copies them and puts the record under the garbage
 * collector. The type must be created before any record is allocated.
 */
#include "variable_definition.hpp"

#include <structmember.h>

#include <cstring>
#include <string>

#include "plixa/core/text.hpp"
#include "plixa/pure/strings.hpp"
#include "table_text.hpp"

namespace plixa::param_tables {

// The position in this array is the field number: it picks the slot in fields, the place of a
// positional argument, and the order in to_dict, repr and __reduce__. Reordering it alone would
// attach names to the wrong values.
const char* const kFieldNames[kFieldCount] = {
    "var_id",           "display_name", "grib_param",  "netcdf_name", "unit",
    "levtype",          "source_type",  "data_source", "native_name", "coordinates",
    "long_description", "table_file",   "metadata"};

namespace {

// Interned default texts of the record's fields.
PyObject* g_unknown = nullptr;
PyObject* g_sfc = nullptr;
PyObject* g_model = nullptr;
PyObject* g_empty = nullptr;

const char* type_name(PyObject* obj) { return Py_TYPE(obj)->tp_name; }

[[noreturn]] void raise_not_text(const char* field, PyObject* value) {
    PyErr_Format(PyExc_TypeError, "%s must be str, not %s", field, type_name(value));
    throw py::error_already_set();
}

// Turns the null result of a C API call into a C++ exception carrying the pending Python error;
// otherwise the reference passes through with its ownership unchanged.
PyObject* checked(PyObject* result) {
    if (result == nullptr) throw py::error_already_set();
    return result;
}

// str.strip() of a str; returns `text` itself when nothing is removed.
PyObject* strip_text(PyObject* text) {
    // The fast path takes only exact ASCII str objects, whose bytes can be viewed directly. A str
    // subclass goes through the method call below, so an overridden strip still applies.
    if (PyUnicode_CheckExact(text) && PyUnicode_IS_ASCII(text)) {
        std::string_view view(static_cast<const char*>(PyUnicode_DATA(text)),
                              static_cast<size_t>(PyUnicode_GET_LENGTH(text)));
        std::string_view stripped = strip_python_space(view);
        if (stripped.size() == view.size()) {
            Py_INCREF(text);
            return text;
        }
        return checked(
            PyUnicode_FromStringAndSize(stripped.data(), static_cast<Py_ssize_t>(stripped.size())));
    }
    return checked(PyObject_CallMethod(text, "strip", nullptr));
}

// Takes over the caller's reference to unit and returns one the caller owns, so it can be chained
// directly on strip_text. ASCII text cannot hold either sign and comes back as the same object.
PyObject* replace_micro(PyObject* unit) {
    if (PyUnicode_IS_ASCII(unit)) return unit;
    static PyObject* micro = PyUnicode_FromString("\xC2\xB5");
    static PyObject* mu = PyUnicode_FromString("\xCE\xBC");
    static PyObject* u = PyUnicode_InternFromString("u");
    PyObject* first = checked(PyUnicode_Replace(unit, micro, u, -1));
    Py_DECREF(unit);
    PyObject* second = PyUnicode_Replace(first, mu, u, -1);
    Py_DECREF(first);
    return checked(second);
}

// The NetCDF name derived from a (stripped) identifier.
PyObject* derived_netcdf_name(PyObject* var_id) {
    Py_ssize_t length = PyUnicode_GET_LENGTH(var_id);
    // The search yields -1 when there is no underscore and -2 on error; both are negative, so the
    // pending error is what tells them apart.
    Py_ssize_t underscore = PyUnicode_FindChar(var_id, '_', 0, length, 1);
    if (underscore < 0) {
        if (PyErr_Occurred()) throw py::error_already_set();
    } else {
        PyObject* prefix = checked(PyUnicode_Substring(var_id, 0, underscore));
        bool level_prefix = PyUnicode_CompareWithASCIIString(prefix, "sfc") == 0 ||
                            PyUnicode_CompareWithASCIIString(prefix, "pl") == 0 ||
                            PyUnicode_CompareWithASCIIString(prefix, "ml") == 0;
        Py_DECREF(prefix);
        // For "sfc_t2m" the underscore is at 3, the prefix is "sfc" and the result starts at 4:
        // "t2m". "my_var" has another prefix and is kept whole, while "pl_" gives an empty text.
        if (level_prefix) return checked(PyUnicode_Substring(var_id, underscore + 1, length));
    }
    Py_INCREF(var_id);
    return var_id;
}

// Construction's normalisation, run once, after every field is set.
void normalise(RecordObject* self) {
    PyObject* var_id = self->fields[kVarId];
    if (!PyUnicode_Check(var_id)) raise_not_text("var_id", var_id);
    // The stripped identifier must be stored before the last step, which derives the NetCDF name
    // from it: " sfc_t2m" would otherwise give the prefix " sfc" and not match.
    set_field(self, kVarId, strip_text(var_id));

    PyObject* unit = self->fields[kUnit];
    if (!PyUnicode_Check(unit)) raise_not_text("unit", unit);
    set_field(self, kUnit, replace_micro(strip_text(unit)));

    PyObject* netcdf = self->fields[kNetcdfName];
    // Truth decides here, not a test for None, so an empty text is replaced by the derived name as
    // well.
    int given = PyObject_IsTrue(netcdf);
    if (given < 0) throw py::error_already_set();
    if (!given) set_field(self, kNetcdfName, derived_netcdf_name(self->fields[kVarId]));
}

// Which lowered forms a field feeds.
void drop_lowered_of(RecordObject* self, int field) {
    // The searched variable name comes from netcdf_name or, when that is empty, from var_id, so a
    // change to either field must drop it. A field that feeds no lowered form falls through to
    // default.
    auto drop = [&](int slot) { Py_CLEAR(self->lowered[slot]); };
    switch (field) {
        case kVarId:
            drop(kLowerVarId);
            drop(kLowerVarname);
            break;
        case kNetcdfName: drop(kLowerVarname); break;
        case kDisplayName: drop(kLowerDisplayName); break;
        case kLongDescription: drop(kLowerDescription); break;
        case kGribParam: drop(kLowerGrib); break;
        default: break;
    }
}

// Returns a new reference to the lower-cased text, or to None when there is nothing to search.
// With only_when_true a false value also gives None: the number 0 becomes None, 167 becomes "167",
// and the text "0" stays "0" because a non-empty str is true.
PyObject* searched_text(PyObject* value, bool only_when_true) {
    if (value == nullptr || value == Py_None) Py_RETURN_NONE;
    if (only_when_true) {
        int truth = PyObject_IsTrue(value);
        if (truth < 0) throw py::error_already_set();
        if (!truth) Py_RETURN_NONE;
    }
    if (PyUnicode_Check(value)) return lower_text(value);
    PyObject* text = checked(PyObject_Str(value));
    PyObject* result = lower_text(text);
    Py_DECREF(text);
    return result;
}

// Records made by the table readers start outside the cyclic garbage
// collector: all they hold is text, None and dictionaries of text that no one
// else can reach, so they cannot be part of a reference cycle, and a large
// table would otherwise be walked by every full collection of the process.
// A record joins the collector as soon as that may change: when a field
// holding something other than text or None is read (the caller could put
// the record into that mapping) or such a value is assigned, when its
// __dict__ is used, when it is exported or copied, or when anything walks its
// references (gc.get_referents).
bool is_atomic(PyObject* value) {
    // Only exact str counts: an instance of a subclass can carry attributes and through them refer
    // back to the record. Null counts too, so deleting an attribute does not put the record under
    // the collector.
    return value == nullptr || value == Py_None || PyUnicode_CheckExact(value);
}

// Gives the record its own copies of its shared mappings. False (with the
// error set) when a copy cannot be made.
bool unshare(RecordObject* record) {
    if (record->shared_fields == 0) return true;
    for (int field : {kCoordinates, kMetadata}) {
        // Each shared mapping is marked by the bit of its field number. The bit is cleared only
        // once the copy is in place, so a failure on the second mapping leaves the first one
        // finished and the second still marked.
        uint32_t bit = 1u << field;
        if ((record->shared_fields & bit) == 0) continue;
        PyObject* shared = record->fields[field];
        PyObject* own = PyDict_Copy(shared);
        if (own == nullptr) return false;
        // The copy is stored before the shared mapping is released, so the slot never holds a
        // reference that has been given up.
        record->fields[field] = own;
        record->shared_fields &= ~bit;
        Py_DECREF(shared);
    }
    return true;
}

// Unshares the mappings and puts the record under the collector. False with
// the error set when a copy cannot be made.
bool ensure_tracked(PyObject* self) {
    // Unsharing comes first, so a failed copy leaves an untracked record untracked and a later
    // call can try again. The tracking test is needed because an object must not be handed to the
    // collector twice.
    if (!unshare(reinterpret_cast<RecordObject*>(self))) return false;
    if (!PyObject_GC_IsTracked(self)) PyObject_GC_Track(self);
    return true;
}

// ---- the Python type -------------------------------------------------------

PyObject* record_get(PyObject* self, void* closure) {
    // The closure pointer carries the field number itself, put there by create_record_type, so one
    // getter and one setter serve the whole table.
    int field = static_cast<int>(reinterpret_cast<intptr_t>(closure));
    PyObject* value = reinterpret_cast<RecordObject*>(self)->fields[field];
    if (value == nullptr) {
        PyErr_Format(PyExc_AttributeError, "'%s' object has no attribute '%s'", type_name(self),
                     kFieldNames[field]);
        return nullptr;
    }
    // A mapping that leaves the record can be changed by the caller. It must therefore be the
    // record's own copy by then, or the change would show in the other records sharing it.
    if (!is_atomic(value)) {
        if (!ensure_tracked(self)) return nullptr;
        value = reinterpret_cast<RecordObject*>(self)->fields[field];  // maybe its own copy now
    }
    Py_INCREF(value);
    return value;
}

int record_set(PyObject* self, PyObject* value, void* closure) {
    int field = static_cast<int>(reinterpret_cast<intptr_t>(closure));
    auto* record = reinterpret_cast<RecordObject*>(self);
    // A null value means deletion. Deleting a field that is already absent is an error; deleting a
    // present one stores null, which record_get then reports as a missing attribute.
    if (value == nullptr && record->fields[field] == nullptr) {
        PyErr_SetString(PyExc_AttributeError, kFieldNames[field]);
        return -1;
    }
    if (!is_atomic(value) && !ensure_tracked(self)) return -1;
    // The value is borrowed from the interpreter while set_field takes over a reference, so one is
    // added first. XINCREF allows for the null of a deletion.
    Py_XINCREF(value);
    set_field(record, field, value);
    return 0;
}

// Sees each attribute assignment before it is dispatched, including names that are not fields and
// land in __dict__. Those never reach record_set, so the check has to be made here too.
int record_setattro(PyObject* self, PyObject* name, PyObject* value) {
    if (!is_atomic(value) && !ensure_tracked(self)) return -1;
    return PyObject_GenericSetAttr(self, name, value);
}

// The caller may put anything into the returned dictionary, even the record itself, without
// passing through record_setattro; the record has to be tracked before the dictionary goes out.
PyObject* record_get_dict(PyObject* self, void* closure) {
    if (!ensure_tracked(self)) return nullptr;
    return PyObject_GenericGetDict(self, closure);
}

// Two entries beyond the fields: one for __dict__ and the null entry that ends the table. It has
// static storage because the type's descriptors keep pointing into it.
PyGetSetDef g_getset[kFieldCount + 2];

const char* const kInit = "VariableDefinition.__init__()";

// Gathers borrowed argument values by field number and checks them all before touching the record,
// so a bad call leaves existing fields as they were. Once storing begins, a failure in normalise
// leaves the new values in place.
int record_init(PyObject* self, PyObject* args, PyObject* kwds) {
    auto* record = reinterpret_cast<RecordObject*>(self);
    PyObject* values[kFieldCount] = {};
    Py_ssize_t given = PyTuple_GET_SIZE(args);
    if (given > kFieldCount) {
        // Python counts self in these messages, hence the 1 added to both numbers: with thirteen
        // fields, fourteen positional values are reported as 15 given where at most 14 are taken.
        PyErr_Format(PyExc_TypeError,
                     "%s takes from 3 to %d positional arguments but %zd were given", kInit,
                     kFieldCount + 1, given + 1);
        return -1;
    }
    for (Py_ssize_t i = 0; i < given; ++i) values[i] = PyTuple_GET_ITEM(args, i);
    if (kwds != nullptr) {
        Py_ssize_t at = 0;
        PyObject *key, *value;
        while (PyDict_Next(kwds, &at, &key, &value)) {
            int field = -1;
            if (PyUnicode_Check(key))
                for (int f = 0; f < kFieldCount; ++f)
                    if (PyUnicode_CompareWithASCIIString(key, kFieldNames[f]) == 0) field = f;
            if (field < 0) {
                PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%S'", kInit,
                             key);
                return -1;
            }
            // A slot already filled at this point came from a positional argument, since the keys
            // of a keyword dictionary are unique.
            if (values[field] != nullptr) {
                PyErr_Format(PyExc_TypeError, "%s got multiple values for argument '%s'", kInit,
                             kFieldNames[field]);
                return -1;
            }
            values[field] = value;
        }
    }
    if (values[kVarId] == nullptr || values[kDisplayName] == nullptr) {
        if (values[kVarId] == nullptr && values[kDisplayName] == nullptr)
            PyErr_Format(PyExc_TypeError,
                         "%s missing 2 required positional arguments: 'var_id' and 'display_name'",
                         kInit);
        else
            PyErr_Format(PyExc_TypeError, "%s missing 1 required positional argument: '%s'", kInit,
                         values[kVarId] == nullptr ? "var_id" : "display_name");
        return -1;
    }
    // The values come from the caller, who may hold them: the record is
    // under the collector from here on (see ensure_tracked).
    if (!ensure_tracked(self)) return -1;
    // The C interpreter calls this function, so no C++ exception may leave it. restore() turns the
    // exception back into the pending Python error that the -1 result announces.
    try {
        for (int f = 0; f < kFieldCount; ++f) {
            PyObject* value = values[f];
            if (value != nullptr) {
                // The values array holds borrowed references, and set_field keeps what it is
                // given, so each branch must end up owning one reference. The shared default texts
                // need this as much as the caller's values.
                Py_INCREF(value);
            } else {
                switch (f) {
                    case kUnit:
                        value = g_unknown;
                        Py_INCREF(value);
                        break;
                    case kLevtype:
                        value = g_sfc;
                        Py_INCREF(value);
                        break;
                    case kSourceType:
                        value = g_model;
                        Py_INCREF(value);
                        break;
                    case kDataSource:
                        value = g_unknown;
                        Py_INCREF(value);
                        break;
                    case kLongDescription:
                        value = g_empty;
                        Py_INCREF(value);
                        break;
                    case kCoordinates:
                    // A new dictionary for each record and field, so that changing one record's
                    // default mapping cannot affect another.
                    case kMetadata: value = checked(PyDict_New()); break;
                    default:
                        value = Py_None;
                        Py_INCREF(value);
                        break;
                }
            }
            set_field(record, f, value);
        }
        normalise(record);
    } catch (py::error_already_set& error) {
        error.restore();
        return -1;
    }
    return 0;
}

// Fields are null before __init__ has run and after a deletion. The callers pass each field to C
// API functions that need a real object, so they check here first.
bool all_fields_set(PyObject* self) {
    auto* record = reinterpret_cast<RecordObject*>(self);
    for (int f = 0; f < kFieldCount; ++f) {
        if (record->fields[f] == nullptr) {
            PyErr_Format(PyExc_AttributeError, "'%s' object has no attribute '%s'", type_name(self),
                         kFieldNames[f]);
            return false;
        }
    }
    return true;
}

PyObject* record_to_dict(PyObject* self, PyObject*) {
    // Tracking comes before the fields are read: it may replace shared mappings with copies, and
    // the result must hold the record's own.
    if (!all_fields_set(self) || !ensure_tracked(self)) return nullptr;
    auto* record = reinterpret_cast<RecordObject*>(self);
    PyObject* result = PyDict_New();
    if (result == nullptr) return nullptr;
    for (int f = 0; f < kFieldCount; ++f) {
        if (PyDict_SetItemString(result, kFieldNames[f], record->fields[f]) < 0) {
            Py_DECREF(result);
            return nullptr;
        }
    }
    return result;
}

PyObject* record_reduce(PyObject* self, PyObject*) {
    if (!all_fields_set(self) || !ensure_tracked(self)) return nullptr;
    auto* record = reinterpret_cast<RecordObject*>(self);
    PyObject* args = PyTuple_New(kFieldCount);
    if (args == nullptr) return nullptr;
    for (int f = 0; f < kFieldCount; ++f) {
        // PyTuple_SET_ITEM takes over a reference, so the record's own must be doubled first.
        Py_INCREF(record->fields[f]);
        PyTuple_SET_ITEM(args, f, record->fields[f]);
    }
    // Extra attributes travel as the state only when there are some; None tells pickle and copy
    // that there is nothing to restore.
    PyObject* state =
        record->dict != nullptr && PyDict_GET_SIZE(record->dict) > 0 ? record->dict : Py_None;
    // "N" hands the args tuple over to the result while "O" adds a reference, which is right for
    // the type and the state because both are only borrowed here.
    return Py_BuildValue("(ONO)", reinterpret_cast<PyObject*>(Py_TYPE(self)), args, state);
}

PyObject* record_repr(PyObject* self) {
    // A mapping of the record can contain the record. A positive answer means its repr is already
    // running further up the stack, so "..." ends the recursion; a negative one is an error.
    int recursive = Py_ReprEnter(self);
    if (recursive != 0) return recursive > 0 ? PyUnicode_FromString("...") : nullptr;
    PyObject* result = nullptr;
    if (all_fields_set(self)) {
        auto* record = reinterpret_cast<RecordObject*>(self);
        PyObject* name = PyType_GetQualName(Py_TYPE(self));
        PyObject* parts = name == nullptr ? nullptr : PyList_New(0);
        bool ok = parts != nullptr;
        // After the first failure ok stops the loop, and the releases below accept null, so a
        // single exit path cleans up whatever was built. PyList_Append adds its own reference,
        // which is why part is released each time.
        for (int f = 0; ok && f < kFieldCount; ++f) {
            PyObject* part = PyUnicode_FromFormat("%s=%R", kFieldNames[f], record->fields[f]);
            ok = part != nullptr && PyList_Append(parts, part) == 0;
            Py_XDECREF(part);
        }
        if (ok) {
            PyObject* separator = PyUnicode_FromString(", ");
            PyObject* joined = separator == nullptr ? nullptr : PyUnicode_Join(separator, parts);
            if (joined != nullptr) result = PyUnicode_FromFormat("%U(%U)", name, joined);
            Py_XDECREF(separator);
            Py_XDECREF(joined);
        }
        Py_XDECREF(parts);
        Py_XDECREF(name);
    }
    Py_ReprLeave(self);
    return result;
}

PyObject* record_richcompare(PyObject* self, PyObject* other, int op) {
    // Equality needs exactly the same type, so a subclass instance is never compared field by
    // field with a plain record; Python then tries the other operand and finally falls back to
    // identity.
    if ((op != Py_EQ && op != Py_NE) || Py_TYPE(other) != Py_TYPE(self)) Py_RETURN_NOTIMPLEMENTED;
    auto* a = reinterpret_cast<RecordObject*>(self);
    auto* b = reinterpret_cast<RecordObject*>(other);
    bool equal = true;
    for (int f = 0; f < kFieldCount && equal; ++f) {
        PyObject *x = a->fields[f], *y = b->fields[f];
        // Identity settles the common cases cheaply, such as interned defaults and shared
        // mappings, and also makes two absent fields equal. One absent field against a present one
        // is unequal.
        if (x == y) continue;
        if (x == nullptr || y == nullptr) {
            equal = false;
            break;
        }
        int same = PyObject_RichCompareBool(x, y, Py_EQ);
        if (same < 0) return nullptr;
        equal = same != 0;
    }
    return PyBool_FromLong(op == Py_EQ ? equal : !equal);
}

int record_traverse(PyObject* self, visitproc visit, void* arg) {
    // Collections walk tracked objects only: an untracked record walked here
    // is being inspected (gc.get_referents), which hands its mappings out.
    if (!PyObject_GC_IsTracked(self)) {
        // Copying the mappings allocates, which could otherwise start a collection in the middle
        // of this walk. The earlier setting is put back afterwards, and a failed copy's error is
        // dropped because a traverse function cannot report one.
        int was_enabled = PyGC_Disable();  // no collection while a copy is made
        if (!ensure_tracked(self)) PyErr_Clear();
        if (was_enabled) PyGC_Enable();
    }
    auto* record = reinterpret_cast<RecordObject*>(self);
    // Instances of a type made from a spec own a reference to it, given back in record_dealloc, so
    // the collector has to be told of it.
    Py_VISIT(Py_TYPE(self));
    // Texts and None take part in no reference cycle; skipping them keeps a
    // collection over a large table short. The lowered forms are texts or None.
    for (PyObject* field : record->fields)
        if (field != nullptr && field != Py_None && !PyUnicode_CheckExact(field)) Py_VISIT(field);
    Py_VISIT(record->dict);
    return 0;
}

// Py_CLEAR sets each slot to null before releasing its object, so code run by that release finds
// an absent field and not a dangling one. Both the collector and record_dealloc use this.
int record_clear(PyObject* self) {
    auto* record = reinterpret_cast<RecordObject*>(self);
    for (PyObject*& field : record->fields) Py_CLEAR(field);
    for (PyObject*& text : record->lowered) Py_CLEAR(text);
    Py_CLEAR(record->dict);
    return 0;
}

void record_dealloc(PyObject* self) {
    // The type is read first because self is gone after tp_free, and its reference is released
    // last because tp_free is still needed from it.
    PyTypeObject* type = Py_TYPE(self);
    // Untracking must precede the teardown so that a collection started by a release below does
    // not walk a half-cleared record. It does nothing for a record that was never tracked.
    PyObject_GC_UnTrack(self);
    if (reinterpret_cast<RecordObject*>(self)->weakrefs != nullptr) PyObject_ClearWeakRefs(self);
    record_clear(self);
    type->tp_free(self);
    Py_DECREF(type);
}

PyMethodDef g_methods[] = {
    {"to_dict", record_to_dict, METH_NOARGS,
     "The thirteen fields by name, in field order; coordinates and metadata are the record's "
     "own mappings."},
    {"__reduce__", record_reduce, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr}};

// These two special names tell PyType_FromSpec where an instance keeps its dictionary and its weak
// reference list; the offsets must follow the layout of RecordObject.
PyMemberDef g_members[] = {
    {"__dictoffset__", T_PYSSIZET, offsetof(RecordObject, dict), READONLY, nullptr},
    {"__weaklistoffset__", T_PYSSIZET, offsetof(RecordObject, weakrefs), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr}};

const char* const kDoc =
    "VariableDefinition(var_id, display_name, grib_param=None, netcdf_name=None, "
    "unit='unknown', levtype='sfc', source_type='model', data_source='unknown', "
    "native_name=None, coordinates={}, long_description='', table_file=None, metadata={})\n\n"
    "One variable of a parameter or observation table. Construction strips var_id and unit, "
    "writes micro signs of the unit as 'u' and derives an empty netcdf_name from var_id "
    "(dropping a leading 'sfc_', 'pl_' or 'ml_'). Records are shared, never copied.";

}  // namespace

PyTypeObject* g_record_type = nullptr;

// Returns a new reference to a zero-filled record: the fields are null and neither __init__ nor
// normalise has run, so the caller must store values that are already in final form.
RecordObject* allocate_record() {
    PyObject* obj = g_record_type->tp_alloc(g_record_type, 0);
    if (obj == nullptr) throw py::error_already_set();
    PyObject_GC_UnTrack(obj);  // see ensure_tracked
    return reinterpret_cast<RecordObject*>(obj);
}

// Takes over the caller's reference to value; null removes the field. The counter is common to all
// records and is raised before use, so no two changes get the same version and the first is 1.
// Callers must hold the GIL, which is what protects the counter.
void set_field(RecordObject* record, int field, PyObject* value) {
    static uint64_t changes = 0;
    PyObject* old = record->fields[field];
    record->fields[field] = value;
    // The bit described the old mapping. Left set, it would make unshare copy a value that belongs
    // to this record alone.
    record->shared_fields &= ~(1u << field);
    record->version = ++changes;
    drop_lowered_of(record, field);
    // Released last: this can run arbitrary Python code, which must find the new value, version
    // and emptied caches already in place.
    Py_XDECREF(old);
}

void share_mapping(RecordObject* record, int field, PyObject* mapping) {
    Py_INCREF(mapping);
    set_field(record, field, mapping);
    // The bit has to be set after set_field, which clears it. Until unshare runs, the mapping may
    // be read but must not be changed through this record.
    record->shared_fields |= 1u << field;
}

// Takes over the reference to lowered. Unlike set_field it leaves the version alone, since a
// cached form is not a change to the record.
void set_lowered(RecordObject* record, int slot, PyObject* lowered) {
    PyObject* old = record->lowered[slot];
    record->lowered[slot] = lowered;
    Py_XDECREF(old);
}

// Returns a new reference. ASCII text without capitals is returned as the same object when it is
// an exact str, so the usual case allocates nothing; a subclass instance is copied into a plain
// str.
PyObject* lower_text(PyObject* text) {
    if (PyUnicode_IS_ASCII(text)) {
        const char* data = static_cast<const char*>(PyUnicode_DATA(text));
        Py_ssize_t length = PyUnicode_GET_LENGTH(text);
        Py_ssize_t first_upper = -1;
        for (Py_ssize_t i = 0; i < length; ++i) {
            if (data[i] >= 'A' && data[i] <= 'Z') {
                first_upper = i;
                break;
            }
        }
        if (first_upper < 0) {
            if (PyUnicode_CheckExact(text)) {
                Py_INCREF(text);
                return text;
            }
            return checked(PyUnicode_FromStringAndSize(data, length));
        }
        // ASCII lower-casing keeps the length, so the result can be sized up front and filled in
        // place before anyone else sees it: "T2M" becomes "t2m". Other text goes to str.lower(),
        // where the length may change.
        PyObject* result = checked(PyUnicode_New(length, 127));
        char* out = static_cast<char*>(PyUnicode_DATA(result));
        for (Py_ssize_t i = 0; i < length; ++i) {
            char c = data[i];
            out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
        return result;
    }
    return checked(PyObject_CallMethod(text, "lower", nullptr));
}

// Fills a lowered slot from the current fields and returns a borrowed reference that lasts until
// the slot is dropped. It stores without releasing an earlier value, so the slot must be empty on
// entry.
PyObject* compute_lowered(RecordObject* record, int slot) {
    PyObject* value = nullptr;
    switch (slot) {
        case kLowerVarId: {
            PyObject* var_id = record->fields[kVarId];
            if (var_id == nullptr || !PyUnicode_Check(var_id))
                raise_not_text("var_id", var_id == nullptr ? Py_None : var_id);
            value = lower_text(var_id);
            break;
        }
        case kLowerVarname: {
            PyObject* netcdf = record->fields[kNetcdfName];
            int given = netcdf == nullptr ? 0 : PyObject_IsTrue(netcdf);
            if (given < 0) throw py::error_already_set();
            // The field name is kept along with the choice so that the TypeError names the field
            // actually used. An absent field is reported as NoneType.
            const char* field = given ? "netcdf_name" : "var_id";
            PyObject* name = given ? netcdf : record->fields[kVarId];
            if (name == nullptr || !PyUnicode_Check(name))
                raise_not_text(field, name == nullptr ? Py_None : name);
            value = lower_text(name);
            break;
        }
        case kLowerDisplayName:
        case kLowerDescription: {
            // Tables often give both fields one text: lower-case it once.
            int other = slot == kLowerDisplayName ? kLowerDescription : kLowerDisplayName;
            PyObject* text =
                record->fields[slot == kLowerDisplayName ? kDisplayName : kLongDescription];
            PyObject* other_text =
                record->fields[slot == kLowerDisplayName ? kLongDescription : kDisplayName];
            // This compares object identity, not content, and reuses the result only if the other
            // slot is already filled; otherwise the text is lowered here and the other slot can
            // pick it up later.
            if (text == other_text && record->lowered[other] != nullptr) {
                value = record->lowered[other];
                Py_INCREF(value);
            } else {
                value = searched_text(text, false);
            }
            break;
        }
        case kLowerGrib: value = searched_text(record->fields[kGribParam], true); break;
        default: throw std::logic_error("no such lowered slot");
    }
    record->lowered[slot] = value;
    return value;
}

py::object create_record_type(py::module_& /*m*/) {
    g_unknown = PyUnicode_InternFromString("unknown");
    g_sfc = PyUnicode_InternFromString("sfc");
    g_model = PyUnicode_InternFromString("model");
    g_empty = PyUnicode_InternFromString("");
    // The getset table must be complete before PyType_FromSpec runs, because the descriptors are
    // built from it at that moment.
    for (int f = 0; f < kFieldCount; ++f)
        g_getset[f] = {kFieldNames[f], record_get, record_set, nullptr,
                       reinterpret_cast<void*>(static_cast<intptr_t>(f))};
    g_getset[kFieldCount] = {"__dict__", record_get_dict, PyObject_GenericSetDict, nullptr,
                             nullptr};
    g_getset[kFieldCount + 1] = {nullptr, nullptr, nullptr, nullptr, nullptr};

    static PyType_Slot slots[] = {
        {Py_tp_doc, const_cast<char*>(kDoc)},
        {Py_tp_new, reinterpret_cast<void*>(PyType_GenericNew)},
        {Py_tp_init, reinterpret_cast<void*>(record_init)},
        {Py_tp_dealloc, reinterpret_cast<void*>(record_dealloc)},
        {Py_tp_traverse, reinterpret_cast<void*>(record_traverse)},
        {Py_tp_clear, reinterpret_cast<void*>(record_clear)},
        {Py_tp_repr, reinterpret_cast<void*>(record_repr)},
        {Py_tp_richcompare, reinterpret_cast<void*>(record_richcompare)},
        {Py_tp_hash, reinterpret_cast<void*>(PyObject_HashNotImplemented)},
        {Py_tp_getset, g_getset},
        {Py_tp_setattro, reinterpret_cast<void*>(record_setattro)},
        {Py_tp_methods, g_methods},
        {Py_tp_members, g_members},
        {0, nullptr}};
    // The part of the name before the last dot becomes the type's __module__, which is where
    // pickle looks the class up.
    static PyType_Spec spec = {
        "plixa.py.param_tables.VariableDefinition", static_cast<int>(sizeof(RecordObject)), 0,
        Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC, slots};
    PyObject* type = PyType_FromSpec(&spec);
    if (type == nullptr) throw py::error_already_set();
    g_record_type = reinterpret_cast<PyTypeObject*>(type);
    // The reference from PyType_FromSpec stays with g_record_type, which allocate_record relies
    // on; the returned object adds its own.
    py::object result = py::reinterpret_borrow<py::object>(type);  // the module keeps it
    py::tuple names(static_cast<size_t>(kFieldCount));
    for (int f = 0; f < kFieldCount; ++f) names[f] = py::str(kFieldNames[f]);
    result.attr("__match_args__") = names;
    return result;
}

}  // namespace plixa::param_tables
