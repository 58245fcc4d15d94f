/*
 * Finds the records that contain a text by scanning one string that holds the searched texts of
 * the whole table. index_of returns the table's stored index if it still describes the list and
 * otherwise has build_index make a new one; indexed_fuzzy_search then maps each hit back to its
 * record. The indexes sit in a weak-keyed dictionary, so an index does not outlive its table
 * there. A None result tells the caller to search record by record instead.
 */
#include "fuzzy_index.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "plixa/core/imports.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/strings.hpp"
#include "table_text.hpp"
#include "variable_definition.hpp"

namespace plixa::param_tables {
namespace {

// search_fuzzy tests the same four forms in its record-by-record walk; the two must agree, or the
// result would depend on which path ran.
constexpr int kSearched[] = {kLowerVarId, kLowerDisplayName, kLowerDescription, kLowerGrib};

// Entry k of the three vectors describes the same record. The strong references also make
// comparing pointers sound, since a held record's address cannot be reused. Copying is disabled
// because two copies would each drop the same references.
struct FuzzyIndex {
    std::vector<PyObject*> records;  // strong references, in list order
    std::vector<uint64_t> versions;  // each record's change counter when copied
    std::vector<size_t> ends;        // end of each record's texts in `text`
    std::string text;                // per record: each searched text and a NUL

    FuzzyIndex() = default;
    FuzzyIndex(const FuzzyIndex&) = delete;
    FuzzyIndex& operator=(const FuzzyIndex&) = delete;
    ~FuzzyIndex() {
        for (PyObject* record : records) Py_DECREF(record);
    }

    // Identity is tested before the cast, so only objects that build_index accepted as records are
    // read as such.
    bool describes(PyObject* list) const {
        if (static_cast<size_t>(PyList_GET_SIZE(list)) != records.size()) return false;
        for (size_t i = 0; i < records.size(); ++i) {
            PyObject* item = PyList_GET_ITEM(list, static_cast<Py_ssize_t>(i));
            if (item != records[i] || reinterpret_cast<RecordObject*>(item)->version != versions[i])
                return false;
        }
        return true;
    }
};

// A new index of `list`, or null when an item is not a record.
std::unique_ptr<FuzzyIndex> build_index(PyObject* list) {
    auto index = std::make_unique<FuzzyIndex>();
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
        PyObject* item = PyList_GET_ITEM(list, i);
        if (!is_record(item)) return nullptr;
        // Computing a lowered form may let the list drop the item, so it is held until the index
        // takes over the reference.
        py::object hold = py::reinterpret_borrow<py::object>(item);
        auto* record = reinterpret_cast<RecordObject*>(item);
        for (int slot : kSearched) {
            PyObject* lowered_text = lowered(record, slot);
            if (lowered_text != Py_None) index->text += utf8_view(lowered_text);
            // The NUL keeps a match from running across two texts, as the needle holds none. A
            // record with texts of 1, 4 and 3 bytes and one None takes 8 + 4 = 12 bytes.
            index->text.push_back('\0');
        }
        // The list may have changed while a lowered form was computed.
        if (i >= PyList_GET_SIZE(list) || PyList_GET_ITEM(list, i) != item) return nullptr;
        index->records.push_back(hold.release().ptr());
        index->versions.push_back(record->version);
        index->ends.push_back(index->text.size());
    }
    return index;
}

// The indexes of the tables, held weakly by table.
py::object& table_indexes() {
    // Never deleted: a static object's destructor would release it at process exit, when the
    // interpreter may already be gone.
    static auto* indexes = new py::object(cached_attr("weakref", "WeakKeyDictionary")());
    return *indexes;
}

FuzzyIndex* index_of(py::handle table, py::handle variables) {
    py::object stored;
    try {
        stored = table_indexes().attr("get")(table);
    } catch (py::error_already_set& error) {
        if (!error.matches(PyExc_TypeError)) throw;  // an unhashable table: no index
        return nullptr;
    }
    if (!stored.is_none()) {
        auto* index =
            static_cast<FuzzyIndex*>(py::reinterpret_borrow<py::capsule>(stored).get_pointer());
        if (index->describes(variables.ptr())) return index;
    }
    std::unique_ptr<FuzzyIndex> fresh = build_index(variables.ptr());
    if (!fresh) return nullptr;
    FuzzyIndex* index = fresh.get();
    py::capsule owner(fresh.release(),
                      [](void* pointer) { delete static_cast<FuzzyIndex*>(pointer); });
    // The dictionary now keeps the index alive, which is what lets a bare pointer be returned; an
    // outdated index is replaced here.
    table_indexes()[table] = owner;
    return index;
}

}  // namespace

// Marks start at 1 and keep rising, so those left on records by earlier searches need no clearing.
uint64_t next_search_mark() {
    static uint64_t searches = 0;
    return ++searches;
}

py::object indexed_fuzzy_search(py::handle table, py::handle variables, std::string_view needle) {
    if (!PyList_CheckExact(variables.ptr())) return py::none();
    FuzzyIndex* index = index_of(table, variables);
    if (index == nullptr) return py::none();
    // The index stays alive while it is searched: nothing below runs Python code.
    py::list result;
    uint64_t mark = next_search_mark();
    auto take = [&](size_t k) {
        auto* record = reinterpret_cast<RecordObject*>(index->records[k]);
        if (record->search_mark == mark) return;  // listed twice: taken once
        record->search_mark = mark;
        if (PyList_Append(result.ptr(), index->records[k]) < 0) throw py::error_already_set();
    };
    // Every record contains the empty text, so all are taken without a scan.
    if (needle.empty()) {
        for (size_t k = 0; k < index->records.size(); ++k) take(k);
        return std::move(result);
    }
    std::string_view text(index->text);
    size_t at = 0;
    while (true) {
        size_t hit = find_bytes(text, needle, at);
        if (hit == std::string_view::npos) break;
        // Finds the first end greater than the hit. With ends 12 and 20, a hit at 11 belongs to
        // record 0 and one at 12 to record 1.
        size_t k = static_cast<size_t>(
            std::upper_bound(index->ends.begin(), index->ends.end(), hit) - index->ends.begin());
        take(k);
        // Continues at the next record, since further hits in this one would add nothing.
        at = index->ends[k];
    }
    return std::move(result);
}

}  // namespace plixa::param_tables
