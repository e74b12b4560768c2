// neighbour_affinity's output step (dense N = 4000, k = 10, outputs 1-2)
// with one thread and with T, on outputs already allocated and touched, so
// that only the computing of the entries is timed. Beside it, the two
// floors of its time on T threads that the machine sets in the same run:
// the memory traffic of the step alone, and the step's own arithmetic at
// the pace T threads keep on matrices small enough for their own caches.
#include <cmath>
#include <memory>
#include <vector>

#include "gateways/zel_worker_pool.h"
#include "base/standalone_mx.h"
#include "targets_common.h"
#include "tools/neighbour_affinity_kernels.h"

using namespace zel_bench;

namespace {

// The distances, the scales and the two outputs of n random points.
struct Affinities {
  explicit Affinities(size_t n, uint64_t seed)
      : n(n), d(n * n), s(n * n), w(n * n), scales(n) {
    Random random(seed);
    std::vector<double> x(n), y(n);
    for (size_t i = 0; i < n; ++i) x[i] = random.Uniform(), y[i] = random.Uniform();
    for (size_t c = 0; c < n; ++c)
      for (size_t r = 0; r < n; ++r) d[c * n + r] = std::hypot(x[r] - x[c], y[r] - y[c]);
    distances.n = n;
    distances.values = d.data();
    out.of[zel_affinity::kScaled] = s.data();
    out.of[zel_affinity::kAffinity] = w.data();
  }
  void Scales(zel::WorkerPool& pool) {
    zel_affinity::ComputeDenseScales(distances, 10, scales.data(), pool, context);
  }
  void Outputs(zel::WorkerPool& pool) {
    zel_affinity::WriteDenseOutputs(distances, scales.data(), out, pool, context);
  }

  size_t n;
  std::vector<double> d, s, w, scales;
  zel_affinity::DistanceMatrix distances;
  zel_affinity::OutputValues out;
  const zel::CallContext context;
};

// The time T threads would take for the step's `entries` entries if each
// computed them at the pace it computes a matrix of its own that fits its
// cache: the floor the arithmetic sets on the cores this run had. The
// copies' rounds are taken by whichever thread is free.
double ArithmeticFloor(unsigned threads, size_t entries, int repeats) {
  const size_t n = 160;  // three n x n matrices in well under a core's cache
  std::vector<std::unique_ptr<Affinities>> copies;
  zel::WorkerPool alone(1);
  for (unsigned t = 0; t < threads; ++t) {
    copies.push_back(std::make_unique<Affinities>(n, 11 + t));
    copies.back()->Scales(alone);
  }
  const size_t rounds = 100 * threads;
  const double seconds = FastestShared(threads, rounds, repeats, [&](unsigned t, size_t) {
    zel::WorkerPool own(1);
    copies[t]->Outputs(own);
  });
  return seconds * static_cast<double>(entries) / static_cast<double>(rounds * n * n);
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = Quick(argc, argv);
  const unsigned threads = UsableCores();
  Affinities big(4000, 5);
  const int repeats = quick ? 2 : 4;
  auto timeWith = [&](unsigned count) {
    zel::WorkerPool pool(count);
    big.Scales(pool);
    return Fastest(repeats, [&] { big.Outputs(pool); });
  };
  const double one = timeWith(1);
  const std::vector<double> first = big.w;
  const double many = timeWith(threads);
  if (big.w != first) {
    std::fprintf(stderr, "the thread count changed the affinities\n");
    return 1;
  }
  // The same memory traffic without the arithmetic (read D, write two
  // outputs), in blocks of columns taken by whichever thread is free: the
  // floor the memory sets.
  const size_t block = 4 * big.n;
  const double traffic =
      FastestShared(threads, big.d.size() / block, repeats, [&](unsigned, size_t item) {
        for (size_t i = item * block; i < (item + 1) * block; ++i) {
          big.s[i] = big.d[i] * 0.5;
          big.w[i] = big.d[i] * 0.25;
        }
      });
  Figure("affinity.threads", threads);
  Figure("affinity.memory_floor", traffic);
  Figure("affinity.arithmetic_floor",
         ArithmeticFloor(threads, big.d.size(), repeats + 2));
  Figure("affinity.output.one", one);
  Figure("affinity.output.many", many);
  return 0;
}
