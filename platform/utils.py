"""Shared helpers of the plixa modules (stand-in for the platform's utility
module ``plixa.py.utils``).

The extension modules bind these functions by name when they load, so every
name here is part of the interface the package relies on. Each function is
kept small and documented; add new helpers in their own section below, with
the callers that use them named in the docstring.

Contents:
    get_global_attributes(config, subtitle)
        the global attributes of the NetCDF data files (station coordinate,
        station time-series and collocated files).
"""

import time

# --------------------------------------------------------------------------
# Global attributes of the data files
# --------------------------------------------------------------------------

# Run settings that describe the data in a file, in the order they are
# written; absent or empty ones are left out.
_DESCRIPTIVE_CONFIG_KEYS = (
    "experiments",
    "exp_labels",
    "model_name",
    "mod_type",
    "obs_type",
    "region",
    "start_date",
    "end_date",
    "var_spec",
)

_REFERENCES = "https://plixa.example.org/docs"


def get_global_attributes(config, subtitle=""):
    """Global attributes for a NetCDF data file of one run.

    ``config`` is the task configuration (a mapping, or None); ``subtitle``
    names what the file holds, usually the plot title of the data. Returns a
    new ``dict`` of text values that callers may extend (the collocation adds
    ``valid_station_count`` and ``unit_to``) and that the table writer stores
    as the file's global attributes, in this order: ``title``, ``subtitle``,
    ``summary``, ``source``, ``history`` (creation time, local), the
    descriptive run settings present in ``config``, ``references`` and
    ``Conventions``.
    """
    attributes = {
        "title": "PLIXA Station Time Series Analysis",
        "subtitle": "" if subtitle is None else str(subtitle),
        "summary": "This file contains time series and station metadata from "
                   "observations processed by PLIXA.",
        "source": "Plixa Processor",
        "history": "Created on " + time.strftime("%Y-%m-%d %H:%M:%S"),
    }
    for key in _DESCRIPTIVE_CONFIG_KEYS:
        value = (config or {}).get(key)
        if value is None or value == "":
            continue
        # NetCDF attributes hold text or numbers; lists of experiments and the
        # like are written as comma-separated text.
        if isinstance(value, (list, tuple)):
            value = ",".join(str(item) for item in value)
        attributes[key] = str(value)
    attributes["references"] = _REFERENCES
    attributes["Conventions"] = "CF-1.8"
    return attributes
