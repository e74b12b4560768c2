"""segment: from photos to label images in one call, the recipe of the
Octave toolbox's topicseg_segment on the same topicseg_pipeline steps, so
that both hosts give the same label images bit for bit.

The steps are functions of their own so that segment_many runs the same
ones on a cluster: prepare_group (sites, observations, affinities),
learn_dictionary, sample_chain, best_chain and group_result.
"""

from __future__ import annotations

import collections
import dataclasses
import numbers
import os
import warnings
from typing import Callable, List, Optional, Sequence, Union

import numpy as np
from numpy.typing import ArrayLike, NDArray

from . import _options
from .affinity import check_scale_neighbour
from .dictionary import Dictionary, photo_list, site_map_list
from ._native import run
from .photos import from_indices, photo_name, pipeline, row, scalar
from .recipe import LEVELS, RECIPE
from .samplers import _labels, _list_inputs, sample_images
from .sites import PreparedPhoto
from .tools import _matrix_result

Segmentation = collections.namedtuple(
    "Segmentation",
    "label_image sites labels loglik seed table regions region_topics boundary "
    "uncertainty hierarchy")
Segmentation.__doc__ = """The full result of segment for one photo.

A named tuple, returned by segment with full=True. loglik, seed and table
belong to the run: the same for every photo.

Attributes
----------
label_image : ndarray of int64, shape (H, W)
    The topic (0..n_topics-1) of every pixel.
sites : ndarray of int64, shape (H, W)
    The site map (sites 0..N-1).
labels : ndarray of int64, shape (samples, N)
    The topic of every site in each sample.
loglik : ndarray of float64, shape (samples,)
    The log-likelihood of all photos of the call after each sample.
seed : int
    The seed of the chain that was kept.
table : ndarray of int64, shape (n_words, n_topics)
    The word-by-topic table of all photos after the last sample;
    shape (0, n_topics) without words.
regions : ndarray of int64, shape (H, W)
    The photo cut into regions 0..R-1: connected pieces of one topic, none
    smaller than min_region (unless it is the only one), numbered by their
    first pixel down the columns (as Octave numbers them). A piece of a
    topic smaller than that takes the topic of the neighbour it shares the
    longest boundary with, so a region's topic may differ from label_image
    on its pixels; then touching regions whose mean colours lie within
    merge_colour join, the smaller taking the other's topic.
region_topics : ndarray of int64, shape (R,)
    The topic of every region; region_topics[regions] is the label image
    with the small pieces and the regions alike in colour merged.
boundary : ndarray of float64, shape (H, W), or None
    With boundaries=True: for every pixel, the largest fraction of the
    kept chain's samples in which its site and the site of its right or
    lower neighbour have different topics (0 where both are its own site).
    None otherwise.
uncertainty : ndarray of float64, shape (H, W), or None
    With boundaries=True: for every pixel, 1 minus the share of samples in
    which its site has its most frequent topic. None otherwise.
hierarchy : ndarray of int64, shape (H, W, L), or None
    With boundaries=True: one region map (0..R-1) for each of the L
    levels. At a level, touching sites join when the fraction of samples
    that put them apart is at most the level, and the regions are the
    connected groups of joined sites, numbered by their first pixel down
    the columns; each level's regions are unions of the level before's.
    None otherwise.

See Also
--------
segment : which returns it with full=True.
overlay : paints label_image, or regions with region_topics, over the photo.
"""

# A photo as segment takes it: an array, or an image file's name.
Photo = Union[ArrayLike, str, bytes, "os.PathLike[str]"]


@dataclasses.dataclass(frozen=True)
class SegmentOptions:
    """segment's options, checked."""
    n_topics: int
    schedule: tuple
    sample: str
    lam: np.ndarray
    alpha: np.ndarray
    eta: float
    n_words: int
    dictionary: object
    sites: object
    site_size: int
    neighbours: int
    scale_neighbour: int
    seed: int
    chains: int
    min_region: float
    merge_colour: float
    full: bool
    boundaries: bool
    levels: tuple
    log: object
    progress: bool
    threads: object


def _n_words(value):
    what = "0 (no visual words) or a whole number of at least 2"
    if isinstance(value, bool) or not isinstance(value, (int, np.integer)):
        raise TypeError(f"n_words must be {what}, not {value!r}")
    if value < 0 or value == 1:
        raise ValueError(f"n_words must be {what}, not {value!r}")
    return int(value)


def _dictionary(value):
    if value is not None and not (isinstance(value, Dictionary)
                                  and value.centres is not None):
        raise TypeError("dictionary must be None or a fitted Dictionary, "
                        f"not {value!r}")
    if value is not None:
        try:
            value.check_centres()
        except ValueError as error:
            raise ValueError(f"dictionary is not usable: {error}") from None
    return value


def _sites(value):
    if isinstance(value, str):
        return _options.choice(value, "sites", ("slic", "patches"))
    if isinstance(value, (list, tuple, np.ndarray)):
        return value
    raise TypeError('sites must be "slic", "patches", a site map or a list of '
                    f"site maps, not {value!r}")


def _log(value):
    if value is None or value is False or callable(value):
        return value
    raise TypeError("log must be None (the logger 'topicseg'), False (no lines) "
                    f"or a callable taking one line, not {value!r}")


def _min_region(value):
    what = ("a fraction of the photo's pixels (at least 0, below 1) or a whole "
            "number of pixels")
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"min_region must be {what}, not {value!r}")
    number = float(value)
    if not (np.isfinite(number) and number >= 0
            and (number < 1 or number.is_integer())):
        raise ValueError(f"min_region must be {what}, not {value!r}")
    return number


def _boundaries(value, full):
    boundaries = _options.flag(value, "boundaries")
    if boundaries and not full:
        raise ValueError("boundaries=True needs full=True: the boundaries are "
                         "fields of the Segmentation")
    return boundaries


def segment_options(n_topics=RECIPE.n_topics, *, schedule=RECIPE.schedule,
                    sample=RECIPE.sample, lam=RECIPE.lam, alpha=RECIPE.alpha,
                    eta=RECIPE.eta, n_words=RECIPE.n_words, dictionary=None,
                    sites=RECIPE.site_method, site_size=RECIPE.site_size,
                    neighbours=RECIPE.neighbours,
                    scale_neighbour=RECIPE.scale_neighbour, seed=RECIPE.seed,
                    chains=RECIPE.chains, min_region=RECIPE.min_region,
                    merge_colour=RECIPE.merge_colour, full=False,
                    boundaries=False, levels=LEVELS, log=None, progress=False,
                    threads=None):
    """segment's options checked, each with the recipe's default."""
    n_topics = _options.count(n_topics, "n_topics", 2)
    neighbours = _options.count(neighbours, "neighbours", 1)
    scale_neighbour = _options.count(scale_neighbour, "scale_neighbour", 1)
    check_scale_neighbour(neighbours, scale_neighbour)
    return SegmentOptions(
        n_topics=n_topics, schedule=_options.schedule(schedule),
        sample=_options.choice(sample, "sample", ("mode", "last")),
        lam=_options.numbers_each(lam, "lam", n_topics, 0, 1),
        alpha=_options.numbers_each(alpha, "alpha", n_topics, 0, low_open=True),
        eta=_options.number(eta, "eta", 0, low_open=True), n_words=_n_words(n_words),
        dictionary=_dictionary(dictionary), sites=_sites(sites),
        site_size=_options.count(site_size, "site_size", 1), neighbours=neighbours,
        scale_neighbour=scale_neighbour, seed=_options.count(seed, "seed", 0),
        chains=_options.count(chains, "chains", 1), min_region=_min_region(min_region),
        merge_colour=_options.number(merge_colour, "merge_colour", 0),
        full=_options.flag(full, "full"), boundaries=_boundaries(boundaries, full),
        levels=_options.rising_levels(levels),
        log=_log(log), progress=_options.flag(progress, "progress"),
        threads=_options.threads(threads))


@dataclasses.dataclass
class PreparedGroup:
    """The photos sampled together, with what the sampler takes of each,
    and their word descriptors for the dictionary options F_options (None
    without words)."""
    photos: list
    single: bool
    X: list
    A: list
    F: list = None
    F_options: tuple = None


def _word_dictionary(options):
    """The dictionary whose descriptors the run needs, if any."""
    if options.dictionary is not None:
        return options.dictionary
    return new_dictionary(options) if options.n_words else None


def prepare_group(images, options):
    """Sites, observations, affinities and word descriptors of every photo
    of a group: one photo of a given site map by the "prepare" step, the
    others by the "prepare_group" step, which prepares them at the same
    time and finds the sites of photos without a map, each photo's
    colours converted once for both."""
    photos, single = photo_list(images)
    if isinstance(options.sites, str):
        maps = [None] * len(photos)
    else:
        maps = site_map_list(options.sites, len(photos))
        if any(site_map is None for site_map in maps):
            raise TypeError("sites must be a site map or a list of site maps, one per "
                            "photo, not a list holding None")
    one_given_map = len(photos) == 1 and maps[0] is not None
    prepared = [PreparedPhoto.read(photo, given, image_name=photo_name(i, single))
                for i, (photo, given) in enumerate(zip(photos, maps))]
    dictionary = _word_dictionary(options)
    word_inputs = (None,) * 4 if dictionary is None else dictionary.descriptor_inputs()
    group = PreparedGroup(prepared, single, [], [], None if dictionary is None else [],
                          None if dictionary is None else dictionary.descriptor_options)
    nlhs = 2 if dictionary is None else 3
    graph_inputs = (scalar(options.neighbours), scalar(options.scale_neighbour))
    if one_given_map:
        outputs = [[output] for output in pipeline(
            "prepare", nlhs, *prepared[0].inputs(), *graph_inputs, *word_inputs,
            threads=options.threads)]
    else:
        outputs = _prepare_together(prepared, options, nlhs, graph_inputs + word_inputs)
    group.X = outputs[0]
    group.A = [_matrix_result(A) for A in outputs[1]]
    if dictionary is not None:
        group.F = outputs[2]
    return group


def _prepare_together(prepared, options, nlhs, prepare_inputs):
    """X, A and F of every photo, lists of one per photo, from one
    "prepare_group" step, which also gives the sites of the photos without
    a site map."""
    if prepared[0].site_matrix is None:
        site_inputs = (None, options.sites, scalar(options.site_size),
                       scalar(RECIPE.compactness), scalar(RECIPE.slic_iterations))
    else:
        site_inputs = ([photo.site_matrix for photo in prepared],) + (None,) * 4
    sites, *outputs = pipeline(
        "prepare_group", nlhs + 1, [photo.pixels for photo in prepared],
        row([photo.height[0, 0] for photo in prepared]), *site_inputs, *prepare_inputs,
        threads=options.threads)
    for photo, site_matrix in zip(prepared, sites):
        photo.set_sites(site_matrix)
    return outputs


def photo_descriptors(group, dictionary, threads=None):
    """The word descriptors of the dictionary, one matrix a photo: those of
    the preparation when it had the dictionary's options."""
    if group.F is not None and group.F_options == dictionary.descriptor_options:
        return group.F
    return [dictionary.site_descriptors(photo, threads=threads) for photo in group.photos]


def word_descriptors(group, dictionary, threads=None):
    return np.concatenate(photo_descriptors(group, dictionary, threads))


def new_dictionary(options, n_words=None):
    """The dictionary a run learns when none is given: n_words words seeded
    with seed, with the recipe's descriptor (not fitted yet)."""
    return Dictionary(options.n_words if n_words is None else n_words, seed=options.seed)


class FewSitesWarning(UserWarning):
    """The photos had fewer sites than n_words: one word per site instead.

    k-means cannot find more centres than there are sites, so a dictionary
    learned by the call (none given) over fewer sites than n_words has one
    word per site: the call runs as with n_words set to the number of
    sites, bit for bit.

    See Also
    --------
    segment, segment_many : whose dictionaries are learned so.
    """


def fit_learned(dictionary, descriptors, options, threads=None, stacklevel=2):
    """The run's dictionary fitted over the descriptors of all its sites;
    over fewer sites than words, one word per site, with a warning. (A
    single site makes no dictionary: k-means refuses it in its own words.)"""
    sites = descriptors.shape[0]
    if 2 <= sites < dictionary.n_words:
        warnings.warn(
            f"{sites} sites cannot give {dictionary.n_words} visual words: the "
            f"dictionary learned over them has {sites} words, one per site "
            f"(as with n_words={sites})", FewSitesWarning, stacklevel=stacklevel + 1)
        dictionary = new_dictionary(options, sites)
    return dictionary.fit_descriptors(descriptors, threads=threads)


def learn_dictionary(groups, options):
    """That dictionary learned over every site of every photo of the
    groups, in order."""
    dictionary = new_dictionary(options)
    descriptors = np.concatenate([word_descriptors(group, dictionary, options.threads)
                                  for group in groups])
    return fit_learned(dictionary, descriptors, options, options.threads, stacklevel=3)


Words = collections.namedtuple("Words", "words n_words")


def group_words(group, dictionary, threads=None):
    """The visual word of every site of every photo of the group."""
    if dictionary is None:
        return None
    return Words([dictionary.words_of(F, threads=threads)
                  for F in photo_descriptors(group, dictionary, threads)],
                 dictionary.n_words)


Chain = collections.namedtuple("Chain", "labels loglik seed table fallback",
                               defaults=(False,))


class GaussianFallbackWarning(UserWarning):
    """A chain was sampled again without the Gaussian term.

    A topic's Gaussian colour-and-position term became degenerate, its
    sites too alike in colour and position, so the chain was sampled again,
    with the same seed, without the Gaussian term (lam=0). Such a chain is
    kept only if every chain fell back.

    See Also
    --------
    segment : whose chains fall back so.
    """


# The sampler's own texts, kept inside the messages that explain them.
_DEGENERATE_TOPIC = "Determinant of the covariance matrix too small"
_NO_OBSERVATIONS = "No observations specified for the parametric term"


def _fallback_warning(seed, sampler_text):
    warnings.warn(
        f"chain of seed {seed}: a topic's Gaussian colour-and-position term "
        "became degenerate, its sites too alike in colour and position (the "
        f"sampler: {sampler_text}); the chain was sampled again without the "
        "Gaussian term (lam=0), and is kept only if every chain fell back",
        GaussianFallbackWarning, stacklevel=3)


def check_observations(group, options):
    """With the Gaussian term on, every photo needs a colour or position
    that differs between its sites: a photo of one site has none, and the
    sampler would refuse it in its own words."""
    if not np.any(options.lam > 0):
        return
    for j, X in enumerate(group.X):
        if X.shape[1] == 0:
            name = "image" if group.single else f"images[{j}]"
            raise ValueError(
                f"{name} has {X.shape[0]} site(s) that do not differ in colour "
                "or position, so the Gaussian term has nothing to fit (the "
                f"sampler: {_NO_OBSERVATIONS}). Use smaller sites (site_size=), "
                "a larger photo, or lam=0 (no Gaussian term)")


def _sample_group(group, words, options, seed, lam):
    word_options = {}
    if words is not None:
        word_options = dict(words=words.words, n_words=words.n_words, eta=options.eta)
    return sample_images(
        group.A, X=group.X if np.any(lam > 0) else None,
        alpha=options.alpha, schedule=options.schedule, lam=lam,
        seed=seed, log=options.log, progress=options.progress,
        threads=options.threads, **word_options)


def sample_chain(group, words, options, seed):
    """One chain of every photo of the group in one sample_images call, so
    that they share the word-by-topic table. A chain whose Gaussian term
    degenerates is sampled again, with the same seed, without it: the
    sampler cannot go on with a topic of (nearly) identical sites, and no
    scaling of the features helps such a topic."""
    check_observations(group, options)
    try:
        result = _sample_group(group, words, options, seed, options.lam)
        fallback = False
    except ValueError as error:
        if str(error) != _DEGENERATE_TOPIC:
            raise
        _fallback_warning(seed, str(error))
        result = _sample_group(group, words, options, seed, np.zeros_like(options.lam))
        fallback = True
    return Chain(result.labels, result.loglik, seed, result.table, fallback)


def _chain_inputs(group, words, options, lam):
    """The inputs of _sample_group's sample_images call but its seed."""
    word_inputs = (None, None, None)
    if words is not None:
        word_inputs = (words.words, words.n_words, options.eta)
    inputs = _list_inputs(group.A, group.X if np.any(lam > 0) else None, options.alpha,
                          None, options.schedule, None, None, lam, *word_inputs, 0)
    return inputs[:-1]


def sample_chains(group, words, options, seeds):
    """The sample_chain of every seed, bit for bit, with its fallback and
    its error (the first failing chain's), but with the chains sampled at
    the same time in one "chains" step of the call's threads; the log holds
    their lines in chain order. A chain that falls back is sampled again
    once the others are done, so its second run's lines come after theirs.
    With progress=True the chains run one after the other, each with its
    bar: the step reports no samples until it has all of them."""
    if options.progress:
        return [sample_chain(group, words, options, seed) for seed in seeds]
    check_observations(group, options)
    (labels, loglik, _, tables, errors), _ = run(
        "topicseg_pipeline", 5,
        ["chains", row(seeds), *_chain_inputs(group, words, options, options.lam)],
        log=options.log, threads=options.threads)
    samples = len(options.schedule)
    chains = []
    for c, seed in enumerate(seeds):
        if not errors[c]:
            chains.append(Chain([_labels(image, samples) for image in labels[c]],
                                loglik[c][0, :].copy(), seed,
                                tables[c].astype(np.int64)))
            continue
        if errors[c] != _DEGENERATE_TOPIC:
            raise ValueError(errors[c])
        _fallback_warning(seed, errors[c])
        result = _sample_group(group, words, options, seed, np.zeros_like(options.lam))
        chains.append(Chain(result.labels, result.loglik, seed, result.table, True))
    return chains


def best_chain(chains):
    """The chain of the highest final log-likelihood, the first on a tie (a
    NaN counts as the lowest), among those that kept the Gaussian term if
    any did: a fallen-back chain's log-likelihood lacks that term, so the
    two kinds do not compare."""
    kept = [chain for chain in chains if not chain.fallback] or chains
    (best,) = pipeline("best_chain", 1, row([chain.loglik[-1] for chain in kept]))
    return kept[int(best[0, 0]) - 1]


def sample_boundaries(photo, samples, options):
    """boundary, uncertainty and hierarchy of one photo from its chain's
    samples (sites by samples, 1-based), or three Nones when not asked."""
    if not options.boundaries:
        return None, None, None
    boundary, uncertainty, columns = pipeline(
        "boundaries", 3, photo.site_matrix, samples, scalar(options.n_topics),
        row(options.levels), threads=options.threads)
    H, W = boundary.shape
    hierarchy = from_indices(columns).reshape((H, W, len(options.levels)), order="F")
    return np.asarray(boundary), np.asarray(uncertainty), hierarchy


def group_result(group, chain, options):
    """What segment returns for the group, from its kept chain: each site
    painted with its most frequent label over the samples (the lower on a
    tie) or its last."""
    results = []
    for photo, labels in zip(group.photos, chain.labels):
        samples = np.asfortranarray(labels.T, dtype=np.float64) + 1.0
        (image,) = pipeline("label_image", 1, photo.site_matrix, samples,
                            scalar(options.n_topics), options.sample,
                            threads=options.threads)
        label_image = from_indices(image)
        if options.full:
            regions, topics = pipeline("regions", 2, image, scalar(options.min_region),
                                       photo.pixels, scalar(options.merge_colour),
                                       threads=options.threads)
            results.append(Segmentation(label_image, photo.sites, labels,
                                        chain.loglik, chain.seed, chain.table,
                                        from_indices(regions), from_indices(topics).ravel(),
                                        *sample_boundaries(photo, samples, options)))
        else:
            results.append(label_image)
    return results[0] if group.single else results


def segment(images: Union[Photo, Sequence[Photo]], n_topics: int = RECIPE.n_topics, *,
            schedule: Sequence[int] = RECIPE.schedule, sample: str = RECIPE.sample,
            lam: Union[float, ArrayLike] = RECIPE.lam,
            alpha: Union[float, ArrayLike] = RECIPE.alpha, eta: float = RECIPE.eta,
            n_words: int = RECIPE.n_words, dictionary: Optional[Dictionary] = None,
            sites: Union[str, ArrayLike, Sequence[ArrayLike]] = RECIPE.site_method,
            site_size: int = RECIPE.site_size, neighbours: int = RECIPE.neighbours,
            scale_neighbour: int = RECIPE.scale_neighbour, seed: int = RECIPE.seed,
            chains: int = RECIPE.chains, min_region: float = RECIPE.min_region,
            merge_colour: float = RECIPE.merge_colour, full: bool = False, boundaries: bool = False,
            levels: Union[float, Sequence[float]] = LEVELS,
            log: Union[None, bool, Callable[[str], object]] = None,
            progress: bool = False, threads: Optional[int] = None,
            ) -> Union[NDArray[np.int64], Segmentation,
                       List[NDArray[np.int64]], List[Segmentation]]:
    """Segment one photo, or several together, into n_topics topics.

    Splits each photo into sites (site_map), describes every site by its
    colour and position (site_features), its texture (site_texture) and a
    visual word of a dictionary learned over all the photos (Dictionary),
    ties each site to its nearest sites in colour, position and texture
    (site_affinity), and samples the topics of all photos in one
    sample_images call, so that the photos share one word-by-topic table
    and topic k means the same in every photo. The defaults are those of
    topicseg.recipe.RECIPE, the Octave toolbox's recipe.

    Parameters
    ----------
    images : array_like or str or list of them
        One photo or a list of photos: arrays of any dtype
        skimage.io.imread returns (grey, RGB, or with an alpha channel,
        which is ignored; integers over their full range, floats in [0, 1])
        or file names.
    n_topics : int, default 4
        The number of topics K (at least 2).
    schedule : sequence of int, default (50, 5, ..., 5)
        Sweeps before each sample, the first entry the burn-in (by default
        50, then 20 samples of 5).
    sample : {"mode", "last"}, default "mode"
        "mode": each site takes its most frequent topic over the samples
        (the lower on a tie); "last": its topic in the last sample.
    lam : float or array_like, default 0.1
        Weight of the Gaussian colour-and-position term, one value or
        n_topics, each in [0, 1] (0: affinities and words only).
    alpha : float or array_like, default 1
        Dirichlet pseudo-count, one value or n_topics, each > 0.
    eta : float, default 0.5
        Pseudo-count of the word-by-topic table, > 0.
    n_words : int, default 24
        Words of the dictionary learned on the photos; 0 samples without
        words. Photos of fewer sites get one word per site instead, with
        a FewSitesWarning.
    dictionary : Dictionary, optional
        A fitted Dictionary to use instead of learning one (its n_words
        wins).
    sites : {"slic", "patches"} or array_like or list of array_like, default "slic"
        site_map's methods (with site_size), or the site maps themselves:
        one H×W map of sites 0..N-1 for one photo, or a list of one per
        photo.
    site_size : int, default 12
        SLIC grid step or patch side in pixels.
    neighbours : int, default 10
        The affinity graph: the nearest sites each site is tied to.
    scale_neighbour : int, default 7
        The neighbour that sets a site's local scale (at most neighbours).
    seed : int, default 1
        Seed of the dictionary and of the first chain: the same options and
        seed give the same label images.
    chains : int, default 3
        Independent chains with seeds seed, seed+1, ..., seed+chains-1; the
        one with the highest final log-likelihood is kept (the first on a
        tie).
    min_region : float, default 0.01
        The smallest region of a Segmentation's regions: a fraction of the
        photo's pixels when below 1, else a whole number of pixels; 0 or 1
        keeps every piece.
    merge_colour : float, default 6
        Then touching regions whose mean Lab colours differ by at most
        this join, the closest first, the smaller taking the other's
        topic: a surface the topics split comes back together. 0 joins
        none.
    full : bool, default False
        False: return label images; True: Segmentation named tuples, with
        the regions beside the label image.
    boundaries : bool, default False
        True (with full=True): each Segmentation also holds what the kept
        chain's samples say about it: boundary (how often the samples put
        neighbouring sites apart), uncertainty (how often a site leaves its
        most frequent topic) and hierarchy (region maps at each of levels).
    levels : float or sequence of float, default (0.1, 0.2, ..., 0.9)
        The levels of hierarchy, rising, each from 0 to 1: at a level, two
        touching sites join when they differ in at most that fraction of
        the samples.
    log : None, False or callable, optional
        Where the samplers' lines go: None, the logger "topicseg" (silent
        unless logging is configured); False, nowhere (the Octave option
        "quiet"); a callable, each line.
    progress : bool, default False
        True shows a tqdm bar of the samples of each chain; the chains
        then run one after the other.
    threads : int, optional
        Worker threads each call into the core may use (None: one per
        core); the chains run at the same time, the threads split among
        them. The results do not depend on it.

    Returns
    -------
    ndarray of int64, shape (H, W), or Segmentation, or list of them
        For one photo, its label image (topics 0..n_topics-1) or its
        Segmentation; for a list of photos, a list of them in the same
        order.

    Raises
    ------
    TypeError
        An option of the wrong kind, naming the option and what it must be.
    ValueError
        An option out of range, naming it and what it must be. Also a photo
        of a single site with lam > 0, saying which options to change.

    Warns
    -----
    GaussianFallbackWarning
        A chain in which a topic's sites are so alike that its Gaussian
        term degenerates (smooth, nearly flat photos; rarely others) is
        sampled again with lam=0.
    FewSitesWarning
        The photos have fewer sites than n_words (a small photo, or large
        sites) and no dictionary is given: the dictionary learned has one
        word per site, as with n_words set to the number of sites.

    See Also
    --------
    segment_many : independent groups of photos on a dask.distributed
        cluster.
    overlay : the topics painted over a photo.
    match_topics : the renumbering of topics that best matches a reference.
    topicseg.recipe.RECIPE : the default of every step.

    Notes
    -----
    The label images are bit for bit those of the Octave toolbox's
    topicseg_segment on the same photos and options, whatever threads is:
    the same options and seed give the same label images.

    Examples
    --------
    >>> import numpy as np
    >>> import topicseg
    >>> photo = np.zeros((24, 24, 3))
    >>> photo[:, 12:] = [0.9, 0.2, 0.1]
    >>> photo += np.random.default_rng(0).normal(0, 0.02, photo.shape)
    >>> labels = topicseg.segment(np.clip(photo, 0, 1), 2, schedule=[10, 2],
    ...                           n_words=0, site_size=4, chains=1, log=False)
    >>> labels.shape, labels.dtype
    ((24, 24), dtype('int64'))
    >>> len(np.unique(labels[:, :12])), len(np.unique(labels[:, 12:]))
    (1, 1)
    """
    options = segment_options(
        n_topics, schedule=schedule, sample=sample, lam=lam, alpha=alpha, eta=eta,
        n_words=n_words, dictionary=dictionary, sites=sites, site_size=site_size,
        neighbours=neighbours, scale_neighbour=scale_neighbour, seed=seed,
        chains=chains, min_region=min_region, merge_colour=merge_colour, full=full,
        boundaries=boundaries,
        levels=levels, log=log, progress=progress, threads=threads)
    group = prepare_group(images, options)
    dictionary = options.dictionary
    if dictionary is None and options.n_words:
        dictionary = learn_dictionary([group], options)
    words = group_words(group, dictionary, options.threads)
    chains = sample_chains(group, words, options,
                           [options.seed + c for c in range(options.chains)])
    return group_result(group, best_chain(chains), options)
