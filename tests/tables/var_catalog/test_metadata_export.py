import json
import logging
import subprocess
import sys
import textwrap

import pytest

from catalogue_homes import catalogue_home, debug_log, messages  # noqa: F401
from plixa.py import version
from plixa.py.var_catalog import VarCatalogManager


@pytest.fixture
def home(catalogue_home):
    h = catalogue_home
    h.obs_table("ebas_variables.csv", [("O3", "ozone", "µg/m3"), ("NO2", "no2", "ug/m3"),
                                       ("SO2", "so2", "ug/m3")])
    h.obs_table("airnow_variables.csv", [("PM2.5", "PM2.5", "ug/m3")]).ghost_marker()
    return h


@pytest.fixture
def catalogue(home):
    return VarCatalogManager(home.root)


def read(path):
    return json.loads(path.read_text(encoding="ascii"))


def test_export_of_a_run(catalogue, tmp_path, debug_log):
    catalogue.get_var_catalog("NO2", "ebas")
    catalogue.get_var_catalog("O3", "ebas")
    out = tmp_path / "deep" / "er" / "meta.json"
    catalogue.export_metadata_json(str(out))
    document = read(out)
    assert list(document) == ["plixa_version", "total_variables_in_database",
                              "variables_used_in_analysis", "model_sources", "obs_sources_loaded",
                              "variables"]
    assert document["plixa_version"] == version.PLIXA_VERSION
    assert document["total_variables_in_database"] == 4
    assert document["variables_used_in_analysis"] == 2
    assert document["model_sources"] == [] and document["obs_sources_loaded"] == ["ebas"]
    assert list(document["variables"]) == ["NO2", "O3"]
    o3 = document["variables"]["O3"]
    assert list(o3) == ["var_id", "display_name", "grib_param", "netcdf_name", "unit", "levtype",
                        "source_type", "data_source", "native_name", "coordinates",
                        "long_description", "table_file", "metadata"]
    assert o3["unit"] == "ug/m3" and o3["grib_param"] is None and o3["metadata"] == {}
    text = out.read_text()
    assert text.startswith('{\n  "plixa_version": ') and text.endswith("}")
    info = messages(debug_log, logging.INFO)[-3:]
    assert info == [f"Exported variable metadata to {out}",
                    "  Variables in analysis: 2 (out of 4 total in database)",
                    "  Obs tables loaded: ebas"]
    assert not list(out.parent.glob(".*tmp"))


@pytest.mark.parametrize("variables, only_used, names", [
    (None, True, ["pm2.5", "o3", "no2", "so2"]),    # index order: airnow's table loads first
    (None, False, ["pm2.5", "o3", "no2", "so2"]),
    ([], True, ["pm2.5", "o3", "no2", "so2"]),
    (["o3", "O3"], True, ["o3", "O3"]),
])
def test_export_list(catalogue, tmp_path, variables, only_used, names):
    if only_used is False:
        catalogue.get_var_catalog("O3", "ebas")
    out = tmp_path / "m.json"
    catalogue.export_metadata_json(out, variables=variables, only_used=only_used)
    document = read(out)
    assert list(document["variables"]) == names
    assert document["variables_used_in_analysis"] == len(names)
    if variables is None:
        assert document["variables_used_in_analysis"] == document["total_variables_in_database"]


def test_unknown_name_is_counted_but_absent(catalogue, tmp_path, debug_log):
    out = tmp_path / "m.json"
    catalogue.export_metadata_json(out, ["O3", "XX"])
    document = read(out)
    assert list(document["variables"]) == ["O3"] and document["variables_used_in_analysis"] == 2
    assert ("Variable 'XX' marked as used but not found in master index"
            in messages(debug_log, logging.WARNING))
    assert messages(debug_log, logging.INFO)[-1] == "  Obs tables loaded: none"


def test_non_ascii_is_escaped(catalogue, tmp_path):
    catalogue._master_index["o3"].long_description = "µ ≥ 𝄞"
    out = tmp_path / "m.json"
    catalogue.export_metadata_json(out, ["O3"])
    raw = out.read_bytes()
    assert raw.isascii()
    assert b'"long_description": "\\u00b5 \\u2265 \\ud834\\udd1e"' in raw


@pytest.mark.parametrize("variables, error", [
    (("O3",), TypeError), ("O3", TypeError), ([3], TypeError)])
def test_argument_errors_reach_the_caller(catalogue, tmp_path, variables, error):
    with pytest.raises(error):
        catalogue.export_metadata_json(tmp_path / "m.json", variables)
    assert not (tmp_path / "m.json").exists()


def test_write_failure_is_logged_and_raised(catalogue, tmp_path, debug_log):
    blocker = tmp_path / "file"
    blocker.write_text("x")
    out = blocker / "m.json"
    with pytest.raises(OSError):
        catalogue.export_metadata_json(out)
    errors = messages(debug_log, logging.ERROR)
    assert errors[0].startswith(f"Failed to write JSON to {out}: ")
    assert "Traceback" in errors[1]
    assert not [m for m in messages(debug_log, logging.INFO) if m.startswith("Exported")]


def test_unrepresentable_value_keeps_the_previous_file(catalogue, tmp_path):
    out = tmp_path / "m.json"
    catalogue.export_metadata_json(out, ["O3"])
    before = out.read_bytes()
    catalogue._master_index["o3"].metadata["bad"] = {1, 2}
    with pytest.raises(TypeError):
        catalogue.export_metadata_json(out, ["O3"])
    assert out.read_bytes() == before
    assert [p.name for p in tmp_path.iterdir() if p.name != "plixa"] == ["m.json"]


def test_identical_runs_give_identical_files(home, tmp_path):
    code = textwrap.dedent(f"""
        import sys
        from plixa.py.var_catalog import VarCatalogManager
        catalogue = VarCatalogManager({str(home.root)!r})
        for name in ["O3", "NO2", "SO2", "PM2.5"]:
            catalogue.get_var_catalog(name, "airnow" if name == "PM2.5" else "ebas")
        catalogue.export_metadata_json(sys.argv[1])
    """)
    outputs = []
    for run, seed in enumerate(["1", "2"]):
        out = tmp_path / f"run{run}.json"
        done = subprocess.run([sys.executable, "-c", code, str(out)], capture_output=True,
                              text=True, env={"PYTHONPATH": ":".join(sys.path),
                                              "HOME": str(home.root), "PYTHONHASHSEED": seed})
        assert done.returncode == 0, done.stderr
        outputs.append(out.read_bytes())
    assert outputs[0] == outputs[1]
    document = json.loads(outputs[0])
    assert list(document["variables"]) == ["NO2", "O3", "PM2.5", "SO2"]
    assert document["obs_sources_loaded"] == ["airnow", "ebas"]
