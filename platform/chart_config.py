"""Process-wide plot style of plixa figures (stand-in for the platform's
chart configuration module).

``set_plixa_plot_style()`` takes no arguments and may be called any number of
times: every call sets the same matplotlib parameters.
"""

import matplotlib as mpl

_PLIXA_STYLE = {
    "figure.facecolor": "white",
    "axes.facecolor": "white",
    "savefig.facecolor": "white",
    "axes.edgecolor": "#333333",
    "axes.grid": True,
    "grid.color": "#b0b0b0",
    "grid.linestyle": "--",
    "grid.linewidth": 0.5,
    "grid.alpha": 0.6,
    "font.family": "sans-serif",
    "font.sans-serif": ["DejaVu Sans", "Liberation Sans", "Arial", "sans-serif"],
    "font.size": 11,
    "axes.titlesize": 13,
    "axes.labelsize": 11,
    "xtick.labelsize": 10,
    "ytick.labelsize": 10,
    "legend.fontsize": 10,
    "legend.frameon": False,
    "lines.linewidth": 1.4,
}


def set_plixa_plot_style():
    """Apply the plixa figure style to matplotlib's process-wide settings."""
    mpl.rcParams.update(_PLIXA_STYLE)
