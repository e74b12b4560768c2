"""The defaults of every step from a photo to its topics, in one place.

RECIPE holds the value of every parameter that site_map, site_features,
site_texture, site_affinity, Dictionary and segment use when it is not
given, the same values as the Octave toolbox's topicseg_recipe, so that a
pipeline built from the parts gives what segment gives. The user guide
explains each step and why its default is what it is.
"""

import dataclasses


@dataclasses.dataclass(frozen=True)
class Recipe:
    """The recipe's defaults (see the module's text).

    site_method: "slic" (superpixels) or "patches" (square grid).
    site_size: SLIC grid step, or patch side, in pixels.
    compactness: SLIC weight of position against Lab colour.
    slic_iterations: SLIC assignment-and-update rounds.
    colour_scale: a site's mean Lab colour is divided by this ...
    position_scale: ... and its centroid by the photo's longest side, times
        this.
    constant_spread: an observation column whose standard deviation over
        the sites is below this is dropped.
    affinity_colour_weight: in the affinity graph of segment, the weight of
        the standardised colour and position columns against the
        standardised texture columns.
    neighbours: sites each site is tied to in the affinity graph.
    scale_neighbour: the neighbour whose distance sets a site's local scale.
    n_words: visual words of a dictionary learned on the photos (V).
    orientation_bins: gradient-orientation bins of the texture descriptor.
    blur_sigmas: Gaussian blurs (pixels) the descriptor is taken at.
    integration_sigma: Gaussian window (pixels) the gradient energy is
        pooled over before it is averaged over a site.
    chroma_weight: weight of a site's mean chroma (Lab a, b / 100) beside
        its texture in the word descriptor.
    kmeans_rounds: most Lloyd rounds of the dictionary's k-means.
    n_topics: topics (K).
    alpha: Dirichlet pseudo-count of every topic.
    schedule: sweeps before each sample (the first is the burn-in).
    lam: weight of the Gaussian term in every topic (lambda).
    eta: pseudo-count of the word-by-topic table (Eta).
    seed: seed of the dictionary and of the first chain.
    chains: independent chains; the best final log-likelihood wins.
    sample: "mode" (each site's most frequent label over the samples) or
        "last".
    """

    site_method: str = "slic"
    site_size: int = 12
    compactness: float = 10.0
    slic_iterations: int = 10
    colour_scale: float = 20.0
    position_scale: float = 1.0
    constant_spread: float = 1e-3
    affinity_colour_weight: float = 4.0
    neighbours: int = 10
    scale_neighbour: int = 7
    n_words: int = 24
    orientation_bins: int = 8
    blur_sigmas: tuple = (1.0, 2.0)
    integration_sigma: float = 6.0
    chroma_weight: float = 0.2
    kmeans_rounds: int = 100
    n_topics: int = 4
    alpha: float = 1.0
    schedule: tuple = (50,) + (5,) * 20
    lam: float = 0.1
    eta: float = 0.5
    seed: int = 1
    chains: int = 3
    sample: str = "mode"


RECIPE = Recipe()
