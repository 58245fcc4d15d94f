"""The checks of a task against what lies outside the task file, made
before anything runs: its output folder can be made and written (tried,
and what the try made is removed again), and the catalogue has the model's
table, knows the observation type and a unit for each variable from which
the unit conversion reaches the target unit.

    check_output_base(output_base, label)   -> None, or TaskError
    check_catalogue(task)                    -> the log records of the lookups

The catalogue's lookups log as they go (the tables they load, the GHOST
integration); those records are kept, not shown, and the run writes them
into its log when it starts, where they would have been written without
the check.
"""

import errno
import logging
import os
import tempfile
from contextlib import contextmanager
from importlib import import_module

from .tasks import TaskError

# Target units that ask for no conversion.
_NO_CONVERSION = ("", "n/a", "none", "-", "unknown")


# ------------------------------------------------------------ output base

def _limit(folder, name, fallback):
    try:
        return os.pathconf(folder, name)
    except (OSError, ValueError):
        return fallback


def _existing_ancestor(folder):
    while not os.path.exists(folder):
        parent = os.path.dirname(folder)
        if parent == folder:
            break
        folder = parent
    return folder


def check_output_base(output_base, label):
    """Refuses an output base whose names the file system cannot hold, or
    whose folder cannot be made or written; leaves nothing behind."""
    path = os.path.abspath(output_base)
    folder = os.path.dirname(path)
    ancestor = _existing_ancestor(folder)
    name_max = _limit(ancestor, "PC_NAME_MAX", 255)
    path_max = _limit(ancestor, "PC_PATH_MAX", 4096)
    log_name = os.path.basename(path) + ".log"
    parts = [part for part in folder.split(os.sep) if part] + [log_name]
    longest = max(parts, key=lambda part: len(os.fsencode(part)))
    if len(os.fsencode(longest)) > name_max:
        raise TaskError(f"{label}: 'output_base_name' holds a name of "
                        f"{len(os.fsencode(longest))} bytes, longer than the {name_max} the file "
                        f"system takes: {longest[:40]}...")
    if len(os.fsencode(path + ".log")) >= path_max:
        raise TaskError(f"{label}: 'output_base_name' is longer than the {path_max} bytes a path "
                        f"may have")
    made = []
    try:
        _make_folders(folder, made, label)
        try:
            probe, probe_path = tempfile.mkstemp(prefix=".plixa-check-", dir=folder)
        except OSError as error:
            raise TaskError(f"{label}: 'output_base_name': the folder {folder} cannot be "
                            f"written: {error.strerror or error}") from None
        os.close(probe)
        os.unlink(probe_path)
    finally:
        for made_folder in reversed(made):
            try:
                os.rmdir(made_folder)
            except OSError:
                pass


def _make_folders(folder, made, label):
    """Makes ``folder`` and its missing parents, listing in ``made`` the
    ones it made, top first."""
    missing = []
    current = folder
    while not os.path.isdir(current):
        if os.path.lexists(current):
            raise TaskError(f"{label}: 'output_base_name': {current} is a file, not a folder")
        missing.append(current)
        parent = os.path.dirname(current)
        if parent == current:
            break
        current = parent
    for path in reversed(missing):
        try:
            os.mkdir(path)
        except FileExistsError:
            continue  # made meanwhile by someone else: not ours to remove
        except OSError as error:
            reason = error.strerror or str(error)
            if error.errno == errno.ENOTDIR:
                reason = "a part of it is a file, not a folder"
            raise TaskError(f"{label}: 'output_base_name': the folder {folder} cannot be made: "
                            f"{reason}") from None
        made.append(path)


# ------------------------------------------------------------ catalogue and units

class _Kept(logging.Handler):
    def __init__(self):
        super().__init__(logging.DEBUG)
        self.records = []

    def emit(self, record):
        self.records.append(record)


@contextmanager
def _kept_log():
    """The records logged inside, kept instead of written."""
    root = logging.getLogger()
    handlers, level = list(root.handlers), root.level
    kept = _Kept()
    for handler in handlers:
        root.removeHandler(handler)
    root.addHandler(kept)
    root.setLevel(logging.DEBUG)
    try:
        yield kept.records
    finally:
        root.removeHandler(kept)
        for handler in handlers:
            root.addHandler(handler)
        root.setLevel(level)


def _said(records, start):
    return any(record.getMessage().startswith(start) for record in records)


def _converts(style, unit_from, unit_to, variable):
    """None when the unit conversion takes values of ``unit_from`` to
    ``unit_to``, else its reason."""
    import numpy

    try:
        style.convert_units(numpy.ones(1), unit_from, unit_to, variable, None)
    except ValueError as error:
        return str(error)
    return None


def _known(unit):
    return bool(unit) and str(unit).lower() != "unknown"


def check_catalogue(task):
    """Refuses a task whose model has no table in the catalogue, whose
    observation type the catalogue does not know, or a variable whose target
    unit cannot be reached from the units the catalogue gives its model and
    observations. A factor given with the target unit replaces the
    conversion of the model values only: the observations still need theirs,
    unless the task gives them a factor of their own (``obs_fac``). Returns
    the log records of the lookups."""
    style = import_module("plixa.py.style")
    catalogue = import_module("plixa.py.var_catalog").get_var_catalog_manager
    with _kept_log() as records:
        manager = catalogue()
        if task.use_mod and task.variables:
            _check_model_table(style, task, manager, records)
        parsed_specs = [(v, style.parse_variable_spec_extended(v.spec)) for v in task.variables]
        converted = [(variable, parsed) for variable, parsed in parsed_specs if _target(parsed)]
        observed = [(variable, parsed) for variable, parsed in parsed_specs
                    if _target(parsed, model=False)] if not _obs_factor(task) else []
        sources = {variable.name: [] for variable, _ in parsed_specs}
        if task.use_mod:
            for variable, parsed in converted:
                sources[variable.name].append(_unit(
                    style, task, variable, parsed, task.mod_type, f"model {task.model}",
                    f"{parsed.get('model_var') or variable.name} for model {task.model} in "
                    f"{manager.tables_dir}: add the model table", model_name=task.model))
        if task.use_obs:
            spec = task.variables[0].spec if task.variables else ""
            style.get_var_catalog(data_type=task.obs_type, variable=spec)
            if _said(records, f"Variable mapping: data_type '{task.obs_type}' not found"):
                raise TaskError(f"{task.label}: the catalogue does not know the observation "
                                f"type {task.obs_type!r}: no table for it in "
                                f"{manager.obs_dir}")
            for variable, parsed in observed:
                if not _target(parsed):
                    # With the model's factor, a network without a unit
                    # keeps its values as they are.
                    unit = style.get_unit_from_mapping(style.get_var_catalog(
                        data_type=task.obs_type, variable=variable.spec), task.obs_type)
                    if _known(unit):
                        sources[variable.name].append((unit, f"observations {task.obs_type}"))
                    continue
                sources[variable.name].append(_unit(
                    style, task, variable, parsed, task.obs_type,
                    f"observations {task.obs_type}",
                    f"{parsed.get('obs_var') or variable.name} for observations "
                    f"{task.obs_type} in {manager.tables_dir}: add it to the network's table"))
        for variable, parsed in parsed_specs:
            target = _target(parsed, model=False)
            for unit, source in sources[variable.name]:
                reason = _converts(style, unit, target, variable.name)
                if not reason:
                    continue
                if _target(parsed):
                    remedy = f"give a factor with the unit ('{target},<factor>')"
                else:  # the factor of the specification is the model's alone
                    remedy = (f"the factor of the specification applies to the model values "
                              f"only: give a target unit the observations reach, or the "
                              f"observations a factor of their own ('obs_fac')")
                raise TaskError(
                    f"{task.label}: variable {variable.name}: the unit conversion does not "
                    f"reach {target!r} from {unit} ({source}): {reason}; {remedy}")
    return records


def _check_model_table(style, task, manager, records):
    """Refuses a model whose parameter table the catalogue lacks: the
    loaders and the station layer look the model's variables up in it
    whether or not a unit factor comes with the target unit, and each
    lookup would fail its step."""
    variable = task.variables[0]
    parsed = style.parse_variable_spec_extended(variable.spec)
    start = len(records)
    style.get_var_catalog(data_type=task.mod_type, variable=variable.spec,
                          model_name=task.model)
    if not _said(records[start:], "Failed to load model table for key "):
        return
    missing = (f"{task.label}: no unit of {parsed.get('model_var') or variable.name} for model "
               f"{task.model} in {manager.tables_dir}: add the model table")
    if parsed.get("unit_fac", 1.0) != 1.0:
        raise TaskError(f"{missing}; the loaders look the model's variables up in it, with a "
                        f"unit factor too")
    raise TaskError(f"{missing} or give the unit in the variable specification")


def _unit(style, task, variable, parsed, data_type, source, missing, **keywords):
    """(unit, source) of the variable's values of ``data_type`` as the
    catalogue gives it, as the run asks for it; TaskError "no unit of
    <missing> or give the unit ..." when it has none."""
    mapping = style.get_var_catalog(data_type=data_type, variable=variable.spec, **keywords)
    unit = style.get_unit_from_mapping(mapping, data_type)
    if not _known(unit):
        raise TaskError(f"{task.label}: no unit of {missing} or give the unit in the variable "
                        f"specification ('{_target(parsed)},<factor>')")
    return unit, source


def _target(parsed, model=True):
    """The target unit that asks for a conversion by the units: none when
    the specification gives none (or a word for none), or, for the model
    values (``model``), gives a factor, which then replaces their
    conversion."""
    target = (parsed.get("target_unit") or "").strip()
    if target.lower() in _NO_CONVERSION or (model and parsed.get("unit_fac", 1.0) != 1.0):
        return None
    return target


def _obs_factor(task):
    """True when the observations take the task's own factor ``obs_fac``
    in place of a conversion (a network that is not GHOST), as the
    collocation merge converts them."""
    factor = task.config.get("obs_fac", 1.0)
    return not str(task.obs_type or "").lower().startswith("ghost") and factor != 1.0
