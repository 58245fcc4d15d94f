import pytest

from launcher_fixtures import KEYS, front_end_args

DEPRECATION = ("= is deprecated and not supported. Use "
               "--myvar=[level_type_]display_name,GRIB_param instead.")


def changed(args):
    """The keys of an argument mapping that differ from their defaults."""
    defaults = {"experiments": [], "mars_overrides": {}, "mode_flags": {}}
    return {key: value for key, value in args.items() if value != defaults.get(key)}


def test_program_name_alone_gives_every_default(launcher, console):
    args = launcher.extract_plixa_arguments(["plixa"])
    assert list(args) == KEYS
    assert changed(args) == {}
    assert console() == []


def test_positional_form(launcher, console):
    argv = ["plixa", "a", "b", "2024-01-01", "2024-01-31", "wf", "-class=rd", "--network=x"]
    args = launcher.extract_plixa_arguments(argv)
    assert list(args) == KEYS
    assert changed(args) == {"experiments": ["a", "b"], "start_date": "2024-01-01",
                             "end_date": "2024-01-31", "config": "wf",
                             "mars_overrides": {"CLASS": "rd"}, "network": "x"}
    assert launcher.build_bash_command_args(args, argv) == [
        "a", "b", "2024-01-01", "2024-01-31", "wf", "-class=rd"]
    assert console() == []


@pytest.mark.parametrize("words, expected", [
    (["--exp_ids=a, b ,none", "--start=2024-01-01", "-end=2024-01-31", "--workflow=wf"],
     {"experiments": ["a", "b", "none"], "start_date": "2024-01-01",
      "end_date": "2024-01-31", "config": "wf"}),
    (["--exps=a", "--exps=c,d"], {"experiments": ["c", "d"]}),
    (["--exps=a", "--exps=", "--exps"], {"experiments": ["a"]}),
    (["-start_date=2024-01-01", "--START_DATE=2024-02-01"], {"start_date": "2024-01-01"}),
    (["--user=a=b", "--region=EU", "--station_file=s.csv", "--myvars=O3", "--mod_path=/m",
      "--obs_path=/o", "--observation=ebas", "--scripts=/s", "--param=1", "--exp_labels=L"],
     {"user": "a=b", "plot_regions": "EU", "station_selection": "s.csv", "myvar": "O3",
      "exp_path": "/m", "obs_path": "/o", "observation": "ebas", "scripts": "/s", "param": "1",
      "exp_labels": "L"}),
    (["--class=", "--grid=1/1", "-step=0", "--time=00", "--levelist=1/2", "--type=an",
      "--stream=oper", "--resol=255", "--area=E", "--number=1", "--nml"],
     {"mars_overrides": {"GRID": "1/1", "STEP": "0", "TIME": "00", "LEVELIST": "1/2",
                         "TYPE": "an", "STREAM": "oper", "RESOL": "255", "AREA": "E",
                         "NUMBER": "1", "NML": None}}),
    (["--nml="], {"mars_overrides": {"NML": ""}}),
    (["--obs-only=1"], {"mode_flags": {"obs_only": True}}),
    (["-mod_only"], {"mode_flags": {"mod_only": True}}),
    (["-5", "-", "--", "--unknown=x", "--CLASS=rd"], {}),
    # named and positional forms mixed: the named value stays
    (["--start_date=2024-02-01", "a", "2024-01-01", "2024-01-31"],
     {"start_date": "2024-02-01", "end_date": "2024-01-31", "experiments": ["a"]}),
    # the positional form does not split at commas
    (["a,b", "2024-01-01", "2024-01-31"],
     {"experiments": ["a,b"], "start_date": "2024-01-01", "end_date": "2024-01-31"}),
    # words between the dates and after the workflow name are not used
    (["2024-01-01", "x", "2024-01-31", "wf", "y", "2024-03-01"],
     {"start_date": "2024-01-01", "end_date": "2024-01-31", "config": "wf"}),
])
def test_options_and_mixed_forms(launcher, console, words, expected):
    assert changed(launcher.extract_plixa_arguments(["plixa", *words])) == expected
    assert all(level == "INFO" for level, _ in console())


def test_argv_is_left_unchanged(launcher):
    argv = ["plixa", "a", "2024-01-01", "2024-01-31", "wf", "--exps=b"]
    copy = list(argv)
    launcher.extract_plixa_arguments(argv)
    assert argv == copy


def test_deprecated_options_warn_in_command_line_order_and_store_nothing(launcher, console):
    args = launcher.extract_plixa_arguments(["plixa", "--vars=x", "-levtype", "--ncvar=y"])
    assert changed(args) == {}
    assert console() == [("WARNING", "-vars" + DEPRECATION), ("WARNING", "-levtype" + DEPRECATION),
                         ("WARNING", "-ncvar" + DEPRECATION)]


@pytest.mark.parametrize("flags", [["--mod_only", "--obs-only"], ["-obs_only", "-mod-only"]])
def test_both_mode_flags_end_the_process(launcher, console, flags):
    with pytest.raises(SystemExit) as exit_info:
        launcher.extract_plixa_arguments(["plixa", flags[0], "../bad", flags[1]])
    assert exit_info.value.code == 1
    assert console() == [("ERROR", "--obs-only and --mod-only are mutually exclusive"),
                         ("ERROR", "Please specify only one mode flag")]


@pytest.mark.parametrize("words, message", [
    (["--obs-only", "--exps=a"],
     "--obs-only: experiments kept for directory naming, model processing skipped"),
    (["--mod-only", "--exps=a"],
     "--mod-only: experiments kept for directory naming, observation processing skipped"),
])
def test_mode_information_with_experiments(launcher, console, words, message):
    launcher.extract_plixa_arguments(["plixa", *words])
    assert console() == [("INFO", message)]
    launcher.extract_plixa_arguments(["plixa", words[0]])
    assert console() == []


@pytest.mark.parametrize("words", [["a", "2024-01-01"], ["a", "b", "wf"]])
def test_positional_words_without_two_dates_are_named_and_ignored(launcher, console, words):
    args = launcher.extract_plixa_arguments(["plixa", *words])
    assert changed(args) == {}
    [(level, text)] = console()
    assert level == "WARNING"
    assert text.startswith(f"Ignoring positional arguments {words!r}: ")


@pytest.mark.parametrize("words, refused", [
    (["../x", "2024-01-01", "2024-01-02", "wf"], "experiment id '../x'"),
    (["--exps=a,,b", "--start=2024-01-01", "--end=2024-01-02"], "experiment id ''"),
    (["--exps=.", "--start=2024-01-01", "--end=2024-01-02"], "experiment id '.'"),
    (["--exps=a\\b"], "experiment id 'a\\\\b'"),
    (["--exps=a\nb"], "experiment id 'a\\nb'"),
    (["--exps=-rf"], "experiment id '-rf'"),
    (["a", "2024-01-01", "2024-01-02", ".."], "workflow name '..'"),
    (["--workflow=x/y"], "workflow name 'x/y'"),
    (["--start_date=yesterday"], "start date 'yesterday'"),
    (["a", "2024-13-45", "2024-12-31"], "start date '2024-13-45'"),
    (["--end=2023-02-29"], "end date '2023-02-29'"),
    (["a", "2024-01-01\n", "2024-01-02"], "start date '2024-01-01\\n'"),
    (["--class=rd\nexpver=x"], "-class= value 'rd\\nexpver=x'"),
    (["--nml=a\x1bb"], "-nml= value 'a\\x1bb'"),
])
def test_unsafe_names_and_values_end_the_process(launcher, console, words, refused):
    with pytest.raises(SystemExit) as exit_info:
        launcher.extract_plixa_arguments(["plixa", *words])
    assert exit_info.value.code == 1
    [(level, text)] = console()
    assert (level, text.split(":")[0]) == ("ERROR", f"Refusing {refused}")


def test_every_refusal_is_reported(launcher, console):
    with pytest.raises(SystemExit):
        launcher.extract_plixa_arguments(["plixa", "../a", "b/c", "2024-02-30", "2024-03-01"])
    assert [text.split(":")[0] for _, text in console()] == [
        "Refusing experiment id '../a'", "Refusing experiment id 'b/c'",
        "Refusing start date '2024-02-30'"]


@pytest.mark.parametrize("safe", ["none", "NONE", "b2ro", "exp;$(rm -rf ~)", "é", "x-1.2"])
def test_placeholders_and_shell_text_are_no_unsafe_names(launcher, console, safe):
    args = launcher.extract_plixa_arguments(["plixa", safe, "2024-01-01", "2024-01-02", "wf"])
    assert args["experiments"] == [safe]


def test_undecodable_argument_bytes_survive(launcher):
    name = b"exp\xff".decode("utf-8", "surrogateescape")
    args = launcher.extract_plixa_arguments(["plixa", f"--exps={name}", f"--user={name}"])
    assert args["experiments"] == [name] and args["user"] == name


@pytest.mark.parametrize("value, argument", [(("plixa",), "argv"), ("plixa", "argv"),
                                             (["plixa", 5], r"argv\[1\]")])
def test_argv_must_be_a_list_of_str(launcher, value, argument):
    with pytest.raises(TypeError, match=f"^{argument} must be"):
        launcher.extract_plixa_arguments(value)


# ----------------------------------------------------------------------------
# The shell workflow's arguments
# ----------------------------------------------------------------------------

@pytest.mark.parametrize("args, words, expected", [
    (dict(experiments=["a", "none"], start_date="2024-01-01", end_date="2024-01-31",
          config="wf"),
     ["--exp_ids=a,none", "--start_date=2024-01-01", "--end_date=2024-01-31",
      "--workflow=wf", "--grid=1/1"],
     ["a", "none", "2024-01-01", "2024-01-31", "wf", "--grid=1/1"]),
    (dict(), ["-step=0", "--time=00", "-step=0"], ["-step=0", "--time=00", "-step=0"]),
    (dict(), ["--obs-only", "--obs-only=1", "-vars=x", "--NETWORK=x", "--exp_ids", "-", "--",
              "-5", "--mod_only", "-mod-only"],
     ["--obs-only=1", "--NETWORK=x", "--exp_ids", "-", "--", "-5"]),
    (dict(), ["--network=x", "-region=EU", "--myvars=O3", "--station_file=f", "--exp_labels=l",
              "--observation=o", "--obs_path=p", "--mod_path=m", "--param=1", "--user=u",
              "--scripts=s", "--exps=a", "-start=x", "-end=y", "--ncvar=n", "--levtype=sfc",
              "--class=rd", "--nml"],
     ["--class=rd", "--nml"]),
    (dict(start_date="2024-01-01", end_date="2024-01-31", config="wf"), ["x", "-class=rd"],
     ["2024-01-01", "2024-01-31", "wf", "-class=rd"]),
    (dict(experiments=["a"], start_date="2024-01-01", end_date="2024-01-31"), ["--time=00"],
     ["a", "2024-01-01", "2024-01-31", "--time=00"]),
    (dict(experiments=["a", "", "b"]), [], ["a", "", "b"]),
    (dict(), [], []),
])
def test_shell_workflow_arguments(launcher, args, words, expected):
    mapping = front_end_args(**args)
    argv = ["plixa", *words]
    assert launcher.build_bash_command_args(mapping, argv) == expected
    assert argv == ["plixa", *words] and mapping == front_end_args(**args)


def test_shell_workflow_arguments_take_exact_types(launcher):
    from collections import OrderedDict

    with pytest.raises(TypeError, match="^args must be a dict, not OrderedDict"):
        launcher.build_bash_command_args(OrderedDict(front_end_args()), ["plixa"])
    with pytest.raises(TypeError, match="^original_argv must be a list, not tuple"):
        launcher.build_bash_command_args(front_end_args(), ("plixa",))
    with pytest.raises(KeyError):
        launcher.build_bash_command_args({"experiments": []}, ["plixa"])
