"""The stand-ins of the section modules, called as the renderer calls them."""

from datetime import datetime

import matplotlib.axes
import matplotlib.figure
import matplotlib.pyplot as plt
import numpy as np
import pytest
import xarray as xr

from plixa.py.map_charts_meridional import plot_meridional_cross_section
from plixa.py.map_charts_zonal import plot_zonal_cross_section

PLEV = [100.0, 500.0, 850.0, 1000.0]


def section(along, values=None, vertical="plev"):
    """A time x level x <along> section (the renderer keeps time when present)."""
    axis = np.linspace(-60.0, 60.0, 5) if along == "lat" else np.linspace(0.0, 350.0, 5)
    levels = PLEV if vertical == "plev" else [1.0, 60.0, 137.0, 100.0][:3]
    if values is None:
        values = np.arange(2 * len(levels) * 5, dtype=float).reshape(2, len(levels), 5) + 1.0
    return xr.DataArray(values, dims=("time", vertical, along),
                        coords={vertical: levels, along: axis}, name="O3")


def call(routine, mod_var, tmp_path, formats=("png", "pdf"), config=None, **overrides):
    keywords = dict(
        mod_var=mod_var, mod_vals=mod_var.values, ds_model=mod_var.to_dataset(),
        fig=plt.figure(figsize=(12, 8)), exp_name="A", variable="O3",
        config=config if config is not None else {}, output_base=str(tmp_path / "run"),
        region="EU", start_date=datetime(2023, 1, 1), end_date=datetime(2023, 1, 31),
        time_avg="monthly", data_type="mod", obs_type="ebas", use_collocation=False,
        plot_file_base=str(tmp_path / "run_zonal"), save_plot_formats=list(formats),
        use_burden=False, use_normalized_scale=False, is_diff_plot=False, use_log_scale=False,
        unit_from="kg/kg", unit_to="ppb", should_convert_units=True, use_mod=True, debug=False)
    keywords.update(overrides)
    assert len(keywords) == 26
    return routine(**keywords), keywords["fig"]


@pytest.fixture
def saved(monkeypatch):
    figures = []
    original = matplotlib.figure.Figure.savefig

    def savefig(figure, fname, *args, **kwargs):
        figures.append((figure, str(fname), kwargs.get("dpi")))
        return original(figure, fname, *args, **kwargs)

    monkeypatch.setattr(matplotlib.figure.Figure, "savefig", savefig)
    return figures


@pytest.mark.parametrize("routine, along, label", [
    (plot_zonal_cross_section, "lat", "Latitude [°]"),
    (plot_meridional_cross_section, "lon", "Longitude [°]"),
])
def test_a_section_is_drawn_and_saved_in_every_format(tmp_path, saved, routine, along, label):
    written, figure = call(routine, section(along), tmp_path)
    assert written == [str(tmp_path / "run_zonal.png"), str(tmp_path / "run_zonal.pdf")]
    assert all((tmp_path / name).stat().st_size > 0 for name in ("run_zonal.png", "run_zonal.pdf"))
    assert [dpi for _, _, dpi in saved] == [150, None]
    assert not plt.fignum_exists(figure.number)
    axes = figure.axes[0]
    assert axes.get_xlabel() == label
    bottom, top = axes.get_ylim()
    assert (bottom, top) == (1000.0, 100.0)  # the surface at the bottom
    assert figure.axes[1].get_ylabel() == "O$_{3}$ [ppb]"
    assert axes.get_title().splitlines()[0].endswith("mean O$_{3}$, A")


def test_difference_range_is_symmetric_with_the_configured_colour_map(tmp_path, saved,
                                                                      monkeypatch):
    colour_maps = []
    original = matplotlib.axes.Axes.contourf

    def contourf(axes, *args, **kwargs):
        colour_maps.append(kwargs.get("cmap"))
        return original(axes, *args, **kwargs)

    monkeypatch.setattr(matplotlib.axes.Axes, "contourf", contourf)
    values = np.linspace(-1.0, 3.0, 2 * 4 * 5).reshape(2, 4, 5)
    config = {"map_colormap": "PuOr", "diff_exp_name": "A", "diff_ref_name": "C",
              "diff_scale_factor": 100.0}
    _, figure = call(plot_zonal_cross_section, section("lat", values), tmp_path, formats=["png"],
                     config=config, is_diff_plot=True, exp_name="A-C")
    low, high = figure.axes[1].get_ylim()  # the colour bar spans the contour levels
    assert low == pytest.approx(-high)
    assert high == pytest.approx(np.abs(values.mean(axis=0)).max())  # time averaged first
    assert colour_maps == ["PuOr"]
    assert figure.axes[1].get_ylabel() == "$10^{2}$ O$_{3}$ [ppb]"
    assert "A - C" in figure.axes[0].get_title()


def test_log_scale_shows_logarithms_of_model_levels(tmp_path, saved):
    _, figure = call(plot_zonal_cross_section, section("lat", vertical="level",
                                                       values=np.full((2, 3, 5), 100.0)),
                     tmp_path, formats=["png"], use_log_scale=True, should_convert_units=False)
    assert figure.axes[0].get_ylim() == (137.0, 1.0)
    assert figure.axes[1].get_ylabel() == "log$_{10}$ O$_{3}$ [kg kg$^{-1}$]"


def test_a_field_without_a_vertical_dimension_is_refused_and_the_figure_closed(tmp_path):
    flat = xr.DataArray(np.ones((3, 5)), dims=("x", "lat"), name="O3")
    with pytest.raises(ValueError, match="Section needs a vertical"):
        call(plot_zonal_cross_section, flat, tmp_path)
    assert plt.get_fignums() == []


def filled_x(figure):
    """The longitudes or latitudes that the filled contours cover."""
    return np.concatenate([path.vertices[:, 0] for collection in figure.axes[0].collections
                           for path in collection.get_paths()])


def meridional(longitudes, levels=PLEV, attrs=None):
    values = np.add.outer(np.arange(len(levels), dtype=float), np.asarray(longitudes) / 100.0)
    return xr.DataArray(values[None], dims=("time", "plev", "lon"),
                        coords={"plev": ("plev", levels, attrs or {"units": "hPa"}),
                                "lon": longitudes}, name="O3")


def test_a_box_across_the_zero_meridian_is_one_span_in_the_region_order(tmp_path, saved):
    # The renderer keeps 350..359 and 0..40 of a 0..360 grid for the box 350..40.
    longitudes = np.concatenate([np.arange(0.0, 41.0), np.arange(350.0, 360.0)])
    _, figure = call(plot_meridional_cross_section, meridional(longitudes), tmp_path,
                     formats=["png"])
    assert figure.axes[0].get_xlim() == (-10.0, 40.0)
    x = filled_x(figure)
    assert x.min() >= -10.0 and x.max() <= 40.0
    # The values follow their longitudes: 355 is drawn at -5, left of 0.
    assert figure.axes[1].get_ylim()[1] >= 3.0 + 3.59


@pytest.mark.parametrize("longitudes, span", [
    (np.arange(235.0, 296.0, 2.5), (-125.0, -65.0)),       # west of 0 on a 0..360 grid
    (np.arange(60.0, 151.0, 2.0), (60.0, 150.0)),
    (np.arange(0.0, 360.0, 10.0), (0.0, 350.0)),            # a global circle keeps its values
])
def test_longitudes_are_drawn_in_their_own_span(tmp_path, saved, longitudes, span):
    _, figure = call(plot_meridional_cross_section, meridional(longitudes), tmp_path,
                     formats=["png"])
    assert figure.axes[0].get_xlim() == span


def test_no_contour_is_filled_across_a_gap_of_the_field(tmp_path, saved):
    longitudes = np.concatenate([np.arange(0.0, 11.0), np.arange(20.0, 31.0)])
    _, figure = call(plot_meridional_cross_section, meridional(longitudes), tmp_path,
                     formats=["png"])
    x = filled_x(figure)
    assert not np.any((x > 10.0) & (x < 20.0))
    assert figure.axes[0].get_xlim() == (0.0, 30.0)


@pytest.mark.parametrize("vertical, levels, attrs, label", [
    ("plev", PLEV, {"units": "hPa"}, "Pressure [hPa]"),
    ("plev", [50000.0, 85000.0, 100000.0], {"units": "Pa"}, "Pressure [Pa]"),
    ("plev", [50000.0, 85000.0, 100000.0], {}, "Pressure [Pa]"),
    ("plev", PLEV, {}, "Pressure [hPa]"),
    ("level", [1.0, 60.0, 137.0], {}, "Model level"),
    ("level", [1.0, 60.0, 137.0], {"long_name": "hybrid level", "units": "1"}, "Hybrid level"),
])
def test_the_vertical_axis_names_its_unit(tmp_path, saved, vertical, levels, attrs, label):
    field = xr.DataArray(np.ones((len(levels), 5)), dims=(vertical, "lat"),
                         coords={vertical: (vertical, levels, attrs),
                                 "lat": np.linspace(30.0, 70.0, 5)}, name="O3")
    _, figure = call(plot_zonal_cross_section, field, tmp_path, formats=["png"])
    assert figure.axes[0].get_ylabel() == label


def test_the_renderers_time_mean_values_are_the_values_drawn(tmp_path, saved):
    # The renderer hands the field with its time axis and the time mean that
    # it converted to the unit drawn (kg/kg to ug/m3 here).
    field = section("lat", values=np.full((2, 4, 5), 5e-8))
    converted = np.full((4, 5), 60.0)
    converted[0, 0] = 80.0
    _, figure = call(plot_zonal_cross_section, field, tmp_path, formats=["png"],
                     mod_vals=converted)
    low, high = figure.axes[1].get_ylim()
    assert (low, high) == pytest.approx((60.0, 80.0))


@pytest.mark.parametrize("routine, along, points, held", [
    (plot_zonal_cross_section, "lat", [48.75], "one latitude"),      # a city box, one grid row
    (plot_meridional_cross_section, "lon", [2.25], "one longitude"),
    (plot_zonal_cross_section, "lat", [], "no latitude"),
])
def test_a_region_without_a_section_is_skipped_with_a_warning(tmp_path, caplog, routine, along,
                                                              points, held):
    field = xr.DataArray(np.ones((1, len(PLEV), len(points))), dims=("time", "plev", along),
                         coords={"plev": PLEV, along: points}, name="O3")
    written, _ = call(routine, field, tmp_path, region="FR-PAR")
    assert written == []
    assert list(tmp_path.iterdir()) == []
    assert plt.get_fignums() == []
    kind = "zonal" if along == "lat" else "meridional"
    assert [(record.levelname, record.getMessage()) for record in caplog.records] == [
        ("WARNING", f"[A] Skipped the {kind} mean section run_zonal: the field holds {held} in "
                    "region FR-PAR, a section needs at least two")]


@pytest.mark.parametrize("mod_vals", [None, np.ones(3)])
def test_values_that_do_not_fit_are_converted_here_as_the_renderer_converts(tmp_path, saved,
                                                                         mod_vals):
    field = section("lat", np.full((2, 4, 5), 5e-8))
    _, figure = call(plot_zonal_cross_section, field, tmp_path, formats=["png"], mod_vals=mod_vals,
                     unit_from="kg kg-1", unit_to="ug/m3")
    assert figure.axes[1].get_ylabel() == r"O$_{3}$ [$\mu$g m$^{-3}$]"
    low, high = figure.axes[1].get_ylim()
    assert low < 61.25 < high and high - low < 2.0
