/*
 * Two single-pass scans that build on the text as given: without_trailing_comment follows quotes
 * and backslashes, double_quoted_items only pairs double quotes. The first returns a view into its
 * argument, which must outlive the result; the second returns copies.
 */
#include "workflow_text.hpp"

namespace plixa::launcher {

std::string_view without_trailing_comment(std::string_view text) {
    enum class Quote { None, Single, Double } quote = Quote::None;
    bool after_blank = false;  // an unquoted, unescaped blank or tab just before
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The flag is read and reset before the switch, so it holds for one character only. A "#"
        // at the very start stays, since no blank precedes it.
        const bool was_after_blank = after_blank;
        after_blank = false;
        switch (quote) {
            case Quote::Single:
                if (c == '\'') quote = Quote::None;
                break;
            case Quote::Double:
                if (c == '\\')
                    ++i;  // \" does not end the quotes
                else if (c == '"')
                    quote = Quote::None;
                break;
            case Quote::None:
                if (c == '\\')
                    ++i;
                else if (c == '\'')
                    quote = Quote::Single;
                else if (c == '"')
                    quote = Quote::Double;
                else if (c == ' ' || c == '\t')
                    after_blank = true;
                else if (c == '#' && was_after_blank)
                    return text.substr(0, i);
                break;
        }
    }
    return text;
}

std::vector<std::string> double_quoted_items(std::string_view text) {
    std::vector<std::string> items;
    std::size_t open = text.find('"');
    while (open != std::string_view::npos) {
        const std::size_t close = text.find('"', open + 1);
        // A last quote without a partner is dropped together with the text after it.
        if (close == std::string_view::npos) break;
        if (close > open + 1) items.emplace_back(text.substr(open + 1, close - open - 1));
        // The search goes on behind the closing quote, so the blank between "O3" and "NO2" is not
        // taken for an item.
        open = text.find('"', close + 1);
    }
    return items;
}

}  // namespace plixa::launcher
