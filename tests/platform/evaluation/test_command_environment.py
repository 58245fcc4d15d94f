"""What plixa-py sets in its own environment before the run imports numpy."""

import pytest

from plixa.py.evaluation import command


@pytest.mark.parametrize("given, expected", [
    ({}, {"OPENBLAS_NUM_THREADS": "1"}),
    ({"OPENBLAS_NUM_THREADS": "6"}, {"OPENBLAS_NUM_THREADS": "6"}),
    ({"OMP_NUM_THREADS": "4"}, {"OMP_NUM_THREADS": "4", "OPENBLAS_NUM_THREADS": None}),
    ({"GOTO_NUM_THREADS": "2"}, {"GOTO_NUM_THREADS": "2", "OPENBLAS_NUM_THREADS": None}),
    ({"OPENBLAS_NUM_THREADS": ""}, {"OPENBLAS_NUM_THREADS": "1"}),
], ids=["none-set", "openblas-set", "omp-set", "goto-set", "empty-is-unset"])
def test_blas_runs_one_thread_unless_the_caller_chose(monkeypatch, given, expected):
    for name in command._BLAS_THREAD_VARIABLES:
        monkeypatch.delenv(name, raising=False)
    for name, value in given.items():
        monkeypatch.setenv(name, value)
    command.one_blas_thread()
    import os
    assert {name: os.environ.get(name) for name in expected} == expected


def test_the_command_sets_it_before_numpy_loads(tmp_path):
    # OpenBLAS reads its thread count once, when numpy loads it: the
    # command must decide before anything it runs imports numpy.
    import os
    import subprocess
    import sys

    script = ("import os, sys\n"
              "from plixa.py.evaluation import main\n"
              "assert 'numpy' not in sys.modules\n"
              "status = main([sys.argv[1]])\n"
              "print(os.environ.get('OPENBLAS_NUM_THREADS'), status)\n")
    env = {name: value for name, value in os.environ.items()
           if name not in command._BLAS_THREAD_VARIABLES}
    env["PYTHONPATH"] = os.pathsep.join(sys.path)
    result = subprocess.run([sys.executable, "-c", script, str(tmp_path / "absent.json")],
                            capture_output=True, text=True, env=env, cwd=tmp_path, timeout=120)
    assert result.stdout.split() == ["1", "1"], result.stderr
