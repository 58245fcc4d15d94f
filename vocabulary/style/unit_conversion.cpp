/*
 * Converts data values from one unit to another, multiplying, dividing or shifting them by a
 * constant. convert_units first brings both unit texts to one spelling with normalise_unit. An
 * explicit factor from the configuration then takes precedence; otherwise conversion_step finds
 * the operation for the unit pair, using the molar mass of the species where the pair needs one.
 * Either way the result is a single UnitStep, which apply_to_values carries out on the data. The
 * chosen step is logged before any value is touched.
 */
#include "unit_conversion.hpp"

#include <Python.h>

#include <cmath>
#include <utility>

#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/strings.hpp"

namespace plixa::style {
namespace {

constexpr double kAirMolarMass = 28.97;     // M_air, g/mol
constexpr double kNitrogenMass = 14.0067;   // N_mass, g/mol
constexpr double kSulphurMass = 32.0065;    // S_mass, g/mol
constexpr double kMolarVolume = 24.45;      // l/mol at 25 degC and 1 atm
// One kg/m3 is 1e9 ug/m3, hence the exponent. A mixing ratio of 2e-9 kg/kg times this value is
// 2.45 ug/m3.
constexpr double kAirDensity = 1.225e9;     // ug/m3 of air (1.225 kg/m3)
constexpr double kAirColumnMass = 10000.0;  // air_column_mass, kg/m2
constexpr double kKelvinOffset = 273.15;

// molar_masses, in g/mol. Lumped tracers carry the mass of the species they
// are counted as (NOX, NOY: NO2; NHX: NH3; SOX: SO2; carbon species: C).
const std::pair<const char*, double> kMolarMasses[] = {
    {"O3", 48.0},        {"OZONE", 48.0},  {"NO", 30.006},      {"NO2", 46.0055},
    {"SO2", 64.066},     {"SO4", 96.061},  {"SO4_AS", 96.061},  {"H2SO4", 98.061},
    {"CO", 28.01},       {"NH3", 17.031},  {"HNO3", 63.0128},   {"NO3", 62.0049},
    {"NO3_AS", 62.0049}, {"NH4", 18.0385}, {"NH4_AS", 18.0385}, {"CH4", 16.04},
    {"N2O", 44.013},     {"PAN", 121.048}, {"BC", 12.011},      {"EC", 12.011},
    {"TC", 12.011},      {"NOX", 46.0055}, {"NOY", 46.0055},    {"NHX", 17.031},
    {"SOX", 64.066},     {"OC", 12.011},
};

// _lumped_mm_notes: why a lumped tracer's surrogate mass may mislead, and
// how a specification overrides it.
struct LumpedTracer {
    const char* species;
    const char* kind;       // "<species> is a lumped <kind> tracer"
    const char* surrogate;  // the species whose molar mass stands in
    // Follows directly after the word "Override" in the message, so each text has to bring its own
    // leading colon or blank.
    const char* override_text;
};

// The species must be spelled in upper case and also have a row in kMolarMasses: the note is asked
// for only after a mass was found.
constexpr LumpedTracer kLumpedTracers[] = {
    {"NOX", "NOx", "NO2",
     ": provide explicit factor via targetUNIT,unitFAC or modVAR[,op,value]|N/A in the "
     "variable spec."},
    {"NOY", "total reactive nitrogen", "NO2",
     ": e.g. 'Noy|noy,*,6.30e8|NOY|N/A' or 'Noy|noy|NOY|ppb,6.30e8'."},
    {"NHX", "reduced-nitrogen", "NH3",
     " via targetUNIT,unitFAC or modVAR[,op,value]|N/A in the spec."},
    {"SOX", "oxidised-sulphur", "SO2",
     " via targetUNIT,unitFAC or modVAR[,op,value]|N/A in the spec."},
};

// OC is handled apart from the table because its message has a different wording and prints the
// mass with three decimals instead of four. Species without a note give nullopt.
std::optional<std::string> lumped_note(const std::string& species, double mass) {
    const std::string dash = " \u2014 ";
    for (const LumpedTracer& tracer : kLumpedTracers)
        if (species == tracer.species)
            return species + " is a lumped " + tracer.kind + " tracer" + dash + tracer.surrogate +
                   " molar mass (" + format_fixed(mass, 4) + " g/mol) used as surrogate. Override" +
                   tracer.override_text;
    if (species == "OC")
        return "OC molar mass assumed as elemental carbon (" + format_fixed(mass, 3) +
               " g/mol). Actual value varies with organic composition" + dash +
               "provide explicit factor if precision matters.";
    return std::nullopt;
}

bool is_celsius(const std::string& unit) {
    for (const char* text : {"deg.C", "deg C", "degC", "degc", "\u00b0C", "C", "c"})
        if (unit == text) return true;
    return false;
}

// Python's "{:.6e}".format(value).
std::string exponent_text(double value) {
    // The buffer belongs to the Python allocator, so it is copied into a string and then released
    // with PyMem_Free.
    char* text = PyOS_double_to_string(value, 'e', 6, 0, nullptr);
    if (text == nullptr) throw py::error_already_set();
    std::string result(text);
    PyMem_Free(text);
    return result;
}

std::string pair_text(const std::string& species, const std::string& source,
                      const std::string& target) {
    return "convert_units for " + species + ": " + source + " -> " + target;
}

// The value is the same positive 273.15 in both directions and only the operation differs: 300 K
// minus the offset is 26.85 deg C.
UnitStep offset(const std::string& species, const std::string& source, const std::string& target,
                Arithmetic op) {
    log::info(pair_text(species, source, target) +
              (op == Arithmetic::add ? ", offset = +273.15" : ", offset = -273.15"));
    return {op, kKelvinOffset};
}

// The logged factor is the raw constant even when the operation is a division, so a ug/m3 to kg/kg
// conversion logs 1.225000e+09.
UnitStep factor(const std::string& species, const std::string& source, const std::string& target,
                double value, Arithmetic op = Arithmetic::multiply,
                const std::string& suffix = "") {
    log::info(pair_text(species, source, target) + ", conversion_factor = " + exponent_text(value) +
              suffix);
    return {op, value};
}

// The species' molar mass, after the note of a lumped tracer; a value error
// ending in `pair` when it has none.
double species_mass(const std::string& species, const char* pair) {
    std::optional<double> mass = molar_mass(species);
    if (!mass)
        throw py::value_error("No molar mass defined for variable '" + species + "' \u2014 " +
                              pair);
    if (auto note = lumped_note(species, *mass))
        log::info("convert_units [" + species + "]: " + *note);
    return *mass;
}

// Holds the factor twice: `value` for the C++ loops and `number`, the caller's own object, for the
// Python operator. `plain` tells apply_to_values whether the two may stand in for each other.
struct UnitFactor {
    double value = 1.0;
    py::object number = py::float_(1.0);
    bool plain = true;  // a Python float, or an int a double holds exactly
};

// `unit_fac` of a mapping `config`; 1.0 when config is no mapping or the key
// is absent or None. Anything but a finite real number is refused: it would
// silently turn every value into NaN or garbage.
UnitFactor read_unit_factor(const py::object& config) {
    UnitFactor result;
    if (!py::isinstance(config, cached_attr("collections.abc", "Mapping"))) return result;
    py::object number = config.attr("get")("unit_fac", 1.0);
    if (number.is_none()) return result;
    bool finite = false;
    // Real covers Python ints and floats and the numpy real scalars. Texts and Decimal values are
    // not Real, so `finite` stays false and they are refused below.
    if (py::isinstance(number, cached_attr("numbers", "Real"))) {
        double value;
        finite = try_as_double(number, value) && std::isfinite(value);  // not: too large
        result.value = value;
    }
    if (!finite)
        throw py::value_error("Invalid unit_fac " + py_repr(number) +
                              " in config: the unit factor must be a finite number");
    result.number = number;
    // 9007199254740992 is 2^53, up to which a double holds every integer. The exact check leaves
    // out bool, a subclass of int, while float subclasses such as numpy's float64 pass.
    result.plain = PyFloat_Check(number.ptr()) || (PyLong_CheckExact(number.ptr()) &&
                                                   std::fabs(result.value) <= 9007199254740992.0);
    return result;
}

// None counts as no unit; other non-texts fail as str.replace would.
std::string unit_text(const py::object& unit) {
    if (unit.is_none()) return "";
    return require_text(unit, "replace");
}

}  // namespace

std::string normalise_unit(std::string unit) {
    // Two different code points look like the same letter; both become "u" so that either spelling
    // compares equal.
    replace_all_in_place(unit, "\u00b5", "u");  // MICRO SIGN
    replace_all_in_place(unit, "\u03bc", "u");  // GREEK SMALL LETTER MU
    replace_all_in_place(unit, " m-3", "/m3");
    replace_all_in_place(unit, " m-2", "/m2");
    replace_all_in_place(unit, " m-1", "/m");
    replace_all_in_place(unit, " s-1", "/s");
    replace_all_in_place(unit, " kg-1", "/kg");
    // These names are replaced only when they are the entire unit, not when they occur inside a
    // longer one.
    if (unit == "millibar" || unit == "mbar") unit = "hPa";
    if (unit == "percent") unit = "%";
    replace_all_in_place(unit, "kg kg-1", "kg/kg");
    return unit;
}

// Compares exactly against upper-case names, so the caller must upper-case the species first, as
// convert_units does.
std::optional<double> molar_mass(const std::string& species) {
    for (const auto& [name, mass] : kMolarMasses)
        if (species == name) return mass;
    return std::nullopt;
}

// Expects normalised units and an upper-case species. Pairs are directional, and a pair that is
// not listed gives nullopt. A listed pair that needs a molar mass throws instead when the species
// has none.
std::optional<UnitStep> conversion_step(const std::string& source, const std::string& target,
                                        const std::string& species) {
    const std::string& s = source;
    const std::string& t = target;
    if (s == "K" && is_celsius(t)) return offset(species, s, t, Arithmetic::subtract);
    if (is_celsius(s) && t == "K") return offset(species, s, t, Arithmetic::add);
    if (s == "Pa" && t == "hPa") return factor(species, s, t, 0.01);
    if (s == "hPa" && t == "Pa") return factor(species, s, t, 100.0);
    if (s == "J/m2" && t == "kJ/m2") return factor(species, s, t, 0.001);
    if (s == "kJ/m2" && t == "J/m2") return factor(species, s, t, 1000.0);
    if (s == "ppb" && t == "ug/m3") {
        double mass = species_mass(species, "cannot convert from ppb to ug/m3");
        // Mass over molar volume turns ppb into ug/m3: for O3, 48.0 / 24.45 is about 1.963, so 50
        // ppb become about 98.2 ug/m3.
        return factor(species, s, t, mass / kMolarVolume);
    }
    if (s == "kg/kg" && t == "ug/m3") return factor(species, s, t, kAirDensity);
    // Dividing by the constant of the opposite direction avoids the extra rounding of a stored
    // reciprocal.
    if (s == "ug/m3" && t == "kg/kg") return factor(species, s, t, kAirDensity, Arithmetic::divide);
    if (s == "kg/m3" && t == "ug/m3") return factor(species, s, t, 1e9);
    if (s == "mg/m3" && t == "ug/m3") return factor(species, s, t, 1000.0);
    if (s == "ng/m3" && t == "ug/m3") return factor(species, s, t, 0.001);
    // The source counts only the mass of the nitrogen, so the values grow by the ratio of the
    // whole molecule to nitrogen: for NO2, 46.0055 / 14.0067 is about 3.2845. The sulphur case
    // below works the same way.
    if (s == "ug N/m3" && t == "ug/m3") {
        double mass = species_mass(species, "cannot convert from 'ug N/m3' to 'ug/m3'");
        return factor(species, s, t, mass / kNitrogenMass);
    }
    if (s == "ug S/m3" && t == "ug/m3") {
        double mass = species_mass(species, "cannot convert from 'ug S/m3' to 'ug/m3'");
        return factor(species, s, t, mass / kSulphurMass);
    }
    if (s == "kg/kg" && (t == "ppb" || t == "ppm")) {
        const bool ppb = t == "ppb";
        double mass = species_mass(
            species, ppb ? "cannot convert from kg/kg to ppb" : "cannot convert from kg/kg to ppm");
        // Turns a mass ratio into a mole ratio and scales it to parts per billion or million. For
        // O3, 28.97 / 48.0 * 1e9 is about 6.035e8, so 1e-7 kg/kg is about 60.4 ppb.
        double value = (kAirMolarMass / mass) * (ppb ? 1e9 : 1e6);
        return factor(
            species, s, t, value, Arithmetic::multiply,
            " (M_air=" + float_repr(kAirMolarMass) + ", M_species=" + float_repr(mass) + ")");
    }
    // Treats the mixing ratio as uniform over the air column: 0.001 kg/kg gives 10 kg/m2.
    if (s == "kg/kg" && t == "kg/m2") return factor(species, s, t, kAirColumnMass);
    return std::nullopt;
}

py::object convert_units(const py::object& data, const py::object& unit_from,
                         const py::object& unit_to, const py::object& variable,
                         const py::object& config) {
    // The factor, the unit types and the variable are all checked before the early return below,
    // so bad arguments raise even when no conversion is needed.
    UnitFactor explicit_factor = read_unit_factor(config);
    const std::string source = normalise_unit(unit_text(unit_from));
    const std::string target = normalise_unit(unit_text(unit_to));
    if (variable.is_none())
        throw py::value_error("Variable name is required for conversion involving molecular mass.");
    const std::string species = py_upper(require_text(variable, "upper"));

    // A factor other than 1 applies even when the units are equal or absent, and the unit table is
    // not consulted. A factor of exactly 1 counts as not given, so automatic conversion still goes
    // ahead.
    if (explicit_factor.value != 1.0) {
        log::info("convert_units [" + species + "]: unit_fac=" +
                  exponent_text(explicit_factor.value) + " applied for " + source + "\u2192'" +
                  (target.empty() ? "N/A" : target) + "' \u2014 auto-conversion skipped");
        return apply_to_values(data, {Arithmetic::multiply, explicit_factor.value},
                               explicit_factor.number, explicit_factor.plain);
    }
    // Returns the caller's own object, not a copy. Only the target may be "unknown"; a source of
    // that name goes on to the table, finds no pair and raises.
    if (source == target || source.empty() || target.empty() || py_lower(target) == "unknown")
        return data;

    log::info("Unit conversion: " + source + " -> " + target + " for variable '" + species + "'");
    std::optional<UnitStep> step = conversion_step(source, target, species);
    if (!step) throw py::value_error("Unsupported unit conversion: " + source + " -> " + target);
    // The number is built from the step's own value as a Python float, which is why it can be
    // declared plain.
    return apply_to_values(data, *step, py::float_(step->value), true);
}

}  // namespace plixa::style
