"""From a photo to its sites and their descriptions: the site map (SLIC
superpixels or square patches), each site's observation row (mean colour
and position) and its texture descriptor (oriented gradient energy), the
steps of topicseg_pipeline that the Octave toolbox's topicseg_sites,
topicseg_features and topicseg_texture run.
"""

from __future__ import annotations

import os
from typing import Sequence, Tuple, Union

import numpy as np
from numpy.typing import ArrayLike, NDArray

from . import _options
from .photos import (as_photo, check_site_map, from_indices, pipeline,
                     pipeline_photo, pipeline_sites, row, scalar)
from .recipe import RECIPE

# A photo (see as_photo), or an image file's name.
Photo = Union[ArrayLike, str, bytes, "os.PathLike[str]"]


def _site_map_options(method, size, compactness, iterations):
    return dict(method=_options.choice(method, "method", ("slic", "patches")),
                size=_options.count(size, "size", 1),
                compactness=_options.number(compactness, "compactness", 0),
                iterations=_options.count(iterations, "iterations", 1))


def site_map(image: Photo, *, method: str = RECIPE.site_method,
             size: int = RECIPE.site_size, compactness: float = RECIPE.compactness,
             iterations: int = RECIPE.slic_iterations) -> NDArray[np.int64]:
    """Split a photo into sites.

    The "sites" step of the recipe, as the Octave toolbox's topicseg_sites
    runs it: the same photo and options give the same site map in both
    hosts, bit for bit.

    Parameters
    ----------
    image : array_like or str
        A photo (see as_photo) or an image file's name.
    method : {"slic", "patches"}, default "slic"
        "slic": SLIC superpixels on the photo's CIE Lab colours, started on
        a grid of round(H/size) × round(W/size) cells, with the given
        compactness and iterations, without enforcing connectivity (a site
        need not be connected), the centres that kept pixels numbered in
        order; "patches": squares of size × size pixels, the last row and
        column cut short, numbered down the columns of patches first.
    size : int, default 12
        SLIC grid step, or patch side, in pixels.
    compactness : float, default 10.0
        SLIC weight of position against Lab colour.
    iterations : int, default 10
        SLIC assignment-and-update rounds.

    Returns
    -------
    ndarray of int64, shape (H, W)
        The map of sites 0..N-1.

    See Also
    --------
    site_features, site_texture : the descriptions of the sites.

    Examples
    --------
    >>> import numpy as np
    >>> import topicseg
    >>> sites = topicseg.site_map(np.zeros((10, 10)), method="patches", size=5)
    >>> sites[::5, ::5]
    array([[0, 2],
           [1, 3]])
    """
    options = _site_map_options(method, size, compactness, iterations)
    return PreparedPhoto.of(image, None, **options).sites


class PreparedPhoto:
    """A photo with its site map, each both as given (0-based) and as the
    pipeline body reads them, converted once for the steps that follow."""

    def __init__(self, sites, pixels, height, site_matrix):
        self.sites = sites
        self.pixels = pixels
        self.height = height
        self.site_matrix = site_matrix

    @classmethod
    def of(cls, image, sites=None, *, method=RECIPE.site_method,
           size=RECIPE.site_size, compactness=RECIPE.compactness,
           iterations=RECIPE.slic_iterations, name="sites", image_name="image"):
        """The photo `image` with the given site map, or, for None, its
        sites by `method` (options already checked). name and image_name
        name the site map and the photo in refusals."""
        prepared = cls.read(image, sites, name=name, image_name=image_name)
        if prepared.site_matrix is None:
            (site_matrix,) = pipeline("sites", 1, prepared.pixels, prepared.height,
                                      method, scalar(size), scalar(compactness),
                                      scalar(iterations))
            prepared.set_sites(site_matrix)
        return prepared

    @classmethod
    def read(cls, image, sites=None, *, name="sites", image_name="image"):
        """The photo `image`, read and checked, with the given site map
        checked, or for None no sites yet (set_sites gives them)."""
        photo = as_photo(image, image_name)
        pixels, height = pipeline_photo(photo)
        if sites is None:
            return cls(None, pixels, height, None)
        sites = check_site_map(sites, photo, name)
        return cls(sites, pixels, height, pipeline_sites(sites))

    def set_sites(self, site_matrix):
        """The site map the pipeline found, as its steps give it."""
        self.sites = from_indices(site_matrix)
        self.site_matrix = site_matrix

    def inputs(self):
        """The photo, its height and its site map, as a step's first
        inputs."""
        return self.pixels, self.height, self.site_matrix


def texture_options(orientation_bins, blur_sigmas, integration_sigma):
    bins = _options.count(orientation_bins, "orientation_bins", 1)
    sigmas = _options.number_list(blur_sigmas, "blur_sigmas", 0.1, 100)
    rho = _options.number(integration_sigma, "integration_sigma", 0, 100)
    return bins, sigmas, rho


def texture_inputs(bins, sigmas, rho):
    return scalar(bins), row(sigmas), scalar(rho)


def site_texture(image: Photo, sites: ArrayLike, *,
                 orientation_bins: int = RECIPE.orientation_bins,
                 blur_sigmas: Sequence[float] = RECIPE.blur_sigmas,
                 integration_sigma: float = RECIPE.integration_sigma,
                 ) -> NDArray[np.float64]:
    """A texture descriptor per site: oriented gradient energy.

    For each Gaussian blur of the lightness (Lab L / 100) in blur_sigmas,
    every pixel's gradient magnitude (central differences) goes to the one
    of orientation_bins unsigned orientation bins (0 to pi) its gradient
    falls in; each bin's energy map is blurred by integration_sigma (0: not
    at all), so that a site also sees the pattern around it, averaged over
    the site's pixels and square-rooted. The bins of the first blur come
    first.

    Parameters
    ----------
    image : array_like or str
        A photo (see as_photo) or an image file's name.
    sites : array_like of int, shape (H, W)
        The photo's site map (site_map).
    orientation_bins : int, default 8
        Unsigned orientation bins (0 to pi).
    blur_sigmas : sequence of float, default (1.0, 2.0)
        Gaussian blurs (pixels) of the lightness the descriptor is taken at.
    integration_sigma : float, default 6.0
        Gaussian window (pixels) each bin's energy map is blurred by (0:
        not at all).

    Returns
    -------
    ndarray of float64, shape (N, orientation_bins * len(blur_sigmas))
        One row per site.

    See Also
    --------
    site_map : the sites.
    Dictionary : visual words of these descriptors and the sites' chroma.

    Examples
    --------
    >>> import numpy as np
    >>> import topicseg
    >>> photo = np.random.default_rng(0).random((20, 20))
    >>> sites = topicseg.site_map(photo, method="patches", size=10)
    >>> topicseg.site_texture(photo, sites).shape
    (4, 16)
    """
    options = texture_options(orientation_bins, blur_sigmas, integration_sigma)
    prepared = PreparedPhoto.of(image, sites)
    (T,) = pipeline("texture", 1, *prepared.inputs(), *texture_inputs(*options))
    return np.ascontiguousarray(T)


def site_features(image: Photo, sites: ArrayLike, *,
                  colour_scale: float = RECIPE.colour_scale,
                  position_scale: float = RECIPE.position_scale,
                  constant_spread: float = RECIPE.constant_spread,
                  ) -> Tuple[NDArray[np.float64], NDArray[np.bool_]]:
    """One observation row per site: mean colour and position.

    Row i of X is site i's mean CIE Lab colour (L, a, b) divided by
    colour_scale, then its centroid (row, column; pixels counted from 1)
    divided by the photo's longest side and multiplied by position_scale:
    the scales the samplers' fixed Gaussian prior expects. Columns whose
    standard deviation over the sites is below constant_spread are dropped
    (a grey photo's a and b).

    Parameters
    ----------
    image : array_like or str
        A photo (see as_photo) or an image file's name.
    sites : array_like of int, shape (H, W)
        The photo's site map (site_map).
    colour_scale : float, default 20.0
        A site's mean Lab colour is divided by this (> 0).
    position_scale : float, default 1.0
        Its centroid is divided by the photo's longest side, times this.
    constant_spread : float, default 0.001
        A column whose standard deviation over the sites is below this is
        dropped.

    Returns
    -------
    X : ndarray of float64, shape (N, D)
        The observation rows, D <= 5.
    kept : ndarray of bool, shape (5,)
        The mask of the five columns L, a, b, row, column that remain.

    See Also
    --------
    site_affinity : affinities between the sites of such features.

    Examples
    --------
    >>> import numpy as np
    >>> import topicseg
    >>> photo = np.random.default_rng(0).random((20, 20))
    >>> sites = topicseg.site_map(photo, method="patches", size=10)
    >>> X, kept = topicseg.site_features(photo, sites)
    >>> X.shape, kept.tolist()
    ((4, 3), [True, False, False, True, True])
    """
    colour_scale = _options.number(colour_scale, "colour_scale", 0, low_open=True)
    position_scale = _options.number(position_scale, "position_scale", 0)
    constant_spread = _options.number(constant_spread, "constant_spread", 0)
    prepared = PreparedPhoto.of(image, sites)
    X, kept = pipeline("features", 2, *prepared.inputs(), scalar(colour_scale),
                       scalar(position_scale), scalar(constant_spread))
    return np.ascontiguousarray(X), kept.ravel() != 0
