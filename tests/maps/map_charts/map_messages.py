"""The log lines a map test captured."""


def messages(caplog, level=None):
    """Messages of the captured records, of one level when given."""
    return [r.getMessage() for r in caplog.records if level is None or r.levelno == level]
