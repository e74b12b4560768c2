// neighbour_affinity's output step (dense N = 4000, k = 10, outputs 1-2)
// with one thread and with T, on outputs already allocated and touched, so
// that only the computing of the entries is timed.
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "gateways/zel_worker_pool.h"
#include "base/standalone_mx.h"
#include "targets_common.h"
#include "tools/neighbour_affinity_kernels.h"

using namespace zel_bench;

int main(int argc, char** argv) {
  const bool quick = Quick(argc, argv);
  const size_t n = 4000;
  const unsigned threads = UsableCores();
  std::vector<double> d(n * n), s(n * n), w(n * n), scales(n);
  Random random(5);
  std::vector<double> x(n), y(n);
  for (size_t i = 0; i < n; ++i) x[i] = random.Uniform(), y[i] = random.Uniform();
  for (size_t c = 0; c < n; ++c)
    for (size_t r = 0; r < n; ++r) d[c * n + r] = std::hypot(x[r] - x[c], y[r] - y[c]);
  zel_affinity::DistanceMatrix distances;
  distances.n = n;
  distances.values = d.data();
  zel_affinity::OutputValues out;
  out.of[zel_affinity::kScaled] = s.data();
  out.of[zel_affinity::kAffinity] = w.data();
  const zel::CallContext context;
  const int repeats = quick ? 2 : 4;
  auto timeWith = [&](unsigned count) {
    zel::WorkerPool pool(count);
    zel_affinity::ComputeDenseScales(distances, 10, scales.data(), pool, context);
    return Fastest(repeats, [&] {
      zel_affinity::WriteDenseOutputs(distances, scales.data(), out, pool, context);
    });
  };
  const double one = timeWith(1);
  const std::vector<double> first = w;
  const double many = timeWith(threads);
  if (w != first) {
    std::fprintf(stderr, "the thread count changed the affinities\n");
    return 1;
  }
  // The same memory traffic without the arithmetic (read D, write two
  // outputs), split over the same threads: the floor the memory sets.
  const double traffic = Fastest(repeats, [&] {
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
      workers.emplace_back([&, t] {
        const size_t begin = d.size() * t / threads, end = d.size() * (t + 1) / threads;
        for (size_t i = begin; i < end; ++i) {
          s[i] = d[i] * 0.5;
          w[i] = d[i] * 0.25;
        }
      });
    for (std::thread& worker : workers) worker.join();
  });
  Figure("affinity.threads", threads);
  Figure("affinity.memory_floor", traffic);
  Figure("affinity.output.one", one);
  Figure("affinity.output.many", many);
  return 0;
}
