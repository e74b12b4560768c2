"""The photos and human segmentations of a BSDS500 copy, and the scale
everything is segmented at.

The data are never part of the repository: their folder is given (--data),
or named by TOPICSEG_BSDS, or else ../shared/data/bsds500 beside the
project's root. It holds images/<split>/<id>.jpg and
groundTruth/<split>/<id>.mat (a cell array groundTruth of structs whose
Segmentation is a uint16 label image of the photo's size).

Every method segments the photo halved (anti-aliased), and its labels are
brought back to the photo's full size by nearest neighbour, so that all
are scored against the humans' segmentations as drawn, at full size.
"""

import os

import numpy as np
import scipy.io
import skimage.io
import skimage.transform

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCALE = 0.5


def data_folder(given=None):
    if given:
        return os.path.abspath(given)
    named = os.environ.get("TOPICSEG_BSDS")
    if named:
        return os.path.abspath(named)
    return os.path.normpath(os.path.join(ROOT, "..", "shared", "data", "bsds500"))


def split_folders(folder, split):
    return (os.path.join(folder, "images", split),
            os.path.join(folder, "groundTruth", split))


def has_split(folder, split):
    return all(os.path.isdir(path) for path in split_folders(folder, split))


def photo_ids(folder, split):
    """The photos of a split that have human segmentations, in order."""
    images, truths = split_folders(folder, split)
    ids = sorted(name[:-4] for name in os.listdir(images) if name.endswith(".jpg"))
    return [i for i in ids if os.path.isfile(os.path.join(truths, i + ".mat"))]


def photo(folder, split, photo_id):
    """The photo as uint8 RGB, full size."""
    image = skimage.io.imread(os.path.join(split_folders(folder, split)[0],
                                           photo_id + ".jpg"))
    if image.ndim == 2:
        image = np.repeat(image[:, :, None], 3, axis=2)
    return image[:, :, :3]


def humans(folder, split, photo_id):
    """The human segmentations of the photo, each an H×W label image."""
    cells = scipy.io.loadmat(os.path.join(split_folders(folder, split)[1],
                                          photo_id + ".mat"))["groundTruth"]
    return [cells[0, j]["Segmentation"][0, 0] for j in range(cells.shape[1])]


def halved(image):
    """The photo at the scale of segmentation, uint8 as read."""
    small = skimage.transform.rescale(image, SCALE, channel_axis=2, anti_aliasing=True,
                                      preserve_range=True)
    return np.clip(np.rint(small), 0, 255).astype(np.uint8)


def to_full_size(labels, shape):
    """labels resized to shape by nearest neighbour: full-size pixel (r, c)
    takes the label of the small pixel that covers its centre."""
    labels = np.asarray(labels)
    rows = ((np.arange(shape[0]) + 0.5) * labels.shape[0] / shape[0]).astype(np.intp)
    columns = ((np.arange(shape[1]) + 0.5) * labels.shape[1] / shape[1]).astype(np.intp)
    return labels[np.minimum(rows, labels.shape[0] - 1)[:, None],
                  np.minimum(columns, labels.shape[1] - 1)[None, :]]
