"""The Python half of bench/quality: the peers a capable user would pick
instead of topicseg, run on the mosaics, sites and features that mosaics.m
saved, then the scores of every method and the closing comparison.

    /usr/bin/python3 peers.py OUTDIR

Scores are over pixels: ACC is the accuracy under the best one-to-one
renaming of the method's labels to the true classes (an optimal assignment),
ARI the adjusted Rand index. "photo" scores each mosaic alone and averages;
"joint" scores all mosaics of a set at once, with one renaming for all of
them, which only labels that mean the same in every mosaic get right.
The "apart" sets (five grey textures of one grey level and contrast, each
class in two separate cells) get a table of their own, and where the pixels
of each of their classes go under the joint renaming.
"""

import glob
import os
import sys
import warnings

import numpy as np
import scipy.io
from scipy.ndimage import convolve1d
from scipy.optimize import linear_sum_assignment
from skimage.color import rgb2lab
from skimage.segmentation import felzenszwalb
from sklearn.cluster import KMeans, SpectralClustering
from sklearn.metrics import adjusted_rand_score
from sklearn.mixture import GaussianMixture

SEED = 0
# The same recipe in the Python package: not a peer; both hosts run one pipeline.
PACKAGE = "topicseg, Python package"


def cell_list(value):
    """A 1-by-J cell array of a .mat file as a list."""
    return [value[0, j] for j in range(value.shape[1])]


def text(value):
    """A character array of a .mat file as a string."""
    while isinstance(value, np.ndarray):
        value = value.ravel()[0]
    return str(value)


def load_sets(out_dir):
    sets = []
    for file in sorted(glob.glob(os.path.join(out_dir, "set_*.mat"))):
        m = scipy.io.loadmat(file)
        s = {"mode": text(m["mode"]), "K": int(m["K"][0, 0]),
             "side": int(m["side"][0, 0]),
             "classes": text(m["textures"]).split(",")}
        for name in ("imgs", "truth", "sites", "X", "T", "A_colour",
                     "A_texture", "topicseg", "spectral_colour",
                     "spectral_texture"):
            s[name] = cell_list(m[name])
        s["sites"] = [np.asarray(x, dtype=int) for x in s["sites"]]
        sets.append(s)
    return sets


def standardised(features):
    spread = features.std(axis=0, ddof=1)
    spread[spread == 0] = 1
    return (features - features.mean(axis=0)) / spread


def site_features(s, j):
    """Colour, position and texture of the sites, each column standardised."""
    return standardised(np.hstack([s["X"][j], s["T"][j]]))


def to_pixels(site_labels, sites):
    return np.asarray(site_labels).ravel()[sites - 1]


def lightness(img):
    img = np.asarray(img, dtype=float) / 255
    if img.ndim == 2:
        img = np.repeat(img[:, :, None], 3, axis=2)
    return rgb2lab(img)


def blur(image, sigma):
    """topicseg's Gaussian blur: separable, radius ceil(3 sigma), edges repeated."""
    radius = int(np.ceil(3 * sigma))
    taps = np.exp(-np.arange(-radius, radius + 1) ** 2 / (2 * sigma ** 2))
    taps /= taps.sum()
    return convolve1d(convolve1d(image, taps, axis=0, mode="nearest"),
                      taps, axis=1, mode="nearest")


def texture(img, regions, bins=8, sigmas=(1, 2), integration=6):
    """The texture descriptor of topicseg_texture, for any regions."""
    L = lightness(img)[:, :, 0] / 100
    n = regions.max() + 1
    pixels = np.bincount(regions.ravel(), minlength=n)
    columns = []
    for sigma in sigmas:
        padded = np.pad(blur(L, sigma), 1, mode="edge")
        gx = (padded[1:-1, 2:] - padded[1:-1, :-2]) / 2
        gy = (padded[2:, 1:-1] - padded[:-2, 1:-1]) / 2
        magnitude = np.sqrt(gx ** 2 + gy ** 2)
        orientation = np.mod(np.arctan2(gy, gx), np.pi)
        b = np.minimum(np.floor(orientation / np.pi * bins), bins - 1).astype(int)
        for k in range(bins):
            energy = np.bincount(regions.ravel(),
                                 weights=blur(magnitude * (b == k), integration).ravel(),
                                 minlength=n)
            columns.append(np.sqrt(energy / pixels))
    return np.column_stack(columns)


def region_features(img, regions):
    """Mean Lab colour, centroid and texture of each region (0-based ids)."""
    n = regions.max() + 1
    pixels = np.bincount(regions.ravel(), minlength=n)
    lab = lightness(img)
    mean = lambda values: np.bincount(regions.ravel(), weights=values.ravel(), minlength=n) / pixels
    r, c = np.indices(regions.shape)
    side = max(regions.shape)
    colour = np.column_stack([mean(lab[:, :, k]) for k in range(3)]) / 20
    position = np.column_stack([mean(r), mean(c)]) / side
    return standardised(np.hstack([colour, position, texture(img, regions)]))


def kmeans(features, K):
    return KMeans(K, n_init=10, random_state=SEED).fit_predict(features)


def gmm(features, K):
    return GaussianMixture(K, covariance_type="full", reg_covar=1e-3, n_init=3,
                           random_state=SEED).fit_predict(features)


def felzenszwalb_kmeans(img, K):
    img = np.asarray(img)
    regions = felzenszwalb(img, scale=100, sigma=0.8, min_size=64,
                           channel_axis=None if img.ndim == 2 else -1)
    labels = kmeans(region_features(img, regions), min(K, regions.max() + 1))
    return labels[regions]


def spectral(A, K):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return SpectralClustering(K, affinity="precomputed", random_state=SEED,
                                  assign_labels="kmeans").fit_predict(A)


def per_photo_methods():
    """Each peer's label image of photo j of set s."""
    return {
        "k-means (colour+position+texture)":
            lambda s, j: to_pixels(kmeans(site_features(s, j), s["K"]), s["sites"][j]),
        "Gaussian mixture (same features)":
            lambda s, j: to_pixels(gmm(site_features(s, j), s["K"]), s["sites"][j]),
        "felzenszwalb + k-means of regions":
            lambda s, j: felzenszwalb_kmeans(s["imgs"][j], s["K"]),
        "spectral, Octave eigs (colour)":
            lambda s, j: to_pixels(s["spectral_colour"][j], s["sites"][j]),
        "spectral, Octave eigs (texture)":
            lambda s, j: to_pixels(s["spectral_texture"][j], s["sites"][j]),
        "spectral, scikit-learn (colour)":
            lambda s, j: to_pixels(spectral(s["A_colour"][j], s["K"]), s["sites"][j]),
        "spectral, scikit-learn (texture)":
            lambda s, j: to_pixels(spectral(s["A_texture"][j], s["K"]), s["sites"][j]),
    }


def pooled_methods():
    """Peers that cluster the sites of all photos of a set together, so that
    their clusters are shared like topicseg's topics."""
    def pooled(cluster):
        def run(s):
            features = standardised(np.vstack([np.hstack([s["X"][j], s["T"][j]])
                                               for j in range(len(s["imgs"]))]))
            labels = cluster(features, s["K"])
            ends = np.cumsum([0] + [len(x) for x in s["X"]])
            return [to_pixels(labels[ends[j]:ends[j + 1]], s["sites"][j])
                    for j in range(len(s["imgs"]))]
        return run
    return {"k-means, photos pooled": pooled(kmeans),
            "Gaussian mixture, photos pooled": pooled(gmm)}


def best_renaming(truth, labels):
    """The pixel counts of each (label, class) pair, with the one-to-one
    renaming of labels to classes that keeps the most pixels."""
    truth = np.asarray(truth).ravel().astype(int)
    labels = np.asarray(labels).ravel().astype(int)
    _, t = np.unique(truth, return_inverse=True)
    _, l = np.unique(labels, return_inverse=True)
    overlap = np.zeros((l.max() + 1, t.max() + 1))
    np.add.at(overlap, (l, t), 1)
    rows, cols = linear_sum_assignment(overlap, maximize=True)
    return overlap, rows, cols


def accuracy(truth, labels):
    overlap, rows, cols = best_renaming(truth, labels)
    return overlap[rows, cols].sum() / overlap.sum()


def confusion(truth, labels, K):
    """Row k: the share of class k+1's pixels that the joint renaming sends
    to each class, and a last column for labels left without a class."""
    all_truth = np.concatenate([np.ravel(t) for t in truth]).astype(int)
    all_labels = np.concatenate([np.ravel(image) for image in labels])
    overlap, rows, cols = best_renaming(all_truth, all_labels)
    classes = np.unique(all_truth) - 1
    renamed = np.zeros((K, K + 1))
    renamed[classes, K] = overlap.sum(axis=0)
    for label, column in zip(rows, cols):
        renamed[classes, classes[column]] = overlap[label]
        renamed[classes, K] -= overlap[label]
    return renamed / renamed.sum(axis=1, keepdims=True)


def scores(truth, labels):
    """Per-photo ACC and ARI (means over the photos) and joint ones."""
    photo_acc = np.mean([accuracy(t, l) for t, l in zip(truth, labels)])
    photo_ari = np.mean([adjusted_rand_score(np.ravel(t), np.ravel(l))
                         for t, l in zip(truth, labels)])
    all_truth = np.concatenate([np.ravel(t) for t in truth])
    all_labels = np.concatenate([np.ravel(l) for l in labels])
    return (photo_acc, photo_ari, accuracy(all_truth, all_labels),
            adjusted_rand_score(all_truth, all_labels))


def check_texture(sets):
    """The NumPy descriptor repeats topicseg_texture on topicseg's sites."""
    worst = 0
    for s in sets[:2] + sets[-2:]:
        ours = texture(s["imgs"][0], s["sites"][0] - 1)
        worst = max(worst, np.abs(ours - s["T"][0]).max())
    return worst


def python_package():
    """topicseg.segment of the Python package on the same photos, with its
    own sites (scikit-image's SLIC) and dictionary (scikit-learn's k-means)
    and the recipe's other defaults; None when the package is not on the
    path (run.sh puts the one of build/ there)."""
    try:
        import topicseg
    except ImportError:
        return None
    return lambda s: topicseg.segment(list(s["imgs"]), s["K"], log=False)


def main(out_dir):
    sets = load_sets(out_dir)
    if not sets:
        sys.exit(f"no set_*.mat in {out_dir}: run mosaics.m first")
    counts = sorted({len(s["imgs"]) for s in sets})
    print(f"{len(sets)} sets of {' or '.join(map(str, counts))} mosaics; NumPy texture "
          f"descriptor vs topicseg_texture: largest difference {check_texture(sets):.1e}")
    results = {}  # method -> list of (set, scores)
    labelled = {}  # method -> list of (set, label images), of the apart sets
    package = python_package()
    for s in sets:
        truth = s["truth"]
        runs = {"topicseg": lambda s: s["topicseg"]}
        if package is not None:
            runs[PACKAGE] = package
        for name, method in per_photo_methods().items():
            runs[name] = lambda s, method=method: [method(s, j) for j in range(len(s["imgs"]))]
        runs.update(pooled_methods())
        for name, run in runs.items():
            labels = run(s)
            results.setdefault(name, []).append((s, scores(truth, labels)))
            if s["mode"] == APART:
                labelled.setdefault(name, []).append((s, labels))
    mixed = {name: [(s, sc) for s, sc in entries if s["mode"] != APART]
             for name, entries in results.items()}
    apart = {name: [(s, sc) for s, sc in entries if s["mode"] == APART]
             for name, entries in results.items()}
    if any(mixed.values()):
        report(mixed, "2 to 5 classes, grey and colour")
    if any(apart.values()):
        report(apart, f"{APART}: five grey textures, each class in two separate cells")
        report_confusion(labelled, apart)
    print("every set:")
    means, best = closing_lines(results)
    print(f"quality: topicseg ACC {means['topicseg'][0]:.3f} vs best peer ACC "
          f"{means[best][0]:.3f} ({best})")


COLUMNS = ["ACC photo", "ARI photo", "ACC joint", "ARI joint"]
# The mode of the sets whose classes each lie in two separate cells.
APART = "apart"


def report(results, title):
    """One row per method and size, over all sizes and per mode, and the
    comparisons with the best peer of each column."""
    sides = sorted({s["side"] for entries in results.values() for s, _ in entries})
    modes = sorted({s["mode"] for entries in results.values() for s, _ in entries},
                   key=["grey", "colour", APART].index)
    print(f"{title}:")
    header = f"{'method':36s} {'size':>5s} " + " ".join(f"{c:>9s}" for c in COLUMNS)
    print(header)
    print("-" * len(header))
    for name, entries in results.items():
        rows = [(f"{side}px", lambda s, side=side: s["side"] == side) for side in sides]
        rows.append(("all", lambda s: True))
        if len(modes) > 1:
            rows += [(MODE_LABELS[mode], lambda s, mode=mode: s["mode"] == mode)
                     for mode in modes]
        for label, chosen in rows:
            m = np.mean([sc for s, sc in entries if chosen(s)], axis=0)
            print(f"{name:36s} {label:>5s} " + " ".join(f"{v:9.3f}" for v in m))
        print()
    closing_lines(results)
    print()


MODE_LABELS = {"grey": "grey", "colour": "col.", APART: APART}


def closing_lines(results):
    """topicseg beside the best peer of each column; returns every method's
    mean scores and the peer of the best ACC per photo."""
    means = {name: np.mean([sc for _, sc in entries], axis=0)
             for name, entries in results.items()}
    peers = [n for n in means if n not in ("topicseg", PACKAGE)]
    if PACKAGE in means:
        print(f"Python package: topicseg ACC {means[PACKAGE][0]:.3f} (the same pipeline, so "
              f"the same figure) vs Octave's {means['topicseg'][0]:.3f}")
    for index, column in enumerate(COLUMNS):
        best = max(peers, key=lambda n: means[n][index])
        print(f"{column}: topicseg {means['topicseg'][index]:.3f} vs best peer "
              f"{means[best][index]:.3f} ({best})")
    return means, max(peers, key=lambda n: means[n][0])


def report_confusion(labelled, apart):
    """Where each class's pixels go under each set's joint renaming, for
    topicseg and the peer of the best joint ACC, averaged over the sets."""
    means = {name: np.mean([sc for _, sc in entries], axis=0)
             for name, entries in apart.items()}
    peers = [n for n in means if n not in ("topicseg", PACKAGE)]
    best = max(peers, key=lambda n: means[n][2])
    for name in ("topicseg", best):
        classes = labelled[name][0][0]["classes"]
        K = len(classes)
        share = np.mean([confusion(s["truth"], labels, K)
                         for s, labels in labelled[name]], axis=0)
        print(f"{name}, {APART}: share of each class's pixels by the class they "
              f"are renamed to (joint renaming)")
        width = max(9, max(len(c) for c in classes) + 1)
        print(" " * width + "".join(f"{c:>{width}s}" for c in classes + ["none"]))
        for k, c in enumerate(classes):
            print(f"{c:{width}s}" + "".join(f"{v:{width}.3f}" for v in share[k]))
        print()


if __name__ == "__main__":
    main(sys.argv[1])
