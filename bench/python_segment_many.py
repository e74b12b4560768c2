#!/usr/bin/python3
"""Speed-up of topicseg.segment_many over the serial loop of segment calls
it stands for, on one machine, for 1, 2, 4 and 8 worker processes:

    bench/python_segment_many.py [--photos 32] [--side 128]
                                 [--workers 1 2 4 8] [--site DIR]

The photos are crops of side × side pixels of the toolbox's three photos
(data/), each a group of its own, segmented into 4 topics with the recipe's
defaults and one chain. The serial loop is what segment_many's results
equal: one dictionary learned over all photos, then segment(photo i,
seed=1 + i) in turn, in this process. Each segment_many run gets a
LocalCluster that is started, and whose workers have imported the package,
before the clock starts (the start-up is printed apart); every run's
results are checked against the serial loop's, bit for bit. All figures
are measured in this one run: the serial loop (after a warm-up on two
photos) first and again last, the table's reference being their mean.
DIR defaults to build/python/site, where the CMake build installs the
package.
"""

import argparse
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def _arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--photos", type=int, default=32)
    parser.add_argument("--side", type=int, default=128)
    parser.add_argument("--workers", type=int, nargs="+", default=[1, 2, 4, 8])
    parser.add_argument("--site", default=os.path.join(HERE, "..", "build", "python",
                                                       "site"))
    return parser.parse_args()


def crops(count, side):
    """count crops of side × side pixels, taken in turn from the three
    photos at offsets spread over each."""
    import numpy as np
    import topicseg
    sources = [topicseg.photos.as_photo(os.path.join(HERE, "..", "data", name))
               for name in ("coffee.png", "chelsea.png", "tulips.png")]
    rng = np.random.default_rng(0)
    photos = []
    for i in range(count):
        source = sources[i % len(sources)]
        top = rng.integers(0, source.shape[0] - side + 1)
        left = rng.integers(0, source.shape[1] - side + 1)
        photos.append(source[top:top + side, left:left + side])
    return photos


def flat(results):
    import numpy as np
    values = []
    for result in results:
        for field in result:
            values.append(field.tobytes() if isinstance(field, np.ndarray) else field)
    return values


def serial_loop(photos):
    import topicseg
    dictionary = topicseg.Dictionary(topicseg.RECIPE.n_words,
                                     seed=topicseg.RECIPE.seed).fit(photos)
    return [topicseg.segment(photo, 4, seed=topicseg.RECIPE.seed + i, chains=1,
                             dictionary=dictionary, full=True, log=False)
            for i, photo in enumerate(photos)]


def timed(function):
    started = time.perf_counter()
    result = function()
    return time.perf_counter() - started, result


def main():
    arguments = _arguments()
    if os.path.isdir(arguments.site):
        site = os.path.abspath(arguments.site)
        sys.path.insert(0, site)
        # The worker processes find the package the same way.
        os.environ["PYTHONPATH"] = os.pathsep.join(
            [site] + [p for p in [os.environ.get("PYTHONPATH")] if p])
    import topicseg
    from dask.distributed import Client
    from topicseg.many import local_cluster

    photos = crops(arguments.photos, arguments.side)
    # The first calls of a process load and set up what they use.
    serial_loop(photos[:2])
    first, expected = timed(lambda: serial_loop(photos))
    reference = flat(expected)
    rows = []
    for workers in arguments.workers:
        start_up, (cluster, client) = timed(lambda: _started(local_cluster, Client, workers))
        with cluster, client:
            seconds, results = timed(lambda: topicseg.segment_many(
                photos, 4, client=client, chains=1, full=True, log=False))
        if flat(results) != reference:
            sys.exit(f"segment_many with {workers} workers differs from the serial loop")
        rows.append((workers, start_up, seconds))
    last, _ = timed(lambda: serial_loop(photos))
    serial = (first + last) / 2
    sites = sum(result.sites.max() + 1 for result in expected)
    print(f"segment_many: {len(photos)} photos of {arguments.side}×{arguments.side} "
          f"pixels ({sites} sites), 4 topics, the recipe's schedule, one chain; "
          f"{len(os.sched_getaffinity(0))} cores")
    print(f"serial loop: {first:.2f} s, then {last:.2f} s (mean {serial:.2f} s)")
    print(f"{'workers':>7}  {'start-up s':>10}  {'segment_many s':>14}  "
          f"{'speed-up':>8}  identical")
    for workers, start_up, seconds in rows:
        print(f"{workers:>7}  {start_up:>10.2f}  {seconds:>14.2f}  "
              f"{serial / seconds:>7.2f}x  yes")


def _started(local_cluster, Client, workers):
    """A cluster of `workers` processes whose workers have imported what a
    task needs."""
    cluster = local_cluster(workers)
    client = Client(cluster)
    client.run(_import_everything)
    return cluster, client


def _import_everything():
    import skimage.segmentation  # noqa: F401
    import sklearn.cluster  # noqa: F401
    import topicseg  # noqa: F401


if __name__ == "__main__":
    main()
