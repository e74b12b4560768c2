"""Calls of every public function of topicseg with one argument replaced by
a value a Python user might pass: other types, dtypes, shapes, sparse
formats, lists, None, NaN and Inf, values out of range, paths of every
kind. Each call must either return a sound result or raise TypeError or
ValueError (OSError for a path, MemoryError for a size no machine holds)
whose text names the argument and uses none of the internal texts below;
never another exception, a crash or a hang.

The short pass is tests/python/test_bad_arguments.py. A long run, on demand:

    PYTHONPATH=build-dev/python/site /usr/bin/python3 tests/python/bad_arguments.py \
        [CASES [SEED]]

runs CASES calls (default 20000) drawn with SEED (default 1) and prints the
counts; it exits non-zero on a failure. A watchdog ends the process with
the stack of a call that runs longer than a minute.
"""

import collections
import faulthandler
import os
import pathlib
import random
import sys
import tempfile

import numpy as np
import scipy.io
import scipy.sparse

import topicseg

# Texts a refusal must never show: the extension module's binding, the
# plug-ins' typos and internal errors, their Octave names of arguments.
INTERNAL_TEXTS = (
    "incompatible function arguments", "greater then", "boost::", "Error in function",
    "Unidentified exception", "NI must", "vector C", "vector si", "labels in PI",
    "vector lambda", "lambda weights", "V must be", "size V", "Eta must", "Traceback", "object has no attribute",
    "not supported between", "unsupported operand", "index out of", "referenced before",
)

ALLOWED = (TypeError, ValueError)

# ---- Small valid inputs -----------------------------------------------------

RNG = np.random.default_rng(0)
N = 6
A6 = np.asfortranarray(np.where(np.arange(N)[:, None] % 2 == np.arange(N) % 2, 0.8, 0.1)
                       + 0.05 * np.eye(N))
D6 = np.abs(np.subtract.outer(np.arange(N, dtype=float), np.arange(N, dtype=float)))
WORDS6 = np.array([0, 1, 0, 1, 2, 2])
PHOTO = np.clip(np.linspace(0, 1, 16 * 16 * 3).reshape(16, 16, 3)
                + 0.05 * RNG.standard_normal((16, 16, 3)), 0, 1)
GREY = PHOTO[:, :, 0].copy()
SITES = topicseg.site_map(PHOTO, method="patches", size=8)
FEATURES = RNG.random((12, 3))
QUICK = dict(schedule=[1, 1], chains=1, n_words=0, site_size=8, log=False)
DICTIONARY = topicseg.Dictionary.from_centres(RNG.random((3, 18)))
DESCRIPTORS = RNG.random((8, 18))


def _scratch():
    return pathlib.Path(tempfile.mkdtemp(prefix="topicseg-bad-arguments-"))


SCRATCH = _scratch()
SAVED = SCRATCH / "saved.mat"
DICTIONARY.save(SAVED)
(SCRATCH / "not_a_mat.mat").write_text("not a mat file")
(SCRATCH / "folder").mkdir()

# ---- The values put in an argument's place ----------------------------------

def _sparse(form, dtype=np.float64):
    return lambda: scipy.sparse.random(N, N, density=0.5, format=form,
                                       random_state=1).astype(dtype)


VALUES = {
    "None": lambda: None, "True": lambda: True, "False": lambda: False,
    "0": lambda: 0, "1": lambda: 1, "2": lambda: 2, "-1": lambda: -1, "1.5": lambda: 1.5,
    "-0.5": lambda: -0.5, "nan": lambda: float("nan"), "inf": lambda: float("inf"),
    "-inf": lambda: -float("inf"), "2**40": lambda: 2 ** 40, "2**70": lambda: 2 ** 70,
    "-2**63": lambda: -2 ** 63, "1e300": lambda: 1e300, "1j": lambda: 1j,
    "np.int8(3)": lambda: np.int8(3), "np.uint64(2**64-1)": lambda: np.uint64(2 ** 64 - 1),
    "np.float32(0.5)": lambda: np.float32(0.5), "np.bool_(True)": lambda: np.bool_(True),
    "''": lambda: "", "'abc'": lambda: "abc", "'slic'": lambda: "slic", "b'x'": lambda: b"x",
    "[]": lambda: [], "[[]]": lambda: [[]], "()": lambda: (), "{}": lambda: {},
    "object()": lambda: object(), "[1, 2]": lambda: [1, 2], "[None]": lambda: [None],
    "[0.5, nan]": lambda: [0.5, float("nan")], "['a', 1]": lambda: ["a", 1],
    "a function": lambda: len, "Ellipsis": lambda: ...,
    "zeros(0)": lambda: np.zeros(0), "zeros((0, 0))": lambda: np.zeros((0, 0)),
    "zeros((0, 3))": lambda: np.zeros((0, 3)), "ones(3)": lambda: np.ones(3),
    "ones((3, 3))": lambda: np.ones((3, 3)), "ones((2, 3))": lambda: np.ones((2, 3)),
    "ones((N, N))": lambda: np.ones((N, N)), "ones((2, 2, 2))": lambda: np.ones((2, 2, 2)),
    "ones((N, 1))": lambda: np.ones((N, 1)), "arange(N)": lambda: np.arange(N),
    "-arange(N)": lambda: -np.arange(N), "full(N, nan)": lambda: np.full(N, np.nan),
    "full((N, N), nan)": lambda: np.full((N, N), np.nan),
    "full((N, N), inf)": lambda: np.full((N, N), np.inf),
    "full((N, N), -1)": lambda: np.full((N, N), -1.0),
    "A6 object": lambda: A6.astype(object), "A6 complex": lambda: A6.astype(complex),
    "A6 str": lambda: A6.astype(str), "A6 bool": lambda: A6 > 0.5,
    "A6 int8": lambda: (A6 * 10).astype(np.int8), "A6 uint64": lambda: (A6 * 10).astype(np.uint64),
    "A6 float16": lambda: A6.astype(np.float16), "A6 float32": lambda: A6.astype(np.float32),
    "A6 longdouble": lambda: A6.astype(np.longdouble) / 3,
    "A6 C-order": lambda: np.ascontiguousarray(A6), "A6 strided": lambda: np.ones((2 * N, 2 * N))[::2, ::2],
    "A6 list": lambda: A6.tolist(), "A6 int64 min": lambda: np.full((N, N), -2 ** 63),
    "-D6": lambda: -D6,
    "csr": _sparse("csr"), "csc": _sparse("csc"), "coo": _sparse("coo"), "dok": _sparse("dok"),
    "lil": _sparse("lil"), "bsr": _sparse("bsr"), "dia": _sparse("dia"),
    "csc object": _sparse("csc", object), "csr complex": _sparse("csr", complex),
    "csc bool": _sparse("csc", bool), "csc int64": _sparse("csc", np.int64),
    "csc (N, N+1)": lambda: scipy.sparse.csc_matrix((N, N + 1)),
    "sparse array": lambda: scipy.sparse.csc_array(A6),
    "list of A6": lambda: [A6, A6], "list of None": lambda: [None, None],
    "list of 3": lambda: [np.ones(3), np.ones(3)], "list of words": lambda: [WORDS6, WORDS6],
    "tuple of A6": lambda: (A6,), "list of lists": lambda: [[1, 2], [3]],
    "photo": lambda: PHOTO.copy(), "grey": lambda: GREY.copy(), "photo 2.0": lambda: PHOTO * 2,
    "photo -0.1": lambda: PHOTO - 0.1, "photo nan": lambda: np.where(PHOTO > 0.5, np.nan, PHOTO),
    "photo uint8": lambda: (PHOTO * 255).astype(np.uint8), "photo 5 channels":
        lambda: np.ones((16, 16, 5)), "photo 1 pixel": lambda: np.ones((1, 1)),
    "photo list": lambda: [PHOTO, GREY], "photo and bad": lambda: [PHOTO, PHOTO * 3],
    "sites": lambda: SITES.copy(), "sites -1": lambda: SITES - 1,
    "sites 0.5": lambda: SITES + 0.5, "sites gap": lambda: SITES * 2,
    "sites wrong shape": lambda: SITES[:8], "dictionary": lambda: DICTIONARY,
    "dictionary nan": lambda: _broken(np.nan), "dictionary short": lambda: _broken(0.0, 2),
    "unfitted dictionary": lambda: topicseg.Dictionary(3),
    "path missing": lambda: str(SCRATCH / "missing.png"),
    "path folder": lambda: str(SCRATCH / "folder"), "path pathlib": lambda: SCRATCH / "x.mat",
    "path not mat": lambda: SCRATCH / "not_a_mat.mat", "path saved": lambda: _saved_copy(),
    "path bytes": lambda: os.fsencode(SCRATCH / "missing.png"),
    "path NUL": lambda: str(SCRATCH / "a\0b"), "path /dev/null": lambda: "/dev/null",
    "path in missing folder": lambda: SCRATCH / "no" / "file.mat",
}


def _saved_copy():
    """A file of its own for each call: a call may write over it."""
    copy = pathlib.Path(tempfile.mkstemp(suffix=".mat", dir=SCRATCH)[1])
    copy.write_bytes(SAVED.read_bytes())
    return copy


def _broken(value, rows=3):
    dictionary = topicseg.Dictionary.from_centres(np.zeros((3, 18)))
    dictionary.centres = np.full((rows, 18), value)
    return dictionary


# ---- The functions, each with valid arguments and a check of its result ------

class _ReachedCluster(Exception):
    """segment_many got past its checks to the cluster."""


class _NoCluster:
    def __getattr__(self, name):
        raise _ReachedCluster(name)


def _labels_ok(labels, sites, topics):
    labels = np.asarray(labels)
    return (labels.dtype.kind == "i" and labels.shape[-1] == sites
            and (labels.size == 0 or (labels.min() >= 0 and labels.max() < topics)))


def _topics(kw):
    return kw["n_topics"] if kw.get("n_topics") is not None else np.size(kw["alpha"])


# A log-likelihood may be -inf (a site alone in its topic without an
# affinity to itself), never NaN.
def _sample_ok(result, kw):
    return (_labels_ok(result.labels, np.shape(kw["A"])[0], _topics(kw))
            and not np.any(np.isnan(result.loglik)))


def _samples_ok(result, kw):
    return (all(_labels_ok(labels, np.shape(A)[0] if A is not None else 0, _topics(kw))
                for labels, A in zip(result.labels, kw["A"]))
            and not np.any(np.isnan(result.loglik)))


def _affinities_ok(result, kw):
    affinity = result.affinity
    if affinity is None:
        return True
    values = affinity.data if scipy.sparse.issparse(affinity) else affinity
    return bool(np.all((values >= 0) & (values <= 1)))


def _label_image_ok(result, kw):
    images = result if isinstance(result, list) else [result]
    images = [getattr(image, "label_image", image) for image in images]
    return all(np.asarray(image).dtype.kind == "i" and np.asarray(image).min() >= 0
               for image in images)


def _finite(result, kw):
    parts = result if isinstance(result, tuple) else (result,)
    return all(not isinstance(p, np.ndarray) or p.dtype.kind not in "fc"
               or np.all(np.isfinite(p)) for p in parts)


def _anything(result, kw):
    return True


Function = collections.namedtuple("Function", "name call valid check")

SAMPLER_VALID = dict(A=A6, n_topics=3, schedule=[1, 1], seed=1, log=False)
LIST_VALID = dict(A=[A6, A6], n_topics=3, schedule=[1, 1], words=[WORDS6, WORDS6],
                  n_words=3, eta=0.5, seed=[1, 2], log=False)
SAMPLER_EXTRA = dict(X=None, alpha=None, init=None, pinned=None, lam=None, words=None,
                     n_words=None, eta=None, callback=None, progress=False, threads=None)


def _sample_image(A, **kw):
    return topicseg.sample_image(A, **kw)


def _sample_images(A, **kw):
    return topicseg.sample_images(A, **kw)


def _sample_images_lda(A, **kw):
    return topicseg.sample_images_lda(A, **kw)


def _fit(images, sites=None, n_words=3):
    return topicseg.Dictionary(n_words).fit(images, sites)


FUNCTIONS = [
    Function("sample_image", _sample_image, dict(SAMPLER_VALID, **SAMPLER_EXTRA), _sample_ok),
    Function("sample_images", _sample_images,
             dict(LIST_VALID, state_file=None, **{k: v for k, v in SAMPLER_EXTRA.items()
                                                  if k not in LIST_VALID}), _samples_ok),
    Function("sample_images_lda", _sample_images_lda,
             dict(LIST_VALID, state_file=None, **{k: v for k, v in SAMPLER_EXTRA.items()
                                                  if k not in LIST_VALID}), _samples_ok),
    Function("neighbour_affinity", topicseg.neighbour_affinity,
             dict(D=D6, k=2, outputs=5, threads=None), _affinities_ok),
    Function("topic_word_counts", topicseg.topic_word_counts,
             dict(words=WORDS6, labels=[0, 1, 0, 1, 2, 2], n_words=3, n_topics=3), _finite),
    Function("segment", topicseg.segment,
             dict(images=PHOTO, n_topics=3, sample="mode", lam=0.1, alpha=1.0, eta=0.5,
                  dictionary=None, sites="patches", neighbours=4, scale_neighbour=2,
                  seed=1, full=False, progress=False, threads=None, **QUICK),
             _label_image_ok),
    Function("segment_many", topicseg.segment_many,
             dict(groups=[PHOTO], n_topics=3, client=_NoCluster(), chains=1, n_workers=None,
                  on_error="raise", progress=False, threads=1, sites="patches",
                  schedule=[1], n_words=0, log=False), _anything),
    Function("site_map", topicseg.site_map,
             dict(image=PHOTO, method="slic", size=8, compactness=10.0, iterations=2),
             _finite),
    Function("site_features", topicseg.site_features,
             dict(image=PHOTO, sites=SITES, colour_scale=20.0, position_scale=1.0,
                  constant_spread=1e-3), _finite),
    Function("site_texture", topicseg.site_texture,
             dict(image=PHOTO, sites=SITES, orientation_bins=4, blur_sigmas=(1.0,),
                  integration_sigma=1.0), _finite),
    Function("site_affinity", topicseg.site_affinity,
             dict(features=FEATURES, neighbours=4, scale_neighbour=2, threads=None),
             _anything),
    Function("Dictionary", topicseg.Dictionary,
             dict(n_words=3, seed=1, orientation_bins=8, blur_sigmas=(1.0, 2.0),
                  integration_sigma=6.0, chroma_weight=0.2, rounds=10), _anything),
    Function("Dictionary.from_centres", topicseg.Dictionary.from_centres,
             dict(centres=np.zeros((3, 18)), n_words=None, seed=1), _anything),
    Function("Dictionary.load", topicseg.Dictionary.load, dict(path=SAVED), _anything),
    Function("Dictionary.save", lambda path: DICTIONARY.save(path),
             dict(path=SCRATCH / "out.mat"), _anything),
    Function("Dictionary.fit", _fit, dict(images=[PHOTO, GREY], sites=None, n_words=3),
             _anything),
    Function("Dictionary.transform", lambda image, sites: DICTIONARY.transform(image, sites),
             dict(image=PHOTO, sites=SITES), _anything),
    Function("Dictionary.fit_descriptors",
             lambda descriptors: topicseg.Dictionary(3).fit_descriptors(descriptors),
             dict(descriptors=DESCRIPTORS), _finite),
    Function("Dictionary.words_of", lambda descriptors: DICTIONARY.words_of(descriptors),
             dict(descriptors=DESCRIPTORS), _anything),
    Function("overlay", topicseg.overlay,
             dict(image=PHOTO, label_image=SITES % 2, colours=None, blend=0.5,
                  boundaries=True, boundary_colour=(1.0, 1.0, 1.0)), _finite),
    Function("match_topics", topicseg.match_topics,
             dict(ref=[0, 0, 1, 1], labels=[1, 1, 0, 0]), _anything),
]

# Words a refusal may name an argument by, besides its own name.
ALIASES = {
    "A": ("affinit", "square", "cell arrays", "image"), "D": ("distance",),
    "X": ("observation", "parametric"), "words": ("word",), "n_words": ("word", "dictionary"),
    "n_topics": ("topic", "alpha", "label"), "alpha": ("topic",), "images": ("image", "photo", "sites"),
    "image": ("photo", "sites"), "groups": ("group",), "labels": ("label", "segmentation"),
    "path": ("file", ".mat", "directory", "dictionary"), "centres": ("centres",),
    "descriptors": ("descriptor",), "label_image": ("label",), "init": ("label",),
    "seed": ("seed",), "lam": ("observation", "parametric"),
    "features": ("features",), "sites": ("site",), "client": (), "k": ("k must",),
    "eta": ("word",), "schedule": ("schedule",), "state_file": ("file", "state", "dump"),
    "outputs": ("output",),
}

# Cases that other work is to mend, or that the plug-ins take as Octave
# does: counted and listed, not failed. Each is a test of (function name,
# argument, value label).
_PATH_VALUES = {"''", "'abc'", "'slic'", "b'x'", "path missing", "path folder",
                "path pathlib", "path not mat", "path saved", "path bytes", "path NUL",
                "path /dev/null", "path in missing folder", "['a', 1]"}
_NEGATIVE = {"-D6", "full((N, N), -1)", "A6 int64 min", "sites -1", "-arange(N)"}
_PHOTO_ARGUMENTS = {"image", "images", "groups"}
KNOWN_OPEN = [
    ("a NUL in a dictionary file's path",
     lambda f, a, v: f.startswith("Dictionary.") and a == "path" and v == "path NUL"),
    ("segment_many's client is not checked before it is used",
     lambda f, a, v: f == "segment_many" and a == "client"),
    ("neighbour_affinity takes negative and infinite distances",
     lambda f, a, v: f == "neighbour_affinity" and a == "D"
     and v in _NEGATIVE | {"full((N, N), inf)"}),
    ("the samplers take negative affinities, as the plug-ins do in Octave",
     lambda f, a, v: f.startswith("sample_image") and a == "A" and v in _NEGATIVE),
]


def known_open(function, argument, label):
    """Why the case is known to be open, or None."""
    for reason, matches in KNOWN_OPEN:
        if matches(function, argument, label):
            return reason
    return None


def _named_path(value):
    """A file name the text may name the argument by: the name itself."""
    if isinstance(value, (str, bytes, os.PathLike)):
        try:
            name = os.fsdecode(value)
        except (TypeError, ValueError):
            return ()
        return (name,) if name and "\0" not in name else ()
    return ()


def _outcome(function, argument, label):
    """None when the call behaved, else the text of what went wrong."""
    arguments = dict(function.valid)
    arguments[argument] = VALUES[label]()
    try:
        result = function.call(**arguments)
    except _ReachedCluster:
        return None
    except ALLOWED + (OSError, MemoryError) as error:
        text = str(error)
        if not text:
            return f"{type(error).__name__} without a text"
        for internal in INTERNAL_TEXTS:
            if internal in text:
                return f"internal text {internal!r}: {type(error).__name__}: {text}"
        if isinstance(error, MemoryError):
            return None
        names = (argument,) + ALIASES.get(argument, ()) + _named_path(arguments[argument])
        if not any(name.lower() in text.lower() for name in names):
            return f"the text does not name {argument}: {type(error).__name__}: {text}"
        return None
    except Exception as error:  # anything else is a fault of the package
        return f"{type(error).__name__}: {error}"
    try:
        sound = function.check(result, arguments)
    except Exception as error:
        return f"unsound result ({type(error).__name__}: {error}) {result!r:.200}"
    if not sound:
        return f"unsound result {result!r:.200}"
    return None


# Values that are valid but make a call run or allocate without end (a
# valid request the package cannot refuse): not drawn for that argument.
_TOO_LONG = {"2**40", "2**70", "1e300", "np.uint64(2**64-1)", "-2**63"}
_LONG_ARGUMENTS = {"chains", "site_size", "size", "iterations", "rounds",
                   "orientation_bins", "neighbours", "scale_neighbour", "n_topics",
                   "n_words", "k", "outputs", "threads", "schedule", "n_workers"}


def cases(count, seed):
    """`count` (function, argument, value) triples: first every argument of
    every function with every value once in turn (as far as count goes),
    then random ones."""
    everything = [(f, a, v) for f in FUNCTIONS for a in f.valid for v in VALUES
                  if not (a in _LONG_ARGUMENTS and v in _TOO_LONG)]
    chooser = random.Random(seed)
    chooser.shuffle(everything)
    drawn = everything[:count]
    while len(drawn) < count:
        drawn.append(chooser.choice(everything))
    return drawn


Report = collections.namedtuple("Report", "calls failures known_open")


def sweep(count, seed, watchdog=60):
    """Runs the cases in the scratch folder, so that a relative path a
    call writes to lands there."""
    here = os.getcwd()
    os.chdir(SCRATCH)
    try:
        return _sweep(count, seed, watchdog)
    finally:
        os.chdir(here)


def _sweep(count, seed, watchdog):
    failures, open_cases = [], []
    for function, argument, label in cases(count, seed):
        faulthandler.dump_traceback_later(watchdog, exit=True)
        try:
            problem = _outcome(function, argument, label)
        finally:
            faulthandler.cancel_dump_traceback_later()
        if problem is None:
            continue
        entry = f"{function.name}({argument}={label}): {problem}"
        reason = known_open(function.name, argument, label)
        if reason is not None:
            open_cases.append(f"[{reason}] {entry}")
        else:
            failures.append(entry)
    return Report(count, failures, open_cases)


def main(argv):
    count = int(argv[1]) if len(argv) > 1 else 20000
    seed = int(argv[2]) if len(argv) > 2 else 1
    report = sweep(count, seed)
    for entry in report.failures:
        print("FAIL", entry)
    for entry in sorted(set(report.known_open)):
        print("KNOWN OPEN", entry)
    print(f"calls {report.calls}, failures {len(report.failures)}, "
          f"known open {len(report.known_open)}")
    return 1 if report.failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
