"""segment(..., full=True, boundaries=True): the boundary probability,
uncertainty and hierarchy against what the kept chain's samples say, worked
out here from the Segmentation's own sites and labels."""

import numpy as np
import pytest

import topicseg
from topicseg.recipe import LEVELS
from conftest import three_regions

OPTIONS = dict(schedule=[3, 1, 1, 1, 1], chains=1, n_words=0, site_size=6, full=True,
               log=False)


@pytest.fixture(scope="module")
def noisy():
    rgb, _ = three_regions()
    rng = np.random.default_rng(5)
    return np.clip(rgb + 0.3 * (rng.random(rgb.shape) - 0.5), 0, 1)


@pytest.fixture(scope="module")
def result(noisy):
    return topicseg.segment(noisy, 3, boundaries=True, levels=(0, 0.2, 0.5, 1),
                            **OPTIONS)


def apart_fraction(labels, x, y):
    """The fraction of samples in which sites x and y differ, elementwise."""
    return np.mean(labels[:, x] != labels[:, y], axis=0)


def expected_boundary(sites, labels):
    boundary = np.zeros(sites.shape)
    for step in ((0, 1), (1, 0)):
        here = sites[:sites.shape[0] - step[0], :sites.shape[1] - step[1]]
        there = sites[step[0]:, step[1]:]
        fraction = np.where(here != there, apart_fraction(labels, here, there), 0.0)
        part = boundary[:here.shape[0], :here.shape[1]]
        np.maximum(part, fraction, out=part)
    return boundary


def test_boundary_and_uncertainty_are_the_samples_fractions(result):
    sites, labels = result.sites, result.labels
    assert result.boundary.dtype == np.float64 and result.boundary.shape == sites.shape
    assert 0 < result.boundary.max() <= 1
    np.testing.assert_array_equal(result.boundary, expected_boundary(sites, labels))
    counts = np.stack([np.sum(labels == k, axis=0) for k in range(3)])
    expected = 1 - counts.max(axis=0) / labels.shape[0]
    assert result.uncertainty.dtype == np.float64
    np.testing.assert_array_equal(result.uncertainty, expected[sites])


def _first_pixels(regions):
    values, first = np.unique(regions.ravel(order="F"), return_index=True)
    return values[np.argsort(first)]


def test_the_hierarchy_nests_and_is_numbered_down_the_columns(result):
    sites, labels, hierarchy = result.sites, result.labels, result.hierarchy
    assert hierarchy.dtype == np.int64 and hierarchy.shape == sites.shape + (4,)
    counts = [len(np.unique(hierarchy[:, :, level])) for level in range(4)]
    assert counts == sorted(counts, reverse=True) and counts[-1] == 1
    for level in range(4):
        regions = hierarchy[:, :, level]
        np.testing.assert_array_equal(_first_pixels(regions), np.arange(counts[level]))
        # Every site lies in one region, and a region of a finer level in
        # one region of each coarser one.
        for site in np.unique(sites):
            assert len(np.unique(regions[sites == site])) == 1
        if level:
            finer = hierarchy[:, :, level - 1]
            for region in np.unique(finer):
                assert len(np.unique(regions[finer == region])) == 1
    # At level 0 two touching sites share a region when no sample puts
    # them apart: then their region is one, else another.
    down = sites[:-1] != sites[1:]
    never = apart_fraction(labels, sites[:-1], sites[1:]) == 0
    same = hierarchy[:-1, :, 0] == hierarchy[1:, :, 0]
    assert np.all(same[down & never])


def test_without_the_option_the_fields_are_none_and_the_rest_is_unchanged(noisy, result):
    plain = topicseg.segment(noisy, 3, **OPTIONS)
    assert plain.boundary is None and plain.uncertainty is None
    assert plain.hierarchy is None
    for name in ("label_image", "sites", "labels", "regions", "region_topics", "table"):
        np.testing.assert_array_equal(getattr(plain, name), getattr(result, name))
    assert plain.loglik.tobytes() == result.loglik.tobytes()
    assert topicseg.Segmentation._fields[-3:] == ("boundary", "uncertainty", "hierarchy")


def test_the_default_levels_are_the_recipes(noisy):
    assert LEVELS == (0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9)
    default = topicseg.segment(noisy, 3, boundaries=True, **OPTIONS)
    assert default.hierarchy.shape[2] == len(LEVELS)
    given = topicseg.segment(noisy, 3, boundaries=True, levels=LEVELS[4], **OPTIONS)
    np.testing.assert_array_equal(given.hierarchy[:, :, 0], default.hierarchy[:, :, 4])


@pytest.mark.parametrize("options, error, text", [
    (dict(boundaries=True, full=False), ValueError, "boundaries=True needs full=True"),
    (dict(boundaries=1, full=True), TypeError, "boundaries must be True or False"),
    (dict(levels=[0.5, 0.2]), ValueError,
     "levels must be a number or a non-empty sequence of rising numbers, each from 0 "
     "to 1"),
    (dict(levels=[0.2, 0.2]), ValueError, "levels must be a number or a non-empty"),
    (dict(levels=1.5), ValueError, "levels must be a number or a non-empty"),
    (dict(levels=[]), ValueError, "levels must be a number or a non-empty"),
    (dict(levels=[np.nan]), ValueError, "levels must be a number or a non-empty"),
    (dict(levels="0.5"), TypeError, "levels must be a number or a non-empty"),
])
def test_the_options_are_checked(noisy, options, error, text):
    with pytest.raises(error, match=text):
        topicseg.segment(noisy, 3, **{**OPTIONS, **options})
