from pathlib import Path

import pytest


@pytest.fixture
def config_file(tmp_path):
    """config_file(text or bytes) -> path of a workflow configuration."""
    def write(content):
        path = tmp_path / "plixa_wf.conf"
        path.write_bytes(content if isinstance(content, bytes) else content.encode())
        return path
    return write


def test_shell_part_is_read_as_data(launcher, console, config_file, tmp_path):
    marker = tmp_path / "was-run"
    path = config_file(
        "#!/bin/bash\n"
        'TIME = "00"\n'
        "RESOL=255 # c\n"
        "export CLASS=rd\n"
        f"touch {marker}\n"
        f"GRID=$(touch {marker})\n"
        "return 0\n"
        "STREAM=oper\n")
    assert launcher.parse_workflow_config(str(path)) == (
        None, {"TIME": "00", "RESOL": "255", "GRID": f"$(touch {marker})"}, str(path))
    assert not marker.exists()
    assert console() == []


@pytest.mark.parametrize("line, value", [
    ('TIME="00"', "00"),
    ("TIME='00'", "00"),
    ("TIME=\"'00'\"", "00"),
    ("TIME='\"00\"'", '"00"'),
    ("TIME=a\"b\"c", 'a"b"c'),
    ("TIME=", ""),
    ('TIME=""', ""),
    ("  TIME  =  00  ", "00"),
    ("TIME=255 # comment", "255"),
    ('TIME="00" # comment', "00"),
    ("TIME=255\t# comment", "255"),
    ("TIME=a#b", "a#b"),
    ('TIME="a # b"', "a # b"),
    ("TIME= # only a comment", ""),
    ("TIME=0=1", "0=1"),
])
def test_archive_key_values(launcher, config_file, line, value):
    path = config_file(line + "\n")
    assert launcher.parse_workflow_config(path)[1] == {"TIME": value}


@pytest.mark.parametrize("lines, overrides", [
    (["time=00", "export TIME=00", "SUBSCRIPT_NAMES=(x)", "OTHER=1", "# TIME=1", "  # TIME=2"],
     {}),
    (["STEP=1", "CLASS=rd", "STEP=2", "FRAME=f", "STEP_ML=3", "PL_LEVELIST=1/2"],
     {"STEP": "2", "CLASS": "rd", "FRAME": "f", "STEP_ML": "3", "PL_LEVELIST": "1/2"}),
    (["if true; then", "  TYPE=fc", "fi", "return 0 # not the stop line", "AREA=E"],
     {"TYPE": "fc", "AREA": "E"}),
    (["  return 0  ", "AREA=E"], {}),
])
def test_which_assignments_count(launcher, config_file, lines, overrides):
    path = config_file("\n".join(lines) + "\n")
    assert launcher.parse_workflow_config(path)[1] == overrides


@pytest.mark.parametrize("lines, given, expected", [
    (['MARS_RETRIEVALS=("O3" "NO2" "pl_CO")'], None, "O3,NO2,pl_CO"),
    (['MARS_RETRIEVALS=("O3" "NO2")'], "", "O3,NO2"),
    (['MARS_RETRIEVALS=("O3")'], "CO", "CO"),
    (["MARS_RETRIEVALS=('O3' NO2)"], None, None),
    (["MARS_RETRIEVALS=('O3' NO2)"], "", ""),
    (['MARS_RETRIEVALS=("" "O3" "NO2")'], None, "O3,NO2"),
    (['MARS_RETRIEVALS=(" a b ")'], None, " a b "),
    (['MARS_RETRIEVALS=("O3") # "NO2"'], None, "O3"),
    (["MARS_RETRIEVALS=()", 'MARS_RETRIEVALS=("CO")'], None, "CO"),
    (['MARS_RETRIEVALS=("CO")', 'MARS_RETRIEVALS=("O3")'], None, "CO"),
    (["MARS_RETRIEVALS=(", '  "O3"', ")"], None, None),
    (['MARS_RETRIEVALS="O3"'], None, None),
    (["return 0", 'MARS_RETRIEVALS=("O3")'], None, None),
])
def test_variables_of_the_retrieval_array(launcher, config_file, lines, given, expected):
    path = config_file("\n".join(lines) + "\n")
    var_filter, overrides, _ = launcher.parse_workflow_config(path, given)
    assert (var_filter, overrides) == (expected, {})


def test_missing_file_gives_the_filter_back_silently(launcher, console, tmp_path):
    assert launcher.parse_workflow_config(tmp_path / "none.conf", "O3") == ("O3", {}, None)
    assert launcher.parse_workflow_config(var_filter=None,
                                          workflow_config_path=str(tmp_path / "x")) == (
        None, {}, None)
    assert console() == []


def test_a_bad_byte_keeps_what_came_before(launcher, console, config_file):
    path = config_file(b'CLASS=rd\nMARS_RETRIEVALS=("O3")\nTIME=\xff\nGRID=1/1\n')
    assert launcher.parse_workflow_config(path) == ("O3", {"CLASS": "rd"}, str(path))
    [(level, text)] = console()
    assert level == "WARNING"
    assert text.startswith("Could not read workflow config: 'utf-8' codec can't decode byte 0xff")


def test_bytes_after_the_stop_line_are_never_decoded(launcher, console, config_file):
    path = config_file(b"CLASS=rd\r\nreturn 0\r\n\xff\xfe\n")
    assert launcher.parse_workflow_config(path) == (None, {"CLASS": "rd"}, str(path))
    assert console() == []


def test_unreadable_file_warns_and_still_names_the_path(launcher, console, tmp_path):
    folder = tmp_path / "plixa_dir.conf"
    folder.mkdir()
    assert launcher.parse_workflow_config(str(folder)) == (None, {}, str(folder))
    [(level, text)] = console()
    assert (level, text.split(":")[0]) == ("WARNING", "Could not read workflow config")
    assert "Is a directory" in text


def test_argument_types(launcher, config_file):
    path = config_file("CLASS=rd\n")
    assert launcher.parse_workflow_config(Path(path))[2] == str(path)
    with pytest.raises(TypeError, match="^var_filter must be a str or None, not list"):
        launcher.parse_workflow_config(path, ["O3"])
