"""The task file of ``plixa-py``: a JSON array of task objects (one object
alone counts as a list of one), read as the station list tool reads it
(``plixa.py.extract_sites.load_config_from_json``: the same path expansion
and messages). Each task is checked here before anything runs, and becomes a
``Task``: the settings the command itself uses, and ``config``, the task
object handed to every operation (completed with the values the operations
read from it, every other key carried along unread).

Contents:
    TaskError                     a task that cannot run (message names task and key)
    TaskIndexError                a task index that names no task of the file
    read_task_file(path, index)   -> list of Task
    check_task(config, index, path) -> Task
    TIME_AVERAGES, PLOT_KINDS, DATA_FORMATS, MODEL_TYPES
"""

import json
import math
import os
import pathlib
import unicodedata
from dataclasses import dataclass, field
from datetime import datetime
from importlib import import_module

TIME_AVERAGES = ("raw", "daily", "weekly", "monthly", "annual", "mean")
PLOT_KINDS = ("map", "burden", "zonal", "meridional", "scatter", "taylor")
DATA_FORMATS = ("csv", "nc")
MODEL_TYPES = ("mod", "mod_tavg", "mod_ver0d")
_GLOBAL_REGIONS = ("GLOBE", "GLOBAL", "WORLD")


class TaskError(Exception):
    """A task that cannot run; the message names the task and what is wrong."""


class TaskIndexError(TaskError):
    """The task index of the command line names no task of the file."""


@dataclass
class Variable:
    spec: str   # the specification as the task gives it
    name: str   # its display name: the variable part of every file name


@dataclass
class Task:
    index: int
    label: str                 # "task 0 ('name')", for messages
    config: dict               # the task object, completed; passed to the operations
    start_date: datetime
    end_date: datetime
    output_base: str
    regions: list
    variables: list
    experiments: list
    time_averages: list
    save_data_format: str
    save_plot_formats: list
    plot_kinds: list
    use_mod: bool
    use_obs: bool
    use_collocation: bool
    use_station_file: bool
    mod_path: str = ""
    mod_type: str = "mod"
    model: str = "ifs"
    obs_path: str = ""
    obs_type: str = ""
    obs_version: str = "latest"
    max_workers: int = 8
    debug: bool = False
    plugins: list = field(default_factory=list)
    check_log: list = field(default_factory=list)  # log records of the checks, for the run's log

    @property
    def name(self):
        return self.config.get("name") or f"task{self.index}"


def read_task_file(path, task_index=None):
    """The tasks of the file at ``path`` (all, or the one at ``task_index``),
    each checked; raises TaskError with one clear message."""
    load = import_module("plixa.py.extract_sites").load_config_from_json
    first = task_index if task_index is not None else 0
    if task_index is not None:
        count = _reading(path, _task_count, path, load)
        if not -count <= task_index < count:
            raise TaskIndexError(f"Task index {task_index} out of range (config has {count} "
                                 f"tasks)")
    configs = {first: _reading(path, load, path, first)}
    if task_index is None:
        for index in range(1, _reading(path, _task_count, path, load)):
            configs[index] = _reading(path, load, path, index)
    return [_checked(config, index, path) for index, config in configs.items()]


def _reading(path, read, *args):
    """``read(*args)`` of the task file at ``path``, its failures as TaskError."""
    try:
        return read(*args)
    except FileNotFoundError as error:
        raise TaskError(str(error)) from None
    except UnicodeDecodeError as error:
        raise TaskError(f"{path} is not a JSON task file: {error}") from None
    # Nesting deeper than the parser goes, and numbers it cannot hold (an
    # integer of more digits than Python converts is a ValueError), are
    # malformed JSON as far as the user is concerned.
    except (ValueError, RecursionError, OverflowError) as error:
        reason = ("nested too deeply" if isinstance(error, RecursionError) else str(error))
        raise TaskError(f"{path} is not a JSON task file: {reason}") from None
    except IndexError as error:
        raise TaskError(f"{path}: {error}") from None
    except TypeError as error:
        raise TaskError(str(error)) from None
    except OSError as error:
        raise TaskError(f"Cannot read the task file {path}: {error.strerror or error}") from None


def _checked(config, index, path):
    """check_task, with a failure the checks did not foresee said in the
    same one line as the others."""
    try:
        return check_task(config, index, path)
    except TaskError:
        raise
    except Exception as error:
        raise TaskError(f"{_label(config, index)}: cannot be checked: {type(error).__name__}: "
                        f"{error}") from None


def _expanded(path):
    """A path with the station list tool's expansion: environment variables,
    then "~", then the platform's normal form."""
    return str(pathlib.Path(os.path.expanduser(os.path.expandvars(path))))


def _task_count(path, load):
    # The loader reads first: it refuses what is no task file (a device, a
    # FIFO, a file larger than 16 MB) before reading any of it.
    try:
        load(path, 0)
    except IndexError:  # an empty list of tasks
        return 0
    with open(_expanded(path)) as file:
        configs = json.load(file)
    return len(configs) if isinstance(configs, list) else 1


# ------------------------------------------------------------------ checks

def _label(config, index):
    name = config.get("name")
    return f"task {index} ('{name}')" if isinstance(name, str) and name else f"task {index}"


def _flag(config, key, default, label):
    value = config.get(key, default)
    if isinstance(value, bool):
        return value
    if isinstance(value, int) and value in (0, 1):
        return bool(value)
    raise TaskError(f"{label}: '{key}' must be true or false, not {value!r}")


def _text(config, key, default, label):
    value = config.get(key, default)
    if value is None:
        return default
    if not isinstance(value, str):
        raise TaskError(f"{label}: '{key}' must be text, not {value!r}")
    return value.strip()


def _items(config, key, default, label):
    """A list of texts given as a JSON list or as text separated by ","."""
    value = config.get(key, default)
    if value is None:
        value = default
    if isinstance(value, str):
        return [item.strip() for item in value.split(",") if item.strip()]
    if isinstance(value, list) and all(isinstance(item, str) for item in value):
        return [item.strip() for item in value if item.strip()]
    raise TaskError(f"{label}: '{key}' must be a list of texts or text separated by ',', "
                    f"not {value!r}")


def _plain_name(value, what, label):
    """Names that become parts of file names: no folder separators, no
    control characters, not "." or "..", and text that a file name can
    hold (UTF-8: no lone surrogates, as undecodable bytes arrive)."""
    if (not value or value in (".", "..") or "/" in value or "\\" in value
            or any(unicodedata.category(c) == "Cc" for c in value)):
        raise TaskError(f"{label}: {what} {value!r} must be a plain name (no '/', '\\' or "
                        f"control characters)")
    try:
        value.encode("utf-8")
    except UnicodeEncodeError:
        raise TaskError(f"{label}: {what} {value!r} is not valid UTF-8 text") from None
    return value


# ------------------------------------------------------------------ names and text

# Task keys whose text becomes part of file names, beside those checked
# where they are read (experiments, model, regions, variable names and the
# observation type).
_FILE_NAME_KEYS = ("obs_suffix", "station_basename", "mod_suffix_no_model", "mod_suffix",
                   "station_suffix", "obs_dataset_version")


def _check_names_and_text(config, index):
    """Refuses the text that could send a file elsewhere or forge a log
    line, before anything else is read: a control character (a newline
    starts a line of its own in the log) in any text of the task, its name
    included, and a name of _FILE_NAME_KEYS that is no plain name."""
    for key, value in config.items():
        for text in value if isinstance(value, list) else [value]:
            if isinstance(text, str) and any(unicodedata.category(c) == "Cc" for c in text):
                # The label would show the name, which may be the culprit.
                raise TaskError(f"task {index}: '{key}' holds a control character: {text!r}")
    label = _label(config, index)
    for key in _FILE_NAME_KEYS:
        value = config.get(key)
        if value is None or value == "":
            continue
        if not isinstance(value, str):
            raise TaskError(f"{label}: '{key}' must be text, not {value!r}")
        _plain_name(value, f"'{key}'", label)


# The years the time axes of the tables hold (nanosecond date-times).
FIRST_YEAR, LAST_YEAR = 1678, 2261


def _date(config, key, label):
    if key not in config:
        raise TaskError(f"{label}: missing required key '{key}'")
    value = config[key]
    try:
        date = datetime.strptime(value, "%Y-%m-%d")
    except (TypeError, ValueError):
        raise TaskError(f"{label}: '{key}' must be a date YYYY-MM-DD, not {value!r}") from None
    if not FIRST_YEAR <= date.year <= LAST_YEAR:
        raise TaskError(f"{label}: '{key}' {value} lies outside the years {FIRST_YEAR} to "
                        f"{LAST_YEAR} that the time axes hold")
    return date


def _folder(config, key, label):
    path = config.get(key)
    if not isinstance(path, str) or not path.strip():
        raise TaskError(f"{label}: missing required key '{key}'")
    if not os.path.isdir(path):
        raise TaskError(f"{label}: '{key}' is not an existing folder: {path}")
    return path


def _variables(config, label):
    value = config.get("variable")
    if value is None or value == "":
        return []
    specs = value if isinstance(value, list) else [value] if isinstance(value, str) else None
    if specs is None or not all(isinstance(spec, str) for spec in specs):
        raise TaskError(f"{label}: 'variable' must be text (specifications separated by ';') "
                        f"or a list of texts, not {value!r}")
    style = import_module("plixa.py.style")
    variables = []
    for text in specs:
        for spec in (part.strip() for part in text.split(";")):
            if not spec:
                continue
            try:
                parsed = style.parse_variable_spec_extended(spec)
            except ValueError as error:
                raise TaskError(f"{label}: variable specification {spec!r} does not parse: "
                                f"{error}") from None
            _fields_named(spec, parsed, label)
            name = style.extract_var_from_spec(spec)
            variables.append(Variable(spec, _plain_name(name, "variable name", label)))
    names = [variable.name for variable in variables]
    repeated = sorted({name for name in names if names.count(name) > 1})
    if repeated:
        raise TaskError(f"{label}: variable {repeated[0]!r} is named twice in 'variable'")
    return variables


def _fields_named(spec, parsed, label):
    """A model or observation field that a specification gives must name a
    variable: an empty one ("O3||") would leave the run nothing to read."""
    fields = spec.count("|") + 1
    for position, key, what in ((2, "model_var", "model"), (3, "obs_var", "observation")):
        if fields >= position and not parsed.get(key):
            raise TaskError(f"{label}: variable specification {spec!r} has an empty {what} "
                            f"field; name the {what} variable or leave the field out")


def _regions(config, label):
    known = {code.upper() for code in import_module("plixa.py.style").REGION_METADATA}
    regions = _items(config, "region", "Globe", label)
    for code in regions:
        if code.upper() not in known and code.upper() not in _GLOBAL_REGIONS:
            raise TaskError(f"{label}: unknown region {code!r} (the region codes are listed "
                            f"by plixa-extract-sites --list-regions)")
        _plain_name(code, "region", label)
    return regions or ["Globe"]


def _chosen(config, key, default, allowed, label, allow_empty=False):
    values = _items(config, key, default, label)
    for value in values:
        if value not in allowed:
            raise TaskError(f"{label}: '{key}' holds {value!r}; choose from "
                            f"{', '.join(allowed)}")
    if not values and not allow_empty:
        raise TaskError(f"{label}: '{key}' is empty")
    return values


def _plot_formats(config, label):
    from matplotlib.figure import Figure

    supported = sorted(Figure().canvas.get_supported_filetypes())
    return _chosen(config, "save_plot_formats", ["png"], supported, label)


def _mod_type(config, label):
    value = _text(config, "mod_type", "mod", label)
    if value not in MODEL_TYPES:
        raise TaskError(f"{label}: 'mod_type' holds {value!r}; choose from "
                        f"{', '.join(MODEL_TYPES)}")
    return value


def _station_radius(config, label):
    """The half width of the window of grid cells around a station: a
    number of degrees above 0 (the operations read it themselves)."""
    value = config.get("station_radius_deg", 0.5)
    if (isinstance(value, bool) or not isinstance(value, (int, float))
            or not math.isfinite(value) or value <= 0):
        raise TaskError(f"{label}: 'station_radius_deg' must be a number of degrees above 0, "
                        f"not {value!r}")


def check_task(config, index, path=None):
    """The Task of one task object (a dict), or TaskError. ``config`` is
    completed in place with the values the operations read from it."""
    _check_names_and_text(config, index)
    label = _label(config, index)
    if isinstance(config.get("mod_path"), str) and config["mod_path"]:
        config["mod_path"] = _expanded(config["mod_path"])
    start_date = _date(config, "start_date", label)
    end_date = _date(config, "end_date", label)
    if end_date < start_date:
        raise TaskError(f"{label}: 'end_date' {config['end_date']} lies before 'start_date' "
                        f"{config['start_date']}")

    output_base = config.get("output_base_name")
    if not isinstance(output_base, str) or not output_base.strip():
        raise TaskError(f"{label}: missing required key 'output_base_name'")
    if os.path.isdir(output_base) or output_base.endswith(os.sep):
        raise TaskError(f"{label}: 'output_base_name' names a folder; give a path prefix "
                        f"inside it, such as {os.path.join(output_base, 'run')}")

    experiments = [_plain_name(name, "experiment", label)
                   for name in _items(config, "experiments", [], label)]
    use_mod = _flag(config, "use_mod", bool(experiments or config.get("mod_path")), label)
    use_obs = _flag(config, "use_obs", bool(config.get("obs_path")), label)
    use_collocation = _flag(config, "use_collocation", use_mod and use_obs, label)
    use_station_file = _flag(config, "use_station_file", False, label)
    task = Task(
        index=index, label=label, config=config, start_date=start_date, end_date=end_date,
        output_base=output_base, regions=_regions(config, label),
        variables=_variables(config, label), experiments=experiments,
        time_averages=_chosen(config, "time_averages", ["daily"], TIME_AVERAGES, label),
        save_data_format=_text(config, "save_data_format", "csv", label),
        save_plot_formats=_plot_formats(config, label),
        plot_kinds=_chosen(config, "plot_type", ["map"], PLOT_KINDS, label, allow_empty=True),
        use_mod=use_mod, use_obs=use_obs, use_collocation=use_collocation,
        use_station_file=use_station_file,
        mod_type=_mod_type(config, label),
        model=_plain_name(_text(config, "model", "ifs", label), "model", label),
        obs_version=_text(config, "obs_dataset_version", "latest", label),
        debug=_flag(config, "debug", False, label),
        plugins=_items(config, "plugins", [], label))
    if task.save_data_format not in DATA_FORMATS:
        raise TaskError(f"{label}: 'save_data_format' must be one of {', '.join(DATA_FORMATS)}, "
                        f"not {task.save_data_format!r}")
    workers = config.get("max_workers", 8)
    if isinstance(workers, bool) or not isinstance(workers, int) or workers < 1:
        raise TaskError(f"{label}: 'max_workers' must be a whole number of at least 1, "
                        f"not {workers!r}")
    task.max_workers = workers
    _station_radius(config, label)

    if use_mod:
        task.mod_path = _folder(config, "mod_path", label)
        if not experiments:
            raise TaskError(f"{label}: 'use_mod' is true but 'experiments' names no experiment")
    if use_obs:
        task.obs_path = _folder(config, "obs_path", label)
        task.obs_type = _text(config, "obs_dataset_type", "", label)
        if not task.obs_type:
            raise TaskError(f"{label}: 'use_obs' is true but 'obs_dataset_type' is missing")
        _plain_name(task.obs_type, "observation type", label)
    if use_collocation and not (use_mod and use_obs):
        raise TaskError(f"{label}: 'use_collocation' needs both model data ('use_mod') and "
                        f"observations ('use_obs')")
    if use_station_file:
        station_file = config.get("station_file")
        if not isinstance(station_file, str) or not station_file:
            raise TaskError(f"{label}: 'use_station_file' is true but 'station_file' is missing")
        if not os.path.isfile(station_file):
            raise TaskError(f"{label}: 'station_file' is not an existing file: {station_file}")

    task_checks = import_module("plixa.py.evaluation.task_checks")
    task_checks.check_output_base(output_base, label)
    task.check_log = task_checks.check_catalogue(task)
    _complete_config(task)
    return task


def _complete_config(task):
    """Writes into ``config`` what the operations read from it: the switches
    the command settled, the lists in the forms the operations take, and the
    switches that the station layer requires to be present."""
    config = task.config
    config["use_mod"] = task.use_mod
    config["use_obs"] = task.use_obs
    config["use_collocation"] = task.use_collocation
    config["use_station_file"] = task.use_station_file
    config["model"] = task.model
    config["mod_type"] = task.mod_type
    # The station layer and the figures read experiments and labels as text
    # separated by ",".
    config["experiments"] = ",".join(task.experiments)
    labels = config.get("exp_labels")
    if isinstance(labels, list):
        config["exp_labels"] = ",".join(str(label) for label in labels)
    config["time_averages"] = list(task.time_averages)
    config["save_data_format"] = task.save_data_format
    config["save_plot_formats"] = list(task.save_plot_formats)
    config.setdefault("save_plot_format", ", ".join(task.save_plot_formats))
    config["plot_type"] = list(task.plot_kinds)
    config.setdefault("load_station_timeseries_obs", task.use_obs)
    config.setdefault("show_station_timeseries_obs", task.use_obs)
    config.setdefault("show_station_map", True)
    config.setdefault("show_station_timeseries_com", task.use_collocation)
