"""The checks of the high-level functions' options. Each returns the value
in the form the code uses, or raises TypeError (a value of the wrong kind)
or ValueError (the right kind, out of range), with a text that names the
option and says what it must be."""

import numbers

import numpy as np


def _fail(name, what, value, kind=ValueError):
    raise kind(f"{name} must be {what}, not {value!r}")


def _is_number(value):
    return isinstance(value, numbers.Real) and not isinstance(value, bool)


def _range_text(low, high, low_open):
    if high == np.inf:
        return f"greater than {low:g}" if low_open else f"at least {low:g}"
    return f"from {low:g} to {high:g}"


def _in_range(values, low, high, low_open):
    above = values > low if low_open else values >= low
    return bool(np.all(above & (values <= high)))


def count(value, name, least):
    """A whole number of at least `least` (an int; a bool is not one)."""
    what = f"a whole number of at least {least}"
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        _fail(name, what, value, TypeError)
    if value < least:
        _fail(name, what, value)
    return int(value)


def number(value, name, low, high=np.inf, low_open=False):
    """One finite real number in the range."""
    what = "a number " + _range_text(low, high, low_open)
    if not _is_number(value):
        _fail(name, what, value, TypeError)
    value = float(value)
    if not np.isfinite(value) or not _in_range(np.array(value), low, high, low_open):
        _fail(name, what, value)
    return value


def _real_vector(value, name, what):
    try:
        values = np.asarray(value)
    except (TypeError, ValueError):
        _fail(name, what, value, TypeError)
    if values.dtype.kind not in "iuf" or values.ndim > 1:
        _fail(name, what, value, TypeError)
    return values.astype(np.float64).reshape(-1)


def number_list(value, name, low, high=np.inf, low_open=False):
    """A number or a non-empty sequence of numbers in the range: a tuple of
    floats."""
    what = ("a number or a non-empty sequence of numbers, each "
            + _range_text(low, high, low_open))
    values = _real_vector(value, name, what)
    if (values.size == 0 or not np.all(np.isfinite(values))
            or not _in_range(values, low, high, low_open)):
        _fail(name, what, value)
    return tuple(float(v) for v in values)


def numbers_each(value, name, length, low, high=np.inf, low_open=False):
    """One number for every one of `length` entries, or `length` numbers:
    a float64 array of `length` values in the range."""
    what = (f"a number or a sequence of {length} numbers, each "
            + _range_text(low, high, low_open))
    values = _real_vector(value, name, what)
    if values.size == 1:
        values = np.repeat(values, length)
    if (values.size != length or not np.all(np.isfinite(values))
            or not _in_range(values, low, high, low_open)):
        _fail(name, what, value)
    return values


def choice(value, name, choices):
    what = "one of " + ", ".join(f'"{c}"' for c in choices)
    if not isinstance(value, str):
        _fail(name, what, value, TypeError)
    if value not in choices:
        _fail(name, what, value)
    return value


def flag(value, name):
    if not isinstance(value, (bool, np.bool_)):
        _fail(name, "True or False", value, TypeError)
    return bool(value)


def schedule(value, name="schedule"):
    """Sweeps before each sample: a non-empty sequence of whole numbers from
    0 to 2**32 - 1 (or one such number), as a tuple of ints."""
    what = "a non-empty sequence of whole numbers of sweeps (0 or more each)"
    values = np.asarray(value)
    if values.dtype.kind not in "iuf" or values.ndim > 1:
        _fail(name, what, value, TypeError)
    values = values.reshape(-1)
    if (values.size == 0 or not np.all(np.isfinite(values))
            or np.any(values != np.floor(values)) or np.any(values < 0)
            or np.any(values >= 2.0 ** 32)):
        _fail(name, what, value)
    return tuple(int(v) for v in values)
