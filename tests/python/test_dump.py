"""The dump file of the multi-image samplers: off unless state_file names
one, then written in the plug-ins' format after every sample."""

import concurrent.futures
import os
import stat

import numpy as np
import pytest

import topicseg
from conftest import run_images

# The plug-ins' own dump path: a Python call never writes it.
OCTAVE_DUMP = "/tmp/sample_stater.dat"


def dump_text(sample, labels):
    """The file after `sample` (1-based): its number, the image count, then
    per image its site count and its 0-based labels, each followed by a
    blank."""
    lines = [str(sample), str(len(labels))]
    lines += [" ".join([str(len(image))] + [str(label) for label in image]) + " "
              for image in labels]
    return "\n".join(lines) + "\n"


@pytest.mark.parametrize("function", [topicseg.sample_images,
                                      topicseg.sample_images_lda])
def test_state_file_holds_the_last_sample(function, tmp_path):
    state_file = tmp_path / "state.dat"
    result = run_images(function=function, state_file=state_file)
    assert state_file.read_text() == dump_text(3, [image[-1] for image in result.labels])
    # A str names it as well as a path does, and a run stopped early leaves
    # the sample it stopped at.
    def stop(report):
        raise topicseg.StopSampling

    stopped = run_images(function=function, state_file=str(state_file), callback=stop)
    assert state_file.read_text() == dump_text(1, [image[-1] for image in stopped.labels])


def lstat_or_none(path):
    try:
        status = os.lstat(path)
    except FileNotFoundError:
        return None
    return (status.st_ino, status.st_mtime_ns, status.st_size)


def test_no_dump_file_unless_asked_for(tmp_path, monkeypatch):
    # The plug-ins' environment variable is not read by the Python module.
    monkeypatch.setenv("TOPICSEG_DUMP_FILE", str(tmp_path / "from the environment"))
    before = lstat_or_none(OCTAVE_DUMP)
    run_images()
    run_images(function=topicseg.sample_images_lda)
    assert lstat_or_none(OCTAVE_DUMP) == before
    assert os.listdir(tmp_path) == []


def test_calls_dumping_at_once_leave_the_file_creation_mask_alone(tmp_path):
    """Each dump gives its file the permissions of an ordinary new file.
    Reading the process's mask through umask() sets it for a moment; with
    16 threads dumping 16000 times, two of them then left it at 0 in most
    runs."""
    A = [np.eye(3) + 0.5]

    def dump(job):
        for _ in range(50):
            topicseg.sample_images(A, n_topics=2, schedule=[0] * 20, seed=1,
                                   log=False, state_file=tmp_path / f"state{job}")

    mask = os.umask(0o022)
    os.umask(mask)
    with concurrent.futures.ThreadPoolExecutor(max_workers=16) as pool:
        list(pool.map(dump, range(16)))
    now = os.umask(mask)
    assert now == mask
    expected = 0o666 & ~mask
    assert all((path.stat().st_mode & 0o777) == expected for path in tmp_path.iterdir())


def entry(path):
    """What is at `path`, as much of it as a replacement would change."""
    status = os.lstat(path)
    return (status.st_ino, status.st_mode, status.st_rdev)


def fifo(path):
    os.mkfifo(path)


def null_device(path):
    # The same device as /dev/null, in the test's own folder.
    if os.geteuid() != 0:
        pytest.skip("creating a device node needs root")
    os.mknod(path, 0o666 | stat.S_IFCHR, os.makedev(1, 3))


@pytest.mark.parametrize("make", [fifo, null_device])
def test_a_target_that_is_not_a_regular_file_is_left_alone(make, tmp_path):
    """A device or a pipe named as the dump file would have been replaced by
    a regular file; the call is refused before anything is written."""
    target = tmp_path / "state.dat"
    make(target)
    before = entry(target)
    with pytest.raises(OSError) as failure:
        run_images(state_file=target)
    assert str(failure.value) == (
        "Unable to open tmp files to save the sampler state: cannot replace "
        f"{target}: it is not a regular file")
    assert entry(target) == before
    assert os.listdir(tmp_path) == ["state.dat"]


@pytest.mark.parametrize("name", [
    "state.dat", b"state.dat", b"\xff\xfe.dat", os.fsdecode(b"\xff\xfe.dat")],
    ids=["str", "bytes", "non-UTF-8 bytes", "non-UTF-8 str"])
def test_any_name_the_system_takes_names_the_dump_file(name, tmp_path):
    folder = os.fsencode(tmp_path)
    as_given = os.path.join(os.fsdecode(folder) if isinstance(name, str) else folder, name)
    result = run_images(state_file=as_given)
    with open(as_given, "rb") as written:
        text = written.read().decode()
    assert text == dump_text(3, [image[-1] for image in result.labels])
    assert os.listdir(folder) == [os.fsencode(name)]


@pytest.mark.parametrize("name", ["a\0b", b"a\0b"])
def test_a_name_with_a_nul_character_is_refused(name, tmp_path):
    """The system would see only the name up to the NUL, and dump there."""
    as_given = os.path.join(os.fsencode(tmp_path) if isinstance(name, bytes)
                            else str(tmp_path), name)
    with pytest.raises(ValueError, match="state_file must not hold a NUL character"):
        run_images(state_file=as_given)
    assert os.listdir(tmp_path) == []


def test_a_failure_names_a_file_whose_name_is_not_utf8(tmp_path):
    missing = os.path.join(os.fsencode(tmp_path), b"\xff", b"state.dat")
    with pytest.raises(OSError) as failure:
        run_images(state_file=missing)
    shown = os.fsencode(tmp_path).decode() + "/\ufffd/state.dat"
    assert str(failure.value) == (
        "Unable to open tmp files to save the sampler state: cannot create a file "
        f"beside {shown}: No such file or directory")


def test_the_writer_itself_refuses_a_name_with_a_nul_character(tmp_path, monkeypatch):
    """Whatever host passes the name, the system would see only its part
    before the NUL."""
    from topicseg import _native
    monkeypatch.setattr(_native, "_state_file", lambda name: name)
    name = os.path.join(os.fsencode(tmp_path), b"a\0b")
    with pytest.raises(OSError) as failure:
        run_images(state_file=name)
    assert str(failure.value) == (
        "Unable to open tmp files to save the sampler state: cannot replace "
        f"{tmp_path}/a\\0b: the file name holds a NUL character")
    assert os.listdir(tmp_path) == []
