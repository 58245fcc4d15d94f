/*
 * Turns lists of date-times into int64 nanoseconds and instants back into shared Python strings. A
 * list is first read element by element through the C API; one element of an unexpected kind sends
 * the whole list to pandas. Both directions keep their results in the object, so repeated stamps
 * and instants cost one lookup.
 */
#include "time_values.hpp"

#include <datetime.h>

#include "dataset_support.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/pure/time.hpp"

namespace plixa::stations {

namespace {
void import_datetime() {
    // datetime.h gives each source file its own PyDateTimeAPI pointer, which stays null until
    // imported here; the PyDateTime macros below need it.
    if (!PyDateTimeAPI) {
        PyDateTime_IMPORT;
        if (!PyDateTimeAPI) throw py::error_already_set();
    }
}
}  // namespace

bool TimeTexts::convert_stamps(py::handle list, std::vector<std::int64_t>& ns) {
    import_datetime();
    if (!PyList_Check(list.ptr())) return false;
    const py::ssize_t n = PyList_GET_SIZE(list.ptr());
    ns.resize(static_cast<std::size_t>(n));
    PyTypeObject* timestamp =
        reinterpret_cast<PyTypeObject*>(cached_attr("pandas", "Timestamp").ptr());
    for (py::ssize_t i = 0; i < n; ++i) {
        PyObject* item = PyList_GET_ITEM(list.ptr(), i);
        if (item == Py_None) {
            ns[i] = kNaT;
            continue;
        }
        if (Py_TYPE(item) == timestamp) {
            // Keyed by object address, not by value: a stamp shared by many records is read
            // through its attributes once. kept_ holds a reference, since a freed address could
            // return as a different stamp.
            auto it = stamps_.find(item);
            if (it == stamps_.end()) {
                py::handle stamp(item);
                if (!stamp.attr("tzinfo").is_none()) return false;
                it = stamps_.emplace(item, stamp.attr("value").cast<std::int64_t>()).first;
                kept_.push_back(py::reinterpret_borrow<py::object>(item));
            }
            ns[i] = it->second;
            continue;
        }
        if (PyDateTime_CheckExact(item)) {
            auto* dt = reinterpret_cast<PyDateTime_DateTime*>(item);
            if (dt->hastzinfo) return false;
            CivilTime parts{PyDateTime_GET_YEAR(item),        PyDateTime_GET_MONTH(item),
                            PyDateTime_GET_DAY(item),         PyDateTime_DATE_GET_HOUR(item),
                            PyDateTime_DATE_GET_MINUTE(item), PyDateTime_DATE_GET_SECOND(item)};
            std::int64_t stamp;
            if (timestamp_ns(parts, stamp) != StampError::none) return false;
            ns[i] = stamp + std::int64_t{PyDateTime_DATE_GET_MICROSECOND(item)} * 1000;
            continue;
        }
        return false;
    }
    return true;
}

void TimeTexts::convert(py::handle list, std::vector<std::int64_t>& ns, bool coerce) {
    // A false return may leave ns partly filled; the assignment below replaces it entirely.
    if (convert_stamps(list, ns)) return;
    py::object converted =
        coerce ? cached_attr("pandas", "to_datetime")(list, py::arg("errors") = "coerce")
               : cached_attr("pandas", "to_datetime")(list);
    ns = datetime_nanoseconds(converted);
}

py::object TimeTexts::text(std::int64_t ns) {
    if (ns == kNaT) return py::none();
    auto it = texts_.find(ns);
    if (it != texts_.end()) return it->second;
    return texts_.emplace(ns, py::str(format_date_time(ns))).first->second;
}

}  // namespace plixa::stations
