"""One task of a worker process: one method over its whole grid on one
photo, scored against the photo's humans. Only the scores travel back.

A call that raises leaves the user with no segmentation: it is scored as
the photo in one segment, and its setting and message are reported."""

import time

import numpy as np

import data
import measures
import methods


def segmentations(method, small):
    """Per setting, {row: labels} or None when the call raised; the mean
    seconds of one call; the (setting, message) of each call that raised."""
    outcomes, failures = [], []
    seconds = 0.0
    for setting in method.grid:
        start = time.perf_counter()
        try:
            outcomes.append(method.rows(small, setting))
        except Exception as error:  # noqa: BLE001 (any failure is reported)
            failures.append((setting, f"{type(error).__name__}: {error}"))
            outcomes.append(None)
        seconds += time.perf_counter() - start
    return outcomes, seconds / len(method.grid), failures


def row_names(method, outcomes):
    """The rows of the calls that gave any, in order; the method's usual
    rows when none did."""
    names = {}
    for outcome in outcomes:
        names.update(dict.fromkeys(outcome or ()))
    return list(names) or list(method.usual_rows)


def score_photo(folder, split, photo_id, method_name, tiny):
    """{row: [per setting: (scores, segments, failed)]}, the mean seconds of
    one call of the method (segmentation only, at the halved scale), and
    the (setting, message) of each call that raised."""
    method = methods.by_name(method_name, tiny)
    image = data.photo(folder, split, photo_id)
    truths = data.humans(folder, split, photo_id)
    small = data.halved(image)
    outcomes, seconds, failures = segmentations(method, small)
    rows = {}
    for name in row_names(method, outcomes):
        for outcome in outcomes:
            for labels, failed in label_images(name, outcome, small.shape[:2]):
                full = data.to_full_size(labels, image.shape[:2])
                rows.setdefault(name, []).append(
                    (measures.photo_scores(full, truths), int(np.unique(full).size),
                     failed))
    return rows, seconds, failures


def label_images(name, outcome, shape):
    """The (labels, failed) a row has at one setting: one, or one for each
    level of a hierarchy; a call that raised gives the photo in one
    segment in their place."""
    width = methods.row_width(name)
    if outcome is None or name not in outcome:
        return [(np.zeros(shape, int), True)] * width
    given = outcome[name]
    return [(labels, False) for labels in (given if width > 1 else [given])]
