"""The checks of the high-level functions' options. Each returns the value
in the form the code uses, or raises TypeError (a value of the wrong kind)
or ValueError (the right kind, out of range), with a text that names the
option and says what it must be."""

import numbers

import numpy as np


def _fail(name, what, value, kind=ValueError):
    raise kind(f"{name} must be {what}, not {_shown(value)}")


def _shown(value):
    """A value as a refusal shows it: short, and for an array its kind."""
    if isinstance(value, np.ndarray) and value.size > 8:
        return f"a {value.shape} array of dtype {value.dtype}"
    text = repr(value)
    return text if len(text) <= 80 else text[:77] + "..."


def array(value, name, what="an array of numbers"):
    """np.asarray(value), refused with a TypeError naming the argument when
    it is no array at all (ragged lists, objects NumPy cannot take)."""
    try:
        return np.asarray(value)
    except (TypeError, ValueError):
        _fail(name, what, value, TypeError)


def _is_number(value):
    return isinstance(value, numbers.Real) and not isinstance(value, bool)


def _range_text(low, high, low_open):
    if high == np.inf:
        return f"greater than {low:g}" if low_open else f"at least {low:g}"
    return f"from {low:g} to {high:g}"


def _in_range(values, low, high, low_open):
    above = values > low if low_open else values >= low
    return bool(np.all(above & (values <= high)))


def _is_integral(value):
    return isinstance(value, numbers.Integral) and not isinstance(value, (bool, np.bool_))


def count(value, name, least, most=None):
    """A whole number from `least` (to `most`, if given): an int; a bool is
    not one, nor a float that happens to be whole."""
    what = f"a whole number of at least {least}" + (
        "" if most is None else f" and at most {most}")
    if not _is_integral(value):
        _fail(name, what, value, TypeError)
    if value < least or (most is not None and value > most):
        _fail(name, what, value)
    return int(value)


def whole_number(value, name, least, end, what):
    """One whole number in [least, end): an int, or a float or a one-element
    array without a fraction (a bool is none of them); `what` says what it
    must be in the refusal."""
    if isinstance(value, (bool, np.bool_)):
        _fail(name, what, value, TypeError)
    if isinstance(value, numbers.Integral):
        number = int(value)
    else:
        try:
            array = np.asarray(value)
        except (TypeError, ValueError):
            _fail(name, what, value, TypeError)
        if array.dtype.kind not in "iuf" or array.size != 1 or array.ndim > 1:
            _fail(name, what, value, TypeError)
        number = array.reshape(-1)[0]
        if array.dtype.kind == "f" and not (np.isfinite(number)
                                            and number == np.floor(number)):
            _fail(name, what, value)
        number = int(number)
    if not least <= number < end:
        _fail(name, what, value)
    return number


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


def rising_levels(value, name="levels"):
    """A number or a non-empty sequence of numbers from 0 to 1, each above
    the one before: a tuple of floats."""
    what = "a number or a non-empty sequence of rising numbers, each from 0 to 1"
    values = _real_vector(value, name, what)
    if (values.size == 0 or not np.all(np.isfinite(values))
            or not _in_range(values, 0, 1, False) or np.any(np.diff(values) <= 0)):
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
    values = array(value, name, what)
    if values.dtype.kind not in "iuf" or values.ndim > 1:
        _fail(name, what, value, TypeError)
    values = values.reshape(-1)
    if (values.size == 0 or not np.all(np.isfinite(values))
            or np.any(values != np.floor(values)) or np.any(values < 0)
            or np.any(values >= 2.0 ** 32)):
        _fail(name, what, value)
    return tuple(int(v) for v in values)


# The extension modules read a count of threads as a 32-bit unsigned int.
_THREADS_MOST = 2 ** 32 - 1


def threads(value, name="threads"):
    """Worker threads: None (one per core) or a whole number of at least 1."""
    return None if value is None else count(value, name, 1, _THREADS_MOST)
