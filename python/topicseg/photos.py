"""Photos as the recipe reads them: arrays in [0, 1] with one (grey) or three
(RGB) channels, the check of a site map, and both in the form the
topicseg_pipeline body reads.

Every number from a photo on is computed by that body, the one Octave runs
too, so that both hosts give the same sites, descriptors, words and labels
bit for bit; what stays here is reading and checking what the caller gives.
"""

import errno
import os
import stat

import numpy as np

from . import _options
from ._native import run


def _read(path):
    """The array in the image file `path`. Whatever keeps it from being
    read is raised with the file's name and the reason: an OSError of the
    system's kind when the file cannot be opened, a ValueError when its
    contents are not an image."""
    import skimage.io  # only needed for file names
    # The readers take str names only; os.fsdecode keeps bytes that are
    # not UTF-8 as the system sees them.
    name = os.fsdecode(os.fspath(path))
    _check_photo_file(name)
    try:
        return skimage.io.imread(name)
    except OSError as error:
        if error.errno is None:
            raise _unreadable(name, _reason(error)) from error
        raise type(error)(error.errno, _cannot_read(name, error.strerror)) from error
    except Exception as error:
        raise _unreadable(name, _reason(error)) from error


def _cannot_read(name, reason):
    return f"cannot read the photo {name!r}: {reason}"


def _unreadable(name, reason):
    return ValueError(_cannot_read(name, reason))


def _check_photo_file(name):
    """What the readers would report wrongly or not at all: a missing file
    as an unknown format, an empty one as missing, a NUL in the name as an
    "embedded null byte"."""
    if "\0" in name:
        raise _unreadable(name, "a file name cannot hold a NUL character")
    try:
        status = os.stat(name)
    except OSError as error:
        raise type(error)(error.errno, _cannot_read(name, error.strerror)) from None
    if stat.S_ISDIR(status.st_mode):
        raise IsADirectoryError(errno.EISDIR, _cannot_read(name, "it is a folder"))
    if stat.S_ISREG(status.st_mode) and status.st_size == 0:
        raise _unreadable(name, "the file is empty")


def _reason(error):
    """Why a reader refused a file, in a line: the decoder's own words when
    it gave them (a truncated or damaged file), not the reader's advice."""
    text = str(error)
    if text.startswith("Could not find a format"):
        return "it is not an image file of a format skimage.io.imread reads"
    cause = error.__cause__ or error.__context__
    if isinstance(cause, (OSError, SyntaxError, ValueError)) and str(cause):
        return f"it is not a readable image ({str(cause).splitlines()[0]})"
    lines = text.strip().splitlines()
    return f"it is not a readable image ({lines[0]})" if lines else type(error).__name__


def as_photo(image, name="image"):
    """A photo as float64 values in [0, 1], H×W (grey) or H×W×3 (RGB).

    image: an array of any dtype skimage.io.imread returns (grey H×W,
        H×W×1, grey and alpha H×W×2, RGB H×W×3 or RGBA H×W×4; the alpha is
        ignored), or the name of an image file, read with skimage.io.imread.
        Integer dtypes are rescaled from their full range,
        (x - min) / (max - min); bool and floating dtypes are taken as they
        are, floating ones only with finite values from 0 to 1.
    """
    if isinstance(image, (str, bytes, os.PathLike)):
        image = _read(image)
    array = _options.array(image, name, "a real H×W or H×W×C array, or a file name")
    kind = array.dtype.kind
    if kind not in "biuf" or array.ndim not in (2, 3) or array.size == 0:
        raise TypeError(
            f"{name} must be a non-empty real H×W or H×W×C array, or a file "
            f"name, not {_describe(array)}")
    # The channels are chosen before the conversion, so that an alpha
    # channel is not converted and the kept ones are not copied again to be
    # made contiguous.
    if array.ndim == 3:
        channels = array.shape[2]
        if channels in (1, 2):
            array = array[:, :, 0]
        elif channels == 4:
            array = array[:, :, :3]
        elif channels != 3:
            raise ValueError(
                f"{name} must have 1 (grey), 2 (grey and alpha), 3 (RGB) or "
                f"4 (RGBA) channels, not {channels}")
    if kind in "iu":
        info = np.iinfo(array.dtype)
        low = float(info.min)
        # In place on the one copy astype makes, and without subtracting an
        # unsigned dtype's 0: the values of (x - low) / (max - low).
        array = array.astype(np.float64)
        if low != 0:
            array -= low
        array /= float(info.max) - low
    else:
        array = array.astype(np.float64)
        _check_unit_range(array, name)
    return np.ascontiguousarray(array)


def _check_unit_range(values, name):
    """A floating-point photo's values must already lie in [0, 1]: the
    steps would clip the others without a word."""
    if not np.all(np.isfinite(values)):
        raise ValueError(f"{name} must hold finite values (from 0 to 1), "
                         "not NaN or infinity")
    low, high = float(values.min()), float(values.max())
    if low < 0 or high > 1:
        raise ValueError(f"{name} must hold values from 0 to 1 (a floating-point "
                         f"photo), not values from {low:g} to {high:g}")


def photo_name(index, single):
    """How a refusal names a photo: "image" when one was given, else its
    place in the list."""
    return "image" if single else f"images[{index}]"


def _describe(array):
    return f"a {array.ndim}-D array of dtype {array.dtype}" + (
        " without elements" if array.size == 0 else "")


def check_site_map(sites, photo, name="sites"):
    """A site map of the photo: H×W whole numbers 0..N-1, each site holding
    a pixel. Returned as an int64 array."""
    array = _options.array(sites, name, "a site map of whole numbers")
    shape = photo.shape[:2]
    if array.dtype.kind not in "biuf" or array.shape != shape:
        raise ValueError(
            f"{name} must be a site map of {shape[0]}×{shape[1]} whole numbers, "
            f"the size of its photo, not {_describe(array)} of shape {array.shape}")
    if array.dtype.kind == "f" and not np.all(np.floor(array) == array):
        raise ValueError(f"{name} must hold whole numbers from 0 to N-1")
    array = array.astype(np.int64)
    if array.min() < 0:
        raise ValueError(f"{name} must hold whole numbers from 0 to N-1")
    if not np.all(np.bincount(array.ravel()) > 0):
        raise ValueError(
            f"every site from 0 to N-1 of {name} must hold a pixel "
            "(number the sites from 0, as skimage's start_label=0 does)")
    return array


def scalar(value):
    """A number as the 1×1 matrix the plug-ins read."""
    return np.full((1, 1), float(value), order="F")


def row(values):
    return np.asfortranarray(np.asarray(values, dtype=np.float64).reshape(1, -1))


def pipeline_photo(photo):
    """A photo of as_photo as the body's P×C matrix (pixels in column-major
    order) and its height."""
    H, W = photo.shape[:2]
    if photo.ndim == 2:
        pixels = photo.reshape(-1, 1, order="F")
    else:
        # One copy, channel by channel down the columns: the transpose of a
        # C×P array is the P×C matrix in Fortran order.
        channels = photo.shape[2]
        pixels = np.ascontiguousarray(photo.transpose(2, 1, 0)).reshape(channels, W * H).T
    return np.asfortranarray(pixels), scalar(H)


def pipeline_sites(sites):
    """A 0-based site map as the body's 1-based H×W matrix."""
    return np.asfortranarray(sites, dtype=np.float64) + 1.0


def from_indices(values):
    """The body's 1-based doubles as 0-based int64."""
    return np.asarray(values).astype(np.int64) - 1


def pipeline(step, nlhs, *inputs, threads=None):
    """The outputs of one step of topicseg_pipeline."""
    outputs, _ = run("topicseg_pipeline", nlhs, [step, *inputs], threads=threads)
    return outputs
