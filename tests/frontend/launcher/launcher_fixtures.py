"""Small helpers of the front-end suites: argument mappings, a recording
stand-in for the variable parser, listed variables."""

import os
import types

KEYS = ["experiments", "start_date", "end_date", "config", "mars_overrides", "mode_flags",
        "network", "plot_regions", "myvar", "param", "user", "station_selection", "exp_labels",
        "observation", "obs_path", "exp_path", "scripts"]


def front_end_args(**values):
    """An argument mapping with every default but `values`."""
    args = {key: None for key in KEYS}
    args.update(experiments=[], mars_overrides={}, mode_flags={})
    args.update(values)
    return args


def plixa_environ():
    return {name: value for name, value in os.environ.items() if name.startswith("PLIXA_")}


class RecordingParser:
    """A VariableParser that records its calls: `get_variables` answers from
    `variables` (filter -> list of items), `generate_mars_requests` from
    `requests` (experiment -> list of paths, default one file)."""

    instances = []
    variables = {}
    requests = {}

    def __init__(self, conf_path, workflow_config_file=None):
        self.conf_path = conf_path
        self.workflow_config_file = workflow_config_file
        self.calls = []
        RecordingParser.instances.append(self)

    def get_variables(self, var_filter):
        self.calls.append(("get_variables", var_filter))
        return list(self.variables.get(var_filter, []))

    def generate_mars_requests(self, **keywords):
        self.calls.append(("generate_mars_requests", keywords))
        experiment = keywords["experiment"]
        return self.requests.get(experiment, [f"{experiment}.req"])


def item(var_id, myvar=None, param="210203", levtype="sfc", description="", var_def=None):
    """A listed variable as the parser gives it."""
    fields = dict(var_id=var_id, myvar=myvar or var_id, param=param, levtype=levtype,
                  description=description)
    if var_def is not None:
        fields["_var_def"] = var_def
    return types.SimpleNamespace(**fields)


