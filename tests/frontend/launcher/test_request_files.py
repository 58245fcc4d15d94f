import sys
import types

import pytest

import launcher_fixtures
from launcher_fixtures import plixa_environ


def front_end_args(experiments, **values):
    values.setdefault("start_date", "2024-01-01")
    values.setdefault("end_date", "2024-01-31")
    return launcher_fixtures.front_end_args(experiments=experiments, **values)


def request_calls(parser):
    [instance] = parser.instances
    return [keywords for name, keywords in instance.calls if name == "generate_mars_requests"]


@pytest.mark.parametrize("experiments", [[], ["none", "NONE"]])
def test_no_real_experiment(launcher, parser, environ, runtime_home, experiments):
    count = launcher.generate_mars_requests_for_experiments(
        str(runtime_home), front_end_args(experiments), None, {})
    assert count == 0
    assert sorted(path.name for path in runtime_home.iterdir()) == ["Results", "config"]
    assert list((runtime_home / "Results").iterdir()) == []
    [instance] = parser.instances
    assert instance.conf_path == str(runtime_home / "config" / "plixa.conf")
    assert instance.workflow_config_file is None and instance.calls == []
    assert plixa_environ() == {"PLIXA_MARS_REQUESTS_READY": "1",
                               "PLIXA_VARIABLES": "from_workflow"}


def test_one_call_per_real_experiment_with_its_class(launcher, parser, environ, runtime_home):
    parser.requests = {"a": ["1.req", "2.req", "3.req"], "b": []}
    workflow_overrides = {"STREAM": "oper"}
    args = front_end_args(["a", "none", "b"], mars_overrides={"CLASS": "x,y,z", "GRID": "1/1"})
    count = launcher.generate_mars_requests_for_experiments(
        str(runtime_home), args, "O3", workflow_overrides, "/wf.conf")
    assert count == 3
    results = runtime_home / "Results"
    assert sorted(path.name for path in results.iterdir()) == ["a", "b"]
    calls = request_calls(parser)
    assert [list(call) for call in calls] == [
        ["output_dir", "var_filter", "experiment", "start_date", "end_date",
         "workflow_overrides", "cmdline_overrides"]] * 2
    assert [(call["output_dir"], call["experiment"], call["cmdline_overrides"])
            for call in calls] == [
        (str(results / "a"), "a", {"CLASS": "x", "GRID": "1/1"}),
        (str(results / "b"), "b", {"CLASS": "z", "GRID": "1/1"})]
    assert all(call["workflow_overrides"] is workflow_overrides for call in calls)
    assert all(call["var_filter"] == "O3" and call["start_date"] == "2024-01-01"
               and call["end_date"] == "2024-01-31" for call in calls)
    assert parser.instances[0].workflow_config_file == "/wf.conf"
    assert args["mars_overrides"] == {"CLASS": "x,y,z", "GRID": "1/1"}
    assert plixa_environ() == {"PLIXA_MARS_REQUESTS_READY": "1", "PLIXA_VARIABLES": "O3"}


def test_per_experiment_filters_and_plain_overrides(launcher, parser, environ, runtime_home):
    args = front_end_args(["a", "b"], mars_overrides={"GRID": "1/1"})
    launcher.generate_mars_requests_for_experiments(
        str(runtime_home), args, "", {}, param_per_exp={"a": "O3,1"})
    calls = request_calls(parser)
    assert [call["var_filter"] for call in calls] == ["O3,1", ""]
    assert [call["cmdline_overrides"] for call in calls] == [{"GRID": "1/1"}] * 2
    assert calls[0]["cmdline_overrides"] is not args["mars_overrides"]
    assert environ["PLIXA_VARIABLES"] == "from_workflow"


def test_a_class_list_that_fits_no_rule_creates_nothing(launcher, parser, environ, console,
                                                        runtime_home):
    args = front_end_args(["a", "b", "c"], mars_overrides={"CLASS": "x,y"})
    with pytest.raises(ValueError, match=r"^Number of CLASS values \(2\)"):
        launcher.generate_mars_requests_for_experiments(str(runtime_home), args, None, {})
    assert list((runtime_home / "Results").iterdir()) == []
    assert plixa_environ() == {}
    [(level, text)] = console()
    assert level == "ERROR"
    assert text == ("-class= argument invalid: Number of CLASS values (2) must be 1, match real "
                    "experiments (3), or match all experiment slots (3)")


@pytest.mark.parametrize("experiment", ["../x", "a/b", "..", "/tmp/abs", ""])
def test_experiment_directories_stay_inside_results(launcher, parser, environ, runtime_home,
                                                    experiment):
    args = front_end_args(["ok", experiment])
    with pytest.raises(ValueError, match="would not lie inside"):
        launcher.generate_mars_requests_for_experiments(str(runtime_home), args, None, {})
    assert list((runtime_home / "Results").iterdir()) == []
    assert request_calls(parser) == []
    assert plixa_environ() == {}


def test_an_existing_experiment_directory_is_reused(launcher, parser, environ, runtime_home):
    (runtime_home / "Results" / "a").mkdir(parents=True)
    (runtime_home / "Results" / "a" / "old.txt").write_text("kept")
    assert launcher.generate_mars_requests_for_experiments(
        str(runtime_home), front_end_args(["a"]), None, {}) == 1
    assert (runtime_home / "Results" / "a" / "old.txt").read_text() == "kept"


def test_parser_errors_pass_through(launcher, parser, environ, runtime_home, monkeypatch):
    def broken(self, **keywords):
        raise RuntimeError("request writer broke")
    monkeypatch.setattr(parser, "generate_mars_requests", broken)
    with pytest.raises(RuntimeError, match="request writer broke"):
        launcher.generate_mars_requests_for_experiments(
            str(runtime_home), front_end_args(["a", "b"]), None, {})
    assert plixa_environ() == {}


@pytest.mark.parametrize("module", [None, types.ModuleType("plixa.py.var_parser_api")])
def test_a_missing_parser_module_or_class_creates_nothing(launcher, environ, runtime_home,
                                                          monkeypatch, module):
    monkeypatch.setitem(sys.modules, "plixa.py.var_parser_api", module)
    with pytest.raises(ImportError):
        launcher.generate_mars_requests_for_experiments(
            str(runtime_home), front_end_args(["a"]), None, {})
    assert not (runtime_home / "Results").exists()


@pytest.mark.parametrize("arguments, name", [
    (dict(plixa_home_str=None), "plixa_home_str"),
    (dict(args=[]), "args"),
    (dict(var_filter=1), "var_filter"),
    (dict(workflow_overrides=None), "workflow_overrides"),
    (dict(workflow_config_path=b"x"), "workflow_config_path"),
    (dict(param_per_exp=[]), "param_per_exp"),
])
def test_exact_argument_types(launcher, parser, runtime_home, arguments, name):
    call = dict(plixa_home_str=str(runtime_home), args=front_end_args(["a"]), var_filter=None,
                workflow_overrides={})
    call.update(arguments)
    with pytest.raises(TypeError, match=f"^{name} must be"):
        launcher.generate_mars_requests_for_experiments(**call)
    assert not (runtime_home / "Results").exists()
