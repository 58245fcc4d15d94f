"""Fixtures of the variable tool suites: a fake catalogue with canned
records in place of the process-wide one, and parsed command lines."""

import argparse

import pytest

from plixa.py import var_cli
from plixa.py.param_tables import VariableDefinition


class FakeCatalogue:
    """Answers the catalogue operations the tool uses from canned values and
    records every call."""

    def __init__(self, records=(), sources=None, by_source=None, resolved=None):
        self.records = list(records)
        self.sources = dict(sources or {})
        self.by_source = dict(by_source or {})
        self.resolved = dict(resolved or {})
        self.calls = []

    def search_variables(self, pattern, source_filter=None):
        self.calls.append(("search_variables", pattern, source_filter))
        return [r for r in self.records if pattern.lower() in r.var_id.lower()]

    def search_variables_exact(self, pattern, source_filter=None):
        self.calls.append(("search_variables_exact", pattern, source_filter))
        return [r for r in self.records if r.display_name.lower() == pattern.lower()]

    def list_available_sources(self):
        self.calls.append(("list_available_sources",))
        return dict(self.sources)

    def get_all_variables_for_source(self, source):
        self.calls.append(("get_all_variables_for_source", source))
        return self.by_source.get(source.lower(), [])

    def resolve_variable_for_mars(self, user_input, levtype_default="sfc"):
        self.calls.append(("resolve_variable_for_mars", user_input))
        answer = self.resolved.get(user_input)
        if isinstance(answer, BaseException):
            raise answer
        return answer


@pytest.fixture
def catalogue(monkeypatch):
    """catalogue(**canned) -> a FakeCatalogue that get_var_catalog_manager of
    the tool returns (each call without arguments)."""
    def install(**canned):
        fake = FakeCatalogue(**canned)

        def get_var_catalog_manager(*args, **kwargs):
            assert not args and not kwargs
            return fake
        monkeypatch.setattr(var_cli, "get_var_catalog_manager", get_var_catalog_manager)
        return fake
    return install


def record(var_id, **fields):
    fields.setdefault("display_name", var_id)
    return VariableDefinition(var_id=var_id, **fields)


def args(**values):
    return argparse.Namespace(**values)
