/*
 * Checks the INI part of a workflow configuration against the variable catalogue and prints a
 * report as it goes. cmd_validate settles the path, parses the text and fetches the catalogue,
 * returning 1 at the first of these that fails. It then runs the section checks in the order
 * registry, groups, archive defaults; they print their lines at once and record their findings in
 * a shared Report. Registry findings are errors, those of the other two are warnings, and
 * summarise derives the exit status from that split.
 */
#include "validation.hpp"

#include <optional>
#include <string>
#include <vector>

#include "catalogue_access.hpp"
#include "plixa/core/flow.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/output.hpp"
#include "plixa/core/paths.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/strings.hpp"
#include "text_layout.hpp"

namespace plixa::var_cli {
namespace {

constexpr const char* kValid = "\xE2\x9C\x93";    // U+2713
constexpr const char* kInvalid = "\xE2\x9C\x97";  // U+2717
constexpr const char* kWarning = "\xE2\x9A\xA0";  // U+26A0

// Entries must be lower case, since is_archive_keyword lowers the keyword before comparing; an
// upper-case entry could never match.
constexpr const char* kArchiveKeywords[] = {
    "class",        "expver",        "stream",        "type",       "levtype",     "grid",
    "area",         "format",        "target",        "step",       "time",        "level",
    "date",         "levelist",      "param",         "expect",     "database",    "dataset",
    "number",       "quantile",      "iteration",     "frequency",  "direction",   "product",
    "section",      "channel",       "ident",         "instrument", "obstype",     "reportype",
    "origin",       "obsgroup",      "platform",      "reference",  "fcmonth",     "fcperiod",
    "hdate",        "method",        "system",        "accuracy",   "bitmap",      "frame",
    "gaussian",     "intgrid",       "interpolation", "packing",    "padding",     "resol",
    "rotation",     "specification", "style",         "truncation", "pl_levelist", "ml_levelist",
    "sfc_levelist", "step_sfc",      "step_pl",       "step_ml",    "pl_step",     "ml_step",
    "sfc_step"};

bool is_archive_keyword(const std::string& keyword) {
    const std::string lower = py_lower(keyword);
    for (const char* known : kArchiveKeywords)
        if (lower == known) return true;
    return false;
}

std::string rule(char c) { return std::string(70, c); }

// One catalogue resolution: a record, none, or the failure's reason.
struct Resolution {
    // None both when the catalogue found nothing and when the lookup failed, so failure has to be
    // tested first.
    py::object record;
    std::optional<std::string> failure;
};

// Turns a failed lookup into a value, so one bad entry becomes a line of the report and the loop
// over the section goes on.
Resolution resolve(py::handle catalogue, const std::string& text) {
    return guarded(
        [&] {
            return Resolution{catalogue.attr("resolve_variable_for_mars")(str_from_utf8(text)),
                              std::nullopt};
        },
        [](const Failure& failure) {
            return Resolution{py::none(), failure.message()};
        });
}

std::string record_summary(const py::object& record) {
    return text_of(record.attr("netcdf_name")) + " (GRIB: " + text_of(record.attr("grib_param")) +
           ")";
}

// Blank fields stay in the result as empty strings, which keeps the positions meaningful;
// check_group drops empty members itself.
std::vector<std::string> stripped_fields(const std::string& text, char separator) {
    std::vector<std::string> fields = split(text, separator);
    for (std::string& field : fields) field = strip(field);
    return fields;
}

// total, valid and invalid count registry entries alone, and total is valid plus invalid.
// check_registry adds one error text with each invalid entry, so errors is empty exactly when
// invalid is 0. Group and archive findings go to warnings.
struct Report {
    int total = 0, valid = 0, invalid = 0;
    std::vector<std::string> warnings, errors;
};

// Calls `visit(name, value)` for each entry of a section, in order. Each
// value is read when it is reached: the parser's interpolation applies, and
// its failure leaves the validation after the lines printed before it.
template <class Visit>
void for_each_entry(py::handle section, Visit&& visit) {
    // configparser lowers option names by default, so an entry written O3 is visited and printed
    // as o3. The entries of a [DEFAULT] section, if there is one, turn up in the other sections
    // too.
    for (py::handle name : section) {
        py::object value = section[name];
        visit(text_of(name), text_of(value));
    }
}

void check_registry(py::handle catalogue, py::handle section, Report& report) {
    print_stdout("\nValidating [VARIABLE_REGISTRY]:");
    print_stdout(rule('-'));
    for_each_entry(section, [&](const std::string& name, const std::string& value) {
        ++report.total;
        // Of "pl:O3,g,Ozone" the first field is the one resolved. "pl:O3" alone makes one field
        // and is refused as a format error before the catalogue is asked.
        const std::vector<std::string> fields = split(value, ',');
        if (fields.size() < 2) {
            ++report.invalid;
            report.errors.push_back(name +
                                    ": Invalid format (expected: var_spec,grib_param,description)");
            print_stdout(std::string("  ") + kInvalid + " " + name + ": Invalid format");
            return;
        }
        const std::string spec = strip(fields[0]);
        const Resolution found = resolve(catalogue, spec);
        if (found.failure) {
            ++report.invalid;
            report.errors.push_back(name + ": " + *found.failure);
            print_stdout(std::string("  ") + kInvalid + " " + name + ": " + spec +
                         " (ERROR: " + *found.failure + ")");
        } else if (found.record.is_none()) {
            ++report.invalid;
            report.errors.push_back(name + ": Could not resolve '" + spec + "'");
            print_stdout(std::string("  ") + kInvalid + " " + name + ": " + spec + " (NOT FOUND)");
        } else {
            ++report.valid;
            print_stdout(std::string("  ") + kValid + " " + name + ": " + spec + " -> " +
                         record_summary(found.record));
        }
    });
}

void check_group(py::handle catalogue, py::handle registry, const std::string& group,
                 const std::string& value, Report& report) {
    std::vector<std::string> members;
    // A semicolon anywhere in the value makes it the separator, which frees the comma for renames:
    // "O3, ozone; PM2.5" has the members "O3, ozone" and "PM2.5". Without one, "O3, PM2.5" is two
    // plain members. A trailing separator leaves an empty member, which is dropped.
    for (std::string& member : stripped_fields(value, contains(value, ";") ? ';' : ','))
        if (!member.empty()) members.push_back(std::move(member));
    print_stdout("\n  Group: @" + group + " (" + std::to_string(members.size()) + " variables)");

    int valid = 0, issues = 0;
    for (const std::string& member : members) {
        const std::vector<std::string> fields = stripped_fields(member, ',');
        const std::string& first = fields[0];
        const std::optional<std::string> second =
            fields.size() > 1 ? std::optional<std::string>(fields[1]) : std::nullopt;
        // For the member "O3, ozone" the second field, "ozone", is what gets looked up below; in
        // "O3," the second field is empty and the member counts as not renamed.
        const bool renamed = second && !second->empty();
        // A name defined in the registry is valid here without a lookup, as check_registry has
        // already resolved it and reported any problem. The parser lowers the name for this test,
        // so O3 finds o3. registry is None when the file has no such section.
        if (!registry.is_none() && registry.contains(str_from_utf8(first))) {
            ++valid;
            print_stdout(std::string("    ") + kValid + " " + first +
                         (renamed ? " -> " + *second : "") + " (defined in VARIABLE_REGISTRY)");
            continue;
        }
        const Resolution found = resolve(catalogue, renamed ? *second : first);
        if (found.failure) {
            // Counted for this group's summary line and kept as a warning, so an unresolved member
            // does not change the exit status.
            ++issues;
            report.warnings.push_back("@" + group + ": Variable '" + member +
                                      "' error: " + *found.failure);
            print_stdout(std::string("    ") + kWarning + " " + member +
                         " (ERROR: " + *found.failure + ")");
        } else if (found.record.is_none()) {
            ++issues;
            report.warnings.push_back("@" + group + ": Variable '" + member + "' not found");
            print_stdout(std::string("    ") + kWarning + " " + member + " (NOT FOUND)");
        } else {
            ++valid;
            print_stdout(std::string("    ") + kValid + " " + first + " -> " +
                         record_summary(found.record) +
                         (renamed ? " (rename: " + first + " -> " + *second + ")" : ""));
        }
    }
    if (issues > 0)
        print_stdout("    Summary: " + std::to_string(valid) + " valid, " + std::to_string(issues) +
                     " issues");
}

void check_archive_keywords(py::handle section, Report& report) {
    print_stdout("\nValidating [MARS_DEFAULTS]:");
    print_stdout(rule('-'));
    for_each_entry(section, [&](const std::string& keyword, const std::string& value) {
        if (is_archive_keyword(keyword)) {
            print_stdout(std::string("  ") + kValid + " " + keyword + " = " + value);
        } else {
            report.warnings.push_back("MARS_DEFAULTS: Unknown parameter '" + keyword + "'");
            print_stdout(std::string("  ") + kWarning + " " + keyword + " = " + value +
                         " (unknown parameter)");
        }
    });
}

// "\n<title><count>", the first ten texts, and how many more there are.
void print_list(const char* title, const char* mark, const char* more,
                const std::vector<std::string>& texts) {
    if (texts.empty()) return;
    print_stdout(std::string(title) + std::to_string(texts.size()));
    // Thirteen texts give the full count in the title, ten lines and a last line for the other 3;
    // exactly ten give no last line. The text in more starts with its own blank.
    for (std::size_t i = 0; i < texts.size() && i < 10; ++i)
        print_stdout(std::string("  ") + mark + " " + texts[i]);
    if (texts.size() > 10) print_stdout("  ... and " + std::to_string(texts.size() - 10) + more);
}

int summarise(const Report& report) {
    print_stdout("\n" + rule('='));
    print_stdout("VALIDATION SUMMARY");
    print_stdout(rule('='));
    // total is 0 when the registry section is absent or empty, and the counts are then left out.
    if (report.total > 0) {
        print_stdout("Variables checked: " + std::to_string(report.total));
        print_stdout("  Valid: " + std::to_string(report.valid));
        print_stdout("  Invalid: " + std::to_string(report.invalid));
        print_stdout(report.invalid == 0
                         ? std::string("  Status: ") + kValid + " ALL VARIABLES VALID"
                         : std::string("  Status: ") + kInvalid + " " +
                               std::to_string(report.invalid) + " ERRORS FOUND");
    }
    print_list("\nWarnings: ", kWarning, " more warnings", report.warnings);
    print_list("\nErrors: ", kInvalid, " more errors", report.errors);
    print_stdout(rule('='));

    // Errors are looked at first, so a run with both kinds reports failure; warnings alone return
    // 0.
    if (!report.errors.empty()) {
        print_stdout(std::string("\n") + kInvalid + " Validation FAILED with " +
                     std::to_string(report.errors.size()) + " error(s)");
        return 1;
    }
    if (!report.warnings.empty()) {
        print_stdout(std::string("\n") + kWarning + " Validation completed with " +
                     std::to_string(report.warnings.size()) + " warning(s)");
        return 0;
    }
    print_stdout(std::string("\n") + kValid + " Validation PASSED - All checks successful!");
    return 0;
}

// No workflow configuration comes near this size; a larger input is no
// configuration, and reading it whole could exhaust the memory.
constexpr long long kLargestConfiguration = 16LL * 1024 * 1024;

constexpr const char* kNoConfiguration = "no workflow configuration";

// Why the path is not read at all: a directory, a FIFO or a device is no
// configuration file, nor is anything larger than one can be.
std::string refusal(py::handle path) {
    return small_file_fault(path, kLargestConfiguration, kNoConfiguration);
}

// The configparser (default settings) of the file's INI part, or the reason
// it could not be read or parsed.
std::optional<std::string> parse(py::handle path, py::object& parser) {
    // parser is filled in for the caller, and the return value holds a reason on failure only.
    // ini_part works on UTF-8, hence the conversion to bytes and back. A repeated section or
    // option is a failure too, as configparser is strict by default; option names differing in
    // case alone count as repeated.
    return guarded(
        [&]() -> std::optional<std::string> {
            py::object text =
                small_file_text(path, kLargestConfiguration, kNoConfiguration, "the file");
            parser = cached_attr("configparser", "ConfigParser")();
            parser.attr("read_string")(str_from_utf8(ini_part(utf8_bytes(text))));
            return std::nullopt;
        },
        [](const Failure& failure) { return std::optional<std::string>(failure.message()); });
}

}  // namespace

int cmd_validate(const py::dict& globals, py::handle args) {
    // Expands a leading "~", so the messages show the path that is really opened.
    py::object path = cached_attr("os.path", "expanduser")(args.attr("config"));
    const std::string shown = text_of(path);
    if (!cached_attr("os.path", "exists")(path).cast<bool>()) {
        print_stdout("ERROR: Configuration file not found: " + shown);
        return 1;
    }
    // Asked before parse opens the file; an empty text means there is nothing against reading it.
    const std::string refused = refusal(path);
    if (!refused.empty()) {
        print_stdout("ERROR: Configuration file " + shown + " " + refused);
        return 1;
    }
    print_stdout("Validating configuration: " + shown);
    print_stdout(rule('='));

    py::object parser;
    // The condition tests whether the optional holds a reason, not whether the text is empty, so a
    // failure with an empty message still stops here.
    if (std::optional<std::string> reason = parse(path, parser)) {
        print_stdout("ERROR: Failed to parse configuration file: " + *reason);
        return 1;
    }
    py::object catalogue;
    // Fetched after the file has been parsed, so an unreadable configuration is reported without
    // touching the catalogue.
    if (std::optional<std::string> reason = guarded(
            [&]() -> std::optional<std::string> {
                catalogue = variable_catalogue(globals);
                return std::nullopt;
            },
            [](const Failure& failure) { return std::optional<std::string>(failure.message()); })) {
        print_stdout("ERROR: Failed to initialize variable manager: " + *reason);
        return 1;
    }

    Report report;
    // None stands for a missing section and makes its check be skipped; indexing the parser
    // directly would raise KeyError.
    auto section = [&](const char* name) -> py::object {
        if (!parser.attr("has_section")(name).cast<bool>()) return py::none();
        return parser[py::str(name)];
    };
    py::object registry = section("VARIABLE_REGISTRY");
    if (!registry.is_none()) check_registry(catalogue, registry, report);
    py::object groups = section("VARIABLE_GROUPS");
    if (!groups.is_none()) {
        print_stdout("\nValidating [VARIABLE_GROUPS]:");
        print_stdout(rule('-'));
        for_each_entry(groups, [&](const std::string& group, const std::string& value) {
            check_group(catalogue, registry, group, value, report);
        });
    }
    py::object defaults = section("MARS_DEFAULTS");
    if (!defaults.is_none()) check_archive_keywords(defaults, report);
    // A file with none of the three sections gets here with an empty report, and so returns 0.
    return summarise(report);
}

}  // namespace plixa::var_cli
