// A table handed to the C++ CSV formatter (csv_text) when every column is of
// a kind it writes exactly as pandas' to_csv does; any other table is left
// to pandas.
#include "csv_table.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <set>
#include <thread>

#include "csv_read_back.hpp"
#include "csv_text.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/time.hpp"

namespace plixa::io {

namespace {

// Whether the running Python's csv module quotes a field holding "\r" when
// the line terminator is "\n" (3.12 and later do), asked once.
bool csv_quotes_carriage_return() {
    static const bool quoted = [] {
        py::object buffer = cached_attr("io", "StringIO")();
        py::object writer = cached_attr("csv", "writer")(buffer, py::arg("lineterminator") = "\n");
        py::list row;
        row.append("\r");
        writer.attr("writerow")(row);
        return py::str(buffer.attr("getvalue")()).cast<std::string>().front() == '"';
    }();
    return quoted;
}

// The cells of an object column as text, when each is text or missing
// (None, NaN, pd.NA, NaT: an empty field); anything else (numbers, text that
// is not valid UTF-8, other objects) leaves the table to pandas.
bool text_cells(const py::array& objects, std::vector<std::string_view>& texts) {
    PyObject* pandas_na = cached_attr("pandas", "NA").ptr();
    PyObject* pandas_nat = cached_attr("pandas", "NaT").ptr();
    auto* const* cells = static_cast<PyObject* const*>(objects.data());
    const py::ssize_t n = objects.size();
    texts.resize(static_cast<std::size_t>(n));
    for (py::ssize_t i = 0; i < n; ++i) {
        PyObject* cell = cells[i];
        if (PyUnicode_Check(cell)) {
            Py_ssize_t size = 0;
            const char* data = PyUnicode_AsUTF8AndSize(cell, &size);
            if (data == nullptr) {
                PyErr_Clear();  // lone surrogates: pandas raises its own error
                return false;
            }
            texts[i] = std::string_view(data, static_cast<std::size_t>(size));
        } else if (cell == Py_None || cell == pandas_na || cell == pandas_nat ||
                   (PyFloat_Check(cell) && std::isnan(PyFloat_AS_DOUBLE(cell)))) {
            texts[i] = std::string_view();
        } else {
            return false;
        }
    }
    return true;
}

struct PreparedTable {
    CsvTable table;
    std::vector<py::object> keep;  // the buffers the columns point into
};

std::optional<PreparedTable> prepare(const py::object& frame) {
    PreparedTable prepared;
    CsvTable& table = prepared.table;
    py::object columns = frame.attr("columns");
    for (py::handle name : columns) {
        if (!PyUnicode_Check(name.ptr())) return std::nullopt;
        Py_ssize_t size = 0;
        const char* data = PyUnicode_AsUTF8AndSize(name.ptr(), &size);
        if (data == nullptr) {
            PyErr_Clear();
            return std::nullopt;
        }
        table.header.emplace_back(data, static_cast<std::size_t>(size));
    }
    table.rows = py::len(frame);
    table.quote_carriage_return = csv_quotes_carriage_return();
    py::object by_position = frame.attr("iloc");
    for (std::size_t c = 0; c < table.header.size(); ++c) {
        py::object series =
            by_position[py::make_tuple(py::slice(py::none(), py::none(), py::none()), py::int_(c))];
        py::object dtype = series.attr("dtype");
        if (!py::isinstance<py::dtype>(dtype)) return std::nullopt;  // extension types
        const py::dtype type = py::reinterpret_borrow<py::dtype>(dtype);
        py::array values = series.attr("to_numpy")();
        CsvColumn column;
        py::array buffer;
        switch (type.kind()) {
            case 'f':
                if (type.itemsize() == 8) {
                    column.kind = CsvColumn::Kind::real64;
                    buffer = as_array<double>(values);
                } else if (type.itemsize() == 4) {
                    column.kind = CsvColumn::Kind::real32;
                    buffer = as_array<float>(values);
                } else {
                    return std::nullopt;
                }
                break;
            case 'i':
                column.kind = CsvColumn::Kind::integer;
                buffer = as_array<std::int64_t>(values);
                break;
            case 'u':
                column.kind = CsvColumn::Kind::unsigned_integer;
                buffer = as_array<std::uint64_t>(values);
                break;
            case 'b':
                column.kind = CsvColumn::Kind::boolean;
                buffer = as_array<bool>(values);
                break;
            case 'M': {
                if (py::str(dtype).cast<std::string>() != "datetime64[ns]") return std::nullopt;
                column.kind = CsvColumn::Kind::date_time;
                buffer = as_array<std::int64_t>(values.attr("view")("int64"));
                const auto* stamps = static_cast<const std::int64_t*>(buffer.data());
                const bool time_of_day = table.header[c] == "time";
                py::gil_scoped_release unlocked;
                column.form = date_time_form(stamps, table.rows, kNaT, time_of_day);
                break;
            }
            case 'O':
                column.kind = CsvColumn::Kind::text;
                buffer = cached_attr("numpy", "ascontiguousarray")(values);
                if (!text_cells(buffer, column.texts)) return std::nullopt;
                break;
            default: return std::nullopt;
        }
        column.values = buffer.data();
        prepared.keep.push_back(buffer);
        table.columns.push_back(std::move(column));
    }
    return prepared;
}

// What read_data reads back from the file, column by column, when that can
// be told without parsing it (read_csv's inference and csv_read_back):
// reals as read_csv converts their text (filled while the file is written),
// integers and booleans as they are, unsigned integers as int64 where they
// fit, the `time` column as the date-times it holds, and text columns whose
// every cell is plainly text or missing (NA texts and empty cells read
// back as NaN). A table with any other column (other date-times, text that
// could be a number, a carriage return, which read_csv takes for a line
// end) or with repeated or empty names is read from the file.
struct ReadBack {
    py::dict columns;
    std::size_t bytes = 0;
};

std::optional<ReadBack> plan_read_back(PreparedTable& prepared) {
    CsvTable& table = prepared.table;
    std::set<std::string> names;
    for (const std::string& name : table.header)
        if (name.empty() || name.find('\r') != std::string::npos || !names.insert(name).second)
            return std::nullopt;
    ReadBack read_back;
    const py::ssize_t rows = static_cast<py::ssize_t>(table.rows);
    py::object nan = py::float_(std::nan(""));
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        CsvColumn& column = table.columns[c];
        const py::array& buffer = prepared.keep[c];
        py::str name = str_from_utf8(table.header[c]);
        switch (column.kind) {
            case CsvColumn::Kind::real64:
            case CsvColumn::Kind::real32: {
                py::array_t<double> reals(rows);
                column.read_back = reals.mutable_data();
                read_back.columns[name] = reals;
                break;
            }
            case CsvColumn::Kind::integer:
            case CsvColumn::Kind::boolean: read_back.columns[name] = buffer; break;
            case CsvColumn::Kind::unsigned_integer: {
                const auto* values = static_cast<const std::uint64_t*>(buffer.data());
                const bool fits = std::all_of(values, values + rows, [](std::uint64_t v) {
                    return v <= static_cast<std::uint64_t>(INT64_MAX);
                });
                read_back.columns[name] =
                    fits ? buffer.attr("astype")("int64") : py::object(buffer);
                break;
            }
            case CsvColumn::Kind::date_time: {
                const auto* stamps = static_cast<const std::int64_t*>(buffer.data());
                if (table.header[c] != "time" ||
                    std::all_of(stamps, stamps + rows, [](std::int64_t t) { return t == kNaT; }))
                    return std::nullopt;
                read_back.columns[name] = buffer.attr("view")("datetime64[ns]");
                break;
            }
            case CsvColumn::Kind::text: {
                auto* const* cells = static_cast<PyObject* const*>(buffer.data());
                py::array objects(py::dtype("O"), std::vector<py::ssize_t>{rows});
                auto** out = static_cast<PyObject**>(objects.mutable_data());
                PyObject* last = nullptr;
                bool last_text = false;
                for (py::ssize_t i = 0; i < rows; ++i) {
                    const std::string_view text = column.texts[static_cast<std::size_t>(i)];
                    bool plain;
                    if (cells[i] == last) {
                        plain = last_text;
                    } else if (text.empty() || is_na_text(text)) {
                        plain = false;
                    } else {
                        if (text.find('\r') != std::string_view::npos || !is_plainly_text(text))
                            return std::nullopt;
                        plain = true;
                    }
                    last = cells[i];
                    last_text = plain;
                    PyObject* cell = plain ? cells[i] : nan.ptr();
                    Py_INCREF(cell);
                    Py_XDECREF(out[i]);
                    out[i] = cell;
                }
                read_back.columns[name] = objects;
                break;
            }
        }
        read_back.bytes += static_cast<std::size_t>(rows) * 8;
    }
    return read_back;
}

[[noreturn]] void raise_os_error(int error, const py::object& path) {
    errno = error;
    PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, path.ptr());
    throw py::error_already_set();
}

}  // namespace

bool write_csv_table(const py::object& frame, const std::string& path, ReadBackTable* read_back) {
    std::optional<PreparedTable> prepared = prepare(frame);
    if (!prepared) return false;
    std::optional<ReadBack> planned;
    if (read_back) planned = plan_read_back(*prepared);
    py::object shown = str_from_utf8(path);
    const std::string os_path = cached_attr("os", "fsencode")(shown).cast<std::string>();
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    int error = 0;
    {
        py::gil_scoped_release unlocked;
        const int fd = ::open(os_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) {
            error = errno;
        } else {
            error = write_csv(prepared->table, fd, threads);
            if (::close(fd) != 0 && error == 0) error = errno;
        }
    }
    if (error != 0) raise_os_error(error, shown);
    if (planned) {
        read_back->table = cached_attr("pandas", "DataFrame")(planned->columns);
        read_back->bytes = planned->bytes;
    }
    return true;
}

}  // namespace plixa::io
