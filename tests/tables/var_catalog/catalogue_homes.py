"""Small runtime homes for the catalogue tests: registry, model-name table,
model parameter tables and observation network tables in their file
formats, written into a temporary folder."""

import logging
from pathlib import Path

import pytest

IFS_HEADER = "Name;Short name;Units;ID;Format;Access method"
OBS_HEADER = ("variable,native_name,unit,coordinate_time,coordinate_lat,coordinate_lon,"
              "coordinate_lev,description")
REGISTRY_HEADER = "table_key,table_file,table_class,fallback_key,description"


class CatalogueHome:
    def __init__(self, root: Path):
        self.root = root
        self.model_dir = root / "config" / "tables" / "model_variables"
        self.obs_dir = root / "config" / "tables" / "obs_database"

    def registry(self, rows, header=REGISTRY_HEADER, text=None):
        """rows: (key, file, class, fallback, description) tuples."""
        self.model_dir.mkdir(parents=True, exist_ok=True)
        if text is None:
            text = header + "\n" + "".join(",".join("" if c is None else c for c in row) + "\n"
                                           for row in rows)
        (self.model_dir / "table_registry.csv").write_text(text, encoding="utf-8")
        return self

    def model_names(self, pairs):
        self.model_dir.mkdir(parents=True, exist_ok=True)
        text = "model_name,table_key\n" + "".join(f"{m},{k}\n" for m, k in pairs)
        (self.model_dir / "model_name_table.csv").write_text(text, encoding="utf-8")
        return self

    def ifs_table(self, file_name, rows):
        """rows: (name, short name, units, id) tuples."""
        self.model_dir.mkdir(parents=True, exist_ok=True)
        lines = [IFS_HEADER] + [f"{n};{s};{u};{i};grib;mars" for n, s, u, i in rows]
        (self.model_dir / file_name).write_text("\n".join(lines) + "\n", encoding="utf-8")
        return self

    def obs_table(self, file_name, rows, header=OBS_HEADER):
        """rows: (variable, native_name, unit) or full eight-value tuples."""
        self.obs_dir.mkdir(parents=True, exist_ok=True)
        lines = [header]
        for row in rows:
            if len(row) == 3:
                row = tuple(row) + ("time", "latitude", "longitude", "unknown", "")
            lines.append(",".join(row))
        (self.obs_dir / file_name).write_text("\n".join(lines) + "\n", encoding="utf-8")
        return self

    def ghost_marker(self):
        """A GHOST table, so that construction does not try to generate any."""
        self.obs_dir.mkdir(parents=True, exist_ok=True)
        (self.obs_dir / "ghost_custom.csv").write_text("variable\n", encoding="utf-8")
        return self


@pytest.fixture
def catalogue_home(tmp_path):
    """An empty runtime home; build its tables with the CatalogueHome methods."""
    return CatalogueHome(tmp_path / "plixa")


@pytest.fixture
def debug_log(caplog):
    caplog.set_level(logging.DEBUG)
    return caplog


def messages(caplog, level=None):
    return [r.getMessage() for r in caplog.records if level is None or r.levelno == level]
