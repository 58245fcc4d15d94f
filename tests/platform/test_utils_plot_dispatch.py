import logging

import pytest
import xarray as xr

from plixa.py.utils import check_variable_exists


def test_whether_the_dataset_holds_the_variable(caplog):
    caplog.set_level(logging.DEBUG)
    ds = xr.Dataset({"go3": ("x", [1.0]), "no2": ("x", [2.0])})
    assert check_variable_exists(ds=ds, mapped_name="go3", var_requested="O3", debug=False)
    assert caplog.records == []
    assert not check_variable_exists(ds=ds, mapped_name="o3", var_requested="O3", debug=False)
    assert caplog.messages == [
        "Variable 'o3' (requested as 'O3') not found in the dataset; it holds ['go3', 'no2']"]
    assert caplog.records[0].levelname == "WARNING"
    caplog.clear()
    check_variable_exists(ds=ds, mapped_name="go3", var_requested="O3", debug=True)
    assert caplog.messages == ["Variable 'go3' (requested as 'O3') found in the dataset"]
    with pytest.raises(TypeError):
        check_variable_exists(ds, "go3", "O3", False)
