"""Turns the figures the benchmark programs printed ("name value" lines)
into bench/run's table: for each case its figure, the reference measured
in the same run, their ratio, the target and whether it is met; under some
targets, what bounds the figure, measured in the same run, and whether the
target lies beyond that limit; the last line counts the targets met.
    /usr/bin/python3 table.py FIGURES_FILE"""
import sys


def read_figures(path):
    figures = {}
    with open(path) as lines:
        for line in lines:
            parts = line.split()
            if len(parts) == 2:
                try:
                    figures[parts[0]] = float(parts[1])
                except ValueError:
                    pass
    return figures


def ms(seconds):
    return "%.2f ms" % (seconds * 1e3)


class Table:
    def __init__(self, figures):
        self.figures = figures
        self.rows = []
        self.missing = []

    def get(self, *names):
        values = [self.figures.get(name) for name in names]
        for name, value in zip(names, values):
            if value is None:
                self.missing.append(name)
        return None if None in values else values

    def time_ratio(self, case, figure, reference, label, bound):
        """figure / reference, both times; met when at most `bound`."""
        values = self.get(figure, reference)
        if values is None:
            return
        ratio = values[0] / values[1]
        self.rows.append((case, ms(values[0]), "%s %s" % (label, ms(values[1])),
                          "%.2f" % ratio, "<= %.2f" % bound, ratio <= bound))

    def at_least(self, case, figure_text, reference_text, ratio, bound, bound_text=None):
        self.rows.append((case, figure_text, reference_text, "%.2f" % ratio,
                          ">= " + (bound_text or "%.2f" % bound), ratio >= bound))

    def limit(self, what, figure_text, reference_text, ratio, bound, at_most):
        """A same-run measurement of what bounds the figure of the row
        above, not a target: a ratio that must stay at most `bound` is
        beyond reach when its limit is above the bound, a speed-up that must
        reach `bound` when its limit is below it."""
        beyond = ratio > bound if at_most else ratio < bound
        self.rows.append(("  " + what, figure_text, reference_text,
                          "limit: %.2f (same run)" % ratio,
                          "beyond the limit" if beyond else "within the limit", None))

    def note(self, case, figure_text, reference_text, ratio_text):
        self.rows.append((case, figure_text, reference_text, ratio_text, "-", None))

    def print(self):
        header = ("case", "figure", "reference (same run)", "ratio", "target", "met")
        cells = [header] + [row[:5] + ("-" if row[5] is None else ("yes" if row[5] else "NO"),)
                            for row in self.rows]
        widths = [max(len(str(row[i])) for row in cells) for i in range(6)]
        for index, row in enumerate(cells):
            print(" | ".join(str(cell).ljust(width) for cell, width in zip(row, widths)))
            if index == 0:
                print("-+-".join("-" * width for width in widths))
        counted = [row for row in self.rows if row[5] is not None]
        met = sum(1 for row in counted if row[5])
        if self.missing:
            print("missing figures: " + ", ".join(sorted(set(self.missing))))
        print("bench: %d of %d targets met" % (met, len(counted)))


def unavoidable_limit(table, read, read_text, steps, plain, bound):
    """What no form of a sweep can leave out: the values it reads (the loop
    without the scatter) and the per-site steps after the sums; a sweep may
    overlap the two, so the longer one bounds it."""
    values = table.get(read, steps, plain)
    if values:
        read_time, steps_time, plain_time = values
        table.limit("limit: max(%s, per-site steps alone)" % read_text,
                    "%s, %s" % (ms(read_time), ms(steps_time)),
                    "plain %s" % ms(plain_time),
                    max(read_time, steps_time) / plain_time, bound, True)


def dense_rows(table):
    for n, labels, plain_bound, extra in (
            (1000, "random", 0.7, ("chain", 1.0)),
            (1000, "runs", 0.7, ("chain", 1.0)),
            (4000, "random", 1.0, ("stream", 2.2)),
            (4000, "runs", 1.0, ("stream", 2.5))):
        for K in (5, 10):
            case = "dense sweep N=%d K=%d %s labels" % (n, K, labels)
            name = "dense.N%d.K%d.%s" % (n, K, labels)
            table.time_ratio(case, name + ".fast", name + ".plain", "plain scatter", plain_bound)
            if (n, labels, K) == (1000, "random", 10):
                unavoidable_limit(table, "dense.N1000.stream", "read A once",
                                  "dense.N1000.K10.steps", name + ".plain", plain_bound)
            reference, bound = extra
            label = "ordered add chain" if reference == "chain" else "streaming read"
            table.time_ratio(case, name + ".fast", "dense.N%d.%s" % (n, reference), label, bound)
    for n in (1000, 4000):
        name = "dense.N%d.K50.random" % n
        table.time_ratio("dense sweep N=%d K=50" % n, name + ".fast", name + ".plain",
                         "plain scatter", 0.95)


def sparse_rows(table):
    for stored in (10, 50):
        for K, bound in ((10, 0.9), (50, 0.75)):
            name = "sparse.N100000.S%d.K%d" % (stored, K)
            table.time_ratio("sparse sweep N=100000 %d stored/column K=%d" % (stored, K),
                             name + ".fast", name + ".plain", "plain form", bound)
            if K == 10:
                unavoidable_limit(table, "sparse.N100000.S%d.read" % stored,
                                  "read values with their labels",
                                  "sparse.N100000.K10.steps", name + ".plain", bound)
    values = table.get("sparse.N100000.S50.K10.fast", "sparse.N100000.S10.K10.fast")
    if values:
        per50, per10 = values[0] / 50, values[1] / 10
        table.rows.append(("sparse sweep: time per stored entry, 50 vs 10 per column (K=10)",
                           "%.2f ns" % (per50 * 1e9 / 1e5), "%.2f ns" % (per10 * 1e9 / 1e5),
                           "%.2f" % (per50 / per10), "<= 1.00 (grows with entries)",
                           per50 / per10 <= 1.0))


def words_rows(table):
    for K, bound in ((10, 5.0), (50, 8.0)):
        values = table.get("lda.K%d.words_per_second" % K, "peer.lda.K%d.words_per_second" % K)
        if values:
            table.at_least("words-only build, 200 docs x 1000 words, V=500, K=%d" % K,
                           "%.2f Mwords/s" % (values[0] / 1e6),
                           "npm lda %.2f Mwords/s" % (values[1] / 1e6),
                           values[0] / values[1], bound)
    table.time_ratio("words-only call of 200000 tokens: outside the sweeps (K=10)",
                     "lda.K10.outside", "lda.K10.sweep", "one sweep", 1.0)
    values = table.get("lda.K10.unavoidable", "lda.K10.sweep")
    if values:
        table.limit("limit: its unavoidable part alone (seeds, first labels, table,"
                    " lgamma terms, dump, labels back)", ms(values[0]),
                    "one sweep %s" % ms(values[1]),
                    values[0] / values[1], 1.0, True)


def affinity_rows(table):
    table.time_ratio("neighbour_affinity N=4000 k=10, outputs 1-2, 1 thread, from Octave",
                     "octave.affinity", "numpy.affinity", "numpy", 0.3)
    values = table.get("octave.return_two_outputs", "numpy.affinity")
    if values:
        table.limit("limit: Octave's own handing back of two N x N outputs",
                    ms(values[0]), "numpy %s" % ms(values[1]), values[0] / values[1],
                    0.3, True)
    values = table.get("affinity.threads", "affinity.output.one", "affinity.output.many")
    if values:
        threads, one, many = values
        bound = 0.7 * threads
        table.at_least("neighbour_affinity output step, %d threads" % threads,
                       "%s" % ms(many), "1 thread %s" % ms(one), one / many, bound,
                       "0.7*T = %.2f" % bound)
        floors = table.get("affinity.memory_floor", "affinity.arithmetic_floor")
        if floors:
            table.limit("limit: 1 thread / max(memory traffic alone, arithmetic at the pace"
                        " of %d threads on cache-sized copies)" % threads,
                        "%s, %s" % (ms(floors[0]), ms(floors[1])), "1 thread %s" % ms(one),
                        one / max(floors), bound, False)


def thread_rows(table):
    values = table.get("images.threads", "images.one", "images.many")
    if values:
        threads, one, many = values
        bound = 0.7 * min(threads, 8)
        table.at_least("zel_sample_images, 8 images without words, %d threads" % threads,
                       ms(many), "1 thread %s" % ms(one), one / many, bound,
                       "0.7*min(T,8) = %.2f" % bound)
        parts = table.get("images.used", "images.no_sweep", "images.sweeps_alone",
                          "images.read_alone")
        if parts:
            used, outside, sweeps, reads = parts
            table.limit("limit: 1 thread / (call without sweeps + max(sweeps alone, reading"
                        " A) on %d threads)" % used,
                        "%s + max(%s, %s)" % (ms(outside), ms(sweeps), ms(reads)),
                        "1 thread %s" % ms(one), one / (outside + max(sweeps, reads)), bound,
                        False)
    if "stretch.one" in table.figures:
        values = table.get("stretch.threads", "stretch.one", "stretch.many")
        threads, one, many = values
        table.note("stretch: one dense image N=10000, topics split over %d threads" % threads,
                   ms(many), "1 thread %s" % ms(one), "%.2f" % (one / many))


def memory_rows(table):
    values = table.get("memory.peak", "memory.A")
    if values:
        peak, size = values
        table.rows.append(("peak memory, dense zel_sample_image N=8000",
                           "%.1f MB" % (peak / 1e6), "A %.1f MB" % (size / 1e6),
                           "%.3f" % (peak / size), "<= 1.100", peak / size <= 1.1))


def main():
    table = Table(read_figures(sys.argv[1]))
    dense_rows(table)
    sparse_rows(table)
    words_rows(table)
    affinity_rows(table)
    thread_rows(table)
    memory_rows(table)
    table.print()


main()
