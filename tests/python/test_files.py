"""The files the package reads and writes where the caller names them: a
file that cannot be read as a photo is reported with its name and the
reason."""

import os

import numpy as np
import pytest

import topicseg
from topicseg.photos import as_photo


def folder(path):
    os.mkdir(path)


def text(path):
    path.write_text("not a photo\n")


def empty(path):
    path.write_bytes(b"")


def truncated_png(path):
    import skimage.io
    whole = path.with_name("whole.png")
    noise = np.random.default_rng(1).integers(0, 256, (32, 32, 3), dtype=np.uint8)
    skimage.io.imsave(whole, noise, check_contrast=False)
    data = whole.read_bytes()
    path.write_bytes(data[:len(data) // 2])


# How the file is made, the error, and what the message says after the name.
UNREADABLE = [
    (None, FileNotFoundError, "No such file or directory"),
    (folder, IsADirectoryError, "it is a folder"),
    (text, ValueError, "it is not an image file of a format skimage.io.imread reads"),
    (empty, ValueError, "the file is empty"),
    (truncated_png, ValueError, "it is not a readable image ("),
]


@pytest.mark.parametrize("make, error, reason", UNREADABLE,
                         ids=["missing", "folder", "text", "empty", "truncated"])
@pytest.mark.parametrize("as_name", [str, os.fsencode, lambda path: path],
                         ids=["str", "bytes", "path"])
def test_an_unreadable_photo_file_is_named_with_the_reason(make, error, reason, as_name,
                                                           tmp_path):
    photo = tmp_path / "photo.png"
    if make is not None:
        make(photo)
    with pytest.raises(error) as failure:
        as_photo(as_name(photo))
    assert f"cannot read the photo {str(photo)!r}: {reason}" in str(failure.value)


def test_a_photo_named_in_bytes_that_are_not_utf8_is_read(tmp_path):
    import skimage.io
    name = os.path.join(os.fsencode(tmp_path), b"\xff.png")
    skimage.io.imsave(os.fsdecode(name), np.full((4, 5), 255, np.uint8),
                      check_contrast=False)
    assert np.array_equal(as_photo(name), np.ones((4, 5)))


def test_segment_names_the_photo_it_cannot_read(tmp_path):
    photo = tmp_path / "notes.png"
    text(photo)
    with pytest.raises(ValueError, match="cannot read the photo .*notes.png"):
        topicseg.segment([np.zeros((8, 8)), str(photo)], 2, log=False)
