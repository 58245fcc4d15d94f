// Variable specifications: "display|model[,op,fac]|obs[,op,fac]|unit[,fac]".
#pragma once
#include <optional>
#include <string>

namespace plixa::style {

struct Transform {
    std::optional<std::string> var;
    std::optional<std::string> op;  // "*", "+", "-" or ":" (division)
    double fac = 1.0;
};

struct TargetUnit {
    std::optional<std::string> unit;  // none: no unit conversion
    double fac = 1.0;
};

struct VariableSpec {
    std::string user_var;
    Transform model;
    Transform obs;
    TargetUnit target;
};

// The display name: the first "|" field, trimmed.
std::string display_name(const std::string& spec);

// Each raises a value error with the grammar's message on malformed input.
Transform parse_transform(const std::optional<std::string>& text);
TargetUnit parse_target_unit(const std::optional<std::string>& text);
VariableSpec parse_variable_spec(const std::optional<std::string>& spec);

// Whether a target-unit word means "no conversion" ("n/a", "none", "-", "").
bool is_no_conversion_unit(const std::string& trimmed);

}  // namespace plixa::style
