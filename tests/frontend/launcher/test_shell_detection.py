import os
import subprocess

import pytest

NO_BASH = [("ERROR", "No compatible bash found!"), ("ERROR", "Options:"),
           ("ERROR", "  1. Install bash in PLIXA venv: plixa-install-tools --install-bash"),
           ("ERROR", "  2. Ensure system bash is >= 3.2")]


@pytest.fixture
def venv(tmp_path, monkeypatch):
    folder = tmp_path / "venv"
    (folder / "bin").mkdir(parents=True)
    monkeypatch.setenv("VIRTUAL_ENV", str(folder))
    return folder


def venv_bash(venv, script, mode=0o755):
    """$VIRTUAL_ENV/bin/bash as a small sh script."""
    path = venv / "bin" / "bash"
    path.write_text("#!/bin/sh\n" + script)
    path.chmod(mode)
    return str(path)


@pytest.fixture
def system_bash(monkeypatch):
    """system_bash(stdout, returncode=0, error=None): what /bin/bash answers to
    --version; other programs run for real. Returns the list of probes."""
    real_run = subprocess.run
    probes = []

    def answer(stdout="", returncode=0, error=None):
        def run(command, **keywords):
            probes.append((list(command), keywords))
            if command[0] != "/bin/bash":
                return real_run(command, **keywords)
            if error:
                raise error
            return subprocess.CompletedProcess(command, returncode, stdout, "")
        monkeypatch.setattr(subprocess, "run", run)
        return probes
    return answer


@pytest.mark.parametrize("value", [None, ""])
def test_a_virtual_environment_is_required(launcher, console, monkeypatch, system_bash, value):
    probes = system_bash("GNU bash, version 5.2.15(1)-release")
    if value is None:
        monkeypatch.delenv("VIRTUAL_ENV", raising=False)
    else:
        monkeypatch.setenv("VIRTUAL_ENV", value)
    with pytest.raises(SystemExit) as exit_info:
        launcher.get_compatible_bash()
    assert exit_info.value.code == 1
    assert console() == [
        ("ERROR", "VIRTUAL_ENV not set. PLIXA must run inside its virtual environment."),
        ("ERROR", "Activate the venv: source ~/venv/plixa-dev/bin/activate")]
    assert probes == []


@pytest.mark.parametrize("script, version", [
    ("echo 'GNU bash, version 2.05b.0(1)-release'\necho second line\n",
     "GNU bash, version 2.05b.0(1)-release"),
    ("exit 0\n", ""),
    ("printf 'v1\\r\\nv2'\n", "v1"),
])
def test_the_venv_bash_is_taken_whatever_its_version(launcher, console, venv, system_bash,
                                                     script, version):
    probes = system_bash(error=AssertionError("the system bash must not be probed"))
    path = venv_bash(venv, script)
    assert launcher.get_compatible_bash() == (path, version, "PLIXA venv")
    assert console() == []
    [(command, keywords)] = probes
    assert command == [path, "--version"]
    assert keywords == {"capture_output": True, "text": True, "timeout": 2}


def test_trailing_separator_of_the_venv_path_is_not_doubled(launcher, venv, monkeypatch):
    path = venv_bash(venv, "echo ok\n")
    monkeypatch.setenv("VIRTUAL_ENV", str(venv) + os.sep)
    assert launcher.get_compatible_bash()[0] == path


@pytest.mark.parametrize("make_venv_bash", [
    lambda venv: venv_bash(venv, "exit 1\n"),
    lambda venv: venv_bash(venv, "echo x\n", mode=0o644),
    lambda venv: (venv / "bin" / "bash").mkdir(),
    lambda venv: None,
])
def test_a_venv_bash_that_fails_leads_to_the_system_bash(launcher, console, venv, system_bash,
                                                         make_venv_bash):
    system_bash("GNU bash, version 5.2.15(1)-release (x86_64-pc-linux-gnu)\nCopyright\n")
    make_venv_bash(venv)
    assert launcher.get_compatible_bash() == (
        "/bin/bash", "GNU bash, version 5.2.15(1)-release (x86_64-pc-linux-gnu)", "system")
    assert console() == []


def test_a_venv_bash_that_hangs_is_given_up_after_two_seconds(launcher, venv, system_bash):
    system_bash("GNU bash, version 3.2.57(1)-release")
    venv_bash(venv, "exec sleep 30\n")
    assert launcher.get_compatible_bash()[2] == "system"


@pytest.mark.parametrize("version_line, major_minor", [
    ("GNU bash, version 3.2.57(1)-release", None),
    ("bash version 4", None),
    ("GNU bash, version 10.0 version 3.1", None),
    ("GNU bash, version 3.1.17(1)-release", "3.1"),
    ("GNU bash, version 03.01", "3.1"),
    ("bash version 2", "2.0"),
])
def test_system_bash_version_rules(launcher, console, venv, system_bash, version_line,
                                   major_minor):
    system_bash(version_line + "\n")
    if major_minor is None:
        assert launcher.get_compatible_bash() == ("/bin/bash", version_line, "system")
        assert console() == []
        return
    with pytest.raises(SystemExit) as exit_info:
        launcher.get_compatible_bash()
    assert exit_info.value.code == 1
    assert console() == [
        ("ERROR", f"System bash version {major_minor} is too old (requires >= 3.2)"),
        ("ERROR", "Install modern bash in venv: plixa-install-tools --install-bash")]


@pytest.mark.parametrize("version_line", ["GNU bash, version 2.05b.0(1)-release",
                                          "bash versionless", "bash version x.1"])
def test_unreadable_system_version_is_used_with_a_warning(launcher, console, venv, system_bash,
                                                          version_line):
    system_bash(version_line)
    assert launcher.get_compatible_bash() == ("/bin/bash", version_line,
                                              "system (unknown version)")
    assert console() == [("WARNING", f"Could not parse bash version: {version_line}"),
                         ("WARNING", "Attempting to use system bash anyway...")]


@pytest.mark.parametrize("answer", [
    dict(stdout="GNU bash, release 5\n"),
    dict(stdout=""),
    dict(stdout="no number here\nversion 5.0\n"),
    dict(stdout="GNU bash, version 5.2", returncode=2),
    dict(error=FileNotFoundError(2, "No such file")),
    dict(error=subprocess.TimeoutExpired(["/bin/bash"], 2)),
])
def test_no_usable_bash(launcher, console, venv, system_bash, answer):
    system_bash(**answer)
    with pytest.raises(SystemExit) as exit_info:
        launcher.get_compatible_bash()
    assert exit_info.value.code == 1
    assert console() == NO_BASH


def test_other_probe_errors_reach_the_caller(launcher, venv, system_bash):
    system_bash(error=PermissionError(13, "Permission denied"))
    with pytest.raises(PermissionError):
        launcher.get_compatible_bash()
