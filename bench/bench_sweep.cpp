// Cost of one Gibbs sweep over dense and sparse affinities, next to a plain
// sequential read of the same matrix: the sweep's bytes per second against
// the memory's.
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/standalone_mx_testing.h"
#include "sampler/zel_sampler.h"

namespace {

const unsigned kTopics = 8;
const unsigned kStoredPerColumn = 30;

struct ArrayDeleter {
  void operator()(mxArray* array) const { mxDestroyArray(array); }
};
typedef std::unique_ptr<mxArray, ArrayDeleter> ArrayPtr;

// Symmetric, column-major; with `stored` > 0 about that many non-zero
// entries per column, otherwise every entry non-zero.
std::vector<double> RandomAffinity(unsigned n, unsigned stored) {
  std::mt19937 engine(12345);
  std::uniform_real_distribution<double> value(0.01, 1.0);
  std::vector<double> A(static_cast<size_t>(n) * n, 0.0);
  if (stored == 0) {
    for (unsigned c = 0; c < n; ++c)
      for (unsigned r = c; r < n; ++r)
        A[static_cast<size_t>(c) * n + r] = A[static_cast<size_t>(r) * n + c] =
            value(engine);
    return A;
  }
  std::uniform_int_distribution<unsigned> row(0, n - 1);
  for (unsigned c = 0; c < n; ++c)
    for (unsigned t = 0; t < stored / 2; ++t) {
      const unsigned r = row(engine);
      A[static_cast<size_t>(c) * n + r] = A[static_cast<size_t>(r) * n + c] =
          value(engine);
    }
  return A;
}

mxArray* MakeAffinity(unsigned n, bool sparse) {
  const std::vector<double> A = RandomAffinity(n, sparse ? kStoredPerColumn : 0);
  return sparse ? zel_standalone::SparseFromDense(n, n, A)
                : zel_standalone::DenseMatrix(n, n, A);
}

// Bytes of affinity data one sweep reads: every value once.
int64_t AffinityBytes(const mxArray* A) {
  const size_t values = zel_standalone::Values(A).size();
  return static_cast<int64_t>(values * sizeof(double));
}

void SetUpSampler(ZelSamplerType& s, const mxArray* A) {
  const std::vector<double> alpha(kTopics, 1.0);
  s.SetSeed(2024);
  s.SetPriorHyperParameters(alpha.data(), kTopics);
  s.SetAffinityMatrix(A);
  s.SetInitialState(nullptr, 0);
}

void Sweep(benchmark::State& state, bool sparse) {
  const unsigned n = static_cast<unsigned>(state.range(0));
  ArrayPtr A(MakeAffinity(n, sparse));
  ZelSamplerType sampler;
  SetUpSampler(sampler, A.get());
  for (auto _ : state) {
    sampler.Run();
    benchmark::DoNotOptimize(sampler.labels.data());
  }
  state.SetBytesProcessed(state.iterations() * AffinityBytes(A.get()));
}

// The same values read once, front to back, as a bound on the sweep.
void SequentialRead(benchmark::State& state, bool sparse) {
  const unsigned n = static_cast<unsigned>(state.range(0));
  ArrayPtr A(MakeAffinity(n, sparse));
  const double* values = mxGetPr(A.get());
  const size_t count = zel_standalone::Values(A.get()).size();
  for (auto _ : state) {
    double sum = 0.0;
    for (size_t t = 0; t < count; ++t) sum += values[t];
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * AffinityBytes(A.get()));
}

void BM_DenseSweep(benchmark::State& state) { Sweep(state, false); }
void BM_DenseSequentialRead(benchmark::State& state) { SequentialRead(state, false); }
void BM_SparseSweep(benchmark::State& state) { Sweep(state, true); }
void BM_SparseSequentialRead(benchmark::State& state) { SequentialRead(state, true); }

BENCHMARK(BM_DenseSweep)->Arg(2000)->Arg(4000);
BENCHMARK(BM_DenseSequentialRead)->Arg(2000)->Arg(4000);
BENCHMARK(BM_SparseSweep)->Arg(2000)->Arg(4000);
BENCHMARK(BM_SparseSequentialRead)->Arg(2000)->Arg(4000);

}  // namespace

BENCHMARK_MAIN();
