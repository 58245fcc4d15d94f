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
"""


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


def obs_series_base(task, region, variable, tavg):
    return f"{task.output_base}_{obs_suffix(task, region)}_{variable}_{period(task)}_{tavg}"


def model_series_base(task, region, variable, tavg, experiment):
    return (f"{task.output_base}_{model_station_suffix(task, region)}_{variable}_{period(task)}"
            f"_{tavg}_mod_{experiment}")


def collocated_base(task, region, variable, tavg):
    return (f"{task.output_base}_{task.model}_{obs_suffix(task, region)}_{variable}_"
            f"{period(task)}_{tavg}_collocated_obs_mod_{'_'.join(task.experiments)}")
