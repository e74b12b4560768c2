"""The command line: photos on disk to label images on disk.

    topicseg segment PHOTO... [-k K] [--seed S] [--chains C] [-o DIR]
                              [--min-region F] [--merge-colour D]
                              [--boundaries [--levels L,...]]
                              [--overlay] [--regions] [--json] [--quiet]
                              [--workers N]

Each photo is segmented on its own, exactly as segment(photo, K, seed=S,
chains=C, min_region=F, merge_colour=D) segments it, so a photo's files do not depend on
the other photos named with it or on the number of workers. For each
photo NAME.ext it writes into DIR (default: the current folder)
NAME_labels.png, the topic 0..K-1 of every pixel (8-bit, or 16-bit from
257 topics on), and on request NAME_regions.png (the connected regions
0..R-1, each within one topic), NAME_overlay.png (the topics, or with
--regions the regions in their topics' colours, painted over the photo),
NAME.json (a summary) and, with --boundaries, NAME_boundary.png (the
boundary map as 8-bit grey, 255 times the fraction of samples rounded)
and NAME_hierarchy_LEVEL.png for every level (the hierarchy's region map
0..R-1 at that level, 8- or 16-bit). A photo that fails is named on
stderr with the reason, and the
others are still written; the exit status is 0 when every photo was
written, 1 when some failed, 2 for a usage error.
"""

from __future__ import annotations

import argparse
import concurrent.futures
import json
import multiprocessing
import os
import sys
from typing import Optional, Sequence

import numpy as np

from . import _options
from ._files import replace_file
from .many import _available_cores
from .recipe import LEVELS, RECIPE
from .segmentation import _min_region

PROGRAM = "topicseg"


def _whole_number(least):
    def parse(text):
        try:
            value = int(text)
        except ValueError:
            raise argparse.ArgumentTypeError(f"{text!r} is not a whole number") from None
        if value < least:
            raise argparse.ArgumentTypeError(f"{value} is less than {least}")
        return value
    return parse


def _seed(text):
    try:
        return int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a whole number") from None


def _checked_as_segment_checks(read, what, check):
    """An argparse type: the text read by `read` (or refused as not being
    `what`), then refused where segment's own check refuses it, with the
    same reason."""
    def parse(text):
        try:
            value = read(text)
        except ValueError:
            raise argparse.ArgumentTypeError(f"{text!r} is not {what}") from None
        try:
            return check(value)
        except (TypeError, ValueError) as error:
            raise argparse.ArgumentTypeError(str(error)) from None
    return parse


def _numbers(text):
    return tuple(float(word) for word in text.replace(",", " ").split())


def level_name(level):
    """The level as file names carry it: Python's shortest text of the
    number, so that distinct levels never share a file."""
    return repr(float(level))


def parser():
    main = argparse.ArgumentParser(
        prog=PROGRAM,
        description="Topic segmentation of photos by collapsed Gibbs sampling.")
    commands = main.add_subparsers(dest="command", metavar="COMMAND")
    commands.required = True
    seg = commands.add_parser(
        "segment", help="segment photos on disk into label images",
        description="Segment each photo on its own, as topicseg.segment does, and "
                    "write NAME_labels.png (topics 0..K-1; 16-bit from 257 topics "
                    "on) for each photo NAME.ext, with NAME_regions.png, "
                    "NAME_overlay.png, NAME.json, NAME_boundary.png and "
                    "NAME_hierarchy_LEVEL.png on request. Exit status: 0 when "
                    "every photo was written, 1 when some failed (each named on stderr, the others "
                    "still written), 2 for a usage error.")
    seg.add_argument("photos", nargs="+", metavar="PHOTO", help="image files")
    seg.add_argument("-k", "--topics", type=_whole_number(2), default=RECIPE.n_topics,
                     metavar="K", help=f"number of topics (default {RECIPE.n_topics})")
    seg.add_argument("--seed", type=_seed, default=RECIPE.seed, metavar="S",
                     help=f"seed of the dictionary and the first chain (default "
                          f"{RECIPE.seed}); the same seed gives the same files")
    seg.add_argument("--chains", type=_whole_number(1), default=RECIPE.chains,
                     metavar="C", help=f"chains per photo, the best kept "
                                       f"(default {RECIPE.chains})")
    seg.add_argument("-o", "--output", default=".", metavar="DIR",
                     help="folder for the files (default: the current folder; "
                          "created when missing)")
    seg.add_argument("--min-region", default=RECIPE.min_region, metavar="F",
                     type=_checked_as_segment_checks(float, "a number", _min_region),
                     help=f"smallest region of the regions: a fraction of the photo's "
                          f"pixels when below 1, else a whole number of pixels "
                          f"(default {RECIPE.min_region})")
    seg.add_argument("--merge-colour", default=RECIPE.merge_colour, metavar="D",
                     type=_checked_as_segment_checks(
                         float, "a number",
                         lambda value: _options.number(value, "merge_colour", 0)),
                     help=f"touching regions whose mean Lab colours differ by at most D "
                          f"join (0: none; default {RECIPE.merge_colour})")
    seg.add_argument("--boundaries", action="store_true",
                     help="also write NAME_boundary.png, the boundary map (255 where "
                          "every sample puts the pixel's site apart from its right or "
                          "lower neighbour, 0 where none does), and "
                          "NAME_hierarchy_LEVEL.png, the hierarchy's regions 0..R-1 "
                          "at each level")
    seg.add_argument("--levels", default=None, metavar="L,...",
                     type=_checked_as_segment_checks(
                         _numbers, "numbers separated by commas", _options.rising_levels),
                     help="with --boundaries: the levels of the hierarchy, rising, each "
                          "from 0 to 1 (default " + ",".join(map(level_name, LEVELS))
                          + ")")
    seg.add_argument("--overlay", action="store_true",
                     help="also write NAME_overlay.png, the topics (with --regions: "
                          "the regions) over the photo")
    seg.add_argument("--regions", action="store_true",
                     help="also write NAME_regions.png, the connected regions 0..R-1 "
                          "(small pieces merged, regions of close colour joined), "
                          "each within one topic")
    seg.add_argument("--json", action="store_true",
                     help="also write NAME.json, a summary of the photo's segmentation")
    seg.add_argument("--quiet", action="store_true",
                     help="no progress bar and no line per photo written")
    seg.add_argument("--workers", type=_whole_number(1), default=None, metavar="N",
                     help="processes segmenting photos at once (default: one per "
                          "core this process may use, at most one per photo)")
    return main


def _output_names(photos, folder):
    """NAME of every photo, numbered where two photos share one."""
    stems = [os.path.splitext(os.path.basename(os.fsdecode(p)))[0] or "photo"
             for p in photos]
    seen = {}
    names = []
    for stem in stems:
        seen[stem] = seen.get(stem, 0) + 1
        names.append(stem if stems.count(stem) == 1 else f"{stem}-{seen[stem]}")
    return [os.path.join(folder, name) for name in names]


def _png(image):
    import skimage.io

    def write(draft):
        skimage.io.imsave(draft, image, check_contrast=False)
    return write


def label_png(label_image):
    """A label image or region map as PNG pixels: 8-bit while the labels
    fit, else 16-bit."""
    dtype = np.uint8 if label_image.max(initial=0) <= 255 else np.uint16
    return label_image.astype(dtype)


def segment_photo(photo, name, settings):
    """Segments one photo and writes its files; returns its summary."""
    from .pictures import overlay
    from .photos import as_photo
    from .segmentation import segment

    image = as_photo(photo)
    result = segment(image, settings["topics"], seed=settings["seed"],
                     chains=settings["chains"], min_region=settings["min_region"],
                     merge_colour=settings["merge_colour"], full=True,
                     boundaries=settings["boundaries"], levels=settings["levels"],
                     log=False, threads=settings["threads"])
    files = {"labels": name + "_labels.png"}
    replace_file(files["labels"], _png(label_png(result.label_image)))
    if settings["regions"]:
        files["regions"] = name + "_regions.png"
        replace_file(files["regions"], _png(label_png(result.regions)))
    if settings["overlay"]:
        from skimage import img_as_ubyte
        files["overlay"] = name + "_overlay.png"
        if settings["regions"]:
            picture = overlay(image, result.regions, topics=result.region_topics)
        else:
            picture = overlay(image, result.label_image)
        replace_file(files["overlay"], _png(img_as_ubyte(np.clip(picture, 0, 1))))
    if settings["boundaries"]:
        files.update(_write_boundaries(result, name, settings["levels"]))
    summary = {
        "photo": os.fsdecode(photo),
        "height": int(result.label_image.shape[0]),
        "width": int(result.label_image.shape[1]),
        "topics": settings["topics"],
        "chains": settings["chains"],
        "seed": int(result.seed),
        "sites": int(result.sites.max()) + 1,
        "loglik": float(result.loglik[-1]),
        "pixels_per_topic": np.bincount(result.label_image.ravel(),
                                        minlength=settings["topics"]).tolist(),
        "min_region": settings["min_region"],
        "merge_colour": settings["merge_colour"],
        "regions": int(result.regions.max()) + 1,
        "files": files,
    }
    if settings["boundaries"]:
        summary["levels"] = list(settings["levels"])
        summary["hierarchy_regions"] = [int(result.hierarchy[..., index].max()) + 1
                                        for index in range(len(settings["levels"]))]
    if settings["json"]:
        files["json"] = name + ".json"
        text = json.dumps(summary, indent=2) + "\n"
        replace_file(files["json"], lambda draft: _write_text(draft, text))
    return summary


def boundary_png(boundary):
    """The boundary map as 8-bit grey: 255 times each pixel's fraction of
    samples, rounded."""
    return np.rint(np.asarray(boundary) * 255.0).astype(np.uint8)


def _write_boundaries(result, name, levels):
    """Writes the boundary map and a region map per level; their files."""
    files = {"boundary": name + "_boundary.png"}
    replace_file(files["boundary"], _png(boundary_png(result.boundary)))
    for index, level in enumerate(levels):
        key = "hierarchy_" + level_name(level)
        files[key] = f"{name}_{key}.png"
        replace_file(files[key], _png(label_png(result.hierarchy[..., index])))
    return files


def _write_text(draft, text):
    with open(draft, "w", encoding="utf-8") as file:
        file.write(text)


def _attempt(photo, name, settings):
    """(summary, None) or (None, the reason it failed)."""
    try:
        return segment_photo(photo, name, settings), None
    except Exception as error:  # reported per photo; the others go on
        return None, str(error) or type(error).__name__


def _progress(total, quiet):
    if quiet or total < 2 or not sys.stderr.isatty():
        return None
    try:
        import tqdm
    except ImportError:
        return None
    return tqdm.tqdm(total=total, unit="photo", file=sys.stderr)


def _run_all(photos, names, settings, workers, report):
    """report(index, summary, reason) for every photo, in the order they
    end; one process, or a pool of `workers`."""
    if workers == 1:
        for index, (photo, name) in enumerate(zip(photos, names)):
            report(index, *_attempt(photo, name, settings))
        return
    # A fresh interpreter per worker: a fork of this process would copy
    # whatever threads it runs.
    context = multiprocessing.get_context("spawn")
    with concurrent.futures.ProcessPoolExecutor(workers, mp_context=context) as pool:
        futures = {pool.submit(_attempt, photo, name, settings): index
                   for index, (photo, name) in enumerate(zip(photos, names))}
        for future in concurrent.futures.as_completed(futures):
            try:
                outcome = future.result()
            except Exception as error:  # the worker process itself was lost
                outcome = (None, f"its worker process failed: {error}")
            report(futures[future], *outcome)


def segment_command(arguments):
    folder = arguments.output
    try:
        os.makedirs(folder, exist_ok=True)
    except OSError as error:
        print(f"{PROGRAM}: cannot create the output folder {folder}: "
              f"{error.strerror or error}", file=sys.stderr)
        return 1
    photos = arguments.photos
    names = _output_names(photos, folder)
    workers = min(arguments.workers or _available_cores(), len(photos))
    settings = dict(topics=arguments.topics, seed=arguments.seed,
                    chains=arguments.chains, min_region=arguments.min_region,
                    merge_colour=arguments.merge_colour, boundaries=arguments.boundaries,
                    levels=LEVELS if arguments.levels is None else arguments.levels,
                    overlay=arguments.overlay, regions=arguments.regions,
                    json=arguments.json, threads=1 if workers > 1 else None)
    bar = _progress(len(photos), arguments.quiet)
    failed = []

    def report(index, summary, reason):
        if reason is not None:
            failed.append(index)
            line = f"{PROGRAM}: {photos[index]}: {reason}"
        else:
            line = None if arguments.quiet else (
                f"{photos[index]}: " + ", ".join(summary["files"].values()))
        if line is not None:
            stream = sys.stderr if reason is not None else sys.stdout
            if bar is not None:
                bar.write(line, file=stream)
            else:
                print(line, file=stream, flush=True)
        if bar is not None:
            bar.update()

    try:
        _run_all(photos, names, settings, workers, report)
    finally:
        if bar is not None:
            bar.close()
    if failed:
        print(f"{PROGRAM}: {len(failed)} of {len(photos)} photos failed", file=sys.stderr)
        return 1
    return 0


def main(argv: Optional[Sequence[str]] = None) -> int:
    """Run the command line `topicseg`.

    The command `topicseg segment PHOTO...` segments each photo on its own,
    exactly as segment(photo, K, seed=S, chains=C) segments it, and writes
    its label image (and on request its regions, overlay and summary) into a
    folder.

    Parameters
    ----------
    argv : sequence of str, optional
        The arguments after the program's name; None: sys.argv[1:].

    Returns
    -------
    int
        The exit status: 0 when every photo was written, 1 when some
        failed (each named on stderr, the others still written), 2 for a
        usage error, 130 when interrupted.

    Raises
    ------
    SystemExit
        From argparse, for --help and for a usage error (status 2).

    See Also
    --------
    segment : what segments each photo.

    Examples
    --------
    >>> from topicseg.cli import main
    >>> main(["segment", "photo.png", "-k", "3", "-o", "out"])  # doctest: +SKIP
    0
    """
    command_line = parser()
    arguments = command_line.parse_args(argv)
    if (arguments.command == "segment" and arguments.levels is not None
            and not arguments.boundaries):
        command_line.error("segment: --levels needs --boundaries")
    try:
        if arguments.command == "segment":
            return segment_command(arguments)
    except KeyboardInterrupt:
        print(f"{PROGRAM}: interrupted", file=sys.stderr)
        return 130
    return 2


if __name__ == "__main__":
    sys.exit(main())
