"""The region measures of bench/bsds on small label images whose scores
are known, and against the definitions counted pixel by pixel and pair by
pair, and the bench's handling of a call that raises. No data needed:  python3 -m pytest bench/bsds/test_measures.py"""

import itertools
import math

import numpy as np
import pytest

import data
import measures
import methods
import tasks

# 2×3: a 2×2 block and a column against the two rows.
BLOCK_AND_COLUMN = np.array([[0, 0, 1], [0, 0, 1]])
TWO_ROWS = np.array([[0, 0, 0], [1, 1, 1]])
# 2×3: one region of 4 pixels and two of one pixel.
FOUR_ONE_ONE = np.array([[0, 0, 1], [0, 0, 2]])
ONE_REGION = np.zeros((2, 3), dtype=int)
EVERY_PIXEL = np.arange(6).reshape(2, 3)

# (machine, human, covering of human by machine, Rand index, VoI in bits),
# worked out by hand.
KNOWN = [
    # Each human row best matched by the block: |R ∩ R'| / |R ∪ R'| = 2/5.
    # Pairs: 2 together in both, 4 apart in both, of 15. The two are
    # independent: VoI = H(2/3, 1/3) + H(1/2, 1/2).
    (BLOCK_AND_COLUMN, TWO_ROWS, 2 / 5, 6 / 15, math.log2(3) - 2 / 3 + 1),
    # One region covers the human's 4, 1, 1 by 4/6, 1/6, 1/6: (16 + 1 + 1)/36.
    # The 6 pairs of the human's big region agree. VoI = H(4/6, 1/6, 1/6).
    (ONE_REGION, FOUR_ONE_ONE, 1 / 2, 6 / 15, math.log2(3) - 1 / 3),
    # Covering is not symmetric: the machine's big region covers the one
    # human region by 4/6.
    (FOUR_ONE_ONE, ONE_REGION, 2 / 3, 6 / 15, math.log2(3) - 1 / 3),
    # One region against a region per pixel: every pair disagrees.
    (ONE_REGION, EVERY_PIXEL, 1 / 6, 0.0, math.log2(6)),
    (EVERY_PIXEL, ONE_REGION, 1 / 6, 0.0, math.log2(6)),
]


@pytest.mark.parametrize("machine, human, covering, rand, voi", KNOWN)
def test_known_scores(machine, human, covering, rand, voi):
    assert measures.covering(machine, human) == pytest.approx(covering, abs=1e-12)
    assert measures.rand_index(machine, human) == pytest.approx(rand, abs=1e-12)
    assert measures.variation_of_information(machine, human) == pytest.approx(
        voi, abs=1e-12)


def random_map(rng, shape, regions):
    return rng.integers(0, regions, size=shape)


@pytest.mark.parametrize("labels", [ONE_REGION, EVERY_PIXEL, BLOCK_AND_COLUMN,
                                    random_map(np.random.default_rng(3), (9, 7), 5)])
def test_identical_maps_are_perfect(labels):
    assert measures.photo_scores(labels, [labels, labels.copy()]) == {
        "covering": 1.0, "pri": 1.0, "voi": 0.0}


def renumbered(labels, rng):
    """The same regions under other, scattered labels (negative too)."""
    values = np.unique(labels)
    names = rng.permutation(np.arange(-50, 50))[:values.size] * 7
    return names[np.searchsorted(values, labels)]


def test_renumbering_the_labels_changes_no_score():
    rng = np.random.default_rng(5)
    machine = random_map(rng, (12, 10), 6)
    human = random_map(rng, (12, 10), 4)
    before = measures.photo_scores(machine, [human])
    after = measures.photo_scores(renumbered(machine, rng), [renumbered(human, rng)])
    assert after == pytest.approx(before, abs=1e-12)


def regions(labels):
    flat = labels.ravel()
    return [set(np.flatnonzero(flat == v)) for v in np.unique(flat)]


def covering_by_definition(machine, human):
    ours = regions(machine)
    n = machine.size
    return sum(len(r2) * max(len(r & r2) / len(r | r2) for r in ours)
               for r2 in regions(human)) / n


def rand_index_by_pairs(machine, human):
    a, b = machine.ravel(), human.ravel()
    pairs = list(itertools.combinations(range(a.size), 2))
    return sum((a[i] == a[j]) == (b[i] == b[j]) for i, j in pairs) / len(pairs)


def entropy(labels):
    p = np.unique(labels, return_counts=True)[1] / labels.size
    return -(p * np.log2(p)).sum()


def voi_by_entropies(machine, human):
    """H(S) + H(S') - 2 I(S, S'), with I = H(S) + H(S') - H(S, S')."""
    joint = entropy(machine.ravel() * 1000 + human.ravel())
    mutual = entropy(machine) + entropy(human) - joint
    return entropy(machine) + entropy(human) - 2 * mutual


@pytest.mark.parametrize("seed", range(4))
def test_against_the_definitions_on_random_maps(seed):
    rng = np.random.default_rng(seed)
    machine = random_map(rng, (6, 8), 2 + seed)
    human = random_map(rng, (6, 8), 5 - seed)
    assert measures.covering(machine, human) == pytest.approx(
        covering_by_definition(machine, human), abs=1e-12)
    assert measures.rand_index(machine, human) == pytest.approx(
        rand_index_by_pairs(machine, human), abs=1e-12)
    assert measures.variation_of_information(machine, human) == pytest.approx(
        voi_by_entropies(machine, human), abs=1e-12)


def test_a_photo_scores_the_mean_over_its_humans():
    scores = measures.photo_scores(BLOCK_AND_COLUMN, [TWO_ROWS, BLOCK_AND_COLUMN])
    assert scores == pytest.approx({
        "covering": (2 / 5 + 1) / 2, "pri": (6 / 15 + 1) / 2,
        "voi": (math.log2(3) + 1 / 3) / 2}, abs=1e-12)


def test_the_segmentations_must_have_one_size():
    with pytest.raises(ValueError, match="differ in size"):
        measures.covering(ONE_REGION, np.zeros((3, 3), dtype=int))


# Photos by settings.
SCORES = np.array([[0.9, 0.7, 0.2],
                   [0.3, 0.6, 0.8]])


@pytest.mark.parametrize("measure, ods, ois, setting", [
    # Setting 1 is the best of neither photo, but the best on the mean.
    ("covering", 0.65, (0.9 + 0.8) / 2, 1),
    ("pri", 0.65, (0.9 + 0.8) / 2, 1),
    # Lower is better.
    ("voi", 0.5, (0.2 + 0.3) / 2, 2),
])
def test_ods_and_ois(measure, ods, ois, setting):
    assert measures.ods_ois(SCORES, measure) == pytest.approx((ods, ois, setting))


def test_ois_is_not_worse_than_ods():
    rng = np.random.default_rng(7)
    scores = rng.random((10, 5))
    for measure in measures.MEASURES:
        ods, ois, _ = measures.ods_ois(scores, measure)
        assert (ois >= ods) if measures.HIGHER_IS_BETTER[measure] else (ois <= ods)


def test_labels_come_back_to_full_size_by_nearest_neighbour():
    small = np.array([[1, 2], [3, 4]])
    assert data.to_full_size(small, (4, 6)).tolist() == [
        [1, 1, 1, 2, 2, 2], [1, 1, 1, 2, 2, 2], [3, 3, 3, 4, 4, 4], [3, 3, 3, 4, 4, 4]]
    # 481 rows from the 240 of a halved photo: in order, each small row
    # two or three times.
    rows = data.to_full_size(np.arange(240)[:, None], (481, 1)).ravel()
    assert np.all(np.diff(rows) >= 0)
    assert set(np.bincount(rows, minlength=240)) <= {2, 3}


def test_a_call_that_raises_is_scored_as_one_segment_in_its_place():
    def rows(photo, setting):
        if setting == 1:
            raise ValueError("no luck")
        return {"a": np.full(photo.shape[:2], setting), "b": np.zeros(photo.shape[:2])}

    method = methods.Method("fake", (1, 2, 3), rows, ("a",))
    outcomes, _, failures = tasks.segmentations(method, np.zeros((2, 3, 3)))
    assert [o is None for o in outcomes] == [True, False, False]
    assert failures == [(1, "ValueError: no luck")]
    # The rows of the calls that succeeded, even when the first failed.
    assert tasks.row_names(method, outcomes) == ["a", "b"]
    assert tasks.row_names(method, [None, None]) == ["a"]
