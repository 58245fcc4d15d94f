import pytest

from catalogue_homes import catalogue_home  # noqa: F401
from plixa.py.var_catalog import VarCatalogManager


@pytest.fixture
def home(catalogue_home):
    h = catalogue_home
    h.registry([("ifs", "ifs.csv", "IFSParameterTable", None, ""),
                ("compo", "compo.csv", "IFSParameterTable", None, ""),
                ("ebas", "missing.csv", "IFSParameterTable", None, "")])
    h.ifs_table("ifs.csv", [("Ozone mass mixing ratio", "go3", "kg/kg", "203"),
                            ("Ozone", "pl_o3", "kg/kg", "203.210"),
                            ("Temperature", "t", "K", "130")])
    h.ifs_table("compo.csv", [("Sulphate", "so4", "kg/kg", "210.211")])
    h.obs_table("ebas_variables.csv", [("O3", "ozone", "ug/m3"), ("sfc_nh3", "ammonia", "ug/m3")])
    h.obs_table("airnow_variables.csv", [("O3", "OZONE", "ppb", "time", "lat", "lon", "lev",
                                          "ground-level OZONE")]).ghost_marker()
    return h


@pytest.fixture
def catalogue(home):
    return VarCatalogManager(home.root)


def ids(records):
    """(identifier, source) of each record: the model table's key or the network."""
    return [(r.var_id, r.table_file.replace(".csv", "") if r.source_type == "model"
             else r.data_source) for r in records]


def test_list_available_sources(catalogue, tmp_path):
    assert catalogue.list_available_sources() == {"obs:airnow": 1, "obs:ebas": 2}
    catalogue._load_table_by_key("compo")
    assert list(catalogue.list_available_sources()) == ["model:compo", "obs:airnow", "obs:ebas"]
    assert VarCatalogManager(tmp_path).list_available_sources() == {}


@pytest.mark.parametrize("source, expected", [
    ("IFS", [("go3", "ifs"), ("pl_o3", "ifs"), ("t", "ifs")]),
    ("ifs", [("go3", "ifs"), ("pl_o3", "ifs"), ("t", "ifs")]),
    ("model:ifs", []),
    ("AirNow", [("O3", "airnow")]),
    ("ebas", [("O3", "ebas"), ("sfc_nh3", "ebas")]),  # the registry table fails: obs answers
    ("nowhere", []),
])
def test_get_all_variables_for_source(catalogue, source, expected):
    assert ids(catalogue.get_all_variables_for_source(source)) == expected


def test_get_all_variables_for_source_is_the_tables_own_list(catalogue):
    records = catalogue.get_all_variables_for_source("ifs")
    assert records is catalogue.model_tables["ifs"].variables


@pytest.mark.parametrize("pattern, source, expected", [
    ("ozone", None, [("go3", "ifs"), ("pl_o3", "ifs"), ("O3", "airnow")]),
    ("OZONE", "", [("go3", "ifs"), ("pl_o3", "ifs"), ("O3", "airnow")]),
    ("210", None, [("pl_o3", "ifs"), ("so4", "compo")]),
    ("o3", "compo", []),
    ("o3", "ebas", []),               # the registry key wins, and its table is missing
    ("o3", "airnow", [("O3", "airnow")]),
    ("", "compo", [("so4", "compo")]),
    ("zzz", None, []),
])
def test_search_variables(catalogue, pattern, source, expected):
    assert ids(catalogue.search_variables(pattern, source_filter=source)) == expected


@pytest.mark.parametrize("pattern, source, expected", [
    ("O3", None, [("O3", "airnow"), ("O3", "ebas")]),
    ("pl_o3", None, [("pl_o3", "ifs")]),   # model tables name their NetCDF variable in full
    ("NH3", "", [("sfc_nh3", "ebas")]),
    ("sfc_nh3", None, []),            # the identifier is not the NetCDF name
    ("GO3", "ifs", [("go3", "ifs")]),
    ("o3", "ebas", []),
])
def test_search_variables_exact(catalogue, pattern, source, expected):
    assert ids(catalogue.search_variables_exact(pattern, source)) == expected


def test_search_without_filter_loads_everything(catalogue):
    catalogue.search_variables("x")
    assert list(catalogue.model_tables) == ["ifs", "compo"]
    assert catalogue._master_index["so4"].table_file == "compo.csv"


def test_filter_loads_a_new_observation_table_on_demand(catalogue, home):
    home.obs_table("castnet_variables.csv", [("SO4", "SO4_CONC", "ug/m3")])
    assert ids(catalogue.search_variables("so4", "CASTNET")) == [("SO4", "castnet")]
    assert "castnet" in catalogue.obs_tables


@pytest.mark.parametrize("call, args, message", [
    ("search_variables", (None,), "pattern must be str, got NoneType"),
    ("search_variables", ("o3", 3), "source_filter must be str or None, got int"),
    ("search_variables_exact", (b"o3",), "pattern must be str, got bytes"),
    ("get_all_variables_for_source", (None,), "source must be str, got NoneType"),
])
def test_query_argument_types(catalogue, call, args, message):
    with pytest.raises(TypeError, match=message):
        getattr(catalogue, call)(*args)
