/*
 * Finds species dictionaries in Python source text and collects their literal fields without
 * evaluating any code. The tokenizer turns the whole text into a token list closed by an end
 * token; the parser then walks that list with a single index and enters a block at a name followed
 * by ':' and '{'. Values that are not plain literals are skipped by counting brackets, so odd
 * input costs a pair and not the scan. Nested dictionaries are flattened into their species, and
 * nesting past the limit sets a flag instead of recursing further.
 */
#include "standards_scanner.hpp"

#include <cstdint>

#include "plixa/pure/strings.hpp"
#include "plixa/pure/unicode.hpp"

namespace plixa::ghostkit {
namespace {

struct Token {
    enum Kind { kString, kNumber, kName, kOp, kEnd } kind;
    std::string text;   // decoded string, number as written, name, operator
    bool plain = true;  // strings: a text literal (not bytes or an f-string)
};

// Returns -1 for anything else, which callers use as the end of a digit run.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_name_start(unsigned char c) {
    // Bytes from 0x80 up belong to multi-byte UTF-8 characters, so a non-ASCII identifier stays
    // one name token.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}
bool is_name_char(unsigned char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

class Tokenizer {
public:
    explicit Tokenizer(std::string_view text) : s_(text) {}

    std::vector<Token> run() {
        std::vector<Token> tokens;
        while (true) {
            Token token = next();
            // Adjacent string literals are one string, as in Python.
            if (token.kind == Token::kString && !tokens.empty() &&
                tokens.back().kind == Token::kString) {
                // Joining here lets the parser treat "a" "b" as the single string "ab". One bytes
                // or f-string part makes the joined string not plain, and its value is then
                // dropped.
                tokens.back().text += token.text;
                tokens.back().plain = tokens.back().plain && token.plain;
                continue;
            }
            bool end = token.kind == Token::kEnd;
            tokens.push_back(std::move(token));
            // The list always closes with one kEnd token, which lets the parser read its current
            // token without a bounds check.
            if (end) return tokens;
        }
    }

private:
    // Past the end this gives '\0', so lookahead needs no bounds check. A NUL byte in the text
    // looks the same, which is why loops test done() as well.
    char peek(size_t ahead = 0) const { return at_ + ahead < s_.size() ? s_[at_ + ahead] : '\0'; }
    bool done() const { return at_ >= s_.size(); }

    void skip_space_and_comments() {
        while (!done()) {
            char c = s_[at_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++at_;
            } else if (c == '\\' && (peek(1) == '\n' || peek(1) == '\r')) {
                // A backslash before a line end joins the lines, so both characters are skipped as
                // space.
                at_ += 2;
            } else if (c == '#') {
                while (!done() && s_[at_] != '\n') ++at_;
            } else {
                return;
            }
        }
    }

    Token next() {
        skip_space_and_comments();
        if (done()) return {Token::kEnd, {}};
        unsigned char c = static_cast<unsigned char>(s_[at_]);
        if (c == '\'' || c == '"') return string_literal("");
        if (is_name_start(c)) {
            size_t start = at_;
            while (!done() && is_name_char(static_cast<unsigned char>(s_[at_]))) ++at_;
            std::string name(s_.substr(start, at_ - start));
            // A prefix counts only when the quote follows directly: r"x" is one string, while r
            // "x" is a name and a string.
            if ((peek() == '\'' || peek() == '"') && is_string_prefix(name))
                return string_literal(name);
            return {Token::kName, std::move(name)};
        }
        if (is_ascii_digit(static_cast<char>(c)) || (c == '.' && is_ascii_digit(peek(1))))
            return number();
        // Each operator is a single character, so "**" gives two tokens. That is enough for the
        // parser, which looks only at brackets, commas, colons and signs.
        ++at_;
        return {Token::kOp, std::string(1, static_cast<char>(c))};
    }

    // Accepts r, u, b and f in either case, and r paired with b or f in either order; "ur", "bf"
    // and "rr" are refused.
    static bool is_string_prefix(const std::string& name) {
        if (name.empty() || name.size() > 2) return false;
        bool seen[128] = {};
        for (char c : name) {
            char lower = static_cast<char>(c | 0x20);
            if (lower != 'r' && lower != 'u' && lower != 'b' && lower != 'f') return false;
            // Only the four letters tested above reach this index, so it stays inside the array.
            if (seen[static_cast<int>(lower)]) return false;
            seen[static_cast<int>(lower)] = true;
        }
        if (name.size() == 2 && seen[static_cast<int>('u')]) return false;
        if (seen[static_cast<int>('b')] && seen[static_cast<int>('f')]) return false;
        return true;
    }

    Token number() {
        // The token keeps its spelling, so 1_000 and 1.5e-3 are not converted. A leading sign is a
        // separate operator token.
        size_t start = at_;
        if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X' || peek(1) == 'o' ||
                              peek(1) == 'O' || peek(1) == 'b' || peek(1) == 'B')) {
            at_ += 2;
            while (!done() && (hex_digit(s_[at_]) >= 0 || s_[at_] == '_')) ++at_;
        } else {
            while (!done() && (is_ascii_digit(s_[at_]) || s_[at_] == '_')) ++at_;
            if (peek() == '.') {
                ++at_;
                while (!done() && (is_ascii_digit(s_[at_]) || s_[at_] == '_')) ++at_;
            }
            if ((peek() == 'e' || peek() == 'E') &&
                (is_ascii_digit(peek(1)) ||
                 ((peek(1) == '+' || peek(1) == '-') && is_ascii_digit(peek(2))))) {
                // Steps over the "e" and the sign or first digit after it: in "1e-5" that is "e-",
                // in "1e5" it is "e5".
                at_ += 2;
                while (!done() && (is_ascii_digit(s_[at_]) || s_[at_] == '_')) ++at_;
            }
            if (peek() == 'j' || peek() == 'J') ++at_;
        }
        return {Token::kNumber, std::string(s_.substr(start, at_ - start))};
    }

    Token string_literal(const std::string& prefix) {
        bool raw = false, plain = true;
        for (char c : prefix) {
            char lower = static_cast<char>(c | 0x20);
            if (lower == 'r') raw = true;
            if (lower == 'b' || lower == 'f') plain = false;
        }
        char quote = s_[at_];
        // An empty "" has no third quote, so it is opened as a one-line string and closes at once.
        bool triple = peek(1) == quote && peek(2) == quote;
        at_ += triple ? 3 : 1;
        std::string text;
        while (!done()) {
            char c = s_[at_];
            if (c == quote && (!triple || (peek(1) == quote && peek(2) == quote))) {
                at_ += triple ? 3 : 1;
                return {Token::kString, std::move(text), plain};
            }
            if (!triple && c == '\n') break;  // an unterminated one-line string ends here
            if (c == '\\' && at_ + 1 < s_.size()) {
                if (raw) {
                    // A raw string keeps the backslash and the next character together, so in
                    // r"\"" the inner quote does not end the string.
                    text.push_back(c);
                    text.push_back(s_[at_ + 1]);
                    at_ += 2;
                } else {
                    escape(text);
                }
                continue;
            }
            text.push_back(c);
            ++at_;
        }
        // An unterminated string still gives a token with the text so far; for a triple-quoted one
        // that is everything up to the end of the input.
        return {Token::kString, std::move(text), plain};
    }

    // Decodes the escape sequence at at_ (a backslash) into `out`.
    void escape(std::string& out) {
        char c = s_[at_ + 1];
        // Moves past the backslash and the letter first, so the cases below see at_ on the first
        // digit, if there is one.
        at_ += 2;
        switch (c) {
            // A backslash before a newline continues the string and adds nothing to it.
            case '\n': return;
            case '\\': out.push_back('\\'); return;
            case '\'': out.push_back('\''); return;
            case '"': out.push_back('"'); return;
            case 'a': out.push_back('\a'); return;
            case 'b': out.push_back('\b'); return;
            case 'f': out.push_back('\f'); return;
            case 'n': out.push_back('\n'); return;
            case 'r': out.push_back('\r'); return;
            case 't': out.push_back('\t'); return;
            case 'v': out.push_back('\v'); return;
            case 'x':
            case 'u':
            case 'U': {
                size_t digits = c == 'x' ? 2 : c == 'u' ? 4 : 8;
                uint32_t value = 0;
                size_t k = 0;
                for (; k < digits && at_ + k < s_.size() && hex_digit(s_[at_ + k]) >= 0; ++k)
                    value = value * 16 + static_cast<uint32_t>(hex_digit(s_[at_ + k]));
                if (k == digits && value <= 0x10FFFF) {
                    at_ += digits;
                    append_utf8(out, value);
                } else {
                    // With too few digits or a value above 0x10FFFF, the backslash and letter stay
                    // as written. at_ has not moved over the digits, so they follow as ordinary
                    // text.
                    out.push_back('\\');
                    out.push_back(c);
                }
                return;
            }
            default:
                if (c >= '0' && c <= '7') {
                    uint32_t value = static_cast<uint32_t>(c - '0');
                    // At most three octal digits in all: "\101" gives 1, then 8, then 65, which is
                    // "A".
                    for (int k = 0; k < 2 && peek() >= '0' && peek() <= '7'; ++k, ++at_)
                        value = value * 8 + static_cast<uint32_t>(peek() - '0');
                    append_utf8(out, value);
                    return;
                }
                // Unknown escapes (and \N{...}) stay as written, as Python keeps them.
                out.push_back('\\');
                out.push_back(c);
                return;
        }
    }

    std::string_view s_;
    size_t at_ = 0;
};

// Walks the tokens by recursive descent. The token list is held by reference and must outlive the
// parser, and i_ does not move past the closing kEnd token.
class BlockParser {
public:
    explicit BlockParser(const std::vector<Token>& tokens) : t_(tokens) {}

    bool too_deep() const { return too_deep_; }

    std::vector<SpeciesBlock> run() {
        std::vector<SpeciesBlock> blocks;
        while (t_[i_].kind != Token::kEnd) {
            // Both the shape and the name must match, so a lower-case key that opens a dictionary
            // is stepped into one token at a time, and species inside it are still found.
            if (t_[i_].kind == Token::kString && t_[i_].plain && is_op(i_ + 1, ':') &&
                is_op(i_ + 2, '{') && is_species_name(t_[i_].text)) {
                SpeciesBlock block;
                block.name = t_[i_].text;
                // Steps over the name, ':' and '{', since dict_body starts after the opening
                // brace.
                i_ += 3;
                dict_body(block.entry);
                blocks.push_back(std::move(block));
            } else {
                ++i_;
            }
        }
        return blocks;
    }

private:
    enum ValueKind { kText, kList, kDict, kNone };

    // One more level of brackets for the lifetime of the scope.
    struct Nested {
        explicit Nested(int& depth) : depth_(depth) { ++depth_; }
        ~Nested() { --depth_; }
        int& depth_;
    };

    bool is_op(size_t at, char op) const {
        return at < t_.size() && t_[at].kind == Token::kOp && t_[at].text[0] == op;
    }
    bool at_end() const { return t_[i_].kind == Token::kEnd; }

    // Skips tokens up to (not over) the next `stop` or closing bracket at this depth.
    void skip_to(char stop) {
        int depth = 0;
        while (!at_end()) {
            const Token& token = t_[i_];
            if (token.kind == Token::kOp) {
                char c = token.text[0];
                // This test comes before the counting, so a closing bracket that belongs to the
                // caller is left in place and depth cannot go below zero. From "f(1, 2), x" the
                // walk stops at the comma after ")".
                if (depth == 0 && (c == stop || c == '}' || c == ']' || c == ')')) return;
                if (c == '{' || c == '[' || c == '(') ++depth;
                if (c == '}' || c == ']' || c == ')') --depth;
            }
            ++i_;
        }
    }

    // The dictionary after its "{": its pairs go into `entry`; ends after "}".
    void dict_body(SpeciesEntry& entry) {
        while (!at_end()) {
            if (is_op(i_, '}')) {
                ++i_;
                return;
            }
            if (is_op(i_, ',')) {
                ++i_;
                continue;
            }
            // Number and name keys are parsed like string keys, so that dictionaries below them
            // still pour in their pairs, but they give no pair of their own.
            bool keyed = t_[i_].kind == Token::kString && t_[i_].plain && is_op(i_ + 1, ':');
            bool other_key = !keyed &&
                             (t_[i_].kind == Token::kNumber || t_[i_].kind == Token::kName) &&
                             is_op(i_ + 1, ':');
            if (!keyed && !other_key) {
                skip_to(',');  // "**other", comprehensions, stray tokens
                // skip_to does not pass a closing bracket, so a stray one is stepped over here;
                // otherwise the loop would stay on it forever.
                if (is_op(i_, ']') || is_op(i_, ')')) ++i_;
                continue;
            }
            std::string key = t_[i_].text;
            i_ += 2;
            EntryValue value;
            // The flag is cleared for this value alone and then merged back. That drops only the
            // value that was too deep, while too_deep() still reports it for the whole run.
            const bool deep_before = too_deep_;
            too_deep_ = false;
            ValueKind kind = parse_value(value, &entry);
            const bool deep = too_deep_;  // malformed: the whole value gives no pair
            too_deep_ = too_deep_ || deep_before;
            // A literal must be followed by ',' or '}' or the end. In "a" + x the value stops at
            // "+", so it is an expression and gives no pair.
            bool complete = is_op(i_, ',') || is_op(i_, '}') || at_end();
            if (!complete) skip_to(',');
            if (complete && keyed && !deep && (kind == kText || kind == kList))
                entry.set(key, std::move(value));
        }
    }

    // A value at i_. Nested dictionaries pour their pairs into `flatten_into`.
    ValueKind parse_value(EntryValue& value, SpeciesEntry* flatten_into) {
        const Token& token = t_[i_];
        if (token.kind == Token::kString) {
            ++i_;
            if (!token.plain) return kNone;
            value.text = token.text;
            return kText;
        }
        if (token.kind == Token::kNumber) {
            ++i_;
            value.text = token.text;
            return kText;
        }
        // The sign is an operator, so it is not the end token and a next token exists. The text of
        // -5 becomes "-5".
        if ((is_op(i_, '-') || is_op(i_, '+')) && t_[i_ + 1].kind == Token::kNumber) {
            value.text = token.text + t_[i_ + 1].text;
            i_ += 2;
            return kText;
        }
        const bool opens = is_op(i_, '[') || is_op(i_, '(') || is_op(i_, '{');
        // Tested before recursing, so bracket depth in the input cannot exhaust the stack. The
        // species' own brace is not counted.
        if (opens && depth_ >= kMaxNesting) {
            too_deep_ = true;
            skip_to(',');  // the whole value, without recursion
            return kNone;
        }
        if (is_op(i_, '[') || is_op(i_, '(')) {
            Nested nested(depth_);
            return sequence(value);
        }
        if (is_op(i_, '{')) {
            Nested nested(depth_);
            ++i_;
            // Dictionaries inside a list have no entry to fill; they are parsed only to get past
            // them.
            if (flatten_into != nullptr) {
                dict_body(*flatten_into);
            } else {
                SpeciesEntry ignored;
                dict_body(ignored);
            }
            return kDict;
        }
        skip_to(',');
        return kNone;
    }

    // A list or tuple: its string items, in order; other items are dropped.
    // A parenthesised single value without a comma is that value itself.
    ValueKind sequence(EntryValue& value) {
        // ("a") gives the text "a", while ("a",) and ["a"] give a list of one item. [1, "b"] keeps
        // only "b".
        char close = t_[i_].text[0] == '[' ? ']' : ')';
        bool parenthesised = close == ')';
        ++i_;
        std::vector<std::string> texts;
        size_t items = 0;
        bool comma = false;
        EntryValue first;
        ValueKind first_kind = kNone;
        while (!at_end() && !is_op(i_, close)) {
            if (is_op(i_, ',')) {
                comma = true;
                ++i_;
                continue;
            }
            if (is_op(i_, '}') || is_op(i_, ']') || is_op(i_, ')')) break;  // unbalanced
            // Recorded before parsing moves i_. Numbers also come back as kText, and this is what
            // keeps them out of the list.
            bool is_string = t_[i_].kind == Token::kString;
            EntryValue item;
            ValueKind kind = parse_value(item, nullptr);
            if (!is_op(i_, ',') && !is_op(i_, close)) {  // an expression, not a literal
                skip_to(',');
                kind = kNone;
            }
            ++items;
            // The text is copied before the first item is moved away below.
            if (is_string && kind == kText) texts.push_back(item.text);
            if (items == 1) {
                first = std::move(item);
                first_kind = kind;
            }
        }
        // A closing bracket of another kind is left for the caller, which may need it to end its
        // own dictionary.
        if (is_op(i_, close)) ++i_;
        if (parenthesised && items == 1 && !comma) {
            if (first_kind != kText && first_kind != kList) return kNone;
            value = std::move(first);
            return first_kind;
        }
        // An empty list or tuple is still a list value, and so is one whose items were all
        // dropped.
        value.is_list = true;
        value.items = std::move(texts);
        return kList;
    }

    const std::vector<Token>& t_;
    size_t i_ = 0;
    int depth_ = 0;
    bool too_deep_ = false;
};

}  // namespace

// A repeated key replaces the value but keeps its first position, as a Python dict does. This also
// holds for pairs flattened in from nested dictionaries.
void SpeciesEntry::set(const std::string& key, EntryValue value) {
    auto found = position_.find(key);
    if (found != position_.end()) {
        pairs_[found->second].second = std::move(value);
        return;
    }
    // position_ holds indexes into pairs_, so the current size is taken before the pair is
    // appended.
    position_.emplace(key, pairs_.size());
    pairs_.emplace_back(key, std::move(value));
}

// Upper-case letters, digits and "_+-." only: "PM2.5" and "SO4--" pass, while a field name such as
// "standard_units" does not.
bool is_species_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '+' ||
                  c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

std::vector<SpeciesBlock> scan_species_blocks(std::string_view text, bool* too_deep) {
    // The tokens own their text and stay alive until the parser is done, so `text` is needed only
    // during this call.
    std::vector<Token> tokens = Tokenizer(text).run();
    BlockParser parser(tokens);
    std::vector<SpeciesBlock> blocks = parser.run();
    // Callers that do not need the nesting report may pass null.
    if (too_deep != nullptr) *too_deep = parser.too_deep();
    return blocks;
}

}  // namespace plixa::ghostkit
