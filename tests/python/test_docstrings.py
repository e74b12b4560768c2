"""The public docstrings keep the numpydoc form help() and the documentation
tools read: a one-line summary, section headers underlined with dashes, a
Parameters entry for every parameter of the signature, Returns where
something is returned, defaults that are the signature's own, and examples
that run."""

import ast
import collections
import dataclasses
import doctest
import inspect
import pathlib
import re

import numpy as np
import pytest

import topicseg
import topicseg.cli
import topicseg.many


def _public_objects():
    """Name and object of everything the package documents for its users."""
    objects = {}
    for name in topicseg.__all__:
        value = getattr(topicseg, name)
        # RECIPE is an instance: its class carries the documentation.
        objects[name] = value if inspect.isclass(value) or callable(value) else type(value)
    for name, member in vars(topicseg.Dictionary).items():
        if not name.startswith("_"):
            objects[f"Dictionary.{name}"] = getattr(topicseg.Dictionary, name)
    objects["many.close_local_cluster"] = topicseg.many.close_local_cluster
    objects["cli.main"] = topicseg.cli.main
    return objects


PUBLIC = _public_objects()
PROPERTIES = [name for name, value in PUBLIC.items() if isinstance(value, property)]
CALLABLES = {name: value for name, value in PUBLIC.items()
             if not isinstance(value, property)}
FUNCTIONS = [name for name, value in CALLABLES.items() if not inspect.isclass(value)]
CLASSES = [name for name, value in CALLABLES.items() if inspect.isclass(value)]


def _is_named_tuple(value):
    return inspect.isclass(value) and issubclass(value, tuple) and hasattr(value, "_fields")


def _record_fields(value):
    """The fields of a result type (a named tuple, or a dataclass such as
    RECIPE's), documented as its Attributes; None for other classes."""
    if _is_named_tuple(value):
        return value._fields
    if inspect.isclass(value) and dataclasses.is_dataclass(value):
        return [field.name for field in dataclasses.fields(value)]
    return None


def sections(doc):
    """The docstring's sections: header -> the lines under its underline."""
    lines = inspect.cleandoc(doc).splitlines()
    found = collections.OrderedDict()
    current = None
    for i, line in enumerate(lines):
        following = lines[i + 1] if i + 1 < len(lines) else ""
        if (line.strip() and following.strip() and set(following.strip()) == {"-"}
                and len(following.strip()) == len(line.strip())):
            current = line.strip()
            found[current] = []
        elif current is not None and not (line.strip() and set(line.strip()) == {"-"}):
            found[current].append(line)
    return found


def documented_names(lines):
    """The names of a Parameters or Attributes section: its unindented lines,
    "name : type" or "a, b : type" or "**options"."""
    names = {}
    for line in lines:
        if not line.strip() or line.startswith(" "):
            continue
        head, _, kind = line.partition(" : ")
        for name in head.split(","):
            names[name.strip()] = kind.strip()
    return names


def _signature(value):
    if inspect.isclass(value):
        if _record_fields(value) is not None or not _takes_arguments(value):
            return None
        return inspect.signature(value)
    function = value.__func__ if isinstance(value, (classmethod, staticmethod)) else value
    return inspect.signature(function)


def _parameters(signature):
    """The parameters as documented: *args and **kwargs with their stars."""
    stars = {inspect.Parameter.VAR_POSITIONAL: "*", inspect.Parameter.VAR_KEYWORD: "**"}
    return [stars.get(p.kind, "") + p.name for p in signature.parameters.values()
            if p.name not in ("self", "cls")]


def _takes_arguments(value):
    """Whether the class's own constructor takes arguments (an exception that
    keeps Exception's takes none of its own)."""
    return "__init__" in vars(value)


@pytest.mark.parametrize("name", sorted(PUBLIC))
def test_summary_line_then_blank_line(name):
    doc = inspect.getdoc(PUBLIC[name])
    assert doc, f"{name} has no docstring"
    lines = doc.splitlines()
    assert lines[0].strip() and lines[0].rstrip().endswith("."), (name, lines[0])
    assert len(lines) == 1 or not lines[1].strip(), f"{name}: the summary is one line"


@pytest.mark.parametrize("name", sorted(CALLABLES))
def test_every_parameter_is_documented(name):
    value = CALLABLES[name]
    found = sections(inspect.getdoc(value))
    fields = _record_fields(value)
    if fields is not None:
        missing = set(fields) - set(documented_names(found.get("Attributes", [])))
        assert not missing, f"{name} does not document the fields {sorted(missing)}"
        return
    if inspect.isclass(value) and not _takes_arguments(value):
        return
    parameters = _parameters(_signature(value))
    if not parameters:
        assert "Parameters" not in found, f"{name} takes no parameters"
        return
    assert "Parameters" in found, f"{name} has no Parameters section: {list(found)}"
    documented = documented_names(found["Parameters"])
    missing = [p for p in parameters if p not in documented]
    assert not missing, f"{name} does not document {missing}"
    extra = [p for p in documented if p not in parameters]
    assert not extra, f"{name} documents {extra}, which it does not take"


def test_the_package_declares_its_type_hints():
    """Type checkers read an installed package's hints only beside its
    py.typed marker."""
    assert (pathlib.Path(topicseg.__file__).parent / "py.typed").is_file()


@pytest.mark.parametrize("name", sorted(FUNCTIONS))
def test_returns_section_and_annotations(name):
    signature = _signature(CALLABLES[name])
    found = sections(inspect.getdoc(CALLABLES[name]))
    returns = signature.return_annotation
    assert returns is not inspect.Signature.empty, f"{name} has no return annotation"
    assert ("Returns" in found) == (returns not in (None, "None")), (name, returns, list(found))
    unannotated = [p.name for p in signature.parameters.values()
                   if p.name not in ("self", "cls") and p.annotation is inspect.Parameter.empty
                   and p.kind is not inspect.Parameter.VAR_KEYWORD]
    assert not unannotated, f"{name} leaves {unannotated} without a type hint"


@pytest.mark.parametrize("name", sorted(n for n in FUNCTIONS if "." not in n))
def test_functions_show_an_example_and_related_ones(name):
    found = sections(inspect.getdoc(CALLABLES[name]))
    assert "See Also" in found, name
    assert any(line.lstrip().startswith(">>> ") for line in found.get("Examples", [])), name


def _default_matches(text, default):
    """Whether a docstring's "default X" states the signature's default: a
    Python literal, or a tuple shortened with "..." to its first and last
    elements."""
    try:
        stated = ast.literal_eval(text)
    except (ValueError, SyntaxError):
        return False
    if isinstance(stated, tuple) and stated.count(...) == 1 and stated[-2] is ...:
        head = stated[:-2]
        return (isinstance(default, tuple) and len(default) > len(head)
                and default[:len(head)] == head and default[-1] == stated[-1])
    if isinstance(stated, tuple) and isinstance(default, tuple):
        return len(stated) == len(default) and all(
            np.array_equal(a, b) for a, b in zip(stated, default))
    return type(stated) in (int, float, str, bool, type(None)) and stated == default and (
        isinstance(stated, bool) == isinstance(default, bool))


@pytest.mark.parametrize("name", sorted(CALLABLES))
def test_stated_defaults_are_the_signatures(name):
    value = CALLABLES[name]
    signature = _signature(value)
    if signature is None:
        return
    documented = documented_names(sections(inspect.getdoc(value)).get("Parameters", []))
    for parameter in signature.parameters.values():
        kind = documented.get(parameter.name, "")
        match = re.search(r"default (.+)$", kind)
        if match:
            assert _default_matches(match.group(1), parameter.default), (
                f"{name}: {parameter.name} says default {match.group(1)}, "
                f"the signature {parameter.default!r}")


def test_the_default_check_catches_a_stale_default():
    assert _default_matches("4", 4) and _default_matches('"mode"', "mode")
    assert _default_matches("(50, 5, ..., 5)", (50, 5, 5, 5))
    assert not _default_matches("3", 4)
    assert not _default_matches("(50, 5, ..., 5)", (40, 5, 5))
    assert not _default_matches("1", True)
    assert not _default_matches("one per core", None)


def test_the_section_parser_reads_numpydoc():
    doc = """Summary.

    Parameters
    ----------
    a, b : int
        Text.
    **options
        More.

    Returns
    -------
    int
        Text.
    """
    found = sections(doc)
    assert list(found) == ["Parameters", "Returns"]
    assert list(documented_names(found["Parameters"])) == ["a", "b", "**options"]
    assert "Parameters" not in sections("Summary.\n\nParameters\n---\na : int\n")


@pytest.mark.parametrize("name", sorted(PUBLIC))
def test_examples_run(name):
    doc = inspect.getdoc(PUBLIC[name]) or ""
    test = doctest.DocTestParser().get_doctest(doc, {}, name, None, 0)
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    runner.run(test)
    assert runner.failures == 0, f"{name}: {runner.failures} of {runner.tries} examples failed"
