"""The defaults of every step from a photo to its topics, in one place.

RECIPE holds the value of every parameter that site_map, site_features,
site_texture, site_affinity, Dictionary and segment use when it is not
given. The values are read from the "recipe" step of topicseg_pipeline,
the description the Octave toolbox's topicseg_recipe reads too, so that
both hosts have one set of defaults and a pipeline built from the parts
gives what segment gives. The user guide explains each step and why its
default is what it is.
"""

import dataclasses

from ._native import run


class Recipe:
    """The recipe's defaults, from a photo to its topics.

    A frozen dataclass: RECIPE, its one instance, holds the default of
    every parameter of site_map, site_features, site_texture,
    site_affinity, Dictionary and segment, read from the "recipe" step of
    topicseg_pipeline, which the Octave toolbox's topicseg_recipe reads too.

    Attributes
    ----------
    site_method : str
        "slic" (superpixels) or "patches" (square grid).
    site_size : int
        SLIC grid step, or patch side, in pixels.
    compactness : float
        SLIC weight of position against Lab colour.
    slic_iterations : int
        SLIC assignment-and-update rounds.
    colour_scale : float
        A site's mean Lab colour is divided by this ...
    position_scale : float
        ... and its centroid by the photo's longest side, times this.
    constant_spread : float
        An observation column whose standard deviation over the sites is
        below this is dropped.
    affinity_colour_weight : float
        In the affinity graph of segment, the weight of the standardised
        colour and position columns against the standardised texture
        columns.
    neighbours : int
        Sites each site is tied to in the affinity graph.
    scale_neighbour : int
        The neighbour whose distance sets a site's local scale.
    n_words : int
        Visual words of a dictionary learned on the photos (V).
    orientation_bins : int
        Gradient-orientation bins of the texture descriptor.
    blur_sigmas : tuple of float
        Gaussian blurs (pixels) the descriptor is taken at.
    integration_sigma : float
        Gaussian window (pixels) the gradient energy is pooled over before
        it is averaged over a site.
    chroma_weight : float
        Weight of a site's mean chroma (Lab a, b / 100) beside its texture
        in the word descriptor.
    kmeans_rounds : int
        Most Lloyd rounds of the dictionary's k-means.
    n_topics : int
        Topics (K).
    alpha : float
        Dirichlet pseudo-count of every topic.
    schedule : tuple of int
        Sweeps before each sample (the first is the burn-in).
    lam : float
        Weight of the Gaussian term in every topic (lambda).
    eta : float
        Pseudo-count of the word-by-topic table (Eta).
    seed : int
        Seed of the dictionary and of the first chain.
    chains : int
        Independent chains; the best final log-likelihood wins.
    sample : str
        "mode" (each site's most frequent label over the samples) or
        "last".
    min_region : float
        The smallest region of segment's regions, a fraction of the
        photo's pixels when below 1, else a number of pixels.
    merge_colour : float
        Touching regions of segment whose mean Lab colours differ by at
        most this join (0: none do).

    See Also
    --------
    segment : which takes every default from here.

    Examples
    --------
    >>> from topicseg import RECIPE
    >>> RECIPE.n_topics, RECIPE.schedule[:2], len(RECIPE.schedule)
    (4, (50, 5), 21)
    """

    site_method: str
    site_size: int
    compactness: float
    slic_iterations: int
    colour_scale: float
    position_scale: float
    constant_spread: float
    affinity_colour_weight: float
    neighbours: int
    scale_neighbour: int
    n_words: int
    orientation_bins: int
    blur_sigmas: tuple
    integration_sigma: float
    chroma_weight: float
    kmeans_rounds: int
    n_topics: int
    alpha: float
    schedule: tuple
    lam: float
    eta: float
    seed: int
    chains: int
    sample: str
    min_region: float
    merge_colour: float


def _defaults(types):
    """The recipe step's values as the fields' types: whole counts as int,
    the schedule as a tuple of ints, the blurs as a tuple of floats."""
    (_, names, values), _ = run("topicseg_pipeline", 3, ["recipe"])
    defaults = {}
    for name, value in zip(names, values):
        kind = types[name]
        if kind is str:
            defaults[name] = str(value)
            continue
        numbers = value.ravel().tolist()
        if kind is tuple:
            whole = name == "schedule"
            defaults[name] = tuple(int(v) if whole else float(v) for v in numbers)
        else:
            (number,) = numbers
            if kind is int and not float(number).is_integer():
                raise ValueError(f"the recipe's {name} must be a whole number")
            defaults[name] = kind(number)
    return defaults


# The defaults go on the class before it becomes a dataclass, so that
# Recipe() is the recipe, as RECIPE.
for _name, _value in _defaults(Recipe.__annotations__).items():
    setattr(Recipe, _name, _value)
del _name, _value
Recipe = dataclasses.dataclass(frozen=True)(Recipe)

RECIPE = Recipe()


def _boundary_levels():
    """The default levels of segment's hierarchy (boundaries=True), from the
    pipeline's table of the boundaries' defaults."""
    (_, names, values), _ = run("topicseg_pipeline", 3, ["recipe", "boundaries"])
    return tuple(float(v) for v in dict(zip(names, values))["levels"].ravel())


# The levels at which segment(..., boundaries=True) cuts its hierarchy.
LEVELS = _boundary_levels()
