"""Variable parsing and archive request writing (stand-in for the platform's
module ``plixa.py.var_parser_api``).

The front end (``plixa.py.launcher``) asks this module which variables a
filter names and has it write one archive request file per variable and
experiment. The variables come from the ``[VARIABLE_REGISTRY]`` section
(``name = var_spec,grib_param,description``), ``[VARIABLE_GROUPS]``
(``group = name;name,grib;...``, used as ``@group`` in a filter) and the
request keywords from ``[MARS_DEFAULTS]``, read as INI text from
``<home>/config/plixa.conf`` and from the part of the workflow configuration
after its ``return 0`` line (the shell part before it is never read here);
the workflow's entries win.

Contents:
    VariableParser(conf_path, workflow_config_file=None)
        .get_variables(var_filter) -> list of VariableItem
        .generate_mars_requests(output_dir, var_filter, experiment, start_date,
                                end_date, workflow_overrides, cmdline_overrides)
            -> list of the request file paths written
    VariableItem: var_id, myvar, param, levtype, description
"""

import configparser
import errno
import logging
import os
import re
from dataclasses import dataclass

_SECTIONS = ("VARIABLE_REGISTRY", "VARIABLE_GROUPS", "MARS_DEFAULTS")

_GRIB_CODE = re.compile(r"\d+(\.\d+)?", re.ASCII)
# Variable names become parts of file names: no path separators, no blanks.
_VARIABLE_NAME = re.compile(r"@?[A-Za-z0-9][A-Za-z0-9_.+-]*", re.ASCII)
_LEVEL_PREFIXES = ("sfc", "pl", "ml")

# The request keywords a request file may carry (compared in lower case).
_KNOWN_KEYWORDS = frozenset((
    "class expver stream type levtype grid area format target step time level date "
    "levelist param expect database dataset number quantile iteration frequency direction "
    "product section channel ident instrument obstype reportype origin obsgroup platform "
    "reference fcmonth fcperiod hdate method system accuracy bitmap frame gaussian intgrid "
    "interpolation packing padding resol rotation specification style truncation"
).split())
# Keywords for one level type only: step_sfc (or sfc_step) is the step of
# surface requests, pl_levelist the levels of pressure-level requests, ...
_LEVEL_KEYWORDS = {}
for _level in _LEVEL_PREFIXES:
    for _kind in ("step", "levelist"):
        _LEVEL_KEYWORDS[f"{_kind}_{_level}"] = (_level, _kind)
        _LEVEL_KEYWORDS[f"{_level}_{_kind}"] = (_level, _kind)
# Set by the parser for each request; not taken from the keyword sections.
_REQUEST_FACTS = ("expver", "levtype", "param", "date", "target")

_FORBIDDEN_IN_VALUES = re.compile(r"[\x00-\x1f\x7f-\x9f\"']")


@dataclass
class VariableItem:
    """One variable of a filter, as the front end lists it."""

    var_id: str
    myvar: str
    param: str
    levtype: str
    description: str


def _ini_part(text):
    """The lines after the first line that reads "return 0" (none: no INI
    part), with registry lines in the comma form ``name,spec,grib,text``
    rewritten as ``name = spec,grib,text``."""
    lines = text.splitlines(keepends=True)
    for index, line in enumerate(lines):
        if line.strip() == "return 0":
            break
    else:
        return ""
    kept = []
    in_registry = False
    for line in lines[index + 1:]:
        stripped = line.strip()
        if stripped == "[VARIABLE_REGISTRY]":
            in_registry = True
        elif stripped.startswith("["):
            in_registry = False
        elif in_registry and stripped and not stripped.startswith("#"):
            comma = stripped.find(",")
            head = stripped[:comma]
            if comma > 0 and "=" not in head and ":" not in head:
                line = f"{head} = {stripped[comma + 1:]}\n"
        kept.append(line)
    return "".join(kept)


def _read_sections(text, source):
    parser = configparser.ConfigParser(interpolation=None)
    parser.read_string(text, source=source)
    return {name: dict(parser.items(name)) if parser.has_section(name) else {}
            for name in _SECTIONS}


def _split_level(name):
    """(level type, display name) of a name with an optional sfc_/pl_/ml_ prefix."""
    prefix, _, rest = name.partition("_")
    if rest and prefix.lower() in _LEVEL_PREFIXES:
        return prefix.lower(), rest
    return "sfc", name


def _check_value(keyword, value):
    text = str(value)
    if _FORBIDDEN_IN_VALUES.search(text):
        raise ValueError(f"Request keyword {keyword!r}: the value {text!r} holds a control "
                         "character or a quote")
    return text


class VariableParser:
    """Variables and request keywords of ``conf_path`` (``plixa.conf``) and of
    the INI part of ``workflow_config_file``."""

    def __init__(self, conf_path, workflow_config_file=None):
        self.conf_path = os.fspath(conf_path)
        self.workflow_config_file = workflow_config_file
        if not os.path.isfile(self.conf_path):
            raise FileNotFoundError(errno.ENOENT, "Variable parser configuration not found",
                                    self.conf_path)
        with open(self.conf_path, encoding="utf-8") as handle:
            sections = _read_sections(handle.read(), self.conf_path)
        if workflow_config_file is not None:
            path = os.fspath(workflow_config_file)
            with open(path, encoding="utf-8") as handle:
                workflow = _read_sections(_ini_part(handle.read()), path)
            for name in _SECTIONS:
                sections[name].update(workflow[name])
        self.registry = sections["VARIABLE_REGISTRY"]
        self.groups = sections["VARIABLE_GROUPS"]
        self.mars_defaults = sections["MARS_DEFAULTS"]

    # ------------------------------------------------------------------
    # Variables
    # ------------------------------------------------------------------

    def _registry_entry(self, name):
        """(var_spec, grib, description) of a registry name, or None."""
        _, display = _split_level(name)
        for key in (name.lower(), display.lower()):
            if key in self.registry:
                fields = self.registry[key].split(",")
                grib = fields[1].strip() if len(fields) > 1 else ""
                return fields[0].strip(), grib, ",".join(fields[2:]).strip()
        return None

    def _entries(self, var_filter):
        """(name, typed GRIB code or "") of each variable a filter names."""
        text = var_filter.strip()
        pieces = [piece.strip() for piece in text.split(",")]
        if ";" not in text and all(not _GRIB_CODE.fullmatch(piece) for piece in pieces):
            entries = [(piece, "") for piece in pieces]
        else:
            entries = []
            for variable in text.split(";"):
                name, _, grib = variable.partition(",")
                entries.append((name.strip(), grib.split(",")[0].strip()))
        expanded = []
        for name, grib in entries:
            if name.startswith("@") and name[1:].lower() in self.groups:
                members = self.groups[name[1:].lower()]
                separator = ";" if ";" in members else ","
                for member in members.split(separator):
                    member_name, _, member_grib = member.partition(",")
                    expanded.append((member_name.strip(), member_grib.strip()))
            else:
                expanded.append((name, grib))
        return [(name, grib) for name, grib in expanded if name]

    def get_variables(self, var_filter):
        """The variables of ``var_filter``: ``name[,grib]`` items separated by
        ";", or names separated by ","; ``@group`` stands for a group's
        members. A GRIB code typed wins over the registry's; a variable without
        any GRIB code is left out with a warning."""
        items = []
        seen = set()
        for name, grib in self._entries(var_filter):
            if not _VARIABLE_NAME.fullmatch(name):
                raise ValueError(f"Variable name {name!r} is not a plain name (letters, digits, "
                                 "'_', '.', '+', '-')")
            if grib and not _GRIB_CODE.fullmatch(grib):
                raise ValueError(f"GRIB parameter {grib!r} of variable {name!r} is not a GRIB "
                                 "code (digits, optionally '.' and digits)")
            entry = self._registry_entry(name)
            param = grib or (entry[1] if entry else "")
            if not param:
                logging.warning("Variable %r has no GRIB parameter (neither typed nor in the "
                                "variable registry); left out", name)
                continue
            if name in seen:
                continue
            seen.add(name)
            levtype, display = _split_level(name)
            items.append(VariableItem(var_id=name, myvar=display, param=param, levtype=levtype,
                                      description=entry[2] if entry else ""))
        return items

    # ------------------------------------------------------------------
    # Request files
    # ------------------------------------------------------------------

    def _request_keywords(self, levtype, layers):
        """The request keywords of one level type: the layers in order of
        precedence (the last wins), known keywords only."""
        keywords = {}
        for layer in layers:
            level_specific = {}
            for key, value in (layer or {}).items():
                if value is None:
                    continue
                key = str(key).lower()
                if key in _LEVEL_KEYWORDS:
                    level, kind = _LEVEL_KEYWORDS[key]
                    if level == levtype:
                        level_specific[kind] = value
                elif key in _KNOWN_KEYWORDS and key not in _REQUEST_FACTS:
                    keywords[key] = value
            keywords.update(level_specific)
        if levtype == "sfc":
            keywords.pop("levelist", None)
        return keywords

    def generate_mars_requests(self, output_dir, var_filter, experiment, start_date, end_date,
                               workflow_overrides, cmdline_overrides):
        """Writes one request file per variable of ``var_filter`` (every
        registry variable when it is empty) into ``output_dir`` and returns
        their paths. Keywords: the MARS defaults, then the workflow's, then the
        command line's; a value holding a control character or a quote is
        refused (ValueError naming the keyword)."""
        experiment = _check_value("expver", experiment)
        if experiment in ("", ".", "..") or "/" in experiment or "\\" in experiment:
            raise ValueError(f"Experiment {experiment!r} is not a plain name")
        for label, date in (("start_date", start_date), ("end_date", end_date)):
            if not isinstance(date, str) or not re.fullmatch(r"\d{4}-\d{2}-\d{2}", date,
                                                             re.ASCII):
                raise ValueError(f"{label} {date!r} is not a date YYYY-MM-DD")
        items = self.get_variables(var_filter if var_filter else ",".join(self.registry))
        period = f"{start_date.replace('-', '')}-{end_date.replace('-', '')}"
        written = []
        for item in items:
            keywords = self._request_keywords(
                item.levtype, (self.mars_defaults, workflow_overrides, cmdline_overrides))
            stem = f"{experiment}_{period}_{item.var_id}"
            keywords.update(expver=experiment, levtype=item.levtype, param=item.param,
                            date=f"{start_date}/to/{end_date}",
                            target=os.path.join(os.fspath(output_dir), f"{stem}.grib"))
            lines = [f"    {key}=\"{_check_value(key, value)}\"" for key, value in keywords.items()]
            path = os.path.join(os.fspath(output_dir), f"mars_request_{stem}.req")
            temporary = path + ".tmp"
            with open(temporary, "w", encoding="utf-8") as handle:
                handle.write("retrieve,\n" + ",\n".join(lines) + "\n")
            os.replace(temporary, path)
            written.append(path)
        return written
