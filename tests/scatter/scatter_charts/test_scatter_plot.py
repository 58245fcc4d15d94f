import logging
from datetime import datetime

import matplotlib
import matplotlib.pyplot as plt
import numpy as np
import pytest
import scipy.stats

from plixa.py import scatter_charts as sc

NAN = np.nan


@pytest.fixture(autouse=True)
def no_figure_left(map_charts):
    plt.close("all")
    yield
    assert plt.get_fignums() == [], "a figure of the scatter plot stayed open"


def plot(tmp_path, ref, exp, **overrides):
    arguments = dict(
        ref_data=np.asarray(ref, dtype=float), exp_data=np.asarray(exp, dtype=float),
        ref_label="exp1", exp_label="exp2", variable="NO2", unit="ppb", config={},
        plot_file_base=str(tmp_path / "run_scatter"), save_plot_formats=["png"],
        publication_style=False, use_log_scale=False, use_normalized_scale=False,
        use_burden=False, region="EU", start_date=datetime(2024, 1, 1),
        end_date=datetime(2024, 1, 31), time_avg="daily")
    arguments.update(overrides)
    return sc._create_scatter_plot(**arguments)


def axes_of(saved):
    figure, _, _ = saved[-1]
    return figure.axes[0]


def box_text(axes):
    texts = [t.get_text() for t in axes.texts]
    return texts[0] if texts else None


X = [1.0, 2.0, 3.0, 4.0, 5.0]
Y = [2.0, 4.1, 5.9, 8.2, 9.8]


@pytest.mark.parametrize("use_collocation, errors, message", [
    (True, 3, "Data length mismatch in collocation mode: ref=3, exp=4"),
    (False, 1, "Data length mismatch: ref=3, exp=4"),
])
def test_length_mismatch_raises(tmp_path, caplog, use_collocation, errors, message):
    with pytest.raises(ValueError, match=message):
        plot(tmp_path, [1, 2, 3], [1, 2, 3, 4], use_collocation=use_collocation)
    logged = [r.getMessage() for r in caplog.records if r.levelno == logging.ERROR]
    assert len(logged) == errors
    assert logged[0] == "CRITICAL ERROR: Data arrays have different lengths: ref=3, exp=4"


def test_empty_arrays_skip_the_plot(tmp_path, caplog):
    assert plot(tmp_path, [], []) is False
    assert caplog.messages == ["Skipping scatter plot: insufficient data (ref=0, exp=0 points)"]
    assert list(tmp_path.iterdir()) == []


def test_plain_style_figure_and_files(tmp_path, saved, caplog):
    caplog.set_level(logging.INFO)
    assert plot(tmp_path, X, Y, save_plot_formats=["png", "pdf"]) is True
    names = [name for _, name, _ in saved]
    assert names == [str(tmp_path / "run_scatter.png"), str(tmp_path / "run_scatter.pdf")]
    assert [kw["dpi"] for _, _, kw in saved] == [150, None]
    assert all((tmp_path / n).exists() for n in ("run_scatter.png", "run_scatter.pdf"))
    axes = axes_of(saved)
    points = axes.collections[0]
    assert points.get_alpha() == 0.5 and tuple(points.get_edgecolor()[0][:3]) == (0, 0, 0)
    assert axes.get_legend() is None and len(axes.lines) == 1  # the 1:1 line only
    r = np.corrcoef(X, Y)[0, 1]
    fit = scipy.stats.linregress(X, Y)
    d = np.subtract(Y, X)
    assert box_text(axes) == (f"N = 5\nR = {r:.3f}\nSlope = {fit.slope:.3f}\n"
                              f"RMSE = {np.sqrt(np.mean(d ** 2)):.3e}\nBias = {np.mean(d):.3e}")
    assert axes.get_title() == ("Europe: Surface Scatter exp2 vs exp1\n"
                                "NO$_{2}$ (2024-01-01 to 2024-01-31, daily average)")
    assert axes.get_xlabel() == "exp1 NO$_{2}$ [ppb]"
    assert axes.get_ylabel() == "exp2 NO$_{2}$ [ppb]"
    assert [m for m in caplog.messages if m.startswith("Saved")] == [
        "Saved scatter plot: " + n for n in names]


def test_publication_style_colours_by_bin_count_densest_last(tmp_path, saved):
    rng = np.random.default_rng(3)
    ref = rng.normal(20.0, 5.0, 2000)
    exp = 0.8 * ref + rng.normal(2.0, 2.0, 2000)
    before = dict(matplotlib.rcParams)
    assert plot(tmp_path, ref, exp, publication_style=True, save_plot_formats=["png"])
    assert dict(matplotlib.rcParams) == before
    figure, name, keywords = saved[-1]
    assert name == str(tmp_path / "run_scatter_pub.png")
    assert keywords["rc_font_family"] == ["serif"]
    axes = figure.axes[0]
    points = axes.collections[0]
    density = points.get_array()
    xs, ys = points.get_offsets().T
    counts, x_edges, y_edges = np.histogram2d(ref, exp, bins=50)
    xi = np.clip(np.searchsorted(x_edges, xs, side="right") - 1, 0, 49)
    yi = np.clip(np.searchsorted(y_edges, ys, side="right") - 1, 0, 49)
    np.testing.assert_array_equal(density, counts[xi, yi])
    assert np.all(np.diff(density) >= 0) and density[-1] == counts.max()
    assert density.min() >= 1  # points in the last bins count too
    assert sorted(zip(xs, ys)) == sorted(zip(ref, exp))
    fit = scipy.stats.linregress(ref, exp)
    labels = [line.get_label() for line in axes.lines]
    assert labels == ["1:1 line", f"Fit: y={fit.slope:.2f}x+{fit.intercept:.2f}"]
    assert axes.get_legend() is not None
    assert figure.axes[1].get_ylabel() == "Point Density"


def test_constant_reference_has_no_fit_line(tmp_path, saved):
    assert plot(tmp_path, [3, 3, 3], [1, 2, 4], publication_style=True)
    axes = axes_of(saved)
    assert [line.get_label() for line in axes.lines] == ["1:1 line"]
    assert "Slope = nan" in box_text(axes) and "R = nan" in box_text(axes)


def test_slope_and_negative_intercept_label(tmp_path, saved):
    ref = np.arange(10.0)
    plot(tmp_path, ref, 0.98 * ref - 1.25, publication_style=True)
    assert axes_of(saved).lines[1].get_label() == "Fit: y=0.98x+-1.25"


@pytest.mark.parametrize("unit, ref, shifted, message", [
    ("degC", [10.0, 20.0], True,
     "Log scatter K-guard: converted degC\u2192K for log-safe scatter (mean_before=15.0\u00b0C)"),
    ("deg C", [10.0, 20.0], True,
     "Log scatter K-guard: converted degC\u2192K for log-safe scatter (mean_before=15.0\u00b0C)"),
    ("\u00b0C", [280.0, 296.0], False,
     "Log scatter K-guard: data is in K (mean=288.0), updating unit label to K"),
    ("degC", [NAN, NAN], True,
     "Log scatter K-guard: converted degC\u2192K for log-safe scatter (mean_before=nan\u00b0C)"),
])
def test_log_scale_kelvin_guard(tmp_path, saved, caplog, unit, ref, shifted, message):
    caplog.set_level(logging.INFO)
    exp = [11.0, 21.0]
    drawn = plot(tmp_path, ref, exp, unit=unit, use_log_scale=True)
    assert message in caplog.messages
    if drawn:
        axes = axes_of(saved)
        offset = 273.15 if shifted else 0.0
        xs, ys = axes.collections[0].get_offsets().T
        np.testing.assert_allclose(xs, np.log10(np.asarray(ref) + offset))
        np.testing.assert_allclose(ys, np.log10(np.asarray(exp) + offset))
        assert axes.get_xlabel().endswith("[K]")


def test_kelvin_test_reads_the_unscaled_reference(tmp_path, saved, caplog):
    caplog.set_level(logging.INFO)
    # Kelvin values scaled by 0.01 look like Celsius ones; the test sees 290.
    plot(tmp_path, [285.0, 295.0], [286.0, 296.0], unit="degC", use_log_scale=True,
         use_normalized_scale=True, unified_scale_factor=0.01)
    assert "Log scatter K-guard: data is in K (mean=290.0), updating unit label to K" in caplog.messages
    xs, _ = axes_of(saved).collections[0].get_offsets().T
    np.testing.assert_allclose(xs, np.log10([2.85, 2.95]))


def test_log_scale_keeps_positive_pairs(tmp_path, saved):
    plot(tmp_path, [2, 0, 4, NAN], [5, 3, -1, 7], use_log_scale=True)
    axes = axes_of(saved)
    np.testing.assert_allclose(axes.collections[0].get_offsets(), [[np.log10(2), np.log10(5)]])
    assert box_text(axes).startswith("N = 1\n")
    assert axes.get_xlabel() == "exp1 log$_{10}$ NO$_{2}$ [ppb]"
    assert axes.get_title().splitlines()[0].endswith(" (Log Scale)")


def test_log_scale_without_positive_pairs_skips(tmp_path, caplog):
    assert plot(tmp_path, [0, -1], [1, 2], use_log_scale=True) is False
    assert caplog.messages[-1] == "No positive values for log scale, skipping plot"


def test_linear_scale_relabels_kelvin(tmp_path, saved, caplog):
    caplog.set_level(logging.DEBUG)
    plot(tmp_path, [275.0, 285.0], [276.0, 286.0], unit="C", debug=True)
    assert "Linear scatter: data in K (mean=280.0), updating unit label from 'C' to 'K'" in caplog.messages
    assert axes_of(saved).get_xlabel() == "exp1 NO$_{2}$ [K]"


@pytest.mark.parametrize("unified, expected_factor, exponent", [
    (None, 1e10, "10"),
    (0.001, 0.001, "-3"),
    (1.0, 1.0, "0"),
])
def test_normalised_scale(tmp_path, saved, caplog, unified, expected_factor, exponent):
    caplog.set_level(logging.DEBUG)
    ref = np.linspace(1e-9, 3.2e-9, 101)
    plot(tmp_path, ref, ref, use_normalized_scale=True, unified_scale_factor=unified, debug=True)
    axes = axes_of(saved)
    np.testing.assert_allclose(axes.collections[0].get_offsets()[:, 0], ref * expected_factor)
    assert axes.get_xlabel() == f"exp1 $10^{{{exponent}}}$ NO$_{{2}}$ [ppb]"
    assert axes.get_title().splitlines()[0].endswith(" (Normalized Scale)")
    applied = f"Applied normalized scaling by {expected_factor:.2e} to both ref and exp data"
    assert applied in caplog.messages


@pytest.mark.filterwarnings("ignore:Attempting to set identical")
@pytest.mark.parametrize("publication, unified, ref, exp, limits", [
    (False, (0, 50), X, Y, (0.0, 50.0)),
    (True, None, np.arange(101.0), np.arange(101.0), (-5.0, 105.0)),
    (True, None, [5, 5, 5], [5, 5, 5], (5.0, 5.0)),
    (False, None, [3.7, 41.2], [5.0, 40.0], (1.825, 43.075)),
])
def test_axis_limits(tmp_path, saved, publication, unified, ref, exp, limits):
    plot(tmp_path, ref, exp, publication_style=publication, unified_axis_range=unified)
    figure, _, _ = saved[-1]
    line = figure.axes[0].lines[0]  # the 1:1 line runs from limit to limit
    np.testing.assert_allclose(line.get_xdata(), limits)


def test_failure_closes_the_figure(tmp_path):
    with pytest.raises(ValueError):
        plot(tmp_path, X, Y, unified_axis_range=(0, 1, 2))
    with pytest.raises(ValueError):
        plot(tmp_path, X, Y, save_plot_formats=["nosuchformat"])


@pytest.mark.parametrize("config, formats, files, dpi", [
    ({}, ["PNG"], ["run_scatter.PNG"], [150]),
    ({"plot_dpi": 72}, ["png", "svg"], ["run_scatter.png", "run_scatter.svg"], [72, None]),
    ({}, [], [], []),
])
def test_formats_and_resolution(tmp_path, saved, config, formats, files, dpi):
    assert plot(tmp_path, X, Y, config=config, save_plot_formats=formats) is True
    assert [name for _, name, _ in saved] == [str(tmp_path / f) for f in files]
    assert [kw["dpi"] for _, _, kw in saved] == dpi


def test_resolution_follows_the_configuration_not_the_argument(tmp_path, saved):
    plot(tmp_path, X, Y, publication_style=True, config={"publication_style": False})
    assert saved[-1][2]["dpi"] == 150
    assert saved[-1][1].endswith("run_scatter_pub.png")


def test_statistics_box_can_be_switched_off_and_titles_of_burden(tmp_path, saved, caplog):
    caplog.set_level(logging.DEBUG)
    plot(tmp_path, X, Y, config={"map_show_stats": False}, use_burden=True, time_avg=None,
         region="XX", debug=True)
    axes = axes_of(saved)
    assert box_text(axes) is None
    assert axes.get_title() == ("XX: Burden Scatter exp2 vs exp1\n"
                                "NO$_{2}$ (2024-01-01 to 2024-01-31, average)")
    assert caplog.messages[-1].startswith("Scatter plot statistics: R=")
