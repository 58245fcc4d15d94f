"""Colour norm of a large model field: style.calculate_color_norm (one C++
pass for the NaN-aware minimum and maximum) against the plain numpy way
(np.nanmin and np.nanmax, then the same limits and rounding).

    PYTHONPATH=build /usr/bin/python3 bench/bench_color_norm.py
"""

import sys
from pathlib import Path

import numpy as np
from matplotlib import colors

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "build"))
from plixa.py import style  # noqa: E402

from benchlib import best_of, ratio_line  # noqa: E402


def plain_norm(values, var_base, unit):
    vmin, vmax = np.nanmin(values), np.nanmax(values)
    low, high = style.get_variable_colorbar_limits(var_base, unit)
    if vmax - vmin < 0.001 and vmin > 1e-6:
        vmin, vmax = vmin * 0.8, vmax * 1.2
    vmin, vmax = max(vmin, 0.5 * low), min(vmax, 1.5 * high)
    return colors.Normalize(vmin=style.round_to_nice_value(vmin, round_up=False),
                            vmax=style.round_to_nice_value(vmax, round_up=True))


def main():
    rng = np.random.default_rng(1)
    for dtype in (np.float32, np.float64):
        field = rng.gamma(2.0, 10.0, size=(1801, 3600)).astype(dtype)
        field[rng.random(field.shape) < 0.2] = np.nan
        ours = style.calculate_color_norm(field, "NO2", "ug/m3")
        plain = plain_norm(field, "NO2", "ug/m3")
        assert (ours.vmin, ours.vmax) == (plain.vmin, plain.vmax)
        t_ours = best_of(3, lambda: style.calculate_color_norm(field, "NO2", "ug/m3"), number=20)
        t_plain = best_of(3, lambda: plain_norm(field, "NO2", "ug/m3"), number=20)
        ratio_line(f"{np.dtype(dtype).name} field, {field.size:,} values", t_ours, t_plain,
                   "numpy")


if __name__ == "__main__":
    main()
