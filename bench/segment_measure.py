#!/usr/bin/python3
"""bench/segment's measurements and table (run it through bench/segment,
which builds what it needs):

    segment_measure.py [--quick] --build BUILD --work DIR

For each size one photo is written for both hosts (data/coffee.png
resized, uint8 as imread gives it), then each host segments it in a child
process of its own, on one thread and on all cores: one warm-up call and
the best of two timed calls (a single call at the largest sizes, whose
preparation of a large photo is what is measured there). Two classical
peers run on the same photo in a child on one thread: scikit-image's
felzenszwalb (scale 400) and SLIC superpixels grouped by k-means on their
mean Lab colours (4 groups). Python's time on one thread, fitted against
the number of pixels from 481×321 up, gives the growth exponent; Python's
3 chains on 3 threads against 1 thread give the speed-up of the chains.
The same call with one chain of one sweep, on one thread, parts the time
of a call at the peers' sizes into its preparation and its sampling.
The child's peak resident memory is read from the kernel when it is
reaped (wait4), so nothing of another call or of this process counts in
it; it is measured at 2000×1500.
"""

import argparse
import os
import sys

import numpy as np
import scipy.io
import skimage.io
import skimage.transform

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIZES = [(240, 160), (481, 321), (960, 640), (1920, 1280)]
PEER_SIZES = [(481, 321), (1920, 1280)]
GROWTH_FROM = (481, 321)
LARGE = (2000, 1500)
SINGLE_CALL = {(1920, 1280), LARGE}
RATIO_TARGET = 1.2
PEER_ONE_THREAD_TARGET = 1.0
PEER_ALL_CORES_TARGET = 0.5
GROWTH_TARGET = 1.15
CHAINS_TARGET = 2.4
MEMORY_TARGET_MIB = 1024

PYTHON_CHILD = r"""
import sys, time
import numpy as np
import topicseg

def resident():
    with open("/proc/self/status") as lines:
        for line in lines:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])

photo = np.load(sys.argv[1])
warm_up, timed, threads = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
options = dict(log=False, threads=threads or None)
if sys.argv[5:] == ["unsampled"]:
    # Everything of the call but its sweeps: one chain of one sweep.
    options.update(chains=1, schedule=(1,))
baseline = resident()
for _ in range(warm_up):
    topicseg.segment(photo, **options)
best = float("inf")
for _ in range(timed):
    start = time.perf_counter()
    topicseg.segment(photo, **options)
    best = min(best, time.perf_counter() - start)
print(baseline, best)
"""

PEER_CHILD = r"""
import sys, time
import numpy as np
import skimage.color
import skimage.segmentation
import sklearn.cluster

def slic_kmeans(photo):
    sites = skimage.segmentation.slic(photo, n_segments=1000, compactness=10,
                                      start_label=0)
    lab = skimage.color.rgb2lab(photo).reshape(-1, 3)
    counts = np.bincount(sites.ravel())
    means = np.stack([np.bincount(sites.ravel(), lab[:, c]) / counts
                      for c in range(3)], axis=1)
    groups = sklearn.cluster.KMeans(4, n_init=1, random_state=1).fit_predict(means)
    return groups[sites]

def felzenszwalb(photo):
    return skimage.segmentation.felzenszwalb(photo, scale=400)

photo = np.load(sys.argv[1])
times = []
for peer in (felzenszwalb, slic_kmeans):
    peer(photo)
    start = time.perf_counter()
    peer(photo)
    times.append(time.perf_counter() - start)
print(*times)
"""


def photo(width, height):
    coffee = skimage.io.imread(os.path.join(ROOT, "data", "coffee.png"))[:, :, :3]
    resized = skimage.transform.resize(coffee, (height, width), order=1,
                                       anti_aliasing=True, preserve_range=True)
    return np.clip(np.rint(resized), 0, 255).astype(np.uint8)


def run_and_reap(command, environment):
    """The child's last output line, split, and its peak resident memory in
    KiB, from the rusage of that one child."""
    read_out, write_out = os.pipe()
    read_err, write_err = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.dup2(write_out, 1)
        os.dup2(write_err, 2)
        os.close(read_out)
        os.close(read_err)
        try:
            os.execvpe(command[0], command, environment)
        finally:
            os._exit(127)
    os.close(write_out)
    os.close(write_err)
    with os.fdopen(read_err) as err_file, os.fdopen(read_out) as out_file:
        out = out_file.read()
        err = err_file.read()
    _, status, usage = os.wait4(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.stderr.write(err)
        raise RuntimeError(f"{command[0]} failed: {' '.join(command[:4])} ...")
    lines = [line for line in out.splitlines() if line.strip()]
    return lines[-1].split(), usage.ru_maxrss


def one_thread(environment):
    """The environment of a child whose libraries and plug-ins use one
    thread each."""
    single = dict(environment, TOPICSEG_THREADS="1")
    for name in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
        single[name] = "1"
    return single


def growth_exponent(rows):
    """The slope of log(seconds) against log(pixels), least squares, over
    the sizes from GROWTH_FROM up."""
    points = [(np.log(w * h), np.log(py_s)) for (w, h), py_s in rows
              if w * h >= GROWTH_FROM[0] * GROWTH_FROM[1]]
    x, y = np.array(points).T
    return float(np.polyfit(x, y, 1)[0])


class Targets:
    def __init__(self):
        self.met = self.total = 0

    def check(self, ok):
        self.met += bool(ok)
        self.total += 1
        return "met" if ok else "NOT met"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--build", required=True)
    parser.add_argument("--work", required=True)
    arguments = parser.parse_args()
    sizes = SIZES[:2] if arguments.quick else SIZES

    environment = dict(os.environ)
    site = os.path.join(arguments.build, "python", "site")
    environment["PYTHONPATH"] = site + (
        ":" + environment["PYTHONPATH"] if environment.get("PYTHONPATH") else "")
    environment.pop("TOPICSEG_THREADS", None)
    single = one_thread(environment)
    octave = ["octave-cli", "--no-history", "--no-init-file", "--no-window-system",
              "--quiet", os.path.join(ROOT, "bench", "segment_octave.m"),
              os.path.join(ROOT, "toolbox"), os.path.join(arguments.build, "mex")]
    python = ["/usr/bin/python3", "-P", "-c", PYTHON_CHILD]
    peers = ["/usr/bin/python3", "-P", "-c", PEER_CHILD]

    def photo_files(width, height):
        image = photo(width, height)
        npy = os.path.join(arguments.work, f"photo_{width}x{height}.npy")
        mat = os.path.join(arguments.work, f"photo_{width}x{height}.mat")
        np.save(npy, image)
        scipy.io.savemat(mat, {"photo": image})
        return npy, mat

    def seconds(command, env):
        (_, value), _ = run_and_reap(command, env)
        return float(value)

    rows = []
    for width, height in sizes:
        npy, mat = photo_files(width, height)
        calls = ["0", "1"] if (width, height) in SINGLE_CALL else ["1", "2"]
        print(f"== {width}×{height}", file=sys.stderr, flush=True)
        row = {
            "size": (width, height),
            "py1": seconds(python + [npy, *calls, "1"], single),
            "py": seconds(python + [npy, *calls, "0"], environment),
            "oct1": seconds(octave + [mat, *calls], single),
            "oct": seconds(octave + [mat, *calls], environment),
        }
        if (width, height) in PEER_SIZES:
            (felz, slic), _ = run_and_reap(peers + [npy], single)
            row["felz"], row["slic"] = float(felz), float(slic)
            row["unsampled1"] = seconds(python + [npy, *calls, "1", "unsampled"], single)
        rows.append(row)

    targets = Targets()
    print("one default segment call (3 chains) per host, data/coffee.png resized, uint8; "
          "seconds on 1 thread / on all cores; peers on 1 thread")
    print(f"{'size':>11}{'Py 1':>8}{'Py all':>8}{'Oct 1':>8}{'Oct all':>8}"
          f"{'Oct/Py':>8}{'felz':>8}{'SLIC+km':>9}{'Py1/felz':>10}{'Pyall/felz':>11}")
    verdicts = []
    for row in rows:
        width, height = row["size"]
        ratio = max(row["oct1"] / row["py1"], row["oct"] / row["py"])
        verdicts.append(f"Octave/Python at {width}×{height} <= {RATIO_TARGET}: "
                        + targets.check(ratio <= RATIO_TARGET))
        peer_text = ""
        if "felz" in row:
            one, every = row["py1"] / row["felz"], row["py"] / row["felz"]
            peer_text = (f"{row['felz']:>8.2f}{row['slic']:>9.2f}{one:>10.2f}{every:>11.2f}")
            sampling = max(row["py1"] - row["unsampled1"], 0.0)
            verdicts.append(f"Python 1 thread at {width}×{height} <= "
                            f"{PEER_ONE_THREAD_TARGET} felzenszwalb: "
                            + targets.check(one <= PEER_ONE_THREAD_TARGET)
                            + f" (sampling {sampling:.2f} s = "
                            f"{sampling / row['felz']:.2f}× felzenszwalb, the rest "
                            f"{row['unsampled1']:.2f} s = "
                            f"{row['unsampled1'] / row['felz']:.2f}×)")
            verdicts.append(f"Python all cores at {width}×{height} <= "
                            f"{PEER_ALL_CORES_TARGET} felzenszwalb: "
                            + targets.check(every <= PEER_ALL_CORES_TARGET))
        print(f"{f'{width}×{height}':>11}{row['py1']:>8.2f}{row['py']:>8.2f}"
              f"{row['oct1']:>8.2f}{row['oct']:>8.2f}{ratio:>8.2f}{peer_text}")

    grown = [(row["size"], row["py1"]) for row in rows]
    if sum(w * h >= GROWTH_FROM[0] * GROWTH_FROM[1] for (w, h), _ in grown) >= 2:
        exponent = growth_exponent(grown)
        verdicts.append(f"growth of Python's time (1 thread) from {GROWTH_FROM[0]}×"
                        f"{GROWTH_FROM[1]}: pixels^{exponent:.2f} <= {GROWTH_TARGET}: "
                        + targets.check(exponent <= GROWTH_TARGET))

    npy, mat = photo_files(*GROWTH_FROM)
    chain_one = seconds(python + [npy, "1", "2", "1"], single)
    chain_three = seconds(python + [npy, "1", "2", "3"], environment)
    speedup = chain_one / chain_three
    verdicts.append(f"3 chains at {GROWTH_FROM[0]}×{GROWTH_FROM[1]} on 3 threads: "
                    f"{speedup:.2f}× 1 thread >= {CHAINS_TARGET}: "
                    + targets.check(speedup >= CHAINS_TARGET))

    if not arguments.quick:
        npy, mat = photo_files(*LARGE)
        print(f"== {LARGE[0]}×{LARGE[1]}: peak memory", file=sys.stderr, flush=True)
        for host, command in (("Python", python + [npy, "0", "1", "0"]),
                              ("Octave", octave + [mat, "0", "1"])):
            (base, _), peak = run_and_reap(command, environment)
            peak_mib = peak / 1024
            verdicts.append(f"{host} peak at {LARGE[0]}×{LARGE[1]}: {peak_mib:.0f} MiB "
                            f"(base {int(base) / 1024:.0f}) <= {MEMORY_TARGET_MIB} MiB: "
                            + targets.check(peak_mib <= MEMORY_TARGET_MIB))
    for verdict in verdicts:
        print(verdict)
    print("(Oct/Py: the larger of the two ratios; base: the child's resident memory "
          "before its first call; peak: its high-water mark)")
    print(f"segment: {targets.met} of {targets.total} targets met")


if __name__ == "__main__":
    main()
