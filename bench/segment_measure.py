#!/usr/bin/python3
"""bench/segment's measurements and table (run it through bench/segment,
which builds what it needs):

    segment_measure.py [--quick] --build BUILD --work DIR

For each size one photo is written for both hosts (data/coffee.png
resized, uint8 as imread gives it), then each host segments it in a child
process of its own: one warm-up call and the best of two timed calls, or a
single call at 2000×1500, whose preparation of a large photo is what is
measured there. The child's peak resident memory is read from the kernel
when it is reaped (wait4), so nothing of another call or of this process
counts in it.
"""

import argparse
import os
import subprocess
import sys

import numpy as np
import scipy.io
import skimage.io
import skimage.transform

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIZES = [(240, 160), (481, 321), (960, 640), (2000, 1500)]
LARGE = (2000, 1500)
RATIO_TARGET = 1.2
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
warm_up, timed = int(sys.argv[2]), int(sys.argv[3])
baseline = resident()
for _ in range(warm_up):
    topicseg.segment(photo, log=False)
best = float("inf")
for _ in range(timed):
    start = time.perf_counter()
    topicseg.segment(photo, log=False)
    best = min(best, time.perf_counter() - start)
print(baseline, best)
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
    octave = ["octave-cli", "--no-history", "--no-init-file", "--no-window-system",
              "--quiet", os.path.join(ROOT, "bench", "segment_octave.m"),
              os.path.join(ROOT, "toolbox"), os.path.join(arguments.build, "mex")]
    python = ["/usr/bin/python3", "-P", "-c", PYTHON_CHILD]

    rows = []
    for width, height in sizes:
        image = photo(width, height)
        npy = os.path.join(arguments.work, f"photo_{width}x{height}.npy")
        mat = os.path.join(arguments.work, f"photo_{width}x{height}.mat")
        np.save(npy, image)
        scipy.io.savemat(mat, {"photo": image})
        warm_up, timed = ((0, 1) if (width, height) == LARGE else (1, 2))
        print(f"== {width}×{height}: Python", file=sys.stderr, flush=True)
        (py_base, py_s), py_peak = run_and_reap(
            python + [npy, str(warm_up), str(timed)], environment)
        print(f"== {width}×{height}: Octave", file=sys.stderr, flush=True)
        (oct_base, oct_s), oct_peak = run_and_reap(
            octave + [mat, str(warm_up), str(timed)], environment)
        rows.append((width, height, float(py_s), float(oct_s), int(py_base) / 1024,
                     py_peak / 1024, int(oct_base) / 1024, oct_peak / 1024))

    met = total = 0
    verdicts = []
    print("one default segment call per host (data/coffee.png resized, uint8)")
    print(f"{'size':>11}{'Python s':>10}{'Octave s':>10}{'Oct/Py':>8}{'(<= 1.2)':>10}"
          f"{'Py base':>9}{'Py peak':>9}{'Oct base':>10}{'Oct peak':>10}  MiB")
    for width, height, py_s, oct_s, py_base, py_peak, oct_base, oct_peak in rows:
        ratio = oct_s / py_s
        ratio_ok = ratio <= RATIO_TARGET
        met += ratio_ok
        total += 1
        if (width, height) == LARGE:
            for host, peak in (("Python", py_peak), ("Octave", oct_peak)):
                ok = peak <= MEMORY_TARGET_MIB
                met += ok
                total += 1
                verdicts.append(f"{host} {'met' if ok else 'NOT met'}")
        print(f"{f'{width}×{height}':>11}{py_s:>10.2f}{oct_s:>10.2f}{ratio:>8.2f}"
              f"{'met' if ratio_ok else 'NOT met':>10}{py_base:>9.0f}{py_peak:>9.0f}"
              f"{oct_base:>10.0f}{oct_peak:>10.0f}")
    if verdicts:
        print(f"peak at {LARGE[0]}×{LARGE[1]} <= {MEMORY_TARGET_MIB} MiB: "
              + ", ".join(verdicts))
    print("(base: the child's resident memory before its first call, the "
          "interpreter with the package or toolbox and the photo loaded; "
          "peak: the child's high-water mark)")
    print(f"segment: {met} of {total} targets met")


if __name__ == "__main__":
    main()
