"""The plixa command on the runtime home the sample generator writes: the
workflow "sample" runs the evaluation of the campaign through plixa-py,
as the README shows it (a tiny campaign here), its console captured as a
file would capture it."""

import json
import os
import subprocess
import sys
from pathlib import Path

import pandas as pd

REPO = Path(__file__).resolve().parents[3]
BUILD = Path(os.environ.get("PLIXA_BUILD_DIR", REPO / "build")).resolve()
sys.path.insert(0, str(REPO / "scripts"))
import sample_campaign  # noqa: E402

# plixa-py as installed, with the map data of the tests: the map module
# reads <sys.prefix>/share/cartopy.
PLIXA_PY = """\
#!{python}
import sys
sys.path[:0] = [{build!r}, {tests!r}]
sys.prefix = {prefix!r}
import cartopy
from mapdata import use_natural_earth
import pytest
use_natural_earth({layers!r}, pytest.MonkeyPatch())
from plixa.py.evaluation import main
sys.exit(main())
"""


def test_plixa_runs_the_sample_evaluation_through_the_workflow(tmp_path):
    from mapdata import write_natural_earth

    root = tmp_path / "sample"
    sample_campaign.write_campaign(root, stations=4, days=2, grid_step=4.0,
                                   levels=(850.0, 1000.0), maps_experiment=None)
    layers = write_natural_earth(tmp_path / "natural_earth")
    prefix = tmp_path / "prefix"
    (prefix / "share").mkdir(parents=True)
    (prefix / "share" / "cartopy").symlink_to(layers)
    bin_folder = tmp_path / "bin"
    bin_folder.mkdir()
    plixa_py = bin_folder / "plixa-py"
    plixa_py.write_text(PLIXA_PY.format(python=sys.executable, build=str(BUILD),
                                        tests=str(REPO / "tests"), prefix=str(prefix),
                                        layers=str(layers)))
    plixa_py.chmod(0o755)
    (tmp_path / "venv" / "bin").mkdir(parents=True)
    env = {name: value for name, value in os.environ.items() if not name.startswith("PLIXA_")}
    env.update(HOME=str(root / "home"), VIRTUAL_ENV=str(tmp_path / "venv"),
               PATH=f"{bin_folder}:{os.environ['PATH']}", MPLBACKEND="Agg")

    result = subprocess.run([str(BUILD / "bin" / "plixa"), "a001", "b002", "2024-01-01",
                             "2024-01-02", "sample"], capture_output=True, text=True, env=env,
                            timeout=300)
    results = root / "home" / "plixa" / "Results"
    log = results / "sample_20240101-20240102" / "sample.log"
    assert result.returncode == 0, (result.stdout[-3000:], result.stderr[-3000:],
                                    log.read_text()[-3000:] if log.exists() else "")
    [task] = json.loads((results / "plixa_task_sample_20240101-20240102.json").read_text())
    assert task["obs_path"] == str(root / "obs") and task["mod_path"] == str(root / "model")
    [collocated] = (results / "sample_20240101-20240102").glob(
        "sample_ifs_synthnet_hourly_EU_O3_20240101-20240102_daily_collocated_obs_mod_"
        "a001_b002.csv")
    table = pd.read_csv(collocated)
    assert table[["O3_obs", "O3_a001", "O3_b002"]].notna().any().all()
    assert "every step ran" in log.read_text()
    # A run whose output goes to files: no bar redraws or colours, no bar on
    # a record's line, no word of a GHOST install nobody has
    console = result.stdout + result.stderr
    assert "\x1b" not in console and "\r" not in console
    assert "GHOST" not in console and "GHOST" not in log.read_text()
    assert "Loading observation datasets: 2/2 in " in result.stderr
    # the figures of the collocation pass have a row of their own
    assert "[TIMING] collocation figures " in log.read_text()
