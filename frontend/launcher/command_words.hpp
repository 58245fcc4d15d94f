// The word rules of the plixa command line and of the names it turns into
// directories, on UTF-8 text. Pure C++ (no Python).
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace plixa::launcher {

// An option word split into its name and value: one leading "--" (else one
// "-") removed, then cut at the first "=". No "=" gives no value; "--x="
// gives the empty value.
struct OptionWord {
    std::string name;
    std::optional<std::string> value;
};
OptionWord split_option(std::string_view argument);

// Whether `word` is a date word of the positional form: four digits, "-",
// two digits, "-", two digits, as re.match(r"^\d{4}-\d{2}-\d{2}$") reads it
// (a single line feed after the last digit still ends the word), with ASCII
// digits only. Month and day are not checked against the calendar.
bool is_date_word(std::string_view word);

// Whether `text` is exactly a calendar date "YYYY-MM-DD" (ASCII digits,
// year 1 or later, a month of 1 to 12 and a day that month has).
bool is_calendar_date(std::string_view text);

// Whether `text` holds a control character (Unicode category Cc: U+0000 to
// U+001F, U+007F to U+009F).
bool has_control_character(std::string_view text);

// Whether `name` may name one directory below another and be handed to a
// shell workflow as a word: not empty, "." or "..", no "/", "\" or control
// character, and not beginning with "-" (it would read as an option).
bool is_plain_name(std::string_view name);

// Whether `name`, joined to a directory, names an entry directly inside it:
// not empty, "." or "..", and without "/" or NUL.
bool is_directory_entry_name(std::string_view name);

}  // namespace plixa::launcher
