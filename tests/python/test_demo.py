"""python3 -m topicseg.demo, as a user runs it: it segments the package's
three photos together and writes its pictures (here with a short
schedule), and refuses options it cannot use."""

import os
import subprocess
import sys

import numpy as np
import skimage.io


def demo(*arguments):
    return subprocess.run([sys.executable, "-m", "topicseg.demo", *arguments],
                          capture_output=True, text=True, timeout=300)


def test_the_demo_writes_its_pictures(tmp_path):
    out = tmp_path / "pictures"
    run = demo("--out", str(out), "--schedule", "3", "2", "--chains", "2")
    assert run.returncode == 0, run.stderr
    names = ["coffee_topics.png", "chelsea_topics.png", "tulips_topics.png",
             "loglik.png", "word_topics.png"]
    assert sorted(os.listdir(out)) == sorted(names)
    coffee = skimage.io.imread(out / "coffee_topics.png")
    # The 320×213 photo beside its topics, 4 white pixels between them.
    assert coffee.shape == (213, 2 * 320 + 4, 3)
    np.testing.assert_array_equal(coffee[:, 320:324], 255)
    for name in names[3:]:
        assert skimage.io.imread(out / name).ndim == 3
    summary = run.stdout
    assert "Topic segmentation of 3 photo(s), K = 4 topics, V = 24 visual words" in summary
    assert "best of 2 chains" in summary
    assert str(out / "word_topics.png") in summary
    # The plug-ins' lines go to standard error.
    assert "Arguments OK" in run.stderr


def test_quiet_prints_nothing_and_own_photos_are_shrunk(tmp_path):
    photo = tmp_path / "wide.png"
    noise = np.random.default_rng(0).integers(0, 256, (40, 400, 3), dtype=np.uint8)
    skimage.io.imsave(photo, noise, check_contrast=False)
    run = demo("--out", str(tmp_path), "--photos", str(photo), "--schedule", "1",
               "--chains", "1", "--n-words", "4", "--quiet")
    assert run.returncode == 0, run.stderr
    assert run.stdout == "" and run.stderr == ""
    assert skimage.io.imread(tmp_path / "wide_topics.png").shape == (32, 2 * 320 + 4, 3)


def test_a_bad_option_is_refused():
    run = demo("--n-topics", "one")
    assert run.returncode == 2
    assert "--n-topics: invalid int value: 'one'" in run.stderr
