import logging
import subprocess
import sys
import textwrap

import pytest

from dispatch_data import field

BUILD_PATH = [p for p in sys.path if p.endswith("build")]

PUBLIC_ORDER = [
    "_check_has_multiple_levels", "process_time_series", "process_station_map",
    "process_surface_collocation_map", "process_surface_map", "process_burden_plot",
    "process_zonal_plot", "process_meridional_plot", "process_scatter_exp_plot",
    "process_taylor_exp_plot", "process_single_variable", "process_obs_mod",
]
REQUEST = ["datasets_mod_by_exp", "station_timeseries_obs", "config", "region", "variable",
           "time_avg", "output_base", "save_plot_formats", "region_bounds", "start_date",
           "end_date", "data_type", "obs_type", "mod_type", "use_mod", "use_obs",
           "use_collocation", "experiments", "debug", "debug_extended"]
PLOT_REQUEST_DISPATCHERS = PUBLIC_ORDER[3:10]


def test_loading_binds_the_neighbours_names_and_defines_the_functions_in_order(processing):
    import plixa.py.io as io
    import plixa.py.matched as matched
    import plixa.py.scatter_charts as scatter_charts
    import plixa.py.style as style
    import plixa.py.taylor_charts as taylor_charts
    import plixa.py.utils as utils

    assert processing.read_data is io.read_data and processing.save_data is io.save_data
    assert processing.convert_units is style.convert_units
    assert processing.load_matched_data is matched.load_matched_data
    assert processing.check_variable_exists is utils.check_variable_exists
    assert processing.plot_scatter_experiments is scatter_charts.plot_scatter_experiments
    assert processing.plot_taylor_experiments is taylor_charts.plot_taylor_experiments
    assert processing.numpy.__name__ == "numpy" and processing.pandas.__name__ == "pandas"
    functions = [name for name, value in vars(processing).items()
                 if callable(value) and name in PUBLIC_ORDER]
    assert functions == PUBLIC_ORDER


@pytest.mark.parametrize("module, name", [
    ("plixa.py.taylor_charts", "plot_taylor_experiments"),
    ("plixa.py.utils", "check_variable_exists"),
])
def test_a_neighbour_without_a_name_fails_the_import_with_import_error(module, name):
    script = textwrap.dedent(f"""
        import sys, types
        sys.path[:0] = {BUILD_PATH!r}
        import importlib
        stand_in = types.ModuleType({module!r})
        real = importlib.import_module({module!r})
        stand_in.__dict__.update({{k: v for k, v in vars(real).items() if k != {name!r}}})
        sys.modules[{module!r}] = stand_in
        try:
            import plixa.py.processing
        except ImportError as error:
            print(type(error).__name__, error)
    """)
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                            env={"MPLBACKEND": "Agg", "HOME": "/tmp", "PATH": "/usr/bin"})
    assert f"ImportError cannot import name '{name}' from '{module}'" in result.stdout, \
        result.stderr


@pytest.mark.parametrize("dispatcher", PLOT_REQUEST_DISPATCHERS)
def test_plot_request_dispatchers_take_twenty_keywords_in_order(processing, calls, dispatcher):
    function = getattr(processing, dispatcher)
    function(**{name: None for name in REQUEST})  # every keyword accepted
    function(*[None] * 20)  # and by position
    with pytest.raises(TypeError):
        function(*[None] * 21)
    with pytest.raises(TypeError):
        function(plot_avg="avg")
    with pytest.raises(TypeError):
        function(None, datasets_mod_by_exp=None)


def test_station_map_takes_the_request_without_the_model_switches(processing, log):
    with pytest.raises(TypeError):
        processing.process_station_map(mod_type="mod")
    with pytest.raises(TypeError):
        processing.process_station_map(use_mod=True)
    processing.process_station_map(*[None] * 13, False, None, True)  # debug at position 16
    assert log.messages() == [
        "Start: ************************ process_station_map ************************",
        "Station map plots for None, None (None)",
        "End:   ************************ process_station_map ************************"]


def test_time_series_entry_only_logs_with_debug(processing, log):
    assert processing.process_time_series() is None
    assert log() == []
    processing.process_time_series(debug=True)
    assert log() == [
        ("DEBUG", "ToDO: ************************ process_time_series ************************")]


def two_experiments(first, second):
    return {"a": [first], "b": [second]}


@pytest.mark.parametrize("datasets, expected, debug_line", [
    (None, False, None),
    ({}, False, None),
    ({"a": []}, False, None),
    ({"a": [field("NO2", levels=5)]}, False, None),
    ({"a": [field(levels=37, level_dim="plev")]}, True,
     "Found vertical dimension 'plev' with 37 level(s)"),
    ({"a": [field(levels=1)]}, False, "Found vertical dimension 'level' with 1 level(s)"),
    ({"a": [field()]}, False, "No vertical dimension found in variable O3"),
    (two_experiments(field(), field(levels=3)), False, "No vertical dimension found in variable O3"),
    (two_experiments(field(levels=3), field()), True,
     "Found vertical dimension 'level' with 3 level(s)"),
], ids=["none", "empty", "empty-list", "variable-missing", "plev-37", "one-level",
        "no-vertical", "first-single", "first-multi"])
def test_multi_level_test_looks_at_the_first_dataset_of_the_first_experiment(
        processing, log, datasets, expected, debug_line):
    assert processing._check_has_multiple_levels(datasets, "O3", debug=True) is expected
    assert log.messages() == ([debug_line] if debug_line else [])
    log.clear()
    processing._check_has_multiple_levels(datasets, "O3")
    assert log() == []


def test_the_first_vertical_name_decides(processing):
    import numpy as np
    import xarray as xr

    ds = xr.Dataset({"O3": (("level", "plev", "lat"), np.zeros((1, 4, 2)))})
    assert processing._check_has_multiple_levels({"a": [ds]}, "O3") is False


def test_a_first_experiment_that_is_not_a_list_raises(processing):
    with pytest.raises(TypeError):
        processing._check_has_multiple_levels({"a": 5}, "O3")
