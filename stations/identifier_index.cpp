/*
 * Indexes an array of identifiers so that a text is found by one hash lookup. The dtype kind picks
 * the route: fixed-width text, bytes and integers go to the C++ kernels with the GIL released, any
 * other dtype to pandas.factorize. Both routes end in add_text_codes, which turns codes of equal
 * values into codes of equal texts. An exception raised on either route is stored in the index
 * instead of thrown, and first_position raises it.
 */
#include "identifier_index.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"

namespace plixa::stations {

std::ptrdiff_t IdentifierIndex::first_position(const std::string& text) const {
    // Comes before the map is read: after a failure the map may be empty or half filled, and -1
    // would wrongly say that the text is absent.
    if (failure) reraise(*failure);
    auto it = code_of_text.find(text);
    return it == code_of_text.end() ? -1 : static_cast<std::ptrdiff_t>(text_first[it->second]);
}

std::string identifier_text(py::handle value) {
    if (PyBytes_Check(value.ptr())) return py::str(value.attr("decode")("utf-8"));
    return py::str(value);
}

namespace {

// Text codes from value codes whose texts are known (several values may
// share a text: 1 and 1.0 in an object array do not, "1" and 1 do).
void add_text_codes(IdentifierIndex& index, const std::vector<std::int32_t>& value_codes,
                    const std::vector<std::string>& value_texts,
                    const std::vector<std::string>& texts_of_unequal) {
    // An entry means something only once known[c] is set, so the text of a repeated value is
    // hashed once.
    std::vector<std::int32_t> text_code_of_value(value_texts.size());
    auto code_for = [&](const std::string& text, std::size_t position) {
        // The new code is texts.size() before the push, so it indexes both texts and text_first.
        // Callers pass ascending positions, which makes the stored one the first.
        auto [it, added] =
            index.code_of_text.try_emplace(text, static_cast<std::int32_t>(index.texts.size()));
        if (added) {
            index.texts.push_back(text);
            index.text_first.push_back(position);
        }
        return it->second;
    };
    std::vector<char> known(value_texts.size(), 0);
    index.text_codes.resize(value_codes.size());
    std::size_t unequal = 0;
    for (std::size_t i = 0; i < value_codes.size(); ++i) {
        const std::int32_t c = value_codes[i];
        // texts_of_unequal must hold one text per negative code, in row order. Codes {0, -1, 0,
        // -1} with two texts "nan" give text codes {0, 1, 0, 1}: equal to nothing as values, yet
        // one text.
        if (c < 0) {
            index.text_codes[i] = code_for(texts_of_unequal[unequal++], i);
            continue;
        }
        if (!known[c]) {
            text_code_of_value[c] = code_for(value_texts[c], i);
            known[c] = 1;
        }
        index.text_codes[i] = text_code_of_value[c];
    }
}

// Kernel codes start at 0 and are never negative, so no texts of unequal values are needed. The
// codes are moved last because add_text_codes still reads them.
void index_by_kernel(IdentifierIndex& index, IdentifierCodes codes) {
    add_text_codes(index, codes.codes, codes.texts, {});
    index.value_codes = std::move(codes.codes);
}

// Any other dtype: pandas groups the values, Python gives the texts.
void index_by_pandas(IdentifierIndex& index, py::handle values) {
    // Returns the codes and the distinct values in code order; missing values get -1 and are left
    // out of the distinct ones, so their texts are read from the array below.
    py::object factorized = cached_attr("pandas", "factorize")(values);
    Array<std::int64_t> raw = as_array<std::int64_t>(py::object(factorized[py::int_(0)]));
    py::object uniques = factorized[py::int_(1)];
    std::vector<std::string> value_texts;
    for (py::handle unique : uniques) value_texts.push_back(identifier_text(unique));
    std::vector<std::int32_t> value_codes(raw.size());
    std::vector<std::string> unequal;
    for (py::ssize_t i = 0; i < raw.size(); ++i) {
        value_codes[i] = static_cast<std::int32_t>(raw.data()[i]);
        if (value_codes[i] < 0) unequal.push_back(identifier_text(values[py::int_(i)]));
    }
    add_text_codes(index, value_codes, value_texts, unequal);
    index.value_codes = std::move(value_codes);
}

}  // namespace

IdentifierIndex index_identifiers(py::handle values) {
    IdentifierIndex index;
    // The kernels step through the raw buffer at a fixed stride, which needs contiguous elements.
    py::array array = cached_attr("numpy", "ascontiguousarray")(values);
    index.size = static_cast<std::size_t>(array.size());
    const char kind = array.dtype().kind();
    const std::size_t n = index.size;
    try {
        if (kind == 'U') {
            // UCS4 takes four bytes per character: an itemsize of 20 is a width of 5.
            const std::size_t width = array.itemsize() / 4;
            const auto* data = static_cast<const std::uint32_t*>(array.data());
            IdentifierCodes codes;
            {
                py::gil_scoped_release release;
                codes = code_ucs4(data, n, width);
            }
            index_by_kernel(index, std::move(codes));
        } else if (kind == 'S') {
            const auto* data = static_cast<const char*>(array.data());
            IdentifierCodes codes;
            {
                py::gil_scoped_release release;
                codes = code_bytes(data, n, array.itemsize());
            }
            // Bytes are text once decoded: the decoding of each distinct
            // value is checked (and a failure kept for the lookups).
            for (const std::string& text : codes.texts) py::bytes(text).attr("decode")("utf-8");
            index_by_kernel(index, std::move(codes));
        } else if (kind == 'i' || kind == 'u') {
            // Widening lets two kernels serve all integer sizes. Unsigned values keep their own,
            // since those above the int64 maximum would turn negative.
            py::array wide = array.attr("astype")(kind == 'i' ? "int64" : "uint64");
            IdentifierCodes codes;
            if (kind == 'i') {
                const auto* data = static_cast<const std::int64_t*>(wide.data());
                py::gil_scoped_release release;
                codes = code_integers(data, n);
            } else {
                const auto* data = static_cast<const std::uint64_t*>(wide.data());
                py::gil_scoped_release release;
                codes = code_unsigned(data, n);
            }
            index_by_kernel(index, std::move(codes));
        } else {
            index_by_pandas(index, array);
        }
    } catch (...) {
        index.failure = capture_failure();
    }
    return index;
}

}  // namespace plixa::stations
