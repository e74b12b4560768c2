"""The command line as a user runs it: python3 -m topicseg in a child
process, on photo files, with what it writes read back."""

import json
import os
import subprocess
import sys

import numpy as np
import pytest
import skimage.io
from skimage import img_as_ubyte

import topicseg
from topicseg.cli import boundary_png, label_png
from conftest import three_regions


def run_cli(*arguments, cwd):
    return subprocess.run([sys.executable, "-P", "-m", "topicseg", *map(str, arguments)],
                          cwd=cwd, capture_output=True, text=True, timeout=300,
                          env=dict(os.environ))


@pytest.fixture
def photos(tmp_path):
    """Two small photos on disk, and a file named .png that is not one."""
    regions, _ = three_regions(64)
    other = np.clip(regions[::-1, :, ::-1] * 0.9 + 0.05, 0, 1)
    files = []
    for name, image in (("regions.png", regions), ("other.png", other)):
        skimage.io.imsave(tmp_path / name, img_as_ubyte(image), check_contrast=False)
        files.append(tmp_path / name)
    (tmp_path / "broken.png").write_text("not an image")
    return files, tmp_path / "broken.png"


def expected_labels(photo, **options):
    return topicseg.segment(str(photo), 3, log=False, **options)


# A failing photo among good ones: it is named with the reason, the others
# are written exactly as segment gives them, whatever the number of worker
# processes; the status says some failed.
@pytest.mark.parametrize("workers", [1, 2])
def test_good_photos_written_and_the_broken_one_named(photos, tmp_path, workers):
    (regions, other), broken = photos
    out = tmp_path / f"out{workers}"
    done = run_cli("segment", regions, broken, other, "-k", "3", "--seed", "5",
                   "--chains", "2", "-o", out, "--overlay", "--workers", workers,
                   cwd=tmp_path)
    assert done.returncode == 1, done.stderr
    assert f"topicseg: {broken}: " in done.stderr
    assert "1 of 3 photos failed" in done.stderr
    assert sorted(os.listdir(out)) == ["other_labels.png", "other_overlay.png",
                                       "regions_labels.png", "regions_overlay.png"]
    for photo in (regions, other):
        labels = skimage.io.imread(out / f"{photo.stem}_labels.png")
        assert labels.dtype == np.uint8
        assert np.array_equal(labels, expected_labels(photo, seed=5, chains=2))
        assert f"{photo}: {out / photo.stem}_labels.png" in done.stdout
        assert skimage.io.imread(out / f"{photo.stem}_overlay.png").shape == (64, 64, 3)


def test_json_summary_and_quiet(photos, tmp_path):
    (regions, _), _ = photos
    done = run_cli("segment", regions, "-k", "3", "--json", "--regions", "--quiet",
                   "-o", "out", cwd=tmp_path)
    assert (done.returncode, done.stdout, done.stderr) == (0, "", "")
    summary = json.loads((tmp_path / "out" / "regions.json").read_text())
    full = topicseg.segment(str(regions), 3, full=True, log=False)
    assert summary["photo"] == str(regions)
    assert (summary["height"], summary["width"], summary["topics"]) == (64, 64, 3)
    assert summary["seed"] == full.seed
    assert summary["sites"] == full.sites.max() + 1
    assert summary["loglik"] == full.loglik[-1]
    assert summary["pixels_per_topic"] == np.bincount(full.label_image.ravel(),
                                                      minlength=3).tolist()
    assert summary["regions"] == full.regions.max() + 1
    assert np.array_equal(skimage.io.imread(tmp_path / "out" / "regions_regions.png"),
                          full.regions)
    assert summary["files"] == {"labels": os.path.join("out", "regions_labels.png"),
                                "regions": os.path.join("out", "regions_regions.png"),
                                "json": os.path.join("out", "regions.json")}


# --min-region and --boundaries reach segment: the regions, the boundary
# map and each level's region map are the ones segment gives with them, and
# the summary says so. 1100 pixels is more than the smallest of the
# photo's three regions, so that it must merge.
def test_min_region_and_boundaries_reach_segment(photos, tmp_path):
    (regions, _), _ = photos
    done = run_cli("segment", regions, "-k", "3", "--min-region", "1100", "--regions",
                   "--boundaries", "--levels", "0.2,0.6", "--json", "-o", "out",
                   cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    out = tmp_path / "out"
    full = topicseg.segment(str(regions), 3, min_region=1100, full=True, boundaries=True,
                            levels=(0.2, 0.6), log=False)
    default = topicseg.segment(str(regions), 3, full=True, log=False)
    assert full.regions.max() < default.regions.max()
    assert np.array_equal(skimage.io.imread(out / "regions_regions.png"), full.regions)
    boundary = skimage.io.imread(out / "regions_boundary.png")
    assert boundary.dtype == np.uint8
    assert np.array_equal(boundary, boundary_png(full.boundary))
    assert np.array_equal(boundary_png(np.array([[0.0, 1 / 21, 0.5, 1.0]])),
                          [[0, 12, 128, 255]])
    for index, level in enumerate(("0.2", "0.6")):
        level_map = skimage.io.imread(out / f"regions_hierarchy_{level}.png")
        assert np.array_equal(level_map, full.hierarchy[..., index])
    summary = json.loads((out / "regions.json").read_text())
    assert summary["min_region"] == 1100
    assert summary["regions"] == full.regions.max() + 1
    assert summary["levels"] == [0.2, 0.6]
    assert summary["hierarchy_regions"] == [int(full.hierarchy[..., i].max()) + 1
                                            for i in range(2)]
    assert list(summary["files"]) == ["labels", "regions", "boundary", "hierarchy_0.2",
                                      "hierarchy_0.6", "json"]


# --merge-colour reaches segment: 0 keeps apart regions that the default
# joins by colour.
def test_merge_colour_reaches_segment(photos, tmp_path):
    (regions, _), _ = photos
    done = run_cli("segment", regions, "-k", "3", "--merge-colour", "0", "--regions",
                   "--json", "-o", "out", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    apart = topicseg.segment(str(regions), 3, merge_colour=0, full=True, log=False)
    written = skimage.io.imread(tmp_path / "out" / "regions_regions.png")
    assert np.array_equal(written, apart.regions)
    summary = json.loads((tmp_path / "out" / "regions.json").read_text())
    assert summary["merge_colour"] == 0


# Without --levels, --boundaries writes a region map for every level of
# segment's hierarchy; without --boundaries, no boundary file at all.
def test_boundaries_take_segments_levels_by_default(photos, tmp_path):
    (regions, _), _ = photos
    done = run_cli("segment", regions, "-k", "3", "--boundaries", "--quiet", "-o", "all",
                   cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    levels = [repr(level) for level in topicseg.recipe.LEVELS]
    assert sorted(os.listdir(tmp_path / "all")) == sorted(
        ["regions_labels.png", "regions_boundary.png"]
        + [f"regions_hierarchy_{level}.png" for level in levels])
    full = topicseg.segment(str(regions), 3, full=True, boundaries=True, log=False)
    last = skimage.io.imread(tmp_path / "all" / f"regions_hierarchy_{levels[-1]}.png")
    assert np.array_equal(last, full.hierarchy[..., -1])


# Two photos of one name in different folders get files of their own; a
# path that is not a regular file is not replaced.
def test_output_names_and_files_it_will_not_replace(photos, tmp_path):
    (regions, _), _ = photos
    twin = tmp_path / "twin"
    twin.mkdir()
    (twin / "regions.png").write_bytes(regions.read_bytes())
    done = run_cli("segment", regions, twin / "regions.png", "-k", "3", "--quiet",
                   "-o", "named", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert sorted(os.listdir(tmp_path / "named")) == ["regions-1_labels.png",
                                                      "regions-2_labels.png"]
    fifo = tmp_path / "fifo" / "regions_labels.png"
    fifo.parent.mkdir()
    os.mkfifo(fifo)
    done = run_cli("segment", regions, "-k", "3", "-o", fifo.parent, cwd=tmp_path)
    assert done.returncode == 1
    assert "is not a regular file" in done.stderr
    assert os.listdir(fifo.parent) == ["regions_labels.png"]


@pytest.mark.parametrize("arguments, text", [
    ((), "the following arguments are required"),
    (("segment",), "the following arguments are required: PHOTO"),
    (("segment", "a.png", "-k", "1"), "-k/--topics: 1 is less than 2"),
    (("segment", "a.png", "--chains", "two"), "'two' is not a whole number"),
    (("segment", "a.png", "--workers", "0"), "--workers: 0 is less than 1"),
    (("segment", "a.png", "--regoins"), "unrecognized arguments"),
    (("segment", "a.png", "--min-region", "1.5"),
     "argument --min-region: min_region must be a fraction of the photo's pixels "
     "(at least 0, below 1) or a whole number of pixels, not 1.5"),
    (("segment", "a.png", "--min-region", "-0.1"), "min_region must be a fraction"),
    (("segment", "a.png", "--min-region", "nan"), "min_region must be a fraction"),
    (("segment", "a.png", "--min-region", "some"),
     "argument --min-region: 'some' is not a number"),
    (("segment", "a.png", "--merge-colour", "-1"),
     "argument --merge-colour: merge_colour must be a number at least 0, not -1.0"),
    (("segment", "a.png", "--merge-colour", "inf"), "merge_colour must be a number"),
    (("segment", "a.png", "--merge-colour", "near"),
     "argument --merge-colour: 'near' is not a number"),
    (("segment", "a.png", "--boundaries", "--levels", "0.5,0.2"),
     "argument --levels: levels must be a number or a non-empty sequence of rising "
     "numbers, each from 0 to 1, not (0.5, 0.2)"),
    (("segment", "a.png", "--boundaries", "--levels", "0.5,1.5"), "levels must be"),
    (("segment", "a.png", "--boundaries", "--levels", ","), "levels must be"),
    (("segment", "a.png", "--boundaries", "--levels", "0.1;0.2"),
     "'0.1;0.2' is not numbers separated by commas"),
    (("segment", "a.png", "--levels", "0.5"), "--levels needs --boundaries"),
])
def test_usage_errors(tmp_path, arguments, text):
    done = run_cli(*arguments, cwd=tmp_path)
    assert done.returncode == 2
    assert text in done.stderr
    assert os.listdir(tmp_path) == []


def test_help(tmp_path):
    for arguments in (("--help",), ("segment", "--help")):
        done = run_cli(*arguments, cwd=tmp_path)
        assert done.returncode == 0
        assert done.stdout.startswith("usage: topicseg")
    assert "NAME_labels.png" in done.stdout


def test_label_pngs_are_16_bit_from_257_topics(tmp_path):
    small, large = np.array([[0, 255]]), np.array([[0, 256]])
    assert label_png(small).dtype == np.uint8
    assert label_png(large).dtype == np.uint16
    skimage.io.imsave(tmp_path / "large.png", label_png(large), check_contrast=False)
    assert np.array_equal(skimage.io.imread(tmp_path / "large.png"), large)
