"""From a photo to its sites and their descriptions: the site map (SLIC
superpixels or square patches), each site's observation row (mean colour
and position) and its texture descriptor (oriented gradient energy), the
steps of topicseg_pipeline that the Octave toolbox's topicseg_sites,
topicseg_features and topicseg_texture run.
"""

import numpy as np

from . import _options
from .photos import (as_photo, check_site_map, from_indices, pipeline,
                     pipeline_photo, pipeline_sites, row, scalar)
from .recipe import RECIPE


def _site_map_options(method, size, compactness, iterations):
    return dict(method=_options.choice(method, "method", ("slic", "patches")),
                size=_options.count(size, "size", 1),
                compactness=_options.number(compactness, "compactness", 0),
                iterations=_options.count(iterations, "iterations", 1))


def site_map(image, *, method=RECIPE.site_method, size=RECIPE.site_size,
             compactness=RECIPE.compactness, iterations=RECIPE.slic_iterations):
    """Split a photo into sites: an H×W int64 map of sites 0..N-1.

    image: a photo (see as_photo) or an image file's name.
    method: "slic": SLIC superpixels on the photo's CIE Lab colours,
        started on a grid of round(H/size) × round(W/size) cells, with the
        given compactness and iterations, without enforcing connectivity
        (a site need not be connected), the centres that kept pixels
        numbered in order; "patches": squares of size × size pixels, the
        last row and column cut short, numbered down the columns of
        patches first.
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
           iterations=RECIPE.slic_iterations, name="sites", image_name="image",
           threads=None):
        """The photo `image` with the given site map, or, for None, its
        sites by `method` (options already checked). name and image_name
        name the site map and the photo in refusals."""
        photo = as_photo(image, image_name)
        pixels, height = pipeline_photo(photo)
        if sites is not None:
            sites = check_site_map(sites, photo, name)
            site_matrix = pipeline_sites(sites)
        else:
            (site_matrix,) = pipeline("sites", 1, pixels, height, method, scalar(size),
                                      scalar(compactness), scalar(iterations),
                                      threads=threads)
            sites = from_indices(site_matrix)
        return cls(sites, pixels, height, site_matrix)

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
    options = texture_options(orientation_bins, blur_sigmas, integration_sigma)
    prepared = PreparedPhoto.of(image, sites)
    (T,) = pipeline("texture", 1, *prepared.inputs(), *texture_inputs(*options))
    return np.ascontiguousarray(T)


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
    prepared = PreparedPhoto.of(image, sites)
    X, kept = pipeline("features", 2, *prepared.inputs(), scalar(colour_scale),
                       scalar(position_scale), scalar(constant_spread))
    return np.ascontiguousarray(X), kept.ravel() != 0
