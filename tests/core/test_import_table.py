"""The table "Which module imports which" of core/README.md against the
modules as they are: each module imported alone in a fresh interpreter loads
exactly the package modules its row (and the rows of what it loads) names,
the platform stand-ins it loads import no package module, the load column
names what the module file imports, and every neighbour a module's C++ code
names is in its row."""

import json
import re
from pathlib import Path

import pytest

from child import BUILD, run_child

REPO = Path(__file__).resolve().parents[2]
README = REPO / "core" / "README.md"
PACKAGE = "plixa.py."


def import_table():
    """{module: (names imported at load, names imported at call time)} from
    the table's rows; a cell names modules in backquotes."""
    text = README.read_text(encoding="utf-8")
    section = text.split("## Which module imports which", 1)[1].split("\n## ", 1)[0]
    rows = {}
    for line in section.splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) != 3 or not cells[0].startswith("`"):
            continue
        module = cells[0].strip("`")
        assert module not in rows, f"{module} has two rows"
        rows[module] = tuple(set(re.findall(r"`(\w+)`", cell)) for cell in cells[1:])
    return rows


def module_folders():
    """{module: its source folder} for every extension module the build
    makes (the plixa_add_module calls of the top-level add_subdirectory lines)."""
    top = (REPO / "CMakeLists.txt").read_text(encoding="utf-8")
    folders = {}
    for folder in re.findall(r"^add_subdirectory\((\S+)\)", top, re.MULTILINE):
        listing = REPO / folder / "CMakeLists.txt"
        for module in re.findall(r"plixa_add_module\((\w+)", listing.read_text(encoding="utf-8")):
            folders[module] = REPO / folder
    return folders


TABLE = import_table()
FOLDERS = module_folders()
PLATFORM = sorted(set().union(*(load | call for load, call in TABLE.values())) - set(TABLE))
PLATFORM_AT_LOAD = sorted(set().union(*(load for load, _ in TABLE.values())) - set(TABLE))


def loaded_alone(module):
    """The package's modules in sys.modules after importing ``module`` alone."""
    done = run_child("""
        import json, sys
        import plixa.py
        before = set(sys.modules)
        __import__("plixa.py." + sys.argv[1])
        print(json.dumps(sorted(name for name in set(sys.modules) - before)))
        """, module, timeout=300)
    assert done.returncode == 0, done.stderr
    names = json.loads(done.stdout.splitlines()[-1])
    return {name[len(PACKAGE):].split(".")[0] for name in names if name.startswith(PACKAGE)}


def expected_at_load(module):
    """The module and everything its row's load column names, followed
    through the rows of those (a platform stand-in loads nothing more)."""
    expected, waiting = set(), [module]
    while waiting:
        name = waiting.pop()
        if name not in expected:
            expected.add(name)
            waiting.extend(TABLE[name][0] if name in TABLE else ())
    return expected


def test_every_module_has_one_row():
    assert sorted(TABLE) == sorted(FOLDERS)


def test_the_platform_modules_named_are_stand_ins_of_the_package():
    stand_ins = {path.stem for path in (BUILD / "plixa" / "py").glob("*.py")}
    assert set(PLATFORM) <= stand_ins


@pytest.mark.parametrize("module", sorted(FOLDERS))
def test_a_module_imported_alone_loads_what_its_row_says(module):
    assert loaded_alone(module) == expected_at_load(module)


@pytest.mark.parametrize("module", PLATFORM_AT_LOAD)
def test_a_platform_stand_in_imported_at_load_loads_no_package_module(module):
    assert loaded_alone(module) == {module}


def neighbours_named(module):
    """The package modules a module's C++ code names ("plixa.py.x"), other
    than itself: (those its module file names, those any file names)."""
    in_module_file, anywhere = set(), set()
    for source in FOLDERS[module].rglob("*"):
        if source.suffix in (".cpp", ".hpp"):
            text = source.read_text(encoding="utf-8")
            names = set(re.findall(r'"plixa\.py\.(\w+)"', text)) - {module}
            anywhere |= names
            if source.name.endswith("_module.cpp"):
                in_module_file |= names
    return in_module_file, anywhere


@pytest.mark.parametrize("module", sorted(FOLDERS))
def test_the_row_names_every_neighbour_the_code_names(module):
    in_module_file, anywhere = neighbours_named(module)
    load, call = TABLE[module]
    assert load == in_module_file
    assert load | call == anywhere
