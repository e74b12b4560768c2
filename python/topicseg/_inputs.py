"""The low-level functions' arguments as the plug-ins' inputs.

Every numeric argument becomes float64, the one class the plug-ins read.
A conversion that is exact is made (any integer or floating dtype, bool);
one that is not (a 64-bit integer beyond what float64 holds, a long double
with more precision, complex values) is refused, so that no input is
changed on its way in. Matrices go to the extension module as
Fortran-ordered float64 arrays, which it lends to the plug-in without a
copy: an array that already is one is not copied at all, any other is
copied once. Sparse matrices go as sorted compressed columns without
explicit zeros and with 64-bit indices: the storage the sweep reads, in the
order that fixes its sums.
"""

import operator

import numpy as np
import scipy.sparse

# float64 holds every integer up to 2**53 exactly, and beyond it only some.
_INT64_END = 2.0 ** 63
_UINT64_END = 2.0 ** 64


def _array(value, name):
    array = np.asarray(value)
    kind = array.dtype.kind
    if kind == "c":
        raise TypeError(f"{name} must be real, not complex ({array.dtype})")
    if kind not in "biuf":
        raise TypeError(f"{name} must be numeric, not of dtype {array.dtype}")
    return array


def _is_exact(array, converted):
    """Whether `converted` (float64) holds every value of `array` exactly."""
    kind, size = array.dtype.kind, array.dtype.itemsize
    if kind == "b" or size <= 4 or (kind == "f" and size <= 8):
        return True
    if kind in "iu":
        end = _INT64_END if kind == "i" else _UINT64_END
        # Values that round to the end of the range have no integer back.
        if not np.all(np.abs(converted) < end):
            return False
    back = converted.astype(array.dtype)
    return bool(np.array_equal(back, array, equal_nan=kind == "f"))


def _float64(value, name, order="K"):
    """`value` as a float64 array; no copy when it already is one."""
    array = _array(value, name)
    if array.dtype == np.float64:
        return np.asarray(array, order=order)
    converted = array.astype(np.float64, order=order)
    if not _is_exact(array, converted):
        raise ValueError(
            f"{name} holds {array.dtype} values that float64 cannot hold "
            "exactly")
    return converted


def matrix(value, name):
    """A dense matrix: a Fortran-ordered float64 array."""
    array = _array(value, name)
    if array.ndim != 2:
        raise ValueError(f"{name} must be a 2-D array, not {array.ndim}-D")
    return _float64(array, name, order="F")


def sparse_matrix(value, name):
    """A scipy.sparse matrix as (rows, columns, values, row indices, column
    starts): sorted columns, duplicates summed, no stored zeros."""
    columns = scipy.sparse.csc_matrix(value, copy=True)
    columns.data = _float64(columns.data, name)
    columns.sum_duplicates()
    columns.eliminate_zeros()
    rows, count = columns.shape
    return (rows, count, np.ascontiguousarray(columns.data),
            np.ascontiguousarray(columns.indices, dtype=np.int64),
            np.ascontiguousarray(columns.indptr, dtype=np.int64))


def affinity(value, name):
    """A dense or a sparse matrix."""
    if scipy.sparse.issparse(value):
        return sparse_matrix(value, name)
    return matrix(value, name)


def optional_matrix(value, name):
    return None if value is None else matrix(value, name)


def column(value, name):
    """A scalar or a 1-D array as an n-by-1 matrix."""
    array = _array(value, name)
    if array.ndim > 1:
        raise ValueError(f"{name} must be a 1-D array, not {array.ndim}-D")
    return _float64(array.reshape(-1, 1), name, order="F")


def _whole_numbers(values, name):
    if not np.all(np.floor(values) == values):
        raise ValueError(f"{name} must hold whole numbers (0-based)")
    return values


def labels(value, name):
    """0-based topics or words as the plug-ins' 1-based values."""
    if value is None:
        return None
    return _whole_numbers(column(value, name), name) + 1.0


def label_matrix(value, name):
    """A matrix of 0-based topics as the plug-ins' 1-based values."""
    return np.asfortranarray(_whole_numbers(matrix(value, name), name) + 1.0)


def pinned(value, name):
    """0-based topics, negative for a free site, as the plug-ins' prior
    information: 1-based topics, 0 for a free site."""
    if value is None:
        return None
    values = _whole_numbers(column(value, name), name)
    return np.where(values < 0, 0.0, values + 1.0)


def alpha(alpha_value, n_topics, name="alpha"):
    """alpha as given, or a flat prior of one pseudo-count per topic."""
    if (alpha_value is None) == (n_topics is None):
        raise TypeError("give either alpha or n_topics")
    if alpha_value is None:
        return np.ones((count(n_topics, "n_topics"), 1), order="F")
    return column(alpha_value, name)


def count(value, name, lowest=0):
    """An int the caller passes as a count (topics, outputs, threads)."""
    try:
        number = operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be an int, not {type(value).__name__}") from None
    if number < lowest:
        raise ValueError(f"{name} must be at least {lowest}")
    return number
