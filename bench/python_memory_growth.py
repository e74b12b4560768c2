"""Whether thousands of calls of every public function of topicseg, valid
and refused, make the process grow, as tests/octave/test_memory_growth.m
asks of the plug-ins: each case is warmed up (200 calls), then run in two
blocks of COUNT calls (default 3000), and the smaller growth of the
resident set (VmRSS in /proc/self/status) is the case's figure. A call
that leaks grows both blocks by at least the leaked bytes times COUNT; the
allocator's own noise shows in at most one. A case stays bounded when its
figure is below LIMIT kB (default 96, 32 bytes a call).

    PYTHONPATH=build-dev/python/site /usr/bin/python3 bench/python_memory_growth.py \
        [COUNT [LIMIT]]

Prints one line per case and exits non-zero when a case is not bounded.
Not a timed test; a few minutes on one core.
"""

import gc
import re
import sys
import tempfile

import numpy as np
import scipy.sparse

import topicseg


def resident_kb():
    with open("/proc/self/status") as status:
        return int(re.search(r"VmRSS:\s*(\d+)", status.read()).group(1))


RNG = np.random.default_rng(0)
N = 12
A = np.asfortranarray(np.where(np.arange(N)[:, None] % 2 == np.arange(N) % 2, 0.8, 0.1)
                      + 0.1 * np.eye(N))
SPARSE = scipy.sparse.csc_matrix(A)
WORDS = np.arange(N) % 3
D = np.abs(np.subtract.outer(np.arange(N, dtype=float), np.arange(N, dtype=float)))
PHOTO = np.clip(np.linspace(0, 1, 24 * 24 * 3).reshape(24, 24, 3)
                + 0.05 * RNG.standard_normal((24, 24, 3)), 0, 1)
SITES = topicseg.site_map(PHOTO, method="patches", size=6)
FEATURES = RNG.random((N, 3))
DICTIONARY = topicseg.Dictionary(3, rounds=5).fit(PHOTO, SITES)
DESCRIPTORS = DICTIONARY.descriptors(PHOTO, SITES)
FOLDER = tempfile.mkdtemp(prefix="topicseg-memory-")
SAVED = f"{FOLDER}/dictionary.mat"
DICTIONARY.save(SAVED)
QUICK = dict(schedule=[1], chains=1, n_words=0, site_size=6, log=False)
SAMPLER = dict(n_topics=3, schedule=[1, 1], seed=1, log=False)
IMAGES = dict(words=[WORDS, WORDS], n_words=3, eta=0.5, **SAMPLER)

# (name, call, expected refusal type or None)
CASES = [
    ("sample_image", lambda: topicseg.sample_image(A, **SAMPLER), None),
    ("sample_image sparse", lambda: topicseg.sample_image(SPARSE, **SAMPLER), None),
    ("sample_image refused", lambda: topicseg.sample_image(A, **dict(SAMPLER, schedule=-1)),
     ValueError),
    ("sample_images", lambda: topicseg.sample_images([A, SPARSE], **IMAGES), None),
    ("sample_images refused", lambda: topicseg.sample_images([A, A], **dict(IMAGES, eta=0)),
     ValueError),
    ("sample_images_lda", lambda: topicseg.sample_images_lda([A, A], **IMAGES), None),
    ("sample_images_lda refused",
     lambda: topicseg.sample_images_lda([A, A], **dict(IMAGES, seed=2 ** 70)), ValueError),
    ("neighbour_affinity", lambda: topicseg.neighbour_affinity(D, 2), None),
    ("neighbour_affinity sparse",
     lambda: topicseg.neighbour_affinity(scipy.sparse.csc_matrix(D), 2), None),
    ("neighbour_affinity refused", lambda: topicseg.neighbour_affinity(D, 1.5), ValueError),
    ("topic_word_counts", lambda: topicseg.topic_word_counts(WORDS, WORDS % 2, 3, 2), None),
    ("topic_word_counts refused",
     lambda: topicseg.topic_word_counts(WORDS, WORDS % 2, 1, 2), ValueError),
    ("segment", lambda: topicseg.segment(PHOTO, 3, **QUICK), None),
    ("segment refused", lambda: topicseg.segment(PHOTO * 2, 3, **QUICK), ValueError),
    ("segment_many refused", lambda: topicseg.segment_many([PHOTO], 1), ValueError),
    ("site_map", lambda: topicseg.site_map(PHOTO, size=6, iterations=2), None),
    ("site_map refused", lambda: topicseg.site_map(PHOTO, size=0), ValueError),
    ("site_features", lambda: topicseg.site_features(PHOTO, SITES), None),
    ("site_texture", lambda: topicseg.site_texture(PHOTO, SITES, blur_sigmas=1.0), None),
    ("site_affinity", lambda: topicseg.site_affinity(FEATURES, neighbours=4,
                                                     scale_neighbour=2), None),
    ("site_affinity refused", lambda: topicseg.site_affinity(FEATURES, neighbours=2.5),
     TypeError),
    ("Dictionary.transform", lambda: DICTIONARY.transform(PHOTO, SITES), None),
    ("Dictionary.words_of", lambda: DICTIONARY.words_of(DESCRIPTORS), None),
    ("Dictionary.fit_descriptors",
     lambda: topicseg.Dictionary(3, rounds=5).fit_descriptors(DESCRIPTORS), None),
    ("Dictionary.from_centres refused",
     lambda: topicseg.Dictionary.from_centres(np.full((3, 18), np.nan)), ValueError),
    ("Dictionary.save and load",
     lambda: (DICTIONARY.save(SAVED), topicseg.Dictionary.load(SAVED)), None),
    ("overlay", lambda: topicseg.overlay(PHOTO, SITES % 3), None),
    ("match_topics", lambda: topicseg.match_topics(WORDS, (WORDS + 1) % 3), None),
]


def call_once(call, refusal):
    try:
        call()
    except Exception as error:
        if refusal is None or not isinstance(error, refusal):
            raise
        return
    if refusal is not None:
        raise AssertionError(f"the call succeeded; expected {refusal.__name__}")


def growth_kb(call, refusal, count):
    for _ in range(200):
        call_once(call, refusal)
    blocks = []
    for _ in range(2):
        gc.collect()
        before = resident_kb()
        for _ in range(count):
            call_once(call, refusal)
        gc.collect()
        blocks.append(resident_kb() - before)
    return min(blocks), blocks


def main(argv):
    count = int(argv[1]) if len(argv) > 1 else 3000
    limit = float(argv[2]) if len(argv) > 2 else 96
    unbounded = 0
    for name, call, refusal in CASES:
        figure, blocks = growth_kb(call, refusal, count)
        bounded = figure < limit
        unbounded += not bounded
        print(f"{name:34s} {figure:6d} kB over {count} calls (blocks {blocks[0]}, "
              f"{blocks[1]} kB): {'bounded' if bounded else 'GROWS'}", flush=True)
    print(f"{len(CASES)} cases, {unbounded} growing")
    return 1 if unbounded else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
