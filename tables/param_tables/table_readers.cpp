// The `load` of each table class: the file is read and parsed with the GIL
// released, then its rows become records in one pass, each with the
// lower-cased keys of the name indexes beside it (the searched texts are
// lower-cased on the first search and kept too).
#include <string>
#include <string_view>
#include <unordered_map>

#include "parameter_table.hpp"
#include "plixa/core/files.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/strings.hpp"
#include "table_text.hpp"
#include "variable_definition.hpp"

namespace plixa::param_tables {
namespace {

// Returns a new reference that the caller must hand on or release; a decoding failure is thrown as
// the Python error.
PyObject* new_text(std::string_view text) {
    PyObject* obj =
        PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict");
    if (obj == nullptr) throw py::error_already_set();
    return obj;
}

// One str per distinct text of a load (units and coordinate names repeat
// on most rows). Returns new references.
// The views must outlive the pool.
class TextPool {
public:
    // The str is made before the entry is inserted, so a decoding failure leaves no empty entry
    // behind. The pool keeps its own reference and the caller gets another.
    PyObject* get(std::string_view text) {
        auto found = pool_.find(text);
        if (found == pool_.end())
            found = pool_.emplace(text, py::reinterpret_steal<py::object>(new_text(text))).first;
        return found->second.inc_ref().ptr();
    }

private:
    std::unordered_map<std::string_view, py::object> pool_;
};

// set_field and set_lowered are given a reference to keep, so an object used in several fields
// needs one more for each.
PyObject* new_ref(PyObject* obj) {
    Py_INCREF(obj);
    return obj;
}

PyObject* lowered_of(PyObject* text) { return lower_text(text); }

// Raises the error Python's strict UTF-8 decoding gives for these bytes.
[[noreturn]] void raise_decode_error(const std::string& bytes) {
    // Decoding is repeated only to have Python build its own exception, with the position counted
    // over the whole file. The fallback error makes sure one is set before the throw.
    PyObject* decoded =
        PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "strict");
    Py_XDECREF(decoded);
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_UnicodeError, "invalid UTF-8");
    throw py::error_already_set();
}

// An exact list is appended to directly. For anything else, including a list subclass, its own
// `append` method is called so that an override takes effect.
void append_record(py::handle variables, py::handle record) {
    if (PyList_CheckExact(variables.ptr())) {
        if (PyList_Append(variables.ptr(), record.ptr()) < 0) throw py::error_already_set();
    } else {
        variables.attr("append")(record);
    }
}

// This switch and the two after it need a case for each ModelFormat; a value without one gets an
// empty text.
const char* model_log_ending(ModelFormat format) {
    switch (format) {
        case ModelFormat::kIFSParameterDatabase: return " variables from IFS parameter database";
        case ModelFormat::kIFSCompoHAMM7: return " variables from IFS-COMPO HAMM7 table";
        case ModelFormat::kIFSCompoAER: return " aerosol types from IFS-COMPO AER table";
    }
    return "";
}

const char* model_error_prefix(ModelFormat format) {
    switch (format) {
        case ModelFormat::kIFSParameterDatabase: return "Error loading IFS parameter table: ";
        case ModelFormat::kIFSCompoHAMM7: return "Error loading IFS-COMPO HAMM7 table: ";
        case ModelFormat::kIFSCompoAER: return "Error loading IFS-COMPO AER table: ";
    }
    return "";
}

const char* model_data_source(ModelFormat format) {
    switch (format) {
        case ModelFormat::kIFSParameterDatabase: return "ifs";
        case ModelFormat::kIFSCompoHAMM7: return "ifs-compo-hamm7";
        case ModelFormat::kIFSCompoAER: return "ifs-compo-aer";
    }
    return "";
}

// Needs the GIL, and the text and arena behind the rows must stay alive throughout, since the
// pool's keys are views into them.
void append_model_records(py::handle self, const std::vector<ModelRow>& rows, ModelFormat format) {
    py::object variables = self.attr("variables");
    py::object table_file = self.attr("table_path").attr("name");
    py::str sfc("sfc"), model("model"), data_source(model_data_source(format));
    // One coordinates dict and one empty metadata dict serve the whole load. They are attached
    // with share_mapping, unlike the dicts built for a single record.
    py::dict coordinates;
    coordinates["time"] = "time";
    coordinates["lat"] = "lat";
    coordinates["lon"] = "lon";
    coordinates["lev"] = "level";
    py::dict no_metadata;
    TextPool pool;
    CollectorPause pause;
    for (const ModelRow& row : rows) {
        RecordObject* record = allocate_record();
        // The owner takes the new record at once, so an exception while the fields are being
        // filled releases it.
        py::object owner = py::reinterpret_steal<py::object>(reinterpret_cast<PyObject*>(record));
        PyObject* var_id = new_text(row.var_id);
        set_field(record, kVarId, var_id);
        // Equal texts share one str. After set_field the record owns var_id, and the raw pointer
        // stays usable because the owner keeps the record alive.
        PyObject* display =
            row.display_name == row.var_id ? new_ref(var_id) : new_text(row.display_name);
        set_field(record, kDisplayName, display);
        // Three outcomes: the display name's object when the texts match, otherwise a pooled str,
        // which also covers the empty description.
        PyObject* description = row.long_description == row.display_name
                                    ? new_ref(display)
                                    : pool.get(row.long_description);
        set_field(record, kLongDescription, description);
        set_field(record, kGribParam, new_text(row.grib_param));
        set_field(record, kNetcdfName, new_ref(var_id));
        set_field(record, kUnit, pool.get(row.unit));
        set_field(record, kLevtype, sfc.inc_ref().ptr());
        set_field(record, kSourceType, model.inc_ref().ptr());
        set_field(record, kDataSource, data_source.inc_ref().ptr());
        set_field(record, kNativeName, new_ref(Py_None));
        share_mapping(record, kCoordinates, coordinates.ptr());
        set_field(record, kTableFile, table_file.inc_ref().ptr());
        if (row.metadata.empty()) {
            share_mapping(record, kMetadata, no_metadata.ptr());
        } else {
            // A row with metadata gets a dict of its own, in the reader's key order, with None for
            // an unset entry.
            py::dict metadata;
            for (const auto& [key, value] : row.metadata)
                metadata[key] = value ? py::reinterpret_steal<py::object>(pool.get(*value))
                                      : py::object(py::none());
            set_field(record, kMetadata, metadata.release().ptr());
        }

        // The NetCDF name is the same object as the id here, so one lower-cased key serves both
        // indexes.
        PyObject* lower_id = lowered_of(var_id);
        set_lowered(record, kLowerVarId, lower_id);
        set_lowered(record, kLowerVarname, new_ref(lower_id));
        append_record(variables, owner);
    }
}

}  // namespace

// Reads the file, parses it without the GIL, then builds the records. Any failure is logged and
// raised again to the caller.
void load_model_table(py::handle self, ModelFormat format) {
    try {
        py::object path = self.attr("table_path");
        // The rows hold views into these bytes, so they must live until the records are built.
        std::string bytes = read_file(path);
        bool valid = true;
        ModelTableRead read;
        {
            // Nothing in this block may touch a Python object. That is why invalid text is only
            // flagged here and raised after the GIL is back.
            py::gil_scoped_release release;
            valid = !first_invalid_utf8(bytes).has_value();
            if (valid) read = read_model_table(without_bom(bytes), format);
        }
        if (!valid) raise_decode_error(bytes);
        // Rows accepted before a malformed one are added before the error is raised, so the list
        // keeps them. Undecodable bytes raise earlier and add nothing.
        append_model_records(self, read.rows, format);
        if (read.failure) throw py::value_error(py_str(path) + ", " + *read.failure);
        log::debug("Loaded " + std::to_string(py::len(self.attr("variables"))) +
                   model_log_ending(format));
    } catch (...) {
        Failure failure = capture_failure();
        log::error(model_error_prefix(format) + failure.message());
        reraise(failure);
    }
}

// Loads what it can: an error inside the try block is logged and not passed on. The network name
// is read before it, so a failure there does reach the caller.
void load_observation_table(py::handle self) {
    py::object network_name = self.attr("network_name");
    std::string network = py_str(network_name);
    try {
        py::object path = self.attr("table_path");
        std::string bytes = read_file(path);
        std::optional<size_t> invalid;
        ObservationTableRead read;
        {
            py::gil_scoped_release release;
            invalid = first_invalid_utf8(bytes);
            // Rows before an undecodable line are kept, as a reader that
            // stops there would have them.
            std::string_view readable(bytes);
            if (invalid) {
                // Cuts the text after the last line break before the bad byte. In "a,b\nc,d\n"
                // followed by a bad byte at offset 8, the break is at 7 and the first 8 bytes are
                // kept; with no break before it, nothing is.
                size_t line_start = readable.find_last_of("\r\n", *invalid);
                readable =
                    readable.substr(0, line_start == std::string_view::npos ? 0 : line_start + 1);
            }
            read = read_observation_table(without_bom(readable));
        }
        py::object variables = self.attr("variables");
        py::object table_file = path.attr("name");
        py::object data_source = network_name.attr("lower")();
        py::str unknown("unknown"), obs("obs"), empty(""), time("time"), lat("lat"), lon("lon"),
            lev("lev");
        TextPool pool;
        CollectorPause pause;
        for (const ObservationRow& row : read.rows) {
            RecordObject* record = allocate_record();
            py::object owner =
                py::reinterpret_steal<py::object>(reinterpret_cast<PyObject*>(record));
            PyObject* var_id = new_text(row.var_id);
            set_field(record, kVarId, var_id);
            set_field(record, kDisplayName, new_ref(var_id));
            set_field(record, kGribParam, new_ref(Py_None));
            std::string_view netcdf = derive_netcdf_name(row.var_id);
            // Comparing sizes is enough only while derive_netcdf_name returns either the id
            // unchanged or a text of another length.
            PyObject* netcdf_name =
                netcdf.size() == row.var_id.size() ? new_ref(var_id) : new_text(netcdf);
            set_field(record, kNetcdfName, netcdf_name);
            set_field(record, kUnit, pool.get(row.unit));
            set_field(record, kLevtype, unknown.inc_ref().ptr());
            set_field(record, kSourceType, obs.inc_ref().ptr());
            set_field(record, kDataSource, data_source.inc_ref().ptr());
            // Equal data pointers mean the reader fell back to the id, so the same str is used.
            set_field(record, kNativeName,
                      row.native_name.data() == row.var_id.data() ? new_ref(var_id)
                                                                  : new_text(row.native_name));
            // Coordinate names can differ from row to row, so each record has its own dict, while
            // the keys and repeated values are shared strs.
            py::dict coordinates;
            coordinates[time] = py::reinterpret_steal<py::object>(pool.get(row.time));
            coordinates[lat] = py::reinterpret_steal<py::object>(pool.get(row.lat));
            coordinates[lon] = py::reinterpret_steal<py::object>(pool.get(row.lon));
            coordinates[lev] = py::reinterpret_steal<py::object>(pool.get(row.lev));
            set_field(record, kCoordinates, coordinates.release().ptr());
            PyObject* description =
                row.description.empty() ? empty.inc_ref().ptr() : new_text(row.description);
            set_field(record, kLongDescription, description);
            set_field(record, kTableFile, table_file.inc_ref().ptr());
            set_field(record, kMetadata, py::dict().release().ptr());

            PyObject* lower_id = lowered_of(var_id);
            set_lowered(record, kLowerVarId, lower_id);
            // When both names are one object, its lower-cased key is reused too.
            set_lowered(record, kLowerVarname,
                        netcdf_name == var_id ? new_ref(lower_id) : lowered_of(netcdf_name));
            append_record(variables, owner);
        }
        for (const SkippedRow& skipped : read.skipped)
            log::warning(py_str(path) + ", line " + std::to_string(skipped.line) +
                         ": skipping the row: " + skipped.reason);
        // Raised only after the readable rows and the warnings are dealt with. The handler below
        // turns it into a log entry, and the debug line is not reached.
        if (invalid) raise_decode_error(bytes);
        log::debug("Loaded " + std::to_string(py::len(variables)) + " variables from " + network +
                   " obs table");
    } catch (...) {
        // There is no reraise, so the caller continues with the records appended so far.
        Failure failure = capture_failure();
        log::error("Error loading " + network + " obs table: " + failure.message());
    }
}

}  // namespace plixa::param_tables
