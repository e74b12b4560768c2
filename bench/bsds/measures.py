"""The three region measures of a machine's segmentation against human
segmentations of the same photo, from their published definitions.

A segmentation is an integer label image; a region is the set of pixels of
one label, connected or not (labels are names only: renumbering them
changes no score). Every measure works on the contingency table of the two
label images, n[i, j] = |R_i ∩ R'_j|, so that its cost after the one pass
over the pixels that builds the table grows with the number of regions,
never with the number of pixel pairs.

- covering(machine, human): the Segmentation Covering of the human's
  segmentation S' by the machine's S,
      C(S' by S) = (1/N) Σ_{R' in S'} |R'| max_{R in S} |R ∩ R'| / |R ∪ R'|,
  N the number of pixels: each human region is matched with the machine
  region that overlaps it best, weighted by its size. 1 when S equals S'.
- rand_index(machine, human): the fraction of the N(N-1)/2 pixel pairs on
  which the two agree (both in one region, or both in different regions);
  its mean over the humans is the Probabilistic Rand Index.
- variation_of_information(machine, human): H(S) + H(S') - 2 I(S, S') in
  bits, 0 when S equals S'.

photo_scores averages each over a photo's humans. The dataset's benchmark
scores Covering over all the humans' regions at once, each weighted by its
size: every human segmentation has the photo's N pixels, so that is the
mean over the humans of each human's covering, which is what is computed.
"""

import numpy as np


def contingency(machine, human):
    """n[i, j]: the pixels in the i-th region of machine and the j-th of
    human (regions in the order of their labels), as int64."""
    machine = np.asarray(machine).ravel()
    human = np.asarray(human).ravel()
    if machine.shape != human.shape:
        raise ValueError(f"the segmentations differ in size: {machine.size} and "
                         f"{human.size} pixels")
    _, rows = np.unique(machine, return_inverse=True)
    _, columns = np.unique(human, return_inverse=True)
    n_rows, n_columns = rows.max() + 1, columns.max() + 1
    cells = np.bincount(rows * n_columns + columns, minlength=n_rows * n_columns)
    return cells.reshape(n_rows, n_columns).astype(np.int64)


def covering_of_table(table):
    """C(S' by S), the rows of table being the regions of S, its columns
    those of S'."""
    machine_sizes = table.sum(axis=1)
    human_sizes = table.sum(axis=0)
    unions = machine_sizes[:, None] + human_sizes[None, :] - table
    best_overlap = (table / unions).max(axis=0)
    return float((human_sizes * best_overlap).sum() / table.sum())


def _pairs(counts):
    return counts * (counts - 1) // 2


def rand_index_of_table(table):
    """The fraction of pixel pairs on which rows and columns agree, counted
    exactly in integers: pairs together in both, plus pairs apart in both."""
    n = int(table.sum())
    all_pairs = n * (n - 1) // 2
    if all_pairs == 0:
        return 1.0
    together_both = int(_pairs(table).sum())
    together_rows = int(_pairs(table.sum(axis=1)).sum())
    together_columns = int(_pairs(table.sum(axis=0)).sum())
    agree = all_pairs + 2 * together_both - together_rows - together_columns
    return agree / all_pairs


def variation_of_information_of_table(table):
    """H(S) + H(S') - 2 I(S, S') in bits, summed as the equal H(S | S') +
    H(S' | S) = -Σ p_ij (log2(p_ij / p_j) + log2(p_ij / p_i)), whose terms
    are each exactly 0 when the two segmentations are the same."""
    n = table.sum()
    rows, columns = np.nonzero(table)
    joint = table[rows, columns] / n
    row_share = table.sum(axis=1)[rows] / n
    column_share = table.sum(axis=0)[columns] / n
    value = -(joint * (np.log2(joint / column_share) + np.log2(joint / row_share))).sum()
    return float(max(value, 0.0))


def covering(machine, human):
    return covering_of_table(contingency(machine, human))


def rand_index(machine, human):
    return rand_index_of_table(contingency(machine, human))


def variation_of_information(machine, human):
    return variation_of_information_of_table(contingency(machine, human))


MEASURES = ("covering", "pri", "voi")
# Covering and PRI: higher is better; VoI: lower is better.
HIGHER_IS_BETTER = {"covering": True, "pri": True, "voi": False}


def photo_scores(machine, humans):
    """Covering, PRI and VoI of machine, each the mean over humans."""
    sums = dict.fromkeys(MEASURES, 0.0)
    for human in humans:
        table = contingency(machine, human)
        sums["covering"] += covering_of_table(table)
        sums["pri"] += rand_index_of_table(table)
        sums["voi"] += variation_of_information_of_table(table)
    return {name: total / len(humans) for name, total in sums.items()}


def ods_ois(scores, measure):
    """ODS and OIS of a photos-by-settings array of one measure: the best
    of the per-setting means over the photos (one setting for all), and the
    mean over the photos of each photo's best setting; with the index of
    the ODS setting."""
    scores = np.asarray(scores, dtype=float)
    best = np.max if HIGHER_IS_BETTER[measure] else np.min
    pick = np.argmax if HIGHER_IS_BETTER[measure] else np.argmin
    means = scores.mean(axis=0)
    return float(best(means)), float(best(scores, axis=1).mean()), int(pick(means))
