"""Zonal-mean vertical sections (stand-in for the platform's section module
``plixa.py.map_charts_zonal``).

The gridded map renderer of ``plixa.py.map_charts`` reduces a multi-level
field to its zonal mean, opens the figure and hands both over with 26
keywords; ``plot_zonal_cross_section`` draws the section on that figure and
saves it. ``plixa.py.map_charts_meridional`` draws meridional sections with
the same routine (``plot_section``).

What a section shows: filled contours of the field against latitude (zonal)
or longitude (meridional) and the vertical level, the surface at the bottom
(the largest pressure or model-level number), any time steps averaged; a
colour bar labelled with the unit the field is drawn in; a title naming the
experiment, the variable and the period. A region that holds a single
latitude (zonal) or longitude (meridional) of the field, a city box on a
coarse grid, has no section: it is skipped with a warning naming the
section, and the task's other figures go on.

The horizontal axis shows the field's own coverage and nothing else:
latitudes from south to north; longitudes in the region's order, one
continuous span across the zero meridian when the box crosses it (the
points 350..359 and 0..40 of a 0..360 grid are drawn as -10..40), and a
gap wider than the grid step left blank rather than filled by the contours.
The vertical axis names its unit: the pressure coordinate's ``units``
("hPa" or "Pa"; without one, Pa when the values exceed 1100), or the kind of
model level. A difference section
(``is_diff_plot``) uses a range symmetric about zero and the configuration's
``map_colormap`` (the difference copy of the configuration carries the
difference colour map there). On a log scale the base-10 logarithm of the
positive values is shown, except for a difference, which arrives as a
difference of logarithms already. One file per format,
``<plot_file_base>.<fmt>``, at the resolution ``style.get_plot_dpi`` gives;
the figure is closed after the last format, also when drawing fails.
"""

import logging
import os

import matplotlib.pyplot as plt
import numpy as np

_VERTICAL_DIMENSIONS = ("level", "plev")
_HORIZONTAL = {"lat": ("lat", "latitude"), "lon": ("lon", "longitude")}
_CONTOUR_LEVELS = 21


def _first_present(names, candidates):
    for name in candidates:
        if name in names:
            return name
    return None


def _section_field(mod_var, mod_vals, unit_from=None, unit_to=None, should_convert_units=False,
                   variable=None, config=None):
    """The section as a DataArray of the values drawn, time averaged:
    ``mod_vals`` (the renderer's values, converted to the unit drawn) when
    they fit the field or its time mean, else the field's own values,
    converted here as the renderer converts them when it converted its own."""
    values = np.asarray(mod_vals) if mod_vals is not None else None
    if values is not None and values.shape == tuple(mod_var.shape):
        field = mod_var.copy(data=values)
        return field.mean("time") if "time" in field.dims else field
    field = mod_var.mean("time") if "time" in mod_var.dims else mod_var
    if values is not None and values.shape == tuple(field.shape):
        return field.copy(data=values)
    if should_convert_units and unit_to:
        from plixa.py import style

        converted = style.convert_units(field.copy(), unit_from, unit_to, variable, config)
        return field.copy(data=np.asarray(converted))
    return field


def _typical_step(coords):
    """The grid step of sorted coordinates: the median spacing (0 for a
    single point)."""
    steps = np.diff(coords)
    steps = steps[steps > 0]
    return float(np.median(steps)) if steps.size else 0.0


def _drawing_order(coords, along):
    """(positions, drawn coordinates) of the horizontal axis: latitudes
    ascending; longitudes starting after the widest gap of the circle, so
    that a box across the zero meridian is one continuous span, written
    from a start in [-180, 180). A longitude circle without a gap wider than
    the grid step (a global field) keeps the field's own values, ascending."""
    coords = np.asarray(coords, dtype=float)
    order = np.argsort(coords, kind="stable")
    if along == "lat" or coords.size < 2:
        return order, coords[order]
    on_circle = np.mod(coords, 360.0)
    order = np.argsort(on_circle, kind="stable")
    ring = on_circle[order]
    gaps = np.diff(np.append(ring, ring[0] + 360.0))
    widest = int(np.argmax(gaps))
    if gaps[widest] <= 1.5 * _typical_step(ring):
        order = np.argsort(coords, kind="stable")
        return order, coords[order]
    order = np.roll(order, -(widest + 1))
    start = on_circle[order[0]]
    first = np.mod(start + 180.0, 360.0) - 180.0
    return order, first + np.mod(on_circle[order] - start, 360.0)


def _blank_gaps(coords, values):
    """Coordinates and columns with a NaN column in the middle of every gap
    wider than 1.5 grid steps, so that the contours are not drawn across
    points the field does not have."""
    step = _typical_step(coords)
    if coords.size < 3 or step <= 0:
        return coords, values
    wide = np.nonzero(np.diff(coords) > 1.5 * step)[0]
    if wide.size == 0:
        return coords, values
    middles = (coords[wide] + coords[wide + 1]) / 2.0
    blank = np.full((values.shape[0], wide.size), np.nan)
    return (np.insert(coords, wide + 1, middles),
            np.insert(values, wide + 1, blank, axis=1))


def _vertical_label(field, vertical):
    """The vertical axis' label with its unit: "Pressure [hPa]" (the
    coordinate's own unit, else read from its values), or the kind of model
    level."""
    coord = field[vertical]
    unit = str(coord.attrs.get("units", "") or "").strip()
    if vertical == "plev":
        if not unit:
            levels = np.asarray(coord.values, dtype=float)
            unit = "Pa" if levels.size and np.nanmax(levels) > 1100.0 else "hPa"
        return f"Pressure [{unit}]"
    kind = str(coord.attrs.get("long_name", "") or "").strip() or "Model level"
    kind = kind[0].upper() + kind[1:]
    if unit and unit not in ("1", "~", "-", "level", "levels"):
        return f"{kind} [{unit}]"
    return kind


def _colour_range(values, symmetric):
    finite = values[np.isfinite(values)]
    if finite.size == 0:
        return -1.0, 1.0
    if symmetric:
        extent = float(np.max(np.abs(finite))) or 1.0
        return -extent, extent
    low, high = float(finite.min()), float(finite.max())
    if low == high:
        low, high = low - 0.5, high + 0.5
    return low, high


def _unit_label(style, unit_from, unit_to, should_convert_units):
    unit = unit_to if should_convert_units and unit_to else unit_from
    return style.format_unit_scientific(unit) if unit else ""


def plot_section(along, mod_var, mod_vals, ds_model, fig, exp_name, variable, config,
                 output_base, region, start_date, end_date, time_avg, data_type, obs_type,
                 use_collocation, plot_file_base, save_plot_formats, use_burden,
                 use_normalized_scale, is_diff_plot, use_log_scale, unit_from, unit_to,
                 should_convert_units, use_mod, debug=False):
    """Draw the section of ``mod_var`` against ``along`` ("lat" for zonal,
    "lon" for meridional) and the vertical level on ``fig`` and save it
    once per format; returns the names of the files written (none, with a
    warning, when the region holds fewer than two points along the axis)."""
    from plixa.py import style
    from plixa.py.map_charts import _save_figure_file

    config = config or {}
    kind = "Zonal mean" if along == "lat" else "Meridional mean"
    try:
        field = _section_field(mod_var, mod_vals, unit_from, unit_to, should_convert_units,
                               variable, config)
        vertical = _first_present(field.dims, _VERTICAL_DIMENSIONS)
        horizontal = _first_present(field.dims, _HORIZONTAL[along])
        if vertical is None or horizontal is None:
            raise ValueError(
                f"[{exp_name}] Section needs a vertical ('level' or 'plev') and a "
                f"'{along}' dimension, got {tuple(field.dims)}")
        field = field.transpose(vertical, horizontal)
        order, x = _drawing_order(field[horizontal].values, along)
        if x.size < 2:
            # A small region (a city box) may hold a single grid row: no
            # section to draw, the task's other figures go on.
            what = "latitude" if along == "lat" else "longitude"
            held = f"one {what}" if x.size == 1 else f"no {what}"
            logging.warning(
                f"[{exp_name}] Skipped the {kind.lower()} section "
                f"{os.path.basename(str(plot_file_base))}: the field holds {held} in region "
                f"{region}, a section needs at least two")
            return []
        values = np.asarray(field.values, dtype=float)[:, order]
        log_values = use_log_scale and not is_diff_plot
        if log_values:
            with np.errstate(divide="ignore", invalid="ignore"):
                values = np.where(values > 0, np.log10(values), np.nan)

        vmin, vmax = _colour_range(values, symmetric=bool(is_diff_plot))
        colormap = config.get("map_colormap", "RdBu_r" if is_diff_plot else "turbo")
        axes = fig.add_subplot(111)
        y = np.asarray(field[vertical].values, dtype=float)
        x_drawn, drawn = _blank_gaps(x, values)
        filled = axes.contourf(x_drawn, y, np.ma.masked_invalid(drawn),
                               levels=np.linspace(vmin, vmax, _CONTOUR_LEVELS), cmap=colormap,
                               extend="both")
        axes.set_xlim(x[0], x[-1])
        # The surface (largest pressure or model-level number) at the bottom.
        axes.set_ylim(np.nanmax(y), np.nanmin(y))
        axes.set_xlabel("Latitude [°]" if along == "lat" else "Longitude [°]")
        axes.set_ylabel(_vertical_label(field, vertical))

        unit = _unit_label(style, unit_from, unit_to, should_convert_units)
        name = style.format_variable_name(variable)
        factor = config.get("diff_scale_factor") if is_diff_plot else None
        label = f"{name} [{unit}]"
        if factor is not None:
            label = f"$10^{{{int(round(np.log10(factor)))}}}$ " + label
        if log_values or (is_diff_plot and use_log_scale):
            label = "log$_{10}$ " + label
        bar = fig.colorbar(filled, ax=axes)
        bar.set_label(label)

        title_name = exp_name
        if is_diff_plot:
            title_name = f"{config.get('diff_exp_name', exp_name)} - {config.get('diff_ref_name', '')}"
        period = f"{start_date:%Y-%m-%d} to {end_date:%Y-%m-%d}"
        axes.set_title(f"{style.get_readable_region_name(region)}: {kind} {name}, {title_name}\n"
                       f"({period}, {time_avg})")

        written = []
        for fmt in save_plot_formats or []:
            path = f"{plot_file_base}.{fmt}"
            _save_figure_file(fig, path, dpi=style.get_plot_dpi(config, fmt), bbox_inches="tight")
            logging.info(f"[{exp_name}] Saved {kind.lower()} section: {path}")
            written.append(path)
        return written
    finally:
        plt.close(fig)


def plot_zonal_cross_section(mod_var, mod_vals, ds_model, fig, exp_name, variable, config,
                             output_base, region, start_date, end_date, time_avg, data_type,
                             obs_type, use_collocation, plot_file_base, save_plot_formats,
                             use_burden, use_normalized_scale, is_diff_plot, use_log_scale,
                             unit_from, unit_to, should_convert_units, use_mod, debug=False):
    """Zonal-mean section of ``mod_var`` (latitude against level) on ``fig``,
    saved as ``<plot_file_base>.<fmt>`` per format."""
    return plot_section(
        "lat", mod_var=mod_var, mod_vals=mod_vals, ds_model=ds_model, fig=fig, exp_name=exp_name,
        variable=variable, config=config, output_base=output_base, region=region,
        start_date=start_date, end_date=end_date, time_avg=time_avg, data_type=data_type,
        obs_type=obs_type, use_collocation=use_collocation, plot_file_base=plot_file_base,
        save_plot_formats=save_plot_formats, use_burden=use_burden,
        use_normalized_scale=use_normalized_scale, is_diff_plot=is_diff_plot,
        use_log_scale=use_log_scale, unit_from=unit_from, unit_to=unit_to,
        should_convert_units=should_convert_units, use_mod=use_mod, debug=debug)
