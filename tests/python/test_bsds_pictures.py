"""doc/images/bsds_pictures.py, the script that makes the documentation's
pictures of a BSDS500 photo, run on a stand-in copy of the dataset: what it
writes must show the segmentation and never the photo, and the photo may
leave the data only for a file outside the repository."""

import os
import pathlib
import subprocess
import sys

import numpy as np
import pytest
import skimage.io
from skimage import img_as_ubyte

import topicseg
from conftest import three_regions

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "doc" / "images" / "bsds_pictures.py"
PHOTO_ID = "296059"


def run_script(*arguments):
    environment = {k: v for k, v in os.environ.items() if k != "TOPICSEG_BSDS"}
    return subprocess.run([sys.executable, str(SCRIPT), *map(str, arguments)],
                          capture_output=True, text=True, timeout=300, env=environment)


@pytest.fixture
def data(tmp_path):
    """A folder laid out as BSDS500, holding one small photo of the id the
    script draws."""
    folder = tmp_path / "bsds500" / "images" / "val"
    folder.mkdir(parents=True)
    photo, _ = three_regions(64)
    skimage.io.imsave(folder / f"{PHOTO_ID}.jpg", img_as_ubyte(photo), check_contrast=False)
    return tmp_path / "bsds500"


def test_without_the_data_one_line_and_status_0(tmp_path):
    done = run_script(tmp_path / "nowhere", "--out", tmp_path / "out")
    assert (done.returncode, done.stderr) == (0, "")
    assert done.stdout.startswith("bsds_pictures: skipped: no BSDS500 photo ")
    assert done.stdout.count("\n") == 1
    assert not (tmp_path / "out").exists()


# The repository's pictures hold the segmentation alone: regions in their
# mean colours, the boundary map, levels of the hierarchy; the photo shows
# only in the figure written elsewhere.
def test_pictures_show_the_segmentation_and_the_figure_the_photo(data, tmp_path):
    out, figure = tmp_path / "out", tmp_path / "figure.png"
    done = run_script(data, "--out", out, "--figure", figure)
    assert done.returncode == 0, done.stderr
    names = [f"bsds_{PHOTO_ID}_{name}.png" for name in ("regions", "boundary", "hierarchy")]
    assert sorted(os.listdir(out)) == sorted(names)
    photo = skimage.io.imread(data / "images" / "val" / f"{PHOTO_ID}.jpg")
    result = topicseg.segment(photo, full=True, boundaries=True, log=False)
    regions, boundary, hierarchy = (skimage.io.imread(out / name) for name in names)

    for r in range(result.regions.max() + 1):
        inside = result.regions == r
        colours = np.unique(regions[inside], axis=0)
        assert len(colours) == 1
        mean = photo[inside].mean(axis=0)
        assert np.all(np.abs(colours[0].astype(float) - mean) <= 0.5 + 1e-9)
    expected = img_as_ubyte(1.0 - result.boundary)
    assert np.array_equal(boundary, np.stack([expected] * 3, axis=2))
    assert hierarchy.shape == (64, 3 * 64 + 2 * 4, 3)
    assert np.all(hierarchy[:, 64:68] == 255) and np.all(hierarchy[:, 132:136] == 255)

    for picture in (regions, boundary, hierarchy):
        assert not np.array_equal(picture[:64, :64], photo)
    drawn = skimage.io.imread(figure)
    assert np.array_equal(drawn[:64, :64], photo)
    assert np.array_equal(drawn[:64, 68:132], regions)


def test_the_figure_is_refused_inside_the_repository(data, tmp_path):
    figure = ROOT / "doc" / "images" / "photo_and_pictures.png"
    done = run_script(data, "--out", tmp_path / "out", "--figure", figure)
    assert done.returncode == 2
    assert "is inside the repository" in done.stderr
    assert not figure.exists() and not (tmp_path / "out").exists()
