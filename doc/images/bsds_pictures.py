#!/usr/bin/python3
"""The README's and the user guide's pictures of one BSDS500 photo, made
by topicseg.segment(photo, full=True, boundaries=True):

    doc/images/bsds_pictures.py [DATA] [--photo ID] [--split SPLIT]
                                [--out DIR] [--figure FILE]

DATA is the BSDS500 folder (default: TOPICSEG_BSDS, else
../shared/data/bsds500 beside the project's root); without the photo
there, one line says so and the status is 0. It writes into DIR (default:
this script's folder, doc/images) for the photo ID of SPLIT:

    bsds_ID_regions.png    segment's regions, each painted in the mean
                           colour of the photo over it
    bsds_ID_boundary.png   the boundary map, grey: black where every sample
                           puts the pixel's site apart from its right or
                           lower neighbour, white where none does
    bsds_ID_hierarchy.png  the hierarchy at the levels of SHOWN_LEVELS, side
                           by side, each region in its mean colour

None of them shows the photo itself: the dataset's terms do not allow
copying it into the repository. --figure FILE writes the photo beside
the three pictures, for viewing on one's own machine only, so FILE must
lie outside the repository. The package is the one Python imports (e.g.
PYTHONPATH=build/python/site); the same package gives the same files.
"""

import argparse
import os
import sys

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAM = "bsds_pictures"

PHOTO = "296059"
SPLIT = "val"
# Levels of the hierarchy that each still hold a few regions of this photo.
SHOWN_LEVELS = (0.1, 0.3, 0.5)
# White between the panels of a picture, in pixels.
GAP = 4


def arguments(argv):
    parser = argparse.ArgumentParser(
        prog=PROGRAM, description="The BSDS500 pictures of the README and the user guide.")
    parser.add_argument("data", nargs="?", metavar="DATA",
                        help="the BSDS500 folder (TOPICSEG_BSDS, ../shared/data/bsds500)")
    parser.add_argument("--photo", default=PHOTO, metavar="ID",
                        help=f"the photo's id (default {PHOTO})")
    parser.add_argument("--split", default=SPLIT, choices=("train", "val", "test"),
                        help=f"the photo's split (default {SPLIT})")
    parser.add_argument("--out", default=HERE, metavar="DIR",
                        help="folder of the pictures (default: doc/images)")
    parser.add_argument("--figure", metavar="FILE",
                        help="also write the photo beside the pictures to FILE, "
                             "outside the repository")
    return parser.parse_args(argv)


def data_folder(given):
    folder = given or os.environ.get("TOPICSEG_BSDS") or os.path.join(
        ROOT, "..", "shared", "data", "bsds500")
    return os.path.normpath(os.path.abspath(folder))


def inside_repository(path):
    root = os.path.realpath(ROOT)
    where = os.path.realpath(os.path.dirname(os.path.abspath(path)))
    return os.path.commonpath([root, where]) == root


def read_photo(file):
    """The photo as float RGB in [0, 1]."""
    import skimage.io
    from skimage import img_as_float
    image = img_as_float(skimage.io.imread(file))
    if image.ndim == 2:
        image = np.stack([image] * 3, axis=2)
    return image[:, :, :3]


def mean_colours(photo, regions):
    """Every pixel painted in the mean colour of the photo over its region."""
    counts = np.bincount(regions.ravel())
    means = np.stack([np.bincount(regions.ravel(), weights=photo[:, :, c].ravel())
                      for c in range(3)], axis=1) / counts[:, None]
    return means[regions]


def grey_boundary(boundary):
    """Black where the samples always part the sites, white where never."""
    return np.stack([1.0 - boundary] * 3, axis=2)


def with_gaps(parts, gap):
    """The parts with a white gap between each two."""
    joined = [parts[0]]
    for part in parts[1:]:
        joined += [gap, part]
    return joined


def side_by_side(panels):
    gap = np.ones((panels[0].shape[0], GAP, 3))
    return np.concatenate(with_gaps(panels, gap), axis=1)


def one_above_the_other(rows):
    width = max(row.shape[1] for row in rows)
    rows = [np.pad(row, ((0, 0), (0, width - row.shape[1]), (0, 0)), constant_values=1.0)
            for row in rows]
    return np.concatenate(with_gaps(rows, np.ones((GAP, width, 3))), axis=0)


def level_indices(levels):
    indices = []
    for shown in SHOWN_LEVELS:
        near = np.flatnonzero(np.isclose(levels, shown))
        if near.size == 0:
            raise SystemExit(f"{PROGRAM}: the hierarchy has no level {shown} "
                             f"(its levels: {levels})")
        indices.append(int(near[0]))
    return indices


def pictures(photo):
    """name → picture (H×W×3 in [0, 1]) of the photo's segmentation."""
    import topicseg
    from topicseg.recipe import LEVELS
    result = topicseg.segment(photo, full=True, boundaries=True, log=False)
    levels = [mean_colours(photo, result.hierarchy[..., index])
              for index in level_indices(LEVELS)]
    return {
        "regions": mean_colours(photo, result.regions),
        "boundary": grey_boundary(result.boundary),
        "hierarchy": side_by_side(levels),
    }


def save(file, picture):
    import skimage.io
    from skimage import img_as_ubyte
    skimage.io.imsave(file, img_as_ubyte(np.clip(picture, 0, 1)), check_contrast=False)


def main(argv=None):
    given = arguments(argv)
    folder = data_folder(given.data)
    file = os.path.join(folder, "images", given.split, given.photo + ".jpg")
    if not os.path.isfile(file):
        print(f"{PROGRAM}: skipped: no BSDS500 photo {file} "
              "(give DATA or set TOPICSEG_BSDS)")
        return 0
    if given.figure and inside_repository(given.figure):
        print(f"{PROGRAM}: {given.figure} is inside the repository, where the photo "
              "must not go: write the figure elsewhere", file=sys.stderr)
        return 2
    photo = read_photo(file)
    made = pictures(photo)
    os.makedirs(given.out, exist_ok=True)
    for name, picture in made.items():
        target = os.path.join(given.out, f"bsds_{given.photo}_{name}.png")
        save(target, picture)
        print(target)
    if given.figure:
        top = side_by_side([photo, made["regions"], made["boundary"]])
        save(given.figure, one_above_the_other([top, made["hierarchy"]]))
        print(given.figure)
    return 0


if __name__ == "__main__":
    sys.exit(main())
