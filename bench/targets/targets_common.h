// What the benchmark programs behind bench/run share: timing, the lines
// they print, and the affinity matrices they sweep. Each program prints
// one line per figure, "name seconds" (or another unit the name says);
// bench/table.py turns them into the table with the targets.
#ifndef ZEL_BENCH_TARGETS_TARGETS_COMMON_H
#define ZEL_BENCH_TARGETS_TARGETS_COMMON_H

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace zel_bench {

// The cores this process may run on (taskset included): the T of the
// thread targets, as the plug-ins count them by default.
inline unsigned UsableCores() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)));
  return 1;
}

inline double Now() {
  return std::chrono::duration<double>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// --quick: fewer repetitions and smaller problems where the figure allows.
inline bool Quick(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--quick") == 0) return true;
  return false;
}

// The fastest of `repeats` runs of `body`, in seconds.
template <typename Body>
double Fastest(int repeats, Body body) {
  double best = 1e300;
  for (int r = 0; r < repeats; ++r) {
    const double start = Now();
    body();
    best = std::min(best, Now() - start);
  }
  return best;
}

// The time of body(), which makes a plug-in call; a failed call ends the
// program with its message.
template <typename MakeCall>
double TimedCall(MakeCall body) {
  const double start = Now();
  const auto call = body();
  const double seconds = Now() - start;
  if (call->failed()) {
    std::fprintf(stderr, "%s\n", call->error().c_str());
    std::exit(1);
  }
  return seconds;
}

// The fastest of `repeats` runs of body(t, item) for item 0..items-1 on
// `threads` threads, each thread taking the next item when it is free (as
// the plug-ins' pools hand out their blocks), so that a core another
// process holds for a while slows only what it would have done.
template <typename Body>
double FastestShared(unsigned threads, size_t items, int repeats, Body body) {
  return Fastest(repeats, [&] {
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
      workers.emplace_back([&, t] {
        for (size_t item = next++; item < items; item = next++) body(t, item);
      });
    for (std::thread& worker : workers) worker.join();
  });
}

// Where timed loops leave their results, so that they are computed.
inline volatile double loopSink;

inline void Figure(const std::string& name, double value) {
  std::printf("%s %.9g\n", name.c_str(), value);
  std::fflush(stdout);
}

// A reproducible xorshift source.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint64_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  double Uniform() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }
  unsigned Below(unsigned limit) { return static_cast<unsigned>(Next() % limit); }

 private:
  uint64_t state_;
};

// Column-major N x N affinities. Random: every entry uniform in (0.01, 1),
// so the sampled labels stay scattered at random. Blocks: strong affinity
// within blocks of `run` consecutive sites and weak elsewhere, so the
// labels stay in runs of that length.
inline void FillAffinity(double* A, size_t n, unsigned run, uint64_t seed) {
  Random random(seed);
  for (size_t c = 0; c < n; ++c)
    for (size_t r = 0; r < n; ++r) {
      double& value = A[c * n + r];
      if (run == 0)
        value = 0.01 + 0.99 * random.Uniform();
      else
        value = r / run == c / run ? 1.0 : 0.001 * (1 + random.Uniform());
    }
}

// Initial labels 1..K, at random or in runs of `run` sites.
inline std::vector<double> InitialLabels(size_t n, unsigned K, unsigned run,
                                         uint64_t seed) {
  Random random(seed);
  std::vector<double> labels(n);
  double label = 1;
  for (size_t i = 0; i < n; ++i) {
    if (run == 0 || i % run == 0) label = 1 + random.Below(K);
    labels[i] = label;
  }
  return labels;
}

}  // namespace zel_bench

#endif
