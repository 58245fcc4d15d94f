import pytest


def real(slots):
    return [slot for slot in slots if slot.lower() != "none"]


@pytest.mark.parametrize("classes, slots, expected", [
    ("", [], {}),
    ("", ["a", "b"], {}),
    ("rd", ["a", "b"], {"a": "rd", "b": "rd"}),
    ("rd,od", ["a", "b"], {"a": "rd", "b": "od"}),
    ("x,y,z", ["a", "none", "b"], {"a": "x", "b": "z"}),
    ("x,y", ["a", "none", "b"], {"a": "x", "b": "y"}),
    ("x,y", ["None", "a"], {"a": "y"}),
    (" rd , , od ", ["a", "b"], {"a": "rd", "b": "od"}),
    ("x", ["none"], {}),
    ("x,y", ["a", "a"], {"a": "y"}),
    ("x,y,z", ["a", "NONE", "a"], {"a": "z"}),
])
def test_class_per_experiment(launcher, classes, slots, expected):
    assert launcher._resolve_class_per_experiment(classes, slots, real(slots)) == expected


@pytest.mark.parametrize("classes, slots, counts", [
    (",", ["a"], (0, 1, 1)),
    ("x,y,z", ["a", "b"], (3, 2, 2)),
    ("x,y,z,w", ["a", "none", "b"], (4, 2, 3)),
])
def test_class_counts_that_fit_no_rule(launcher, classes, slots, counts):
    n, r, s = counts
    message = (f"Number of CLASS values ({n}) must be 1, match real experiments ({r}), "
               f"or match all experiment slots ({s})")
    with pytest.raises(ValueError) as error:
        launcher._resolve_class_per_experiment(
            cmdline_class=classes, all_experiments=slots, real_experiments=real(slots))
    assert str(error.value) == message


@pytest.mark.parametrize("myvar, param, experiments, expected", [
    ("pl_NH4_as;pl_NO3_as", "35.212,249.210;36.212,247.210", ["A", "B"],
     {"A": "pl_NH4_as,35.212;pl_NO3_as,36.212", "B": "pl_NH4_as,249.210;pl_NO3_as,247.210"}),
    ("a;b", "1;2,3", ["e1", "e2"], {"e1": "a,1;b,2", "e2": "a,1;b,3"}),
    ("pl_O3,210249", "5", ["e"], {"e": "pl_O3,5"}),
    (" a , x ; b ", " 1 ; 210249 ", ["e"], {"e": "a,1;b,210249"}),
    ("a", "1", [], {}),
    ("a", "1,2", ["e", "e"], {"e": "a,2"}),
    ("a;", "1;", ["e"], {"e": "a,1;,"}),
])
def test_param_per_experiment(launcher, myvar, param, experiments, expected):
    assert launcher._resolve_param_per_experiment(myvar, param, experiments) == expected


@pytest.mark.parametrize("myvar, param, experiments, message", [
    ("a;", "1", ["e"],
     "--param= has 1 variable group(s) but --myvar= has 2. Use ';' to separate per-variable "
     "GRIB param groups (must match --myvar= variable count)."),
    ("a", "1,2", ["e"],
     "--param= group '1,2' has 2 entries but there are 1 experiment(s). Supply 1 (broadcast) "
     "or exactly 1 (one per experiment)."),
    ("a;b", "1,2,3; 4,5 ", ["e1", "e2"],
     "--param= group '1,2,3' has 3 entries but there are 2 experiment(s). Supply 1 (broadcast) "
     "or exactly 2 (one per experiment)."),
    ("a", "1,2", [],
     "--param= group '1,2' has 2 entries but there are 0 experiment(s). Supply 1 (broadcast) "
     "or exactly 0 (one per experiment)."),
])
def test_param_count_mismatches(launcher, myvar, param, experiments, message):
    with pytest.raises(ValueError) as error:
        launcher._resolve_param_per_experiment(
            myvar_str=myvar, param_str=param, real_experiments=experiments)
    assert str(error.value) == message


@pytest.mark.parametrize("call, argument", [
    (lambda l: l._resolve_class_per_experiment(None, [], []), "cmdline_class"),
    (lambda l: l._resolve_class_per_experiment("x", ("a",), []), "all_experiments"),
    (lambda l: l._resolve_class_per_experiment("x", [], None), "real_experiments"),
    (lambda l: l._resolve_param_per_experiment("a", 1, ["e"]), "param_str"),
    (lambda l: l._resolve_param_per_experiment(b"a", "1", ["e"]), "myvar_str"),
    (lambda l: l._resolve_param_per_experiment("a", "1", ["e", 2]), r"real_experiments\[1\]"),
])
def test_exact_argument_types(launcher, call, argument):
    with pytest.raises(TypeError, match=f"^{argument} must be"):
        call(launcher)
