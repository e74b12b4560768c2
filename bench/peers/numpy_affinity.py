"""numpy's neighbour_affinity, outputs 1 and 2, on the benchmark's points:
np.partition for each site's scale, then the pair scales, d/s and exp.
    /usr/bin/python3 numpy_affinity.py POINTS K REPEATS
Prints the fastest time of REPEATS runs."""
import sys
import time

import numpy as np


def affinity(d, k):
    # d is symmetric: partitioning its rows gives each column's scale, on
    # contiguous memory.
    sigma = np.partition(d, k, axis=1)[:, k]
    s = np.sqrt(np.outer(sigma, sigma))
    np.maximum(s, 0.004, out=s)
    scaled = d / s
    return scaled, np.exp(-scaled)


def main():
    points = np.loadtxt(sys.argv[1])
    k, repeats = int(sys.argv[2]), int(sys.argv[3])
    dx = points[:, 0][:, None] - points[:, 0][None, :]
    dy = points[:, 1][:, None] - points[:, 1][None, :]
    d = np.sqrt(dx * dx + dy * dy)
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        affinity(d, k)
        best = min(best, time.perf_counter() - start)
    print("numpy.affinity %.9g" % best)


main()
