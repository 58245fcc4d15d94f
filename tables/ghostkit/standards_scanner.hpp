// Reading the species dictionary of a GHOST standards file as data. The file
// is Python source; it is tokenised, never run: only literal values
// (strings, numbers, lists and tuples of strings, nested dictionaries) are
// taken from it. Pure C++ over UTF-8 text.
#pragma once
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace plixa::ghostkit {

// A value of a species entry: a text (a string, or a number as written in
// the file) or the strings of a list.
struct EntryValue {
    bool is_list = false;
    std::string text;
    std::vector<std::string> items;
};

// The pairs of one species, in order of each key's first appearance; a key
// that appears again takes the later value.
class SpeciesEntry {
public:
    void set(const std::string& key, EntryValue value);
    const std::vector<std::pair<std::string, EntryValue>>& pairs() const { return pairs_; }

private:
    std::vector<std::pair<std::string, EntryValue>> pairs_;
    std::unordered_map<std::string, size_t> position_;
};

struct SpeciesBlock {
    std::string name;
    SpeciesEntry entry;
};

// Every species block of `text`, in file order (a name may occur twice).
// A species block is a dictionary entry whose key is a string made of
// "A"-"Z", "0"-"9", "_", "+", "-" and "." and whose value is a dictionary
// literal. Its pairs are the string, number and list values of that
// dictionary; the pairs of dictionaries nested in it join the species' own,
// and a key whose value is not a literal (a name, a call, an expression)
// gives no pair.
//
// Values nested deeper than Python's parser allows (kMaxNesting brackets)
// are malformed: such a value gives no pair and sets `*too_deep`. The scan
// never recurses deeper than that, whatever the text.
constexpr int kMaxNesting = 200;
std::vector<SpeciesBlock> scan_species_blocks(std::string_view text, bool* too_deep = nullptr);

// Whether `name` may name a species.
bool is_species_name(std::string_view name);

}  // namespace plixa::ghostkit
