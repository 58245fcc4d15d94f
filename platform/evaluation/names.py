"""File names that several stages of a run share. The station layer writes
the station series under names that the collocation pass later forms again
on its own, so the command hands the station layer the suffixes that make
the two meet; the statistics, regional-mean and matched stages read those
files back.

    period(task)                       "YYYYMMDD-YYYYMMDD"
    obs_suffix(task, region)           station part of the observation files
    model_suffix(task, region)         the collocation pass's model suffix
    obs_series_base(...)               observation station file, no extension
    model_series_base(...)             one experiment's station file
    collocated_base(...)               the collocated file

The series and collocated names are formed by the station layer's own
functions, so the command's names and the writers' and readers' cannot
drift apart.
"""

from importlib import import_module

COLLOCATED = "collocated_obs_mod"


def _stations():
    return import_module("plixa.py.stations")


def period(task):
    return f"{task.start_date:%Y%m%d}-{task.end_date:%Y%m%d}"


def obs_suffix(task, region):
    """The observation suffix: the task's ``obs_suffix``, else the
    observation type, "_" and the region."""
    return task.config.get("obs_suffix") or f"{task.obs_type}_{region}"


def model_suffix(task, region):
    """The model suffix of the collocation pass: ``mod_suffix_no_model``,
    else "tavg" (with ``use_tavg``), the region and ``station_basename``."""
    config = task.config
    if config.get("mod_suffix_no_model"):
        return config["mod_suffix_no_model"]
    tavg = "tavg" if config.get("use_tavg") else ""
    basename = config.get("station_basename") or ""
    return "_".join(part for part in (tavg, region, basename) if part)


def model_station_suffix(task, region):
    """The suffix the station layer gets for an experiment: the model name
    and the model suffix, as the collocation pass names experiment files."""
    return f"{task.model}_{model_suffix(task, region)}"


def _series_name(source, variable, tavg, task):
    return _stations()._series_name(str(source), str(variable), period(task), str(tavg))


def obs_series_base(task, region, variable, tavg):
    name = _series_name(obs_suffix(task, region), variable, tavg, task)
    return _stations()._data_file_base(str(task.output_base), name)


def model_series_base(task, region, variable, tavg, experiment):
    name = _series_name(model_station_suffix(task, region), variable, tavg, task)
    return _stations()._data_file_base(str(task.output_base), name, "mod", str(experiment))


def collocated_base(task, region, variable, tavg):
    name = f"{task.model}_{_series_name(obs_suffix(task, region), variable, tavg, task)}"
    return _stations()._data_file_base(str(task.output_base), name, COLLOCATED,
                                       "_".join(task.experiments))
