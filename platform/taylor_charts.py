"""Taylor diagrams of model experiments against observations (stand-in for
the platform module ``plixa.py.taylor_charts``).

``plot_taylor_experiments`` compares each experiment's value column of a
collocated table (``<variable>_<experiment>``) with its observation column
(``<variable>_obs``), over the rows where both hold a value: the number of
pairs, the ratio of the standard deviations (experiment over observations)
and the Pearson correlation. They are drawn as one Taylor diagram (angle
arccos of the correlation, radius the ratio, the observations at radius 1 on
the horizontal axis, arcs of equal centred RMS difference around them) and
written beside it as a CSV table.
"""

import logging
import os
import tempfile

import numpy as np
import pandas as pd
from matplotlib.figure import Figure

# The correlations marked on the angular axis.
_CORRELATION_TICKS = (0.0, 0.2, 0.4, 0.6, 0.8, 0.9, 0.95, 0.99, 1.0)
# Centred RMS differences (in units of the observations' spread) drawn as arcs.
_RMS_LEVELS = (0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0)
_STATISTICS_COLUMNS = ["experiment", "label", "n", "std_ratio", "correlation", "std_obs",
                       "std_model", "centred_rms_ratio"]


def _date_text(value):
    return value if isinstance(value, str) else value.strftime("%Y%m%d")


def _formats(config):
    """The figure formats of ``save_plot_format`` ("png, pdf"), "png" by default."""
    text = (config or {}).get("save_plot_format") or "png"
    formats = [part.strip().lstrip(".") for part in str(text).split(",")]
    return [part for part in formats if part] or ["png"]


def _label(exp_labels, experiment):
    label = exp_labels.get(experiment) if hasattr(exp_labels, "get") else None
    return str(label) if label not in (None, "") else str(experiment)


def taylor_statistics(table, variable, experiments, exp_labels=None):
    """One row per experiment that has at least two pairs with the
    observations and a spread on both sides: the columns of
    ``_STATISTICS_COLUMNS``. Standard deviations are population ones
    (``numpy.std``); the ratio and the centred RMS difference are in units of
    the observations' standard deviation. Raises ValueError when the table
    has no observation column or no experiment is left."""
    obs_column = f"{variable}_obs"
    if obs_column not in table.columns:
        raise ValueError(f"The collocated table has no observation column '{obs_column}' "
                         f"(columns: {list(table.columns)})")
    observed = pd.to_numeric(table[obs_column], errors="coerce").to_numpy(dtype=float)
    rows = []
    for experiment in experiments:
        column = f"{variable}_{experiment}"
        if column not in table.columns:
            logging.warning("Taylor diagram: no column '%s' for experiment %s; left out",
                            column, experiment)
            continue
        modelled = pd.to_numeric(table[column], errors="coerce").to_numpy(dtype=float)
        both = np.isfinite(observed) & np.isfinite(modelled)
        obs, mod = observed[both], modelled[both]
        if obs.size < 2:
            logging.warning("Taylor diagram: experiment %s has %d pair(s) with the "
                            "observations (at least 2 needed); left out", experiment, obs.size)
            continue
        std_obs, std_mod = float(np.std(obs)), float(np.std(mod))
        if std_obs == 0.0 or std_mod == 0.0:
            logging.warning("Taylor diagram: the %s of experiment %s do not vary, so their "
                            "correlation is undefined; left out",
                            "observations" if std_obs == 0.0 else "values", experiment)
            continue
        correlation = float(np.corrcoef(obs, mod)[0, 1])
        centred = (mod - mod.mean()) - (obs - obs.mean())
        rows.append({"experiment": experiment, "label": _label(exp_labels, experiment),
                     "n": int(obs.size), "std_ratio": std_mod / std_obs,
                     "correlation": correlation, "std_obs": std_obs, "std_model": std_mod,
                     "centred_rms_ratio": float(np.sqrt(np.mean(centred ** 2))) / std_obs})
    if not rows:
        raise ValueError(f"No experiment of {list(experiments)} has two or more varying pairs "
                         f"with the observations of {variable} for a Taylor diagram")
    return pd.DataFrame(rows, columns=_STATISTICS_COLUMNS)


def _draw(statistics, title):
    """The Taylor diagram: a quarter circle, or a half circle when a
    correlation is negative."""
    negative = bool((statistics["correlation"] < 0).any())
    theta_max = np.pi if negative else np.pi / 2
    r_max = max(1.5, 1.15 * float(statistics["std_ratio"].max()))
    figure = Figure(figsize=(9 if negative else 7, 6))
    axes = figure.add_subplot(projection="polar")
    axes.set_thetamin(0)
    axes.set_thetamax(np.degrees(theta_max))
    axes.set_rlim(0, r_max)
    ticks = list(_CORRELATION_TICKS)
    if negative:
        ticks = [-t for t in reversed(_CORRELATION_TICKS[1:])] + ticks
    axes.set_thetagrids(np.degrees(np.arccos(ticks)), labels=[f"{t:g}" for t in ticks])
    axes.text(theta_max / 2, r_max * 1.2, "Correlation", ha="center", va="center",
              rotation=np.degrees(theta_max / 2) - 90)
    axes.set_ylabel("Standard deviation (normalised)", labelpad=24)

    angles = np.linspace(0, theta_max, 200)
    axes.plot(angles, np.ones_like(angles), color="0.3", linestyle="--", linewidth=0.8)
    phi = np.linspace(0, np.pi, 400)
    for level in _RMS_LEVELS:
        x, y = 1 + level * np.cos(phi), level * np.sin(phi)
        radius, angle = np.hypot(x, y), np.arctan2(y, x)
        inside = (radius <= r_max) & (angle <= theta_max)
        if inside.sum() < 2:
            continue
        axes.plot(angle[inside], radius[inside], color="0.6", linestyle=":", linewidth=0.8)
        top = np.flatnonzero(inside)[len(np.flatnonzero(inside)) // 2]
        axes.text(angle[top], radius[top], f"{level:g}", color="0.45", fontsize=7)

    axes.plot([0], [1], marker="*", markersize=14, color="black", linestyle="none",
              label="OBS", clip_on=False)
    markers = "osD^v<>ph"
    for k, row in enumerate(statistics.itertuples(index=False)):
        axes.plot([np.arccos(row.correlation)], [row.std_ratio], marker=markers[k % len(markers)],
                  markersize=9, linestyle="none", label=f"{row.label} (n={row.n})",
                  clip_on=False)
    axes.legend(loc="upper right", bbox_to_anchor=(1.32, 1.08), fontsize=8, numpoints=1)
    axes.set_title(title, pad=18)
    return figure


def _replace(target, write, suffix):
    """``write(temporary)`` fills a file beside ``target``, renamed into place
    once complete; on failure the temporary file is removed."""
    descriptor, temporary = tempfile.mkstemp(dir=os.path.dirname(target) or ".",
                                             prefix=".taylor-", suffix=suffix)
    os.close(descriptor)
    try:
        write(temporary)
        os.chmod(temporary, 0o666 & ~_umask())
        os.replace(temporary, target)
    except BaseException:
        if os.path.exists(temporary):
            os.remove(temporary)
        raise


def _umask():
    current = os.umask(0)
    os.umask(current)
    return current


def plot_taylor_experiments(experiments, ref_exp, exp_labels, variable, config, output_base,
                            region, region_bounds=None, start_date=None, end_date=None,
                            time_avg=None, data_type=None, datasets_mod_by_exp=None,
                            station_timeseries_obs=None, use_collocation=False, use_burden=False,
                            debug=False):
    """Draw the Taylor diagram of ``experiments`` against the observations of
    the collocated table ``station_timeseries_obs`` and save it, in every
    format of ``config['save_plot_format']`` ("png" by default), as
    ``<output_base>_<region>_<variable>_<start>-<end>_<time_avg>_taylor.<format>``
    with its statistics in ``..._taylor.csv``. Experiments with fewer than two
    pairs are left out with a warning. With ``use_burden`` nothing is drawn:
    observations are not burdens. Returns None; raises ValueError for a table
    without observations or with no usable experiment."""
    if use_burden:
        logging.warning("Taylor diagram of %s burdens skipped: a burden diagram needs observed "
                        "burdens, which the collocated table does not hold", variable)
        return None
    if station_timeseries_obs is None:
        raise ValueError("plot_taylor_experiments needs the collocated table "
                         "(station_timeseries_obs)")
    statistics = taylor_statistics(station_timeseries_obs, variable, list(experiments or []),
                                   exp_labels or {})
    period = f"{_date_text(start_date)}-{_date_text(end_date)}"
    base = f"{output_base}_{region}_{variable}_{period}_{time_avg}_taylor"
    figure = _draw(statistics, f"{variable} against {ref_exp}, {region} {period} ({time_avg})")
    from plixa.py.map_charts import _save_figure_file

    for image_format in _formats(config):
        path = f"{base}.{image_format}"
        _save_figure_file(figure, path, format=image_format, bbox_inches="tight", dpi=150)
        logging.info("Saved Taylor diagram: %s", path)
    _replace(f"{base}.csv", lambda temporary: statistics.to_csv(temporary, index=False), ".csv")
    if debug:
        logging.debug("Taylor statistics of %s:\n%s", variable, statistics.to_string(index=False))
    return None
