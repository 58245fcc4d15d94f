import logging
import os

import pytest

from plixa.py import style

HEADER = ("user_var,model_var,obs_var,unit_model,unit_obs,unit_to,match_type,obs_dataset,"
          "model_name")

MAPPINGS = {
    "O3": {"model_var": "go3", "obs_var": "ozone_density", "unit_model": "kg/kg",
           "unit_obs": "ug/m3", "unit_to": "ppb", "match_type": "explicit",
           "obs_dataset": "ebas", "model_name": "ifs", "ignored": "x"},
    "NO2": {"obs_var": "NO2", "unit_to": None},
    "PM2.5": {"model_var": None, "obs_dataset": "airbase", "unit_to": 1e9},
    "T, 2m": {},
}


def test_writes_one_row_per_entry(tmp_path, caplog):
    base = tmp_path / "out" / "nested" / "run_EU"
    with caplog.at_level(logging.DEBUG):
        path = style.save_var_catalog_csv(MAPPINGS, base, "other_network", "20240101",
                                          "20240131")
    expected = str(tmp_path / "out" / "nested" / "run_EU_SA_mappings_used_20240101-20240131.csv")
    assert path == expected
    assert open(path).read().splitlines() == [
        HEADER,
        "O3,go3,ozone_density,kg/kg,ug/m3,ppb,explicit,ebas,ifs",
        # Without model_var the key repeats; None and absent keys are empty.
        "NO2,NO2,NO2,,,,,,",
        "PM2.5,,,,,1000000000.0,,airbase,",
        '"T, 2m","T, 2m",,,,,,,',
    ]
    assert caplog.messages == [
        f"Preparing to write mapping CSV to: {expected}",
        "Mapping data contains 4 variables",
        f"Saved variable mapping documentation: {expected}",
    ]
    assert os.listdir(tmp_path / "out" / "nested") == [os.path.basename(expected)]


def test_replaces_an_existing_table(tmp_path):
    arguments = (str(tmp_path / "run"), "ebas", "20240101", "20240102")
    style.save_var_catalog_csv(MAPPINGS, *arguments)
    path = style.save_var_catalog_csv({"SO2": {"model_var": "so2"}}, *arguments)
    assert open(path).read().splitlines() == [HEADER, "SO2,so2,,,,,,,"]
    assert os.listdir(tmp_path) == [os.path.basename(path)]


def test_an_output_base_ending_in_a_separator_names_a_folder(tmp_path):
    path = style.save_var_catalog_csv(mapping_data={"O3": {}}, output_base=f"{tmp_path}/maps/",
                                      obs_dataset="ebas", start_date="20240101",
                                      end_date="20241231")
    assert path == f"{tmp_path}/maps/_SA_mappings_used_20240101-20241231.csv"
    assert os.path.isfile(path)


def test_empty_mapping_data_writes_nothing(tmp_path, caplog):
    base = tmp_path / "new" / "run"
    with caplog.at_level(logging.DEBUG):
        assert style.save_var_catalog_csv({}, base, "ebas", "20240101", "20240102") is None
    assert (tmp_path / "new").is_dir() and os.listdir(tmp_path / "new") == []
    assert caplog.messages[1:] == ["Mapping data contains 0 variables",
                                   "No mapping data to save (rows list is empty)"]


@pytest.mark.parametrize("mapping_data, error", [
    (None, TypeError),
    (["O3"], AttributeError),
    ({"O3": "go3"}, AttributeError),
])
def test_bad_input_is_logged_with_its_traceback_and_raised(tmp_path, caplog, mapping_data,
                                                           error):
    with caplog.at_level(logging.ERROR), pytest.raises(error) as raised:
        style.save_var_catalog_csv(mapping_data, tmp_path / "run", "ebas", "20240101",
                                   "20240102")
    assert caplog.messages[0] == f"Error in save_var_catalog_csv: {raised.value}"
    assert caplog.messages[1].startswith("Traceback (most recent call last)") or \
        caplog.messages[1].startswith(error.__name__)
    assert f"{error.__name__}: {raised.value}" in caplog.messages[1]
    assert len(caplog.messages) == 2


def test_a_folder_that_cannot_be_created_is_reported(tmp_path, caplog):
    (tmp_path / "taken").write_text("a file, not a folder")
    with caplog.at_level(logging.ERROR), pytest.raises(OSError):
        style.save_var_catalog_csv(MAPPINGS, tmp_path / "taken" / "run", "ebas", "20240101",
                                   "20240102")
    assert caplog.messages[0].startswith("Error in save_var_catalog_csv: ")
    assert (tmp_path / "taken").read_text() == "a file, not a folder"
