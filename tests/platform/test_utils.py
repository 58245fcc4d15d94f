import time

from plixa.py import utils


def test_global_attributes_describe_the_run():
    config = {"experiments": "exp1,exp2", "region": "EU", "start_date": "2020-01-01",
              "end_date": "", "obs_type": None, "exp_labels": ["A", "B"], "debug": True}
    attributes = utils.get_global_attributes(config, subtitle="Europe: O3 obs")
    assert list(attributes) == ["title", "subtitle", "summary", "source", "history",
                                "experiments", "exp_labels", "region", "start_date",
                                "references", "Conventions"]
    assert attributes["subtitle"] == "Europe: O3 obs"
    assert attributes["experiments"] == "exp1,exp2"
    assert attributes["exp_labels"] == "A,B"
    assert attributes["Conventions"] == "CF-1.8"
    time.strptime(attributes["history"], "Created on %Y-%m-%d %H:%M:%S")
    assert all(isinstance(value, str) for value in attributes.values())


def test_each_call_gives_a_new_mapping_callers_may_extend():
    first = utils.get_global_attributes(None, subtitle=None)
    first["valid_station_count"] = "3 Sites"
    second = utils.get_global_attributes({}, "title")
    assert "valid_station_count" not in second
    assert first["subtitle"] == "" and second["subtitle"] == "title"
