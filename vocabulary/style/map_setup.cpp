/*
 * Sets up cartopy maps and picks the markers of plotted series. region_map chooses a projection
 * from the region name and bounds, while plain_map stays with PlateCarree; both apply the plot
 * style, create a figure and then draw inside drawn_or_closed, which closes the figure if a step
 * fails. On success the caller receives the open figure with its axes and has to close it.
 * marker_style works without a map and reads only the constant marker table.
 */
#include "map_setup.hpp"

#include <array>
#include <utility>

#include "plixa/core/flow.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/text.hpp"

namespace plixa::style {
namespace {

// The bounds stay Python objects: they are compared by Python's rules and reach cartopy without
// conversion. Latitudes come first here, whereas set_extent wants longitudes first.
struct Box {
    py::object lat_min, lat_max, lon_min, lon_max;
};

// The four bounds by position, as given (no reordering or wrapping: a box
// across the zero meridian on 0..360 reaches the extent unchanged).
Box take_bounds(const py::object& region_bounds) {
    py::tuple items(region_bounds);
    // A wrong count is refused here, before any item is read by position.
    if (items.size() != 4)
        throw py::value_error(
            "region_bounds must hold exactly four values (lat_min, lat_max, lon_min, lon_max), "
            "got " +
            std::to_string(items.size()));
    return {items[0], items[1], items[2], items[3]};
}

// The plot style is looked up on the module when a map is set up, so that
// a style replaced there after loading is the one applied.
void apply_plot_style() { own_global("set_plixa_plot_style")(); }

// Gives the projection class, not an instance, so callers add a second pair of parentheses with
// the arguments. The borrow takes a reference of its own and leaves the cached one alone.
py::object crs(const char* projection) {
    return py::reinterpret_borrow<py::object>(cached_attr("cartopy.crs", projection));
}
py::object feature(const char* name) {
    return py::reinterpret_borrow<py::object>(cached_attr("cartopy.feature", name));
}

// The size is in inches. pyplot keeps a figure registered until it is closed, which is why a
// failed setup has to close it explicitly.
py::object new_figure(int width, int height) {
    return cached_attr("matplotlib.pyplot",
                       "figure")(py::arg("figsize") = py::make_tuple(width, height));
}

// Runs `draw()` on a figure just created; a failure closes the figure before
// it propagates, so a map that could not be set up leaves nothing open.
template <class Draw>
py::tuple drawn_or_closed(const py::object& figure, Draw draw) {
    return cleanup_on_failure(draw, [&] { cached_attr("matplotlib.pyplot", "close")(figure); });
}

py::object gridlines(const py::object& axes) {
    return axes.attr("gridlines")(py::arg("draw_labels") = true, py::arg("linewidth") = 0.5,
                                  py::arg("color") = "gray", py::arg("alpha") = 0.5,
                                  py::arg("linestyle") = "--");
}

struct Projection {
    py::object crs;
    bool fixed_extent;  // the polar view always shows the same window
    int width, height;
};

// The polar test runs first and wins over the region name: "Asia" with latitudes 20 to 75 is drawn
// polar. Without a European name the box must reach beyond 70 and start at 20 or higher, so 35 to
// 70 is not polar.
Projection choose_projection(const Box& box, const py::object& region) {
    const bool polar = text_equals(region, "Europe") || text_equals(region, "EU") ||
                       (box.lat_max > py::int_(70) && box.lat_min >= py::int_(20));
    if (polar) return {crs("NorthPolarStereo")(py::arg("central_longitude") = 15.0), true, 9, 9};
    if (text_equals(region, "Asia"))
        return {crs("AlbersEqualArea")(py::arg("central_longitude") = 120,
                                       py::arg("central_latitude") = 25),
                false, 10, 7};
    if (text_equals(region, "US"))
        return {crs("AlbersEqualArea")(py::arg("central_longitude") = -95,
                                       py::arg("central_latitude") = 37),
                false, 10, 7};
    return {crs("PlateCarree")(), false, 10, 7};
}

// Also the period of the marker cycle and, less one, the index of the smallest size.
constexpr int kMarkerCount = 10;
const std::array<std::pair<const char*, int>, kMarkerCount> kMarkers = {{
    {"o", 150},
    {"v", 90},
    {"*", 50},
    {"^", 45},
    {"X", 40},
    {"<", 35},
    {">", 35},
    {"P", 30},
    {"s", 30},
    {"D", 25},
}};

}  // namespace

// The bounds are checked and the projection chosen before the figure exists, so bad bounds raise
// with nothing to close.
py::tuple region_map(const py::object& region_bounds, const py::object& region) {
    apply_plot_style();
    const Box box = take_bounds(region_bounds);
    const Projection projection = choose_projection(box, region);
    py::object figure = new_figure(projection.width, projection.height);
    return drawn_or_closed(figure, [&] {
        py::object axes =
            figure.attr("add_subplot")(1, 1, 1, py::arg("projection") = projection.crs);
        // The polar view runs from 30 W to 45 E and from 20 N to 85 N whatever bounds were given.
        py::list extent =
            projection.fixed_extent
                ? py::list(py::make_tuple(-30, 45, 20, 85))
                : py::list(py::make_tuple(box.lon_min, box.lon_max, box.lat_min, box.lat_max));
        // The extent is in degrees, while the axes may use a projection measured in metres; naming
        // PlateCarree tells cartopy how to read the numbers.
        axes.attr("set_extent")(extent, py::arg("crs") = crs("PlateCarree")());

        py::object add = axes.attr("add_feature");
        add(feature("LAND"), py::arg("facecolor") = "lightgray");
        add(feature("OCEAN"), py::arg("facecolor") = "lightblue");
        add(feature("COASTLINE"), py::arg("linewidth") = 0.4);
        add(feature("BORDERS"), py::arg("linewidth") = 0.5, py::arg("linestyle") = ":");
        add(feature("RIVERS"), py::arg("edgecolor") = "blue", py::arg("linewidth") = 0.4);
        add(feature("LAKES"), py::arg("facecolor") = "lightblue", py::arg("edgecolor") = "black",
            py::arg("linewidth") = 0.3);

        py::object grid = gridlines(axes);
        grid.attr("top_labels") = false;
        grid.attr("right_labels") = false;
        py::dict label_style;
        label_style["size"] = 10;
        grid.attr("xlabel_style") = label_style;
        // A copy, so that a later change to one axis' label style does not reach the other.
        grid.attr("ylabel_style") = py::dict(label_style);
        return py::make_tuple(figure, axes);
    });
}

py::tuple plain_map(const py::object& region_bounds) {
    apply_plot_style();
    py::object figure = new_figure(10, 7);
    return drawn_or_closed(figure, [&] {
        py::object axes =
            figure.attr("add_subplot")(1, 1, 1, py::arg("projection") = crs("PlateCarree")());
        // The bounds are read inside the guarded step here, so a wrong count also closes the new
        // figure.
        const Box box = take_bounds(region_bounds);
        axes.attr("set_extent")(
            py::list(py::make_tuple(box.lon_min, box.lon_max, box.lat_min, box.lat_max)));

        py::object add = axes.attr("add_feature");
        add(feature("LAND"), py::arg("facecolor") = "lightgray");
        add(feature("OCEAN"), py::arg("facecolor") = "lightblue");
        add(feature("COASTLINE"));
        add(feature("BORDERS"), py::arg("linestyle") = ":");
        add(feature("RIVERS"), py::arg("edgecolor") = "blue");
        add(feature("LAKES"), py::arg("facecolor") = "lightblue");

        py::object grid = gridlines(axes);
        grid.attr("top_labels") = false;
        grid.attr("right_labels") = false;
        return py::make_tuple(figure, axes);
    });
}

// Series 3 gets "^" at size 45. Series 12 wraps to marker 2, "*", but keeps the last size, 25. The
// labels "obs" and "base" have fixed styles and leave the index unread.
py::tuple marker_style(const py::object& label, const py::object& index) {
    if (text_equals(label, "obs")) return py::make_tuple(kMarkers[0].first, kMarkers[0].second);
    if (text_equals(label, "base")) return py::make_tuple("X", kMarkers[kMarkerCount - 1].second);

    // Markers repeat after the tenth series; sizes stay at the last one.
    // Indices follow Python's list rules (a negative one counts from the end).
    auto as_index = py::reinterpret_steal<py::object>(PyNumber_Index(index.ptr()));
    // Null means the index is not an integer, a float for example; Python's error is already set
    // and is rethrown.
    if (!as_index) throw py::error_already_set();
    const long long position = as_index.cast<long long>();
    // C++ gives a negative remainder for a negative position, so ten is added before the second
    // modulo: -1 becomes 9, the last marker.
    const long long marker = ((position % kMarkerCount) + kMarkerCount) % kMarkerCount;
    long long size = position < kMarkerCount - 1 ? position : kMarkerCount - 1;
    // Position -1 becomes size index 9. From -11 down the sum is still negative, and the lookup
    // fails as a Python list of ten would.
    if (size < 0) size += kMarkerCount;
    if (size < 0) throw py::index_error("list index out of range");
    return py::make_tuple(kMarkers[marker].first, kMarkers[size].second);
}

}  // namespace plixa::style
