"""The demo: several photos segmented together into topics, and pictures of
the result.

    python3 -m topicseg.demo [--out FOLDER] [--photos FILE ...] [options]

Shrinks each photo to a longest side of 320 pixels, splits it into sites
(site_map), learns one visual-word dictionary over all photos (Dictionary)
and segments them together with segment, so that the photos share one
word-by-topic table and one topic means the same in all of them. Writes
one picture per photo (the photo beside its topics, overlay), a plot of
the log-likelihood after each sample and a picture of the word-by-topic
counts, and prints a summary: the sites per photo, the words used, the time
of each step, the final log-likelihood, the seeds and the pictures' paths.
Without --photos it segments the toolbox's three photos (a coffee cup, a
cat, tulips), which the package holds. python3 -m topicseg.demo --help
lists the options; the sampling defaults are segment's.
"""

import argparse
import os
import sys
import time

import numpy as np

from ._files import replace_file
from .dictionary import Dictionary
from .photos import as_photo
from .pictures import overlay
from .recipe import RECIPE
from .segmentation import segment
from .sites import PreparedPhoto
from .tools import topic_word_counts

PHOTOS = tuple(os.path.join(os.path.dirname(__file__), "data", name)
               for name in ("coffee.png", "chelsea.png", "tulips.png"))


def _arguments(argv):
    parser = argparse.ArgumentParser(
        prog="python3 -m topicseg.demo",
        description="Segment photos together into topics and draw the result.")
    parser.add_argument("--photos", nargs="+", default=list(PHOTOS), metavar="FILE",
                        help="your own photos (default: the package's three)")
    parser.add_argument("--out", default="topicseg-demo", metavar="FOLDER",
                        help="folder for the pictures, created if missing "
                             "(default: ./topicseg-demo)")
    parser.add_argument("--longest", type=int, default=320, metavar="PIXELS",
                        help="larger photos are shrunk to this longest side (320)")
    parser.add_argument("--n-topics", type=int, default=RECIPE.n_topics, metavar="K",
                        help=f"number of topics ({RECIPE.n_topics})")
    parser.add_argument("--n-words", type=int, default=RECIPE.n_words, metavar="V",
                        help=f"visual words of the dictionary ({RECIPE.n_words})")
    parser.add_argument("--schedule", type=int, nargs="+", default=list(RECIPE.schedule),
                        metavar="SWEEPS",
                        help="sweeps before each sample (50, then 20 samples of 5)")
    parser.add_argument("--chains", type=int, default=RECIPE.chains,
                        help=f"independent chains, the best kept ({RECIPE.chains})")
    parser.add_argument("--seed", type=int, default=RECIPE.seed,
                        help="seed of the dictionary and of the first chain "
                             f"({RECIPE.seed}): the same options give the same pictures")
    parser.add_argument("--quiet", action="store_true",
                        help="print nothing, not even the summary")
    return parser.parse_args(argv)


def shrunk(photo, longest):
    """The photo shrunk (bicubic) so that its longest side is at most
    `longest` pixels, clipped to [0, 1]."""
    from skimage.transform import resize
    scale = longest / max(photo.shape[:2])
    if scale >= 1:
        return photo
    shape = tuple(max(1, round(side * scale)) for side in photo.shape[:2])
    return np.clip(resize(photo, shape + photo.shape[2:], order=3, anti_aliasing=True),
                   0, 1)


def _rgb(photo):
    return np.stack([photo] * 3, axis=2) if photo.ndim == 2 else photo


def _unique_names(files):
    names = [os.path.splitext(os.path.basename(f))[0] for f in files]
    return [f"{name}_{j + 1}" if names.count(name) > 1 else name
            for j, name in enumerate(names)]


def _save_picture(file, picture):
    import skimage.io
    from skimage import img_as_ubyte
    picture = img_as_ubyte(np.clip(picture, 0, 1))
    replace_file(file, lambda name: skimage.io.imsave(name, picture, check_contrast=False))


def _figure(width, height):
    from matplotlib.figure import Figure
    return Figure(figsize=(width / 100, height / 100), dpi=100)


def _plot_loglik(file, loglik, schedule):
    figure = _figure(640, 400)
    axes = figure.add_subplot()
    axes.plot(np.cumsum(schedule), loglik, "-o", linewidth=1.5)
    axes.set_xlabel("sweeps done")
    axes.set_ylabel("log-likelihood of all photos")
    axes.set_title(f"Log-likelihood after each of the {len(loglik)} samples")
    axes.grid(True)
    figure.tight_layout()
    replace_file(file, figure.savefig)


def _plot_word_topics(file, word_counts, names):
    """One panel per photo (the words of each topic in its last sample) and
    one for the shared table, their sum."""
    panels = [(f"{name}: sites per visual word and topic", counts)
              for name, counts in zip(names, word_counts)]
    panels.append(("all photos (shared table): sites per visual word and topic",
                   np.sum(word_counts, axis=0)))
    figure = _figure(720, 200 * len(panels))
    for p, (title, counts) in enumerate(panels):
        axes = figure.add_subplot(len(panels), 1, p + 1)
        image = axes.imshow(counts, cmap="hot", aspect="auto", interpolation="nearest")
        figure.colorbar(image, ax=axes)
        axes.set_yticks(range(counts.shape[0]))
        axes.set_ylabel("topic")
        axes.set_title(title)
    axes.set_xlabel("visual word")
    figure.tight_layout()
    replace_file(file, figure.savefig)


def _to_stderr(line):
    print(line, file=sys.stderr)


def run(photos=PHOTOS, out="topicseg-demo", *, longest=320, n_topics=RECIPE.n_topics,
        n_words=RECIPE.n_words, schedule=RECIPE.schedule, chains=RECIPE.chains,
        seed=RECIPE.seed, quiet=False):
    """The demo as a function: returns a dict with the photos' names, site
    maps, words, Segmentations, word counts, the pictures' files and the
    time of each step."""
    timings = []
    started = time.perf_counter()

    def step_done(name):
        nonlocal started
        now = time.perf_counter()
        timings.append((name, now - started))
        started = now

    names = _unique_names(photos)
    images = [shrunk(as_photo(file), longest) for file in photos]
    step_done("load and scale")
    # Each photo is split into sites once, for the dictionary, its words
    # and the sampling alike.
    prepared = [PreparedPhoto.of(image) for image in images]
    sites = [photo.sites for photo in prepared]
    step_done("sites (slic)")
    dictionary = Dictionary(n_words, seed=seed).fit_prepared(prepared)
    words = [dictionary.site_words(photo) for photo in prepared]
    step_done("dictionary and words")
    segmentations = segment(images, n_topics, sites=sites, dictionary=dictionary,
                            schedule=schedule, chains=chains, seed=seed, full=True,
                            log=False if quiet else _to_stderr)
    step_done("sampling")
    os.makedirs(out, exist_ok=True)
    word_counts = [topic_word_counts(w, s.labels[-1], n_words, n_topics)
                   for w, s in zip(words, segmentations)]
    files = []
    for name, image, result in zip(names, images, segmentations):
        gap = np.ones((image.shape[0], 4, 3))
        files.append(os.path.join(out, f"{name}_topics.png"))
        _save_picture(files[-1], np.concatenate(
            [_rgb(image), gap, overlay(image, result.label_image)], axis=1))
    files.append(os.path.join(out, "loglik.png"))
    _plot_loglik(files[-1], segmentations[0].loglik, schedule)
    files.append(os.path.join(out, "word_topics.png"))
    _plot_word_topics(files[-1], word_counts, names)
    step_done("pictures")
    return dict(names=names, sites=sites, words=words, segmentations=segmentations,
                word_counts=word_counts, files=files, timings=timings,
                n_topics=n_topics, n_words=n_words, schedule=tuple(schedule),
                seed=seed, chains=chains)


def print_summary(result, stream=sys.stdout):
    def say(text=""):
        print(text, file=stream)

    say(f"Topic segmentation of {len(result['names'])} photo(s), "
        f"K = {result['n_topics']} topics, V = {result['n_words']} visual words")
    for name, sites, words in zip(result["names"], result["sites"], result["words"]):
        say(f"  {name:<12} N = {sites.max() + 1:4d} sites (slic), "
            f"{np.unique(words).size:2d} of {result['n_words']} words used")
    used = np.unique(np.concatenate(result["words"])).size
    say(f"  all photos: {used} of {result['n_words']} words used")
    schedule = result["schedule"]
    say(f"Schedule: sweeps {list(schedule)}, {sum(schedule)} sweeps in all; "
        f"final log-likelihood {result['segmentations'][0].loglik[-1]:.6g}")
    say(f"Seeds: dictionary {result['seed']}, best of {result['chains']} chains "
        f"{result['segmentations'][0].seed} (--seed {result['seed']} repeats the run)")
    say("Time per step:")
    for step, seconds in result["timings"]:
        say(f"  {step:<26} {seconds:6.2f} s")
    say(f"  {'total':<26} {sum(s for _, s in result['timings']):6.2f} s")
    say("Pictures:")
    for file in result["files"]:
        say(f"  {file}")


def main(argv=None):
    arguments = _arguments(argv)
    result = run(arguments.photos, arguments.out, longest=arguments.longest,
                 n_topics=arguments.n_topics, n_words=arguments.n_words,
                 schedule=arguments.schedule, chains=arguments.chains,
                 seed=arguments.seed, quiet=arguments.quiet)
    if not arguments.quiet:
        print_summary(result)
    return 0


if __name__ == "__main__":
    sys.exit(main())
