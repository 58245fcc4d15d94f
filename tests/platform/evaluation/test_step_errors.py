"""The failures a step logs instead of raising, as the run lists them: each
file a loader left out on a line of its own, then the first error line with
the count of further ones; a line that merely begins like a skipped file
(the catalogue's "Failed to load table ...") is no skipped file."""

import logging

import pytest

from plixa.py.evaluation.step_errors import StepErrors

W, E = logging.WARNING, logging.ERROR


@pytest.fixture
def files(tmp_path):
    """A data file, and one whose name holds ": " (as a path may)."""
    (tmp_path / "a001_20240102.nc").write_bytes(b"CDF")
    (tmp_path / "odd: name.nc").write_bytes(b"CDF")
    return tmp_path


@pytest.mark.parametrize("records, expected", [
    ([(W, "Failed to load {dir}/a001_20240102.nc: NetCDF: HDF error")],
     ["Failed to load {dir}/a001_20240102.nc: NetCDF: HDF error"]),
    ([(W, "Skipping file {dir}/a001_20240102.nc: Permission denied")],
     ["Skipping file {dir}/a001_20240102.nc: Permission denied"]),
    ([(W, "Failed to load {dir}/odd: name.nc: truncated")],
     ["Failed to load {dir}/odd: name.nc: truncated"]),
    # The GHOST loader says it at error level: still one skipped file.
    ([(E, "Failed to load {dir}/a001_20240102.nc: bad"), (E, "Other failure")],
     ["Failed to load {dir}/a001_20240102.nc: bad", "Other failure"]),
    # The catalogue's lines: errors like any other, listed once for the step.
    ([(E, "Failed to load model table for key 'ifs'"),
      (E, "Failed to load model table for key 'ifs'"),
      (E, "Failed to load table 'ifs' from {dir}/a001_20240102.nc: bad header")],
     ["Failed to load model table for key 'ifs' (and 2 more error line(s))"]),
    ([(W, "Failed to load synthnet obs table from {dir}/a001_20240102.nc: bad"),
      (W, "Failed to load {dir}/gone.nc: No such file")], []),
], ids=["loader-warning", "file-selection", "path-with-colon", "ghost-error",
        "catalogue-errors", "warnings-naming-no-skipped-file"])
def test_a_step_lists_each_skipped_file_and_its_first_error(files, caplog, records,
                                                            expected):
    caplog.set_level(logging.WARNING)  # whatever level an earlier test left the root at
    errors = StepErrors().attach()
    try:
        mark = errors.mark()
        for level, text in records:
            logging.getLogger().log(level, text.replace("{dir}", str(files)))
        lines = errors.take(mark)
    finally:
        errors.detach()
    assert lines == [line.replace("{dir}", str(files)) for line in expected]
