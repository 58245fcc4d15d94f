"""Figures are written to a temporary file beside their target and renamed
into place once complete, so a test that watches savefig sees the
temporary's name; target_of gives the file it becomes."""

import os
import re

_TEMPORARY = re.compile(r"\.(?P<name>.+)\.\d+-[a-z0-9]{8}\.tmp")


def target_of(path):
    """The file a temporary's path becomes (any other path as it is)."""
    folder, name = os.path.split(os.fspath(path))
    match = _TEMPORARY.fullmatch(name)
    return os.path.join(folder, match["name"]) if match else os.fspath(path)
