/*
 * Turns a variable's text specification into the dict of names and factors handed to the loaders.
 * prepare_var_catalog_context parses the text, lets settle_factors rewrite the VariableSpec in
 * place, and only then exports it, so the dict carries settled values. The outcome hinges on the
 * target unit: with one, the target factor stays and the model and observation factors give way;
 * without one, the target factor moves to the model.
 */
#include "var_context.hpp"

#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "style_bindings.hpp"

namespace plixa::style {
namespace {

// Matches in any letter case, so "None" and "NONE" go too; an empty name stays empty rather than
// becoming absent.
void drop_none_word(std::optional<std::string>& name) {
    if (name && !name->empty() && py_lower(*name) == "none") name.reset();
}

void clear_transforms(VariableSpec& spec) {
    spec.model.fac = 1.0;
    spec.model.op.reset();
    spec.obs.fac = 1.0;
    spec.obs.op.reset();
}

std::string subject(const VariableSpec& spec) { return "Variable '" + spec.user_var + "': "; }

}  // namespace

void settle_factors(VariableSpec& spec) {
    drop_none_word(spec.model.var);
    drop_none_word(spec.obs.var);

    const bool custom_factors = spec.model.fac != 1.0 || spec.obs.fac != 1.0;
    const std::optional<std::string>& unit = spec.target.unit;
    if (unit) {
        // The unit conversion (with its own factor, when given) replaces the
        // transforms; an operation with a factor of exactly 1 is harmless
        // and is left as written when no unit factor is given.
        if (spec.target.fac != 1.0) {
            if (custom_factors)
                log::info(subject(spec) + "Target unit '" + *unit +
                          "' with unitFAC=" + float_repr(spec.target.fac) +
                          " specified - ignoring modFAC/obsFAC, using standard unit conversion");
            clear_transforms(spec);
        } else if (custom_factors) {
            log::info(subject(spec) + "Target unit '" + *unit +
                      "' specified - ignoring modFAC/obsFAC, using standard unit conversion");
            clear_transforms(spec);
        }
        // Returns with target.fac untouched, because the block below would move it onto the model.
        return;
    }

    if (spec.target.fac != 1.0) {
        const std::string factor = format_g(spec.target.fac);
        log::info(subject(spec) + "N/A with unitFAC=" + factor +
                  " \u2014 treating as model-only factor (equivalent to modVAR,*," + factor + ")");
        // Replaces the model's own factor and operation instead of multiplying, and keeps the
        // observation side. With target.fac 1000 and model.fac 2 the model ends at 1000, and
        // target.fac goes back to 1 so the factor is held in one place.
        spec.model.fac = spec.target.fac;
        spec.model.op = "*";
        spec.target.fac = 1.0;
    }
    // Reads the fields again because custom_factors was taken before the move above; a moved
    // factor therefore logs both messages.
    if (spec.model.fac != 1.0 || spec.obs.fac != 1.0)
        log::info(subject(spec) + "No target unit specified - applying custom factors (modFAC=" +
                  format_g(spec.model.fac) + ", obsFAC=" + format_g(spec.obs.fac) +
                  ") without unit conversion");
}

py::dict prepare_var_catalog_context(const py::object& config,
                                     const std::optional<std::string>& spec_text) {
    VariableSpec spec = parse_variable_spec(spec_text);
    settle_factors(spec);

    py::dict result = variable_spec_dict(spec, "unit_to");
    py::object get = config.attr("get");
    result["obs_dataset"] = get("obs_dataset_type", get("obs_type", ""));
    result["model_name"] = get("model_name", "");
    result["mod_type"] = get("mod_type", "mod");
    return result;
}

}  // namespace plixa::style
