import pytest


@pytest.fixture
def write(tmp_path):
    """write(name, text, encoding="utf-8") -> path of a new file in tmp_path.

    The text is written as it is (no newline translation)."""
    def write_file(name, text, encoding="utf-8"):
        path = tmp_path / name
        path.parent.mkdir(parents=True, exist_ok=True)
        data = text if isinstance(text, bytes) else text.encode(encoding)
        path.write_bytes(data)
        return path
    return write_file
