"""The kinds of files a run lists, told apart by their names, and the
summary of an output base (only its own files, the newer ones on request)."""

import os
import re
from pathlib import Path

import pytest

from plixa.py.evaluation.outputs import classify, summary

PERIOD = "20240101-20240131"


@pytest.mark.parametrize("name, kind", [
    ("s.log", "log files"),
    ("s_synthnet_hourly_EU.csv", "station coordinate files"),
    ("s_ifs_EU.nc", "station coordinate files"),
    (f"s_synthnet_hourly_EU_O3_{PERIOD}_daily.csv", "station series files"),
    (f"s_ifs_EU_O3_{PERIOD}_daily_mod_a001.csv", "station series files"),
    (f"s_ifs_net_EU_O3_{PERIOD}_daily_collocated_obs_mod_a001_b002.csv", "collocated files"),
    (f"s_ifs_net_EU_O3_{PERIOD}_daily_collocated_obs_mod_a001_b002_statistics.csv",
     "statistics tables"),
    (f"s_ifs_net_EU_O3_{PERIOD}_daily_collocated_obs_mod_a001_b002_record_a001_stats.csv",
     "statistics tables"),
    (f"s_ifs_net_EU_O3_{PERIOD}_daily_collocated_obs_mod_a001_surface_map_stats.csv",
     "map statistics tables"),
    (f"s_EU_O3_{PERIOD}_daily_taylor.csv", "Taylor statistics tables"),
    ("s_EU_O3_obs_daily_regional_mean.csv", "regional mean files"),
    ("s_EU_O3_daily_matched_mod_a001.csv", "matched files"),
    ("s_EU_O3_daily_obs_mod_a001.csv", "observation/model pair files"),
    ("s_synthnet_hourly_EU.png", "station location maps"),
    (f"s_synthnet_hourly_EU_O3_{PERIOD}_avg_map.png", "station value maps"),
    (f"s_synthnet_hourly_EU_O3_{PERIOD}_daily_regional_mean.png", "time-series figures"),
    (f"s_c_{PERIOD}_daily_collocated_obs_mod_a001_b002_regional_bias.png", "bias figures"),
    (f"s_c_{PERIOD}_daily_collocated_obs_mod_a001_b002_stats_plot_Error_Metrics.png",
     "statistics charts"),
    (f"s_c_{PERIOD}_daily_collocated_obs_mod_a001_surface_map.png", "surface maps"),
    (f"s_c_{PERIOD}_daily_collocated_obs_mod_a001_surface_diff_map.PNG", "difference maps"),
    (f"s_c_{PERIOD}_daily_collocated_obs_mod_a001_burden_mod_map.png", "burden maps"),
    (f"s_c_{PERIOD}_daily_collocated_obs_mod_a001_zonal_mod.pdf", "zonal sections"),
    (f"s_c_{PERIOD}_daily_collocated_obs_mod_a001_meridional_mod.svg", "meridional sections"),
    (f"s_c_{PERIOD}_daily_collocated_obs_mod_a001_surface_collocation_scatter.png",
     "scatter plots"),
    (f"s_EU_O3_{PERIOD}_daily_taylor.png", "Taylor diagrams"),
])
def test_file_kinds(name, kind):
    assert classify(name) == kind


def test_summary_counts_the_files_of_the_base(tmp_path):
    for name in ("run.log", "run_net_EU.csv", "run_net_EU.png", f"run_net_EU_O3_{PERIOD}_daily.png",
                 f"run_net_EU_O3_{PERIOD}_daily.csv.part", "other_net_EU.csv"):
        (tmp_path / name).write_text("x")
    old = tmp_path / "run_ifs_EU.csv"
    old.write_text("x")
    os.utime(old, (1000, 1000))
    folder = str(tmp_path)
    assert summary(str(tmp_path / "run")) == [
        ("log files", 1, folder), ("station coordinate files", 2, folder),
        ("station location maps", 1, folder), ("time-series figures", 1, folder)]
    assert ("station coordinate files", 1, folder) in summary(str(tmp_path / "run"), since=2000)


def test_the_sample_script_lists_a_run_without_a_warning(tmp_path):
    # scripts/run-sample.sh ends with this listing; "python -m" of a module
    # that its package imports made Python warn there.
    from child import run_child

    script = (Path(__file__).resolve().parents[3] / "scripts" / "run-sample.sh").read_text()
    (code,) = re.findall(r"-c '([^']*evaluation\.outputs[^']*)'", script)
    (tmp_path / "run.log").write_text("x")
    done = run_child(code, tmp_path / "run")
    assert (done.returncode, done.stderr) == (0, "")
    assert done.stdout == f"log files  {1:5d}  in {tmp_path}\n"
    assert run_child(code).returncode == 2
