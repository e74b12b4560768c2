#!/usr/bin/python3
"""bench/bsds: topicseg's segment and its peers on the BSDS500 photos,
scored against the human segmentations (run it through bench/bsds/run):

    bench.py [--split train|val] [--photos N] [--workers W] [--data DIR]
             [--build BUILD | --site SITE] [--tiny]

Every method runs over its grid of settings on every photo (data.py: at
half scale, labels brought back to full size), in worker processes of one
thread each, all cores by default. Each photo's Covering, PRI and VoI are
the means over its humans (measures.py). ODS takes the one setting whose
mean over the photos is best; OIS each photo's best setting, then the
mean (every photo of the data set has the same number of pixels, so these
means are the benchmark's pixel-weighted ones). "segments" is the mean
number of segments per photo at the Covering ODS setting; "s/photo" the
mean seconds of one call of the method on one photo (the rows of topicseg
share its call); "failed" the calls that raised, each scored as the
photo in one segment and listed before the table. The "topicseg" figures
of the last line are those of its regions (segment(..., full=True).regions
at the default settings); the best peer is the one of the best Covering
ODS.
The row "topicseg (hierarchy)", when segment gives boundaries, has the
pairs (number of topics, level) as its settings (methods.py), its ODS
the best pair for all photos and its OIS each photo's best pair.

The package is that of the build folder BUILD (default build/ or
TOPICSEG_BUILD), configured when missing and brought up to date first,
or the one installed in SITE as it is. Without the data the run says so
in one line and ends with status 0.
"""

import argparse
import concurrent.futures
import multiprocessing
import os
import subprocess
import sys
import time

import numpy as np

import data
import measures
import methods
import tasks

# The segmentation in the benchmark's sense: connected regions, as
# segment(..., full=True).regions gives them by default.
REGIONS_ROW = "topicseg (regions)"
ONE_THREAD = ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS",
              "TOPICSEG_THREADS")


def arguments():
    parser = argparse.ArgumentParser(prog="bench/bsds/run")
    parser.add_argument("--split", choices=("train", "val"), default="val")
    parser.add_argument("--photos", type=int, help="only the first N photos")
    parser.add_argument("--workers", type=int, help="worker processes (all cores)")
    parser.add_argument("--data", help="the BSDS500 folder (TOPICSEG_BSDS, "
                        "../shared/data/bsds500)")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--build", help="build folder whose package is built and used")
    where.add_argument("--site", help="folder the package is installed in, used as is")
    parser.add_argument("--tiny", action="store_true",
                        help="two settings of each grid (smoke runs)")
    given = parser.parse_args()
    if given.photos is not None and given.photos < 1:
        parser.error("--photos must be at least 1")
    if given.workers is not None and given.workers < 1:
        parser.error("--workers must be at least 1")
    return given


def built_site(build):
    """The package of the build folder, brought up to date."""
    build = os.path.abspath(build or os.environ.get("TOPICSEG_BUILD")
                            or os.path.join(data.ROOT, "build"))
    if not os.path.isfile(os.path.join(build, "CMakeCache.txt")):
        print(f"== configuring {build} (Release)", file=sys.stderr, flush=True)
        subprocess.run(["cmake", "-S", data.ROOT, "-B", build,
                        "-DCMAKE_BUILD_TYPE=Release"], check=True,
                       stdout=subprocess.DEVNULL)
    print(f"== building the Python package in {build}", file=sys.stderr, flush=True)
    subprocess.run(["cmake", "--build", build, "-j", "4", "--target", "plugins",
                    "python_package"], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(build, "python", "site")


def use_package(site):
    """Puts the package of site first on the path of this process and of
    the workers, whose libraries each get one thread."""
    sys.path.insert(0, site)
    os.environ["PYTHONPATH"] = site + (
        os.pathsep + os.environ["PYTHONPATH"] if os.environ.get("PYTHONPATH") else "")
    for name in ONE_THREAD:
        os.environ[name] = "1"
    import topicseg  # noqa: F401  (fails here, not in every worker)


def usable_cores():
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


class Row:
    """One row of the table: per photo and setting, the three measures and
    the number of segments; the seconds of each photo's calls."""

    def __init__(self, name, n_photos, n_settings):
        self.name = name
        self.scores = {m: np.full((n_photos, n_settings), np.nan)
                       for m in measures.MEASURES}
        self.segments = np.zeros((n_photos, n_settings))
        self.failed = np.zeros((n_photos, n_settings), dtype=bool)
        self.seconds = np.zeros(n_photos)

    def add(self, photo, settings, seconds):
        for s, (scores, segments, failed) in enumerate(settings):
            for measure, value in scores.items():
                self.scores[measure][photo, s] = value
            self.segments[photo, s] = segments
            self.failed[photo, s] = failed
        self.seconds[photo] = seconds

    def summary(self):
        figures = {m: measures.ods_ois(self.scores[m], m) for m in measures.MEASURES}
        at_ods = figures["covering"][2]
        return figures, float(self.segments[:, at_ods].mean()), float(self.seconds.mean())


def run_all(folder, split, ids, tiny, workers):
    """The rows of every method, methods in order, each in its order, and
    a line for each call that raised."""
    chosen = [methods.by_name(method.name, tiny) for method in methods.METHODS]
    rows = {}
    jobs = [(i, method) for i in range(len(ids)) for method in chosen]
    context = multiprocessing.get_context("spawn")
    with concurrent.futures.ProcessPoolExecutor(workers, mp_context=context) as pool:
        futures = {pool.submit(tasks.score_photo, folder, split, ids[i], method.name,
                               tiny): (i, method)
                   for i, method in jobs}
        done = 0
        results = {}
        for future in concurrent.futures.as_completed(futures):
            results[futures[future]] = future.result()
            done += 1
            if done % max(1, len(jobs) // 10) == 0:
                print(f"== {done} of {len(jobs)} photo runs", file=sys.stderr, flush=True)
    failures = []
    for method in chosen:
        for i in range(len(ids)):
            method_rows, seconds, raised = results[(i, method)]
            for name, settings in method_rows.items():
                row = rows.setdefault(name, Row(name, len(ids), len(settings)))
                row.add(i, settings, seconds)
            failures += [f"{method.name} failed on {ids[i]} at {setting}: {message}"
                         for setting, message in raised]
    return list(rows.values()), failures


def table(rows):
    lines = [f"{'method':<22}{'Covering':>16}{'PRI':>16}{'VoI':>16}"
             f"{'segments':>10}{'s/photo':>9}{'failed':>8}",
             f"{'':<22}" + f"{'ODS':>8}{'OIS':>8}" * 3]
    for row in rows:
        figures, segments, seconds = row.summary()
        cells = "".join(f"{figures[m][0]:>8.3f}{figures[m][1]:>8.3f}"
                        for m in measures.MEASURES)
        lines.append(f"{row.name:<22}{cells}{segments:>10.1f}{seconds:>9.2f}"
                     f"{int(row.failed.sum()):>8}")
    return "\n".join(lines)


def closing_line(rows):
    by_name = {row.name: row.summary()[0] for row in rows}
    ours = by_name[REGIONS_ROW]
    peers = {name: f for name, f in by_name.items() if not name.startswith("topicseg")}
    best = max(peers, key=lambda name: peers[name]["covering"][0])
    text = ", ".join(f"{label} ODS {ours[m][0]:.3f} / OIS {ours[m][1]:.3f}"
                     for label, m in (("Covering", "covering"), ("PRI", "pri"),
                                      ("VoI", "voi")))
    return (f"bsds: topicseg {text}; best peer {best} Covering ODS "
            f"{peers[best]['covering'][0]:.3f} / OIS {peers[best]['covering'][1]:.3f}")


def main():
    given = arguments()
    folder = data.data_folder(given.data)
    if not data.has_split(folder, given.split):
        print(f"bsds: skipped: no BSDS500 {given.split} split at {folder} "
              "(give --data DIR or set TOPICSEG_BSDS)")
        return 0
    use_package(given.site or built_site(given.build))
    ids = data.photo_ids(folder, given.split)[:given.photos]
    n_methods = len(methods.METHODS)
    workers = min(given.workers or usable_cores(), len(ids) * n_methods)
    print(f"== {len(ids)} {given.split} photos, {n_methods} methods, "
          f"{workers} workers", file=sys.stderr, flush=True)
    start = time.perf_counter()
    rows, failures = run_all(folder, given.split, ids, given.tiny, workers)
    elapsed = time.perf_counter() - start
    for line in failures:
        print(line)
    print(f"BSDS500 {given.split}, {len(ids)} photos, segmented at half scale and "
          f"scored at full size against every human; {workers} workers, "
          f"{elapsed:.0f} s in all")
    print(table(rows))
    print(closing_line(rows))
    return 0


if __name__ == "__main__":
    sys.exit(main())
