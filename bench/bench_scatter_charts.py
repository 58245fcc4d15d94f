"""Scatter plots: the point density, the statistics and one whole publication-
style scatter plot (without saving) against the plain numpy/scipy way, and the
time of saving one figure, side by side in one run.

    PYTHONPATH=build MPLBACKEND=Agg /usr/bin/python3 bench/bench_scatter_charts.py [pairs]
"""

import sys
import tempfile
import time
import types
from datetime import datetime
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
import scipy.stats  # noqa: E402
from mpl_toolkits.axes_grid1 import make_axes_locatable  # noqa: E402

from plixa.py import scatter_charts, style  # noqa: E402
from plixa.py.scatter_charts import _kernels  # noqa: E402


def map_module():
    """The map module's two label functions (the module itself when built)."""
    try:
        import plixa.py.map_charts  # noqa: F401
    except ImportError:
        module = types.ModuleType("plixa.py.map_charts")
        module.format_variable_name = style.format_variable_name
        module.format_unit_scientific = style.format_unit_scientific
        sys.modules["plixa.py.map_charts"] = module


def best_of(runs, function):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        result = function()
        times.append(time.perf_counter() - start)
    return min(times), result


def plain_density(ref, exp):
    counts, x_edges, y_edges = np.histogram2d(ref, exp, bins=50)
    xi = np.clip(np.searchsorted(x_edges, ref, side="right") - 1, 0, 49)
    yi = np.clip(np.searchsorted(y_edges, exp, side="right") - 1, 0, 49)
    density = counts[xi, yi]
    order = np.argsort(density)
    return ref[order], exp[order], density[order]


def plain_statistics(ref, exp):
    r = np.corrcoef(ref, exp)[0, 1]
    fit = scipy.stats.linregress(ref, exp)
    d = exp - ref
    return {"r": r, "slope": fit.slope, "intercept": fit.intercept,
            "rmse": np.sqrt(np.mean(d ** 2)), "bias": np.mean(d)}


PUBLICATION_FONTS = {"font.family": "serif", "font.size": 14, "axes.labelsize": 16,
                     "axes.titlesize": 18, "xtick.labelsize": 14, "ytick.labelsize": 14,
                     "legend.fontsize": 12}


def plain_plot(ref, exp):
    """The publication-style figure drawn with numpy/scipy/matplotlib, not saved."""
    with matplotlib.rc_context(PUBLICATION_FONTS):
        stats = plain_statistics(ref, exp)
        figure = plt.figure(figsize=(8, 8))
        axes = figure.add_subplot(111)
        joined = np.concatenate([ref, exp])
        lower, upper = np.nanpercentile(joined, 1), np.nanpercentile(joined, 99)
        magnitude = 10 ** np.floor(np.log10(upper - lower))
        lower, upper = np.floor(lower / magnitude) * magnitude, np.ceil(upper / magnitude) * magnitude
        margin = (upper - lower) * 0.05
        lower, upper = lower - margin, upper + margin
        xs, ys, density = plain_density(ref, exp)
        points = axes.scatter(xs, ys, c=density, s=20, cmap="viridis", alpha=0.6, edgecolors="none")
        bar_axes = make_axes_locatable(axes).append_axes("right", size="2.5%", pad=0.08,
                                                         axes_class=matplotlib.axes.Axes)
        bar = plt.colorbar(points, cax=bar_axes, extend="both", spacing="uniform")
        bar.set_label("Point Density", fontsize=12, fontfamily="serif")
        bar.ax.tick_params(labelsize=10)
        axes.plot([lower, upper], [lower, upper], "k--", linewidth=2, label="1:1 line", zorder=5)
        axes.plot([lower, upper], stats["slope"] * np.array([lower, upper]) + stats["intercept"],
                  "r-", linewidth=2, zorder=6,
                  label=f"Fit: y={stats['slope']:.2f}x+{stats['intercept']:.2f}")
        axes.set_xlim(lower, upper)
        axes.set_ylim(lower, upper)
        axes.set_aspect("equal", adjustable="box")
        label = f"{style.format_variable_name('NO2')} [{style.format_unit_scientific('ppb')}]"
        for setter, name in ((axes.set_xlabel, "exp1"), (axes.set_ylabel, "exp2")):
            setter(f"{name} {label}", fontsize=16, fontfamily="serif", color="#404040")
        axes.set_title(f"{style.get_readable_region_name('EU')}: Surface Scatter exp2 vs exp1\n"
                       "NO$_{2}$ (2024-01-01 to 2024-01-31, daily average)",
                       fontsize=16, fontfamily="serif", pad=15)
        axes.text(0.05, 0.95, f"N = {ref.size}\nR = {stats['r']:.3f}", transform=axes.transAxes,
                  verticalalignment="top", fontsize=12, fontfamily="serif",
                  bbox=dict(boxstyle="round", facecolor="white", alpha=0.8, edgecolor="grey",
                            linewidth=1))
        axes.grid(True, which="both", linestyle="--", linewidth=0.5, color="grey", alpha=0.3)
        axes.minorticks_on()
        axes.legend(loc="lower right", fontsize=12, framealpha=0.9)
        plt.tight_layout()
        plt.close(figure)


def our_plot(ref, exp, formats, base):
    scatter_charts._create_scatter_plot(
        ref_data=ref, exp_data=exp, ref_label="exp1", exp_label="exp2", variable="NO2",
        unit="ppb", config={}, plot_file_base=base, save_plot_formats=formats,
        publication_style=True, use_log_scale=False, use_normalized_scale=False,
        use_burden=False, region="EU", start_date=datetime(2024, 1, 1),
        end_date=datetime(2024, 1, 31), time_avg="daily")


def ratio_line(name, ours, plain):
    print(f"{name:<34} ours {ours * 1e3:9.1f} ms   numpy/scipy {plain * 1e3:9.1f} ms   "
          f"ratio {plain / ours:5.2f}x")


def main():
    pairs = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    rng = np.random.default_rng(7)
    ref = rng.gamma(3.0, 8.0, pairs)
    exp = 0.9 * ref + rng.normal(3.0, 6.0, pairs)
    print(f"{pairs} pairs")

    ours, (xs, ys, density) = best_of(5, lambda: _kernels.density_order(ref, exp))
    plain, (pxs, pys, pdensity) = best_of(5, lambda: plain_density(ref, exp))
    assert np.array_equal(density, pdensity), "densities differ"
    assert np.array_equal(np.sort(xs), np.sort(pxs))
    ratio_line("point density (50 x 50)", ours, plain)

    ours, stats = best_of(5, lambda: _kernels.pair_statistics(ref, exp))
    plain, expected = best_of(5, lambda: plain_statistics(ref, exp))
    worst = max(abs(stats[k] - v) / abs(v) for k, v in expected.items())
    ratio_line("statistics (R, fit, RMSE, bias)", ours, plain)
    print(f"{'':<34} largest relative difference {worst:.1e}")

    map_module()
    ours, _ = best_of(3, lambda: our_plot(ref, exp, [], "unused"))
    plain, _ = best_of(3, lambda: plain_plot(ref, exp))
    ratio_line("_create_scatter_plot, no saving", ours, plain)
    with tempfile.TemporaryDirectory() as folder:
        base = str(Path(folder) / "run")
        with_saving, _ = best_of(3, lambda: our_plot(ref, exp, ["png"], base))
    print(f"{'saving one png (150 dpi)':<34} {(with_saving - ours) * 1e3:9.1f} ms")


if __name__ == "__main__":
    main()
