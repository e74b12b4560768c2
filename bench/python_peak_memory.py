#!/usr/bin/python3
"""Peak memory of one dense sample_image call from Python, beside the
affinity matrix A it samples:

    bench/python_peak_memory.py [N] [--site DIR]

Each case runs in a fresh process, which builds A without temporaries of
its size, resets the kernel's high-water mark of its resident memory
(/proc/self/clear_refs) after returning its free heap to the system,
makes the call, and reads the mark back
(VmHWM). The figure is the call's growth above the memory held before it,
A included, as a share of A's own size. A Fortran-ordered float64 A is read
in place (target: at most 10 % of A); a C-ordered one is copied once
(about 100 %, shown for comparison). DIR defaults to build/python/site,
where the CMake build installs the package; without it, the installed
package is used.
"""

import argparse
import os
import subprocess
import sys

CHILD = r"""
import ctypes
import sys
import numpy as np
import topicseg

n, order = int(sys.argv[1]), sys.argv[2]

def status(field):
    with open("/proc/self/status") as lines:
        for line in lines:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024

# Column blocks of A filled in place: no temporary near A's size.
A = np.empty((n, n), order=order)
rng = np.random.default_rng(1)
for start in range(0, n, 256):
    block = rng.random((n, min(256, n - start)))
    A[:, start:start + block.shape[1]] = 0.01 + block
topicseg.sample_image(A[:2, :2].copy(), n_topics=2, schedule=[1], seed=1, log=False)
del block
# Free heap goes back to the system, so that the call cannot hide its own
# allocations in memory the process already holds.
ctypes.CDLL("libc.so.6").malloc_trim(0)

with open("/proc/self/clear_refs", "w") as clear:
    clear.write("5")
before = status("VmRSS")
result = topicseg.sample_image(A, n_topics=5, schedule=[1, 1], seed=1, log=False)
peak = status("VmHWM")
print(A.nbytes, before, peak)
"""


def measure(n, order, environment):
    child = subprocess.run([sys.executable, "-c", CHILD, str(n), order],
                           capture_output=True, text=True, env=environment,
                           check=True)
    return [int(value) for value in child.stdout.split()]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("n", nargs="?", type=int, default=8000)
    parser.add_argument("--site", default=os.path.join(
        os.path.dirname(__file__), "..", "build", "python", "site"))
    arguments = parser.parse_args()
    environment = dict(os.environ)
    if os.path.isdir(arguments.site):
        environment["PYTHONPATH"] = os.path.abspath(arguments.site)

    mib = 1024.0 ** 2
    print(f"dense sample_image, N = {arguments.n}, K = 5, two samples")
    print(f"{'A layout':<18}{'A (MiB)':>10}{'before (MiB)':>14}{'peak (MiB)':>12}"
          f"{'call (MiB)':>12}{'call / A':>10}{'target':>10}  result")
    for order, name, target in (("F", "Fortran order", 0.10),
                                ("C", "C order (copied)", None)):
        size, before, peak = measure(arguments.n, order, environment)
        share = (peak - before) / size
        verdict = "" if target is None else ("met" if share <= target else "NOT met")
        target_text = "-" if target is None else f"<= {target:.0%}"
        print(f"{name:<18}{size / mib:>10.1f}{before / mib:>14.1f}{peak / mib:>12.1f}"
              f"{(peak - before) / mib:>12.2f}{share:>10.2%}{target_text:>10}  {verdict}")


if __name__ == "__main__":
    main()
