#include "labels.hpp"

#include <array>
#include <utility>

#include "plixa/core/imports.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/strings.hpp"

namespace plixa::style {
namespace {

// Units whose label is not what the general rules below would give
// (micro signs, superscript digits, degrees), matched exactly.
const std::array<std::pair<const char*, const char*>, 20> kUnitLabels = {{
    {"ug/m3", "$\\mu$g m$^{-3}$"},
    {"ug/m\u00b3", "$\\mu$g m$^{-3}$"},
    {"\u00b5g/m3", "$\\mu$g m$^{-3}$"},
    {"\u00b5g/m\u00b3", "$\\mu$g m$^{-3}$"},
    {"kg/kg", "kg kg$^{-1}$"},
    {"kg/m2", "kg m$^{-2}$"},
    {"kg/m\u00b2", "kg m$^{-2}$"},
    {"g/kg", "g kg$^{-1}$"},
    {"mg/m3", "mg m$^{-3}$"},
    {"mg/m\u00b3", "mg m$^{-3}$"},
    {"ng/m3", "ng m$^{-3}$"},
    {"ng/m\u00b3", "ng m$^{-3}$"},
    {"ppb", "ppb"},
    {"ppm", "ppm"},
    {"ppt", "ppt"},
    {"mol/mol", "mol mol$^{-1}$"},
    {"mole/mole", "mol mol$^{-1}$"},
    {"degC", "\u00b0C"},
    {"deg_C", "\u00b0C"},
    {"K", "K"},
}};

// Micrograms and the usual volume and area exponents, in this order.
std::string with_unit_markup(std::string text) {
    replace_all_in_place(text, "ug", "$\\mu$g");
    replace_all_in_place(text, "m3", "m$^{-3}$");
    replace_all_in_place(text, "m2", "m$^{-2}$");
    return text;
}

// A denominator such as "m3" comes out of the markup with its (negative)
// exponent already; marking it "$^{-1}$" as well would read m^-3^-1.
bool carries_exponent(const std::string& marked) { return marked.find("$^{") != std::string::npos; }

}  // namespace

std::string unit_label(const std::string& unit) {
    const std::string text = strip(unit);
    for (const auto& [name, label] : kUnitLabels)
        if (text == name) return label;
    if (text.find('/') == std::string::npos) return with_unit_markup(text);

    // "a/b/c" reads a b^-1 c^-1: every term after a "/" is a denominator.
    std::vector<std::string> terms = split(text, '/');
    std::string label = with_unit_markup(strip(terms[0]));
    for (size_t i = 1; i < terms.size(); ++i) {
        std::string denominator = with_unit_markup(strip(terms[i]));
        label += " " + denominator;
        if (!carries_exponent(denominator)) label += "$^{-1}$";
    }
    return label;
}

py::object variable_label(const py::object& variable) {
    if (!py::bool_(variable)) return variable;
    // Letters then digits, the rest of the word kept as it is; only the
    // first such run of a word is subscripted. Particle sizes after "PM"
    // keep their decimals ("PM2.5" -> "PM$_{2.5}$"). Python's re gives
    // \d and \w their Unicode meaning.
    static const py::handle pattern =
        cached_attr("re",
                    "compile")(R"(([A-Za-z]+)((?<=(?<![A-Za-z])[Pp][Mm])\d+\.\d+|\d+)([_\w]*))")
            .release();
    return pattern.attr("sub")(R"(\1$_{\2}$\3)", variable);
}

py::object plot_dpi(const py::object& config, const py::object& fmt) {
    static const char* const kRasterFormats[] = {"png", "jpg", "jpeg", "tif", "tiff"};
    const std::string format = py_lower(require_text(fmt, "lower"));
    bool raster = false;
    for (const char* name : kRasterFormats) raster = raster || format == name;
    if (!raster) return py::none();

    const bool have_config = py::bool_(config);
    if (have_config && contains(config, "plot_dpi")) {
        py::object dpi = config["plot_dpi"];
        if (!dpi.is_none()) return dpi;
    }
    bool publication = false;
    if (have_config) publication = py::bool_(config.attr("get")("publication_style", false));
    return py::int_(publication ? 300 : 150);
}

}  // namespace plixa::style
