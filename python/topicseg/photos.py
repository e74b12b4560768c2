"""Photos as the recipe reads them: arrays in [0, 1] with one (grey) or three
(RGB) channels, their CIE Lab colours, and the check of a site map.

A per-site sum adds the pixels in column-major order, the order in which
the Octave toolbox's accumarray adds them, so that the same photo and site
map give its values to the last bits where the arithmetic is the same.
"""

import os

import numpy as np

# sRGB (D65) to CIE XYZ, and the D65 white: the constants every common
# sRGB-to-Lab conversion uses.
_RGB_TO_XYZ = ((0.412453, 0.357580, 0.180423),
               (0.212671, 0.715160, 0.072169),
               (0.019334, 0.119193, 0.950227))
_WHITE = (0.95047, 1.0, 1.08883)


def _read(path):
    import skimage.io  # only needed for file names
    return skimage.io.imread(os.fspath(path))


def as_photo(image, name="image"):
    """A photo as float64 values in [0, 1], H×W (grey) or H×W×3 (RGB).

    image: an array of any dtype skimage.io.imread returns (grey H×W,
        H×W×1, grey and alpha H×W×2, RGB H×W×3 or RGBA H×W×4; the alpha is
        ignored), or the name of an image file, read with skimage.io.imread.
        Integer dtypes are rescaled from their full range,
        (x - min) / (max - min); bool and floating dtypes are taken as they
        are.
    """
    if isinstance(image, (str, bytes, os.PathLike)):
        image = _read(image)
    array = np.asarray(image)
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
        array = (array.astype(np.float64) - low) / (float(info.max) - low)
    else:
        array = array.astype(np.float64)
    if not np.all(np.isfinite(array)):
        raise ValueError(f"{name} must hold finite values")
    return np.ascontiguousarray(array)


def _describe(array):
    return f"a {array.ndim}-D array of dtype {array.dtype}" + (
        " without elements" if array.size == 0 else "")


def srgb_to_lab(photo):
    """CIE Lab (D65 white) of a photo of as_photo, clipped to [0, 1] first;
    a grey photo is taken as R = G = B. H×W×3 float64."""
    if photo.ndim == 2:
        photo = np.stack([photo] * 3, axis=2)
    photo = np.clip(photo, 0.0, 1.0)
    linear = photo / 12.92
    curved = photo > 0.04045
    linear[curved] = ((photo[curved] + 0.055) / 1.055) ** 2.4
    # Written out rather than as a matrix product, whose rounding would
    # depend on the linear algebra library and its threads.
    channels = [linear[:, :, c] for c in range(3)]
    t = [(row[0] * channels[0] + row[1] * channels[1] + row[2] * channels[2]) / white
         for row, white in zip(_RGB_TO_XYZ, _WHITE)]
    f = []
    for value in t:
        cube = value > 0.008856
        fx = 7.787 * value + 16 / 116
        fx[cube] = np.power(value[cube], 1 / 3)
        f.append(fx)
    lightness = 116 * f[1] - 16
    dark = t[1] <= 0.008856
    lightness[dark] = 903.3 * t[1][dark]
    return np.stack([lightness, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])], axis=2)


def check_site_map(sites, photo, name="sites"):
    """A site map of the photo: H×W whole numbers 0..N-1, each site holding
    a pixel. Returned as an int64 array."""
    array = np.asarray(sites)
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


class SiteSums:
    """Per-site sums and means over a site map, adding the pixels in
    column-major order."""

    def __init__(self, sites):
        self.index = np.asarray(sites).ravel(order="F")
        self.count = int(self.index.max()) + 1
        self.pixels = np.bincount(self.index, minlength=self.count).astype(np.float64)

    def sum(self, values):
        return np.bincount(self.index, weights=np.asarray(values).ravel(order="F"),
                           minlength=self.count)

    def mean(self, values):
        return self.sum(values) / self.pixels
