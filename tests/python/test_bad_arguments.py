"""A short fixed-seed pass of the bad-argument calls of bad_arguments.py:
every refusal a TypeError or ValueError naming its argument, every accepted
call a sound result. TOPICSEG_BAD_ARGUMENTS_CASES sets the number of calls
(python3 tests/python/bad_arguments.py runs longer passes on demand)."""

import inspect
import os

import bad_arguments
import topicseg

CASES = int(os.environ.get("TOPICSEG_BAD_ARGUMENTS_CASES", "3000"))


def test_bad_arguments_are_refused_in_python_terms(no_arrays_left):
    report = bad_arguments.sweep(CASES, seed=1)
    assert report.failures == [], "\n".join(report.failures[:40])


def test_every_public_function_is_called():
    public = {name for name in topicseg.__all__
              if inspect.isfunction(getattr(topicseg, name))} | {"Dictionary"}
    called = {function.name.split(".")[0] for function in bad_arguments.FUNCTIONS}
    assert public <= called
