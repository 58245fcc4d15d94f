/*
 * Computes the difference between an experiment and a reference for one variable and returns it as
 * a dataset together with the normalisation factor, or None. Both fields go the same way: the
 * variable is looked up, the reference is aligned with the experiment, and each field is averaged
 * over time and, for a burden, summed over the vertical. Dimensions, shape and coordinates must
 * then agree before a kernel subtracts the arrays cell by cell. Failures found on the way, and
 * exceptions caught by the outer function, end in a pair of None values.
 */
#include "dataset_difference.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "difference_kernels.hpp"
#include "driver_support.hpp"
#include "map_support.hpp"
#include "plixa/core/config.hpp"
#include "plixa/core/errors.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/levels.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/regions.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/levels.hpp"

namespace plixa::map_charts {
namespace {

using namespace pybind11::literals;

// The single failure result: no dataset and no factor. A successful call may also have None as its
// factor, so callers must test the first item.
py::tuple no_difference() { return py::make_tuple(py::none(), py::none()); }

std::vector<std::string> dimension_names(py::handle field) {
    std::vector<std::string> names;
    for (py::handle dim : field.attr("dims")) names.push_back(py_str(dim));
    return names;
}

// Goes through a Python tuple so that the text has Python's form; a single name reads ('lat',).
std::string tuple_text(const std::vector<std::string>& names) {
    py::list items;
    for (const std::string& name : names) items.append(name);
    return py_str(py::tuple(items));
}

// Besides its use in log messages, this text is what fields_match compares, so it must show each
// axis length in order.
std::string shape_text(const py::array& values) {
    py::list sizes;
    for (py::ssize_t axis = 0; axis < values.ndim(); ++axis) sizes.append(values.shape(axis));
    return py_str(py::tuple(sizes));
}

// A field's values summed over its vertical dimension (burden) and averaged
// over time, by the fused kernel; the remaining dimensions in their order.
struct ReducedField {
    py::array values;
    // Names the axes of `values` in the same order; the two have to be replaced together.
    std::vector<std::string> dims;
    // Dimensions the reduction took away; difference_dataset uses them to drop coordinates that no
    // longer fit.
    std::vector<std::string> removed;
};

// Moves time and the vertical to the front, flattens the rest to a count of cells and lets a
// kernel collapse the first two axes. A field (level 47, time 12, lat 90, lon 180) is reordered to
// (time, level, lat, lon) with 12 steps, 47 levels and 16200 cells, and comes back as (lat, lon).
// A null `vertical` means that levels are kept as ordinary cells.
ReducedField reduce(py::handle field, const char* vertical, const char* label) {
    ReducedField reduced{float_values(field.attr("values")), dimension_names(field), {}};
    auto axis_of = [&](const std::string& name) -> py::ssize_t {
        auto found = std::find(reduced.dims.begin(), reduced.dims.end(), name);
        return found == reduced.dims.end() ? -1 : found - reduced.dims.begin();
    };
    const py::ssize_t time_axis = axis_of("time");
    const py::ssize_t level_axis = vertical ? axis_of(vertical) : -1;
    // burden_dimension looks at the experiment alone, so a reference without that dimension is
    // first noticed here; the exception is turned into the failure result by the outer function.
    if (vertical && level_axis < 0)
        throw py::value_error(std::string("the ") + label + " field has no dimension '" + vertical +
                              "'");
    // With nothing to reduce, the values go back as they are and `removed` stays empty.
    if (time_axis < 0 && level_axis < 0) return reduced;

    // Time first, then the vertical, then the cells in their order.
    py::list order;
    std::vector<std::string> kept;
    std::vector<py::ssize_t> cell_shape;
    if (time_axis >= 0) order.append(time_axis);
    if (level_axis >= 0) order.append(level_axis);
    for (py::ssize_t axis = 0; axis < reduced.values.ndim(); ++axis) {
        if (axis == time_axis || axis == level_axis) continue;
        order.append(axis);
        kept.push_back(reduced.dims[axis]);
        cell_shape.push_back(reduced.values.shape(axis));
    }
    // Transposing alone just changes the strides. The kernels walk a plain pointer, so the data
    // must lie in memory in the new order, with cells varying fastest.
    py::array ordered = cached_attr(
        "numpy", "ascontiguousarray")(cached_attr("numpy", "transpose")(reduced.values, order));
    const std::size_t steps = time_axis >= 0 ? reduced.values.shape(time_axis) : 1;
    const std::size_t levels = level_axis >= 0 ? reduced.values.shape(level_axis) : 1;
    // Starts at 1 so that a field with no other dimension still counts as one cell.
    std::size_t cells = 1;
    for (py::ssize_t size : cell_shape) cells *= static_cast<std::size_t>(size);
    if (time_axis < 0) cell_shape.insert(cell_shape.begin(), 1);  // keeps the step axis below

    // The output takes the input's dtype, which makes the cast to T* below valid.
    py::array out(ordered.dtype(), cell_shape);
    ReductionMeans means{};
    with_floats(ordered, [&](const auto* data, std::size_t) {
        using T = std::remove_cv_t<std::remove_pointer_t<decltype(data)>>;
        // The pointer is fetched while the GIL is still held, since mutable_data reads the Python
        // array object; the kernels then work on raw memory alone.
        T* target = static_cast<T*>(out.mutable_data());
        py::gil_scoped_release release;
        // Without a time axis there is nothing to average: levels are summed for a single step,
        // and `means` stays unset and is not logged.
        if (time_axis >= 0)
            means = sum_and_average(data, steps, levels, cells, level_axis >= 0, target);
        else
            sum_levels_only(data, 1, levels, cells, target);
        return 0;
    });
    // Takes off the leading axis of length 1 that was inserted above, so the shape matches `kept`
    // again.
    if (time_axis < 0)
        out = out.reshape(std::vector<py::ssize_t>(cell_shape.begin() + 1, cell_shape.end()));
    if (time_axis >= 0)
        log::info(std::string("Time-averaged ") + label +
                  ": mean before=" + format_value(means.before, ".6e") +
                  ", after=" + format_value(means.after, ".6e"));
    if (time_axis >= 0) reduced.removed.push_back("time");
    if (level_axis >= 0) reduced.removed.push_back(vertical);
    // Values and dimensions are replaced at the very end because the steps above still read the
    // original axes through them.
    reduced.values = out;
    reduced.dims = kept;
    return reduced;
}

// The GIL is released for the scan, so the kernel may touch nothing but the raw data.
double mean_of(const py::array& values) {
    return with_floats(values, [](const auto* data, std::size_t n) {
        py::gil_scoped_release release;
        return mean_of_valid(data, n);
    });
}

// Why the coordinate values of two reduced fields differ, if they do.
std::optional<std::string> coordinate_mismatch(py::handle exp_field, py::handle ref_field,
                                               const std::vector<std::string>& dims) {
    py::handle numpy = cached_module("numpy");
    for (const std::string& dim : dims) {
        py::object a_coords = exp_field.attr("coords"), b_coords = ref_field.attr("coords");
        // A dimension that lacks coordinate values on either side cannot be compared and does not
        // count as a mismatch.
        if (!a_coords.contains(dim) || !b_coords.contains(dim)) continue;
        py::object a = numpy.attr("asarray")(a_coords[py::str(dim)].attr("values"));
        py::object b = numpy.attr("asarray")(b_coords[py::str(dim)].attr("values"));
        const bool numeric =
            truthy(numpy.attr("issubdtype")(a.attr("dtype"), numpy.attr("number"))) &&
            truthy(numpy.attr("issubdtype")(b.attr("dtype"), numpy.attr("number")));
        // Numbers may differ by rounding, as between float32 and float64 files: at 500 the
        // tolerance is about 5e-4. NaN matches NaN. Other types, such as dates or strings, have to
        // be equal exactly, as allclose works on numbers.
        const bool same = numeric
                              ? truthy(numpy.attr("allclose")(
                                    a, b, "rtol"_a = 1e-6, "atol"_a = 1e-9, "equal_nan"_a = true))
                              : truthy(numpy.attr("array_equal")(a, b));
        if (!same) return "values of '" + dim + "' differ between exp and ref";
    }
    return std::nullopt;
}

// The reference field with its vertical levels in the experiment's order,
// when both hold the same levels stored in different orders (one from the
// top down, one from the surface up); otherwise the reference as it is, and
// a real difference of levels is left to the coordinate check. A dimension
// the reduction sums over (`vertical`) keeps its order.
py::object levels_in_order_of(py::handle exp_field, py::object ref_field, const char* vertical,
                              bool debug) {
    py::handle numpy = cached_module("numpy");
    for (const std::string& dim : dimension_names(exp_field)) {
        // A summed dimension is skipped because the order of its levels does not change which
        // values enter the sum.
        if (level_kind(dim) == LevelKind::other || (vertical && dim == vertical)) continue;
        py::object a_coords = exp_field.attr("coords"), b_coords = ref_field.attr("coords");
        if (!a_coords.contains(dim) || !b_coords.contains(dim)) continue;
        py::object a = numpy.attr("asarray")(a_coords[py::str(dim)].attr("values"));
        py::object b = numpy.attr("asarray")(b_coords[py::str(dim)].attr("values"));
        // Reordering needs numeric one-dimensional levels of equal length, and at least two of
        // them; with anything else the reference stays as it is along this dimension.
        if (a.attr("ndim").cast<int>() != 1 || b.attr("ndim").cast<int>() != 1 ||
            py::len(a) != py::len(b) || py::len(a) < 2 ||
            !truthy(numpy.attr("issubdtype")(a.attr("dtype"), numpy.attr("number"))) ||
            !truthy(numpy.attr("issubdtype")(b.attr("dtype"), numpy.attr("number"))))
            continue;
        auto close = [&](py::handle x, py::handle y) {
            return truthy(numpy.attr("allclose")(x, y, "rtol"_a = 1e-6, "atol"_a = 1e-9));
        };
        // Levels that already agree in place need no reordering.
        if (close(a, b)) continue;
        // position i of the experiment's levels is position order[i] of the reference's
        py::object a_rank = numpy.attr("argsort")(numpy.attr("argsort")(a, "kind"_a = "stable"));
        // The double argsort gives each experiment level its rank, and the sorted reference
        // positions are then read at those ranks. For a = [1000, 500, 100] and b = [100, 500,
        // 1000] the ranks are [2, 1, 0], b sorts as [0, 1, 2], and the order is [2, 1, 0], which
        // turns b into a.
        py::object order = numpy.attr("argsort")(b, "kind"_a = "stable")[a_rank];
        py::object reordered = b[order];
        // Equal length does not prove equal levels. If the reordered values still differ, the sets
        // differ, and the field must not be shuffled.
        if (!close(reordered, a)) continue;
        py::dict positions;
        positions[py::str(dim)] = order;
        // isel moves data and coordinates together, so values stay with their levels. It returns a
        // new field, and the reference dataset keeps its order.
        ref_field = ref_field.attr("isel")(positions);
        if (debug) log::debug("Levels of ref put in the order of exp along '" + dim + "'");
    }
    return ref_field;
}

// The two reduced fields in one float type (the wider of the two).
void common_type(py::array& a, py::array& b) {
    // The kernels read both arrays through one element type, so a float32 and a float64 field
    // cannot be passed together. Mixed input is widened to contiguous doubles; if the types agree,
    // both arrays are left alone.
    if (is_float32_array(a) == is_float32_array(b)) return;
    a = py::array_t<double, py::array::c_style | py::array::forcecast>(a);
    b = py::array_t<double, py::array::c_style | py::array::forcecast>(b);
}

py::object difference_dataset(py::handle exp_dataset, py::handle exp_field, const std::string& name,
                              const ReducedField& reduced, const py::array& values,
                              py::handle exp_name, py::handle ref_name) {
    // A coordinate is kept when none of its dimensions was reduced. After a time average a
    // coordinate along time goes, as does one on (time, lat), while scalar coordinates stay.
    // Keeping the others would make DataArray reject them, as their dimensions are gone.
    py::dict coords;
    for (auto item : exp_field.attr("coords").attr("items")()) {
        auto pair = py::reinterpret_borrow<py::tuple>(item);
        bool keeps = true;
        for (py::handle dim : pair[1].attr("dims"))
            keeps = keeps && std::find(reduced.removed.begin(), reduced.removed.end(),
                                       py_str(dim)) == reduced.removed.end();
        if (keeps) coords[pair[0]] = pair[1];
    }
    py::list dims;
    for (const std::string& dim : reduced.dims) dims.append(dim);
    py::object difference = cached_attr("xarray", "DataArray")(
        values, "dims"_a = py::tuple(dims), "coords"_a = coords, "name"_a = name);
    // The shallow copy shares the data of the other variables with the experiment's dataset;
    // assigning the difference replaces the variable in the copy alone.
    py::object copy = exp_dataset.attr("copy")("deep"_a = false);
    copy[py::str(name)] = difference;
    const std::string exp = text(exp_name), ref = text(ref_name);
    py::object attrs = copy.attr("attrs");
    attrs["experiment"] = exp + "-" + ref;
    attrs["diff_exp"] = exp_name;
    attrs["diff_ref"] = ref_name;
    attrs["history"] = "Difference computed: " + exp + " - " + ref;
    return copy;
}

// The reduced reference at the level its map draws (the configuration's
// model_level, else the surface), from which the normalised scale's factor
// comes; the values as they are without a vertical dimension.
py::array drawn_level(py::handle field, const ReducedField& reduced, py::handle config,
                      bool debug) {
    // "plev" is tried first, and the first dimension found decides the result.
    for (const char* dim : {"plev", "level"}) {
        auto found = std::find(reduced.dims.begin(), reduced.dims.end(), dim);
        if (found == reduced.dims.end()) continue;
        py::object model_level =
            ConfigView(config).given() ? ConfigView(config).get("model_level") : py::none();
        const std::size_t index =
            level_position(field, dim, model_level, debug, module_attr("get_surface_level_index"));
        // Taking a single index removes the vertical axis, so the factor is derived from one
        // horizontal slice instead of the whole column.
        return cached_attr("numpy", "take")(reduced.values, index,
                                            "axis"_a = found - reduced.dims.begin());
    }
    return reduced.values;
}

// The model-side catalogue entry of the variable (looked up at the time
// of each use, as the names and units need it).
py::object variable_mapping(py::handle var_spec) {
    return style_name("get_var_catalog")("data_type"_a = "mod", "region"_a = py::none(),
                                         "variable"_a = var_spec);
}

// The name under which both datasets hold the variable: its own, else its
// mapped name; none (logged) when they do not both hold either.
std::optional<py::object> shared_variable_name(py::handle exp_dataset, py::handle ref_dataset,
                                               py::handle variable, py::handle var_spec,
                                               bool debug) {
    py::object name = py::reinterpret_borrow<py::object>(variable);
    // Both datasets must hold the same name. If one has the variable's own name and the other just
    // the mapped one, the lookup fails.
    if (!(exp_dataset.contains(name) && ref_dataset.contains(name))) {
        // Without a mapped name the lookup falls back to the variable itself, which then fails the
        // next test as well.
        py::object mapped = variable_mapping(var_spec).attr("get")("mapped_name", variable);
        if (!(exp_dataset.contains(mapped) && ref_dataset.contains(mapped))) {
            log::error("Variable " + text(variable) + " or " + text(mapped) +
                       " not found in both datasets");
            if (debug) {
                log::debug("Exp vars: " + text(py::list(exp_dataset.attr("data_vars"))));
                log::debug("Ref vars: " + text(py::list(ref_dataset.attr("data_vars"))));
            }
            return std::nullopt;
        }
        name = mapped;
    }
    if (debug) log::debug("Using variable name: " + text(name));
    return name;
}

// The vertical dimension a burden difference sums over ("level", else
// "plev"); false (logged) when the field has neither.
bool burden_dimension(py::handle exp_field, const char*& vertical) {
    // Sets `vertical` to a string literal, so the pointer stays valid for the caller, and leaves
    // it untouched when false is returned. "level" wins if the field has both dimensions.
    py::object dims = exp_field.attr("dims");
    if (dims.contains("level")) {
        vertical = "level";
        log::info("Burden diff: summing over " + text(exp_field.attr("sizes")["level"]) +
                  " vertical levels");
    } else if (dims.contains("plev")) {
        vertical = "plev";
        log::info("Burden diff: summing over " + text(exp_field.attr("sizes")["plev"]) +
                  " pressure levels");
    } else {
        log::warning("Burden mode requested but no vertical dimension found. Available: " +
                     text(dims));
        return false;
    }
    return true;
}

// Whether the two reduced fields have the same dimensions, shape and
// coordinate values (a mismatch logged).
bool fields_match(py::handle exp_field, py::handle ref_field, const ReducedField& exp_reduced,
                  const ReducedField& ref_reduced) {
    // The order of the names counts too: (lat, lon) against (lon, lat) is a mismatch, since the
    // kernels pair values by position.
    if (exp_reduced.dims != ref_reduced.dims) {
        log::error("Dimension mismatch: exp=" + tuple_text(exp_reduced.dims) +
                   ", ref=" + tuple_text(ref_reduced.dims));
        return false;
    }
    if (shape_text(exp_reduced.values) != shape_text(ref_reduced.values)) {
        log::error("Shape mismatch: exp=" + shape_text(exp_reduced.values) +
                   ", ref=" + shape_text(ref_reduced.values));
        return false;
    }
    // Comes after the shape test because comparing coordinates element by element needs equal
    // lengths.
    if (auto mismatch = coordinate_mismatch(exp_field, ref_field, exp_reduced.dims)) {
        log::error("Coordinate mismatch: " + *mismatch);
        return false;
    }
    return true;
}

// Burden columns of a mixing ratio (kg/kg) in kg/m2, before their
// logarithms are taken; other units as they are.
void burden_columns_in_kg_m2(py::array& a, py::array& b, py::handle variable, py::handle var_spec,
                             bool debug) {
    // Replaces both arrays through the references, so the caller goes on with the converted
    // columns. The unit comes from the catalogue entry and not from the dataset.
    py::object unit = style_name("get_unit_from_mapping")(variable_mapping(var_spec), "mod");
    if (!text_equals(unit, "kg/kg")) return;
    const double before_exp = mean_of(a), before_ref = mean_of(b);
    log::debug("Burden log diff BEFORE conversion: mean_exp=" + format_value(before_exp, ".6e") +
               ", mean_ref=" + format_value(before_ref, ".6e"));
    auto convert = [&](const py::array& values) -> py::array {
        return float_values(module_attr("convert_units")(
            values, "unit_from"_a = "kg/kg", "unit_to"_a = "kg/m2", "variable"_a = variable));
    };
    a = convert(a);
    b = convert(b);
    const double after_exp = mean_of(a), after_ref = mean_of(b);
    log::debug("Burden log diff AFTER conversion: mean_exp=" + format_value(after_exp, ".6e") +
               ", mean_ref=" + format_value(after_ref, ".6e"));
    // The logged factor is the mean after conversion over the mean before: 0.002 turning into 20
    // is shown as "10000.0x".
    log::info(
        "Burden log diff conversion factors: exp=" + format_value(after_exp / before_exp, ".1f") +
        "x, ref=" + format_value(after_ref / before_ref, ".1f") + "x");
    if (debug)
        log::debug("Burden log diff: converted " + text(unit) + " \u2192 kg/m2 before taking log");
}

// An empty array of a's type and shape, for a kernel's results.
py::array like(const py::array& a) {
    // The contents are uninitialised, so the kernel that receives the array has to write each
    // element.
    return py::array(a.dtype(), std::vector<py::ssize_t>(a.shape(), a.shape() + a.ndim()));
}

// log10(a) - log10(b), with the means of the logarithms logged.
py::array log_difference_of(py::array a, py::array b, DifferenceSummary& summary) {
    // The arrays are passed by value, so widening them here rebinds the local handles and leaves
    // the caller's arrays as they were.
    common_type(a, b);
    py::array out = like(a);
    LogDifferenceSummary logs{};
    with_floats(a, [&](const auto* exp_values, std::size_t n) {
        using T = std::remove_cv_t<std::remove_pointer_t<decltype(exp_values)>>;
        // The cast holds only because common_type gave both arrays one type; that b has as many
        // elements as a was settled by fields_match.
        const T* ref_values = static_cast<const T*>(b.data());
        T* target = static_cast<T*>(out.mutable_data());
        py::gil_scoped_release release;
        logs = log_difference(exp_values, ref_values, n, target);
        return 0;
    });
    summary = logs.difference;
    log::info("Burden log diff: mean(log10(exp))=" + format_value(logs.mean_log_exp, ".3f") +
              ", mean(log10(ref))=" + format_value(logs.mean_log_ref, ".3f"));
    // Over the same cells, the mean of the differences equals the difference of the means, so the
    // two logged numbers can be checked against each other: means of -3.0 and -3.2 give an
    // expected 0.200.
    log::info("Burden log diff: mean(diff)=" + format_value(summary.mean, ".3f") +
              ", expected=" + format_value(logs.mean_log_exp - logs.mean_log_ref, ".3f"));
    return out;
}

// (a - b) * scale.
py::array scaled_difference_of(py::array a, py::array b, double scale, DifferenceSummary& summary) {
    // Must come before the output is created, since `like` copies the type of a, and before b is
    // read through a's element type.
    common_type(a, b);
    py::array out = like(a);
    with_floats(a, [&](const auto* exp_values, std::size_t n) {
        using T = std::remove_cv_t<std::remove_pointer_t<decltype(exp_values)>>;
        const T* ref_values = static_cast<const T*>(b.data());
        T* target = static_cast<T*>(out.mutable_data());
        py::gil_scoped_release release;
        summary = scaled_difference(exp_values, ref_values, n, scale, target);
        return 0;
    });
    return out;
}

py::tuple compute(py::handle datasets_exp, py::handle datasets_ref, py::handle variable,
                  py::handle exp_name, py::handle ref_name, bool log_scale, bool normalized,
                  bool burden, bool debug, py::handle config) {
    // Read: the variable in both first datasets, reduced alike.
    const std::string exp = text(exp_name), ref = text(ref_name);
    // Only the first dataset on each side is used; an empty sequence raises here and ends in the
    // failure result.
    py::object exp_dataset = datasets_exp[py::int_(0)];
    py::object ref_dataset = datasets_ref[py::int_(0)];
    // The catalogue is searched with the configuration's var_spec if there is one, while
    // `variable` remains the name looked for in the datasets.
    py::object var_spec = ConfigView(config).given() ? ConfigView(config).get("var_spec", variable)
                                                     : py::reinterpret_borrow<py::object>(variable);
    std::optional<py::object> name =
        shared_variable_name(exp_dataset, ref_dataset, variable, var_spec, debug);
    if (!name) return no_difference();
    py::object exp_field = exp_dataset[*name], ref_field = ref_dataset[*name];

    const char* vertical = nullptr;
    // An unsummed field drawn as a burden difference would mislead.
    if (burden && !burden_dimension(exp_field, vertical)) return no_difference();
    // The reference is aligned before the reduction because fields_match later compares dimension
    // names and coordinate values position by position.
    ref_field = levels_in_order_of(exp_field, with_horizontal_names_of(exp_field, ref_field),
                                   vertical, debug);
    // Both fields are reduced over the same vertical dimension, the one found in the experiment.
    ReducedField exp_reduced = reduce(exp_field, vertical, "exp");
    ReducedField ref_reduced = reduce(ref_field, vertical, "ref");
    if (!fields_match(exp_field, ref_field, exp_reduced, ref_reduced)) return no_difference();

    // Compute: the difference on its scale.
    py::array a = exp_reduced.values, b = ref_reduced.values;
    py::object factor = py::none();
    py::array out;
    DifferenceSummary summary{};
    // The log scale takes precedence: if `normalized` is set as well, no scaling is applied and
    // the returned factor stays None.
    if (log_scale) {
        if (burden) burden_columns_in_kg_m2(a, b, variable, var_spec, debug);
        out = log_difference_of(a, b, summary);
        if (debug) log::debug("Log difference computed: log10(" + exp + ") - log10(" + ref + ")");
    } else {
        double scale = 1.0;
        if (normalized) {
            // A burden has already lost its vertical axis, so the whole reduced reference serves;
            // otherwise the factor comes from the level that is drawn.
            py::array reference = burden ? b : drawn_level(ref_field, ref_reduced, config, debug);
            factor = module_attr("_get_scaling_factor_for_normalization")(reference, variable,
                                                                          "debug"_a = debug);
            // One factor, derived from the reference, multiplies the difference of both fields:
            // with 1e9, values of 3e-9 and 2e-9 give 1.0. It is returned too, so that the scale
            // can be undone or labelled.
            scale = as_double(factor);
        }
        out = scaled_difference_of(a, b, scale, summary);
        if (normalized && debug)
            log::debug("Normalized difference computed: (" + exp + " - " + ref + ") * " +
                       format_value(scale, ".2e"));
    }
    // `summary` was filled by whichever kernel ran, so the range refers to the final scale,
    // logarithmic or multiplied.
    if (debug)
        log::debug("Difference computed: shape=" + shape_text(out) + ", range=[" +
                   format_value(summary.min, ".3e") + ", " + format_value(summary.max, ".3e") +
                   "], mean=" + format_value(summary.mean, ".3e"));

    // Write: the difference as a copy of the experiment's dataset.
    return py::make_tuple(difference_dataset(exp_dataset, exp_field, text(*name), exp_reduced, out,
                                             exp_name, ref_name),
                          factor);
}

}  // namespace

py::tuple compute_dataset_difference(py::handle datasets_exp, py::handle datasets_ref,
                                     py::handle variable, py::handle exp_name, py::handle ref_name,
                                     bool log_scale, bool normalized, bool burden, bool verbose,
                                     py::handle config) {
    if (verbose)
        log::debug(std::string("Computing difference") + (log_scale ? " (log scale)" : "") +
                   (normalized ? " (normalized scale)" : "") + ": " + text(exp_name) + " - " +
                   text(ref_name) + " for variable " + text(variable));
    // An exception inside compute does not reach the caller: it is logged with both experiment
    // names, and the pair of None values is returned. The traceback is printed in verbose mode
    // alone, the same flag that compute receives as `debug`.
    return guarded(
        [&] {
            return compute(datasets_exp, datasets_ref, variable, exp_name, ref_name, log_scale,
                           normalized, burden, verbose, config);
        },
        [&](const Failure& failure) {
            log::error("Error computing difference " + text(exp_name) + " - " + text(ref_name) +
                       ": " + failure.message());
            if (verbose) print_traceback(failure.value);
            return no_difference();
        });
}

}  // namespace plixa::map_charts
