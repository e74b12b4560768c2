"""One task of a worker process: one method over its whole grid on one
photo, scored against the photo's humans. Only the scores travel back."""

import time

import numpy as np

import data
import measures
import methods


def score_photo(folder, split, photo_id, method_name, tiny):
    """{row: [per setting: (scores, segments)]} and the mean seconds of one
    call of the method (segmentation only, at the halved scale)."""
    method = methods.by_name(method_name, tiny)
    image = data.photo(folder, split, photo_id)
    truths = data.humans(folder, split, photo_id)
    small = data.halved(image)
    rows = {}
    seconds = 0.0
    for setting in method.grid:
        start = time.perf_counter()
        labelled = method.rows(small, setting)
        seconds += time.perf_counter() - start
        for name, labels in labelled.items():
            full = data.to_full_size(labels, image.shape[:2])
            rows.setdefault(name, []).append(
                (measures.photo_scores(full, truths), int(np.unique(full).size)))
    return rows, seconds / len(method.grid)
