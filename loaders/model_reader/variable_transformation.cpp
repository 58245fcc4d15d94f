/*
 * Picks out and applies the arithmetic step a variable context asks of model data.
 * model_transformation reads the context and yields nothing when there is no operation or a unit
 * conversion takes over. Its result goes to transform_dataset once per dataset, which finds the
 * variable by name, replaces its values and then rewrites the unit label. The dataset passed in is
 * changed in place, so a second call with the same dataset applies the step again.
 */
#include "variable_transformation.hpp"

#include <vector>

#include "model_support.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/strings.hpp"

namespace plixa::model_reader {

std::optional<Transformation> model_transformation(py::handle context, py::handle var) {
    if (!given(context)) return std::nullopt;
    py::object get = context.attr("get");
    Transformation t;
    t.operation = get("model_op");
    t.factor = get("model_fac", 1.0);
    py::object unit_to = get("unit_to");
    // The words "n/a", "none" and "-" count as no target unit, as does an empty value. The
    // lower-casing makes "N/A" match too.
    const bool converts = truthy(unit_to) && !contains_name(py::make_tuple("n/a", "none", "-"),
                                                            py::str(py_lower(py_str(unit_to))));
    if (!truthy(t.operation) || converts) return std::nullopt;
    t.variable_spec = get("variable_spec");
    py::object model_var = get("model_var");
    t.var = py::reinterpret_borrow<py::object>(var);
    t.model_var = truthy(model_var) ? model_var : t.var;
    return t;
}

std::string factor_text(py::handle factor) {
    return guarded([&] { return py_str(py::str("{:g}").format(factor)); },
                   [&](const Failure&) { return py_str(factor); });
}

py::object transformation_target(py::handle ds, py::handle model_var, py::handle var) {
    py::object data_vars = ds.attr("data_vars");
    if (contains_name(data_vars, model_var)) return py::reinterpret_borrow<py::object>(model_var);
    if (contains_name(data_vars, var)) return py::reinterpret_borrow<py::object>(var);
    const std::string wanted[] = {py_str(model_var), py_str(var)};
    std::vector<std::pair<py::object, std::string>> names;
    for (py::handle name : data_vars)
        names.emplace_back(py::reinterpret_borrow<py::object>(name), py_str(name));
    // The prefix pass runs over all names before the looser one starts. With "o3" wanted and the
    // variables "pro3" and "o3_sfc", this returns "o3_sfc", although "pro3" comes first and
    // contains "o3".
    for (const auto& [name, text] : names)
        for (const std::string& w : wanted)
            if (starts_with(text, w + "_")) return name;
    for (const auto& [name, text] : names)
        for (const std::string& w : wanted)
            if (contains(text, w) || contains(w, text)) return name;
    return py::none();
}

void transform_dataset(const Transformation& t, py::handle ds, py::handle key, bool debug) {
    py::object target = transformation_target(ds, t.model_var, t.var);
    if (target.is_none()) {
        if (debug)
            log::debug("  Warning: Could not find variable to transform in dataset " + py_str(key));
        return;
    }
    py::object apply = utils_attr("apply_data_transformation");
    py::object label = utils_attr("get_transformed_unit_label");
    ds[target] = apply(ds[target], t.operation, t.factor);
    // The attributes are fetched after the assignment, so the new label lands on the array now
    // stored in the dataset.
    py::object attrs = ds[target].attr("attrs");
    py::object unit = attrs.attr("get")("units", "unknown");
    attrs["units"] = label(unit, t.operation, t.factor, py::arg("variable_spec") = t.variable_spec);
    if (debug) log::debug("  Transformed " + py_str(target) + " in dataset " + py_str(key));
}

}  // namespace plixa::model_reader
