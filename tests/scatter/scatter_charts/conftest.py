"""Shared fixtures of the scatter tests: the map module's names the scatter
plots import when they run (the real module when it is built, else a small
stand-in made from what the scatter plots rely on), small model datasets,
and a record of every figure saved."""

import importlib
import math
import sys
import types

import matplotlib.figure
from figure_files import target_of
import numpy as np
import pytest

from plixa.py import style

MAP_MODULE = "plixa.py.map_charts"


def _dates(start, end):
    return f"{start:%Y%m%d}-{end:%Y%m%d}"


def construct_map_filename(output_base, model, region, station_suffix, variable, start_date,
                           end_date, time_avg, obs_type, experiments, plot_type=None,
                           is_diff=False, use_collocation=False, use_log_scale=False,
                           use_normalized_scale=False, config=None):
    config = config or {}
    dates = _dates(start_date, end_date)
    if use_collocation or is_diff:
        if config.get("station_basename"):
            suffix = f"{region}_{config['station_basename']}"
        else:
            suffix = config.get("obs_suffix") or f"{obs_type}_{region}"
        kind = "mod_diff" if is_diff else "collocated_obs_mod"
        names = ("-".join(experiments) if is_diff and len(experiments) == 2
                 else "_".join(experiments))
        parts = [output_base, model, suffix, variable, dates, time_avg, kind, names]
    elif not experiments or (plot_type and "obs" in plot_type):
        parts = [output_base, config.get("obs_suffix") or f"{obs_type}_{region}", variable,
                 dates, time_avg]
    else:
        parts = [output_base, config.get("mod_suffix") or f"{model}_{region}", variable, dates,
                 time_avg, "mod_" + "_".join(experiments)]
    base = "_".join(str(part) for part in parts)
    if plot_type:
        base += "_" + (plot_type.replace("_diff", "") if is_diff else plot_type)
    if use_log_scale:
        base += "_log"
    if use_normalized_scale:
        base += "_scaled"
    return base


def _get_experiment_label(exp_name, config):
    if not exp_name or not config:
        return exp_name or ""
    labels, names = config.get("exp_labels", ""), config.get("experiments", "")
    if not labels or not names:
        return exp_name
    pairs = dict(zip((n.strip() for n in names.split(",")), (l.strip() for l in labels.split(","))))
    return pairs.get(exp_name, exp_name)


def calculate_unified_scaling_factor_from_data(data_arrays, variable, debug=False):
    if not data_arrays:
        return 1.0
    joined = np.concatenate([np.ravel(a) for a in data_arrays if a is not None and np.size(a)])
    joined = joined[np.isfinite(joined)]
    if joined.size == 0:
        return 1.0
    p99 = np.nanpercentile(joined, 99)
    if p99 > 0 and np.isfinite(p99):
        return 10.0 ** round(math.log10(100.0 / p99))
    return 1.0


def calculate_unified_scaling_factor_from_experiments(
        datasets_mod_by_exp, experiments, variable, station_timeseries_obs=None, config=None,
        region=None, obs_type=None, use_collocation=True, debug=False):
    if not experiments:
        return None
    arrays = []
    for experiment in experiments:
        datasets = datasets_mod_by_exp.get(experiment)
        if not datasets or variable not in datasets[0]:
            continue
        field = datasets[0][variable]
        for vertical in ("level", "plev"):
            if vertical in field.dims:
                field = field.isel({vertical: -1})
                break
        if "time" in field.dims:
            field = field.mean("time")
        arrays.append(np.asarray(field.values))
    if station_timeseries_obs is not None and variable in station_timeseries_obs:
        values = station_timeseries_obs[variable].to_numpy()
        arrays.append(values[~np.isnan(values)])
    if not arrays:
        return None
    return calculate_unified_scaling_factor_from_data(arrays, variable, debug)


def _stand_in():
    module = types.ModuleType(MAP_MODULE)
    module.construct_map_filename = construct_map_filename
    module._get_experiment_label = _get_experiment_label
    module.calculate_unified_scaling_factor_from_data = calculate_unified_scaling_factor_from_data
    module.calculate_unified_scaling_factor_from_experiments = (
        calculate_unified_scaling_factor_from_experiments)
    module.format_variable_name = style.format_variable_name
    module.format_unit_scientific = style.format_unit_scientific
    return module


@pytest.fixture
def map_charts(monkeypatch):
    """The map module as the scatter plots import it at call time."""
    try:
        return importlib.import_module(MAP_MODULE)
    except ImportError:
        module = _stand_in()
        monkeypatch.setitem(sys.modules, MAP_MODULE, module)
        return module


@pytest.fixture
def saved(monkeypatch):
    """Every figure saved through matplotlib, as (figure, file name, savefig's
    keywords plus the font family in force) in order; the figures stay
    inspectable after they are closed."""
    records = []
    original = matplotlib.figure.Figure.savefig

    def savefig(figure, fname, *args, **kwargs):
        kwargs_seen = dict(kwargs, rc_font_family=list(matplotlib.rcParams["font.family"]))
        records.append((figure, target_of(fname), kwargs_seen))
        return original(figure, fname, *args, **kwargs)

    monkeypatch.setattr(matplotlib.figure.Figure, "savefig", savefig)
    return records
