"""Stand-in for adjustText, which Debian does not package: ``adjust_text``
accepts the library's call and leaves the labels where they were placed.
The station maps only need labels that are drawn; repelling them apart is
the library's refinement."""


def adjust_text(texts, ax=None, **kwargs):
    """Accept the texts (and the library's keywords); returns the number of
    placement iterations done, 0 here."""
    list(texts)
    return 0
