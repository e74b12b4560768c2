"""The files the package reads and writes where the caller names them: a
file that cannot be read as a photo is reported with its name and the
reason; a file written replaces only a regular file (or nothing), never a
device or a pipe named by mistake."""

import os
import re
import stat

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


def entry(path):
    """What is at `path`, as much of it as a replacement would change."""
    status = os.lstat(path)
    return (status.st_ino, status.st_mode, status.st_rdev)


@pytest.fixture(params=["pipe", "device"])
def occupied(request):
    """Puts a pipe, or a device node (the one /dev/null is, as root), at a
    path and returns what is there. The pipe has a reader, so that a
    writer that opens it does not wait: it writes its bytes into the pipe
    and reports success, and no file exists."""
    readers = []

    def make(path):
        if request.param == "pipe":
            os.mkfifo(path)
            readers.append(os.open(path, os.O_RDONLY | os.O_NONBLOCK))
        else:
            if os.geteuid() != 0:
                pytest.skip("creating a device node needs root")
            os.mknod(path, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
        return entry(path)

    yield make
    for reader in readers:
        os.close(reader)


def not_a_regular_file(path):
    return f"cannot write {str(path)!r}: it is not a regular file"


@pytest.fixture(scope="module")
def dictionary():
    photo = np.random.default_rng(2).random((40, 40, 3))
    return topicseg.Dictionary(4, seed=1).fit([photo])


def test_a_dictionary_is_not_saved_into_a_device_or_a_pipe(dictionary, occupied,
                                                            tmp_path):
    target = tmp_path / "dictionary.mat"
    before = occupied(target)
    with pytest.raises(OSError, match=re.escape(not_a_regular_file(target))):
        dictionary.save(target)
    assert entry(target) == before
    assert os.listdir(tmp_path) == ["dictionary.mat"]


def test_a_saved_dictionary_replaces_a_file_and_keeps_a_link(dictionary, tmp_path):
    target = tmp_path / "dictionary.mat"
    target.write_text("an older file")
    target.chmod(0o640)
    link = tmp_path / "link.mat"
    link.symlink_to(target)
    dictionary.save(link)
    assert link.is_symlink()
    assert stat.S_IMODE(target.stat().st_mode) == 0o640
    loaded = topicseg.Dictionary.load(target)
    np.testing.assert_array_equal(loaded.centres, dictionary.centres)
    assert sorted(os.listdir(tmp_path)) == ["dictionary.mat", "link.mat"]


def test_the_demo_writes_no_picture_into_a_device_or_a_pipe(occupied, tmp_path):
    from topicseg import demo
    photo = tmp_path / "small.png"
    import skimage.io
    ramp = np.linspace(0, 255, 24 * 24 * 3).reshape(24, 24, 3).astype(np.uint8)
    skimage.io.imsave(photo, ramp, check_contrast=False)
    out = tmp_path / "out"
    out.mkdir()
    picture = out / "small_topics.png"
    before = occupied(picture)
    with pytest.raises(OSError, match=re.escape(not_a_regular_file(picture))):
        demo.run([str(photo)], str(out), n_topics=2, n_words=4, schedule=[1],
                 chains=1, quiet=True)
    assert entry(picture) == before
    assert os.listdir(out) == ["small_topics.png"]
