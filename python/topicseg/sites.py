"""From a photo to its sites and their descriptions: the site map (SLIC
superpixels of scikit-image, or square patches), each site's observation
row (mean colour and position) and its texture descriptor (oriented
gradient energy), as the Octave toolbox's topicseg_sites, topicseg_features
and topicseg_texture compute them.
"""

import math

import numpy as np
from scipy.ndimage import convolve1d

from . import _options
from .photos import SiteSums, as_photo, check_site_map, srgb_to_lab
from .recipe import RECIPE


def _grid_cells(length, step):
    # Octave's round: halves away from zero.
    return max(1, math.floor(length / step + 0.5))


def _slic(lab, size, compactness, iterations):
    from skimage.segmentation import slic
    H, W = lab.shape[:2]
    # slic rescales the values it is given to [0, 1] before it measures
    # colour distances. Given them rescaled already (which its own rescaling
    # leaves as they are), with the compactness divided by the same range,
    # it compares dLab^2 + (compactness / size)^2 * dxy^2 in Lab units, as
    # the recipe does.
    low, span = lab.min(), lab.max() - lab.min()
    if span > 0:
        lab = (lab - low) / span
        compactness = compactness / span
    labels = slic(lab, n_segments=_grid_cells(H, size) * _grid_cells(W, size),
                  compactness=compactness, max_num_iter=iterations,
                  convert2lab=False, enforce_connectivity=False, start_label=0,
                  channel_axis=-1)
    # The sites are the centres that kept pixels, numbered in centre order.
    _, sites = np.unique(labels, return_inverse=True)
    return sites.reshape(H, W)


def _patches(shape, size):
    H, W = shape
    rows = np.arange(H) // size
    columns = np.arange(W) // size
    # Numbered down the columns of patches first, as in the Octave toolbox.
    return rows[:, None] + columns[None, :] * (rows[-1] + 1)


def _site_map_options(method, size, compactness, iterations):
    return dict(method=_options.choice(method, "method", ("slic", "patches")),
                size=_options.count(size, "size", 1),
                compactness=_options.number(compactness, "compactness", 0,
                                            low_open=True),
                iterations=_options.count(iterations, "iterations", 1))


def site_map(image, *, method=RECIPE.site_method, size=RECIPE.site_size,
             compactness=RECIPE.compactness, iterations=RECIPE.slic_iterations):
    """Split a photo into sites: an H×W int64 map of sites 0..N-1.

    image: a photo (see as_photo) or an image file's name.
    method: "slic": superpixels of skimage.segmentation.slic on the photo's
        CIE Lab colours, started on a grid of round(H/size) × round(W/size)
        cells, with the given compactness and iterations, without enforcing
        connectivity (a site need not be connected), numbered in the order
        of their labels; "patches": squares of size × size pixels, the last
        row and column cut short, numbered down the columns of patches
        first.
    """
    options = _site_map_options(method, size, compactness, iterations)
    return PreparedPhoto.of(image, None, **options).sites


class PreparedPhoto:
    """A photo with its site map, and what several steps read of it
    (its Lab colours, its textures), computed once."""

    def __init__(self, photo, sites):
        self.photo = photo
        self.sites = sites
        self.sums = SiteSums(sites)
        self._lab = None
        self._textures = {}

    @classmethod
    def of(cls, image, sites=None, *, method=RECIPE.site_method,
           size=RECIPE.site_size, compactness=RECIPE.compactness,
           iterations=RECIPE.slic_iterations, name="sites"):
        """The photo `image` with the given site map, or, for None, its
        sites by `method` (options already checked)."""
        photo = as_photo(image)
        lab = None
        if sites is not None:
            sites = check_site_map(sites, photo, name)
        elif method == "slic":
            lab = srgb_to_lab(photo)
            sites = _slic(lab, size, compactness, iterations)
        else:
            sites = _patches(photo.shape[:2], size)
        prepared = cls(photo, sites)
        prepared._lab = lab
        return prepared

    @property
    def lab(self):
        if self._lab is None:
            self._lab = srgb_to_lab(self.photo)
        return self._lab

    def mean_chroma(self):
        """Each site's mean Lab a and b: N×2."""
        return np.stack([self.sums.mean(self.lab[:, :, c]) for c in (1, 2)], axis=1)

    def texture(self, bins, sigmas, rho):
        key = (bins, tuple(sigmas), rho)
        if key not in self._textures:
            self._textures[key] = _texture(self.lab[:, :, 0] / 100, self.sums,
                                           bins, sigmas, rho)
        return self._textures[key]


def _gaussian_blur(values, sigma, axes):
    """Separable Gaussian blur over a radius of ceil(3 sigma), the edge
    pixels repeated beyond the border, down the columns first."""
    radius = math.ceil(3 * sigma)
    taps = np.exp(-np.arange(-radius, radius + 1) ** 2 / (2 * sigma ** 2))
    taps = taps / taps.sum()
    for axis in axes:
        values = convolve1d(values, taps, axis=axis, mode="nearest")
    return values


def _central_difference(values, axis):
    """(next - previous) / 2 along the axis, the edge pixels repeated."""
    padded = np.pad(values, [(1, 1) if a == axis else (0, 0)
                             for a in range(values.ndim)], mode="edge")
    ahead = np.take(padded, np.arange(2, values.shape[axis] + 2), axis=axis)
    behind = np.take(padded, np.arange(values.shape[axis]), axis=axis)
    return (ahead - behind) / 2


def _texture(lightness, sums, bins, sigmas, rho):
    descriptors = np.zeros((sums.count, bins * len(sigmas)))
    for s, sigma in enumerate(sigmas):
        smooth = _gaussian_blur(lightness, sigma, axes=(0, 1))
        gx = _central_difference(smooth, axis=1)
        gy = _central_difference(smooth, axis=0)
        magnitude = np.sqrt(gx ** 2 + gy ** 2)
        orientation = np.mod(np.arctan2(gy, gx), np.pi)
        bin_of = np.minimum(np.floor(orientation / np.pi * bins), bins - 1)
        # One energy map per bin: the magnitude where the pixel is in it.
        energy = np.stack([magnitude * (bin_of == b) for b in range(bins)])
        if rho > 0:
            energy = _gaussian_blur(energy, rho, axes=(1, 2))
        columns = [sums.sum(energy[b]) for b in range(bins)]
        descriptors[:, s * bins:(s + 1) * bins] = np.sqrt(
            np.stack(columns, axis=1) / sums.pixels[:, None])
    return descriptors


def _texture_options(orientation_bins, blur_sigmas, integration_sigma):
    bins = _options.count(orientation_bins, "orientation_bins", 1)
    sigmas = _options.number_list(blur_sigmas, "blur_sigmas", 0.1, 100)
    rho = _options.number(integration_sigma, "integration_sigma", 0, 100)
    return bins, sigmas, rho


def site_texture(image, sites, *, orientation_bins=RECIPE.orientation_bins,
                 blur_sigmas=RECIPE.blur_sigmas,
                 integration_sigma=RECIPE.integration_sigma):
    """A texture descriptor per site: N × (orientation_bins ×
    len(blur_sigmas)) float64.

    For each Gaussian blur of the lightness (Lab L / 100) in blur_sigmas,
    every pixel's gradient magnitude (central differences) goes to the one
    of orientation_bins unsigned orientation bins (0 to pi) its gradient
    falls in; each bin's energy map is blurred by integration_sigma (0: not
    at all), so that a site also sees the pattern around it, averaged over
    the site's pixels and square-rooted. The bins of the first blur come
    first. sites is the photo's site map (site_map).
    """
    options = _texture_options(orientation_bins, blur_sigmas, integration_sigma)
    return PreparedPhoto.of(image, sites).texture(*options)


def observations(prepared, colour_scale=RECIPE.colour_scale,
                 position_scale=RECIPE.position_scale,
                 constant_spread=RECIPE.constant_spread):
    H, W = prepared.photo.shape[:2]
    lab, sums = prepared.lab, prepared.sums
    colour = np.stack([sums.mean(lab[:, :, c]) for c in range(3)], axis=1)
    # Pixel rows and columns counted from 1, as the recipe writes them.
    rows, columns = np.meshgrid(np.arange(1.0, H + 1), np.arange(1.0, W + 1),
                                indexing="ij")
    position = np.stack([sums.mean(rows), sums.mean(columns)], axis=1) * (
        position_scale / max(H, W))
    X = np.concatenate([colour / colour_scale, position], axis=1)
    if X.shape[0] > 1:
        spread = X.std(axis=0, ddof=1)
    else:
        spread = np.zeros(X.shape[1])
    kept = spread >= constant_spread
    return np.ascontiguousarray(X[:, kept]), kept


def site_features(image, sites, *, colour_scale=RECIPE.colour_scale,
                  position_scale=RECIPE.position_scale,
                  constant_spread=RECIPE.constant_spread):
    """One observation row per site: (X, kept).

    Row i of X is site i's mean CIE Lab colour (L, a, b) divided by
    colour_scale, then its centroid (row, column; pixels counted from 1)
    divided by the photo's longest side and multiplied by position_scale:
    the scales the samplers' fixed Gaussian prior expects. Columns whose
    standard deviation over the sites is below constant_spread are dropped
    (a grey photo's a and b); kept is the mask of the five columns L, a, b,
    row, column that remain.
    """
    colour_scale = _options.number(colour_scale, "colour_scale", 0, low_open=True)
    position_scale = _options.number(position_scale, "position_scale", 0)
    constant_spread = _options.number(constant_spread, "constant_spread", 0)
    return observations(PreparedPhoto.of(image, sites), colour_scale,
                        position_scale, constant_spread)
