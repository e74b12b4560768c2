// neighbour_affinity on a dense N = 4000 distance matrix, against the same
// computation with a full sort of every column done here as the reference
// figure. Both run in one program so that they are measured alike.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/standalone_mx_testing.h"

// The plug-in's own full sort, used by the reference.
void mysort(double* values, int count);

namespace {

constexpr mwSize kSites = 4000;
constexpr double kNeighbour = 7;
constexpr double kFloor = 0.004;

// Distances between points on a line with a fixed pseudo-random layout,
// so that columns are neither sorted nor constant.
const std::vector<double>& Distances() {
  static const std::vector<double> values = [] {
    std::vector<double> position(kSites);
    uint64_t state = 88172645463325252ull;
    for (double& p : position) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      p = static_cast<double>(state >> 11) / 9007199254740992.0;
    }
    std::vector<double> d(static_cast<size_t>(kSites) * kSites);
    for (mwSize c = 0; c < kSites; ++c)
      for (mwSize r = 0; r < kSites; ++r)
        d[static_cast<size_t>(c) * kSites + r] = std::fabs(position[r] - position[c]);
    return d;
  }();
  return values;
}

std::vector<mxArray*> PluginInputs() {
  return {zel_standalone::DenseMatrix(kSites, kSites, Distances()),
          zel_standalone::Scalar(kNeighbour)};
}

void BM_Plugin(benchmark::State& state) {
  const int outputs = static_cast<int>(state.range(0));
  std::vector<mxArray*> inputs = PluginInputs();
  std::unique_ptr<zel_standalone::Call> call;
  for (auto _ : state) {
    call = std::make_unique<zel_standalone::Call>(outputs, inputs);
    if (call->failed()) state.SkipWithError(call->error().c_str());
    benchmark::DoNotOptimize(call->output(0));
    // Freeing the outputs and building the next inputs are not the call.
    state.PauseTiming();
    call.reset();
    inputs = PluginInputs();
    state.ResumeTiming();
  }
  for (mxArray* input : inputs) mxDestroyArray(input);
}

// The straightforward form: every column fully sorted, then the same
// entry formulas, writing into copies of the input as the plug-in does.
void FullSortReference(const mxArray* input, int outputs, std::vector<mxArray*>& out) {
  const size_t n = static_cast<size_t>(kSites);
  const double* d = mxGetPr(input);
  std::vector<double> sigma(n);
  std::vector<double> column(n);
  for (size_t c = 0; c < n; ++c) {
    std::copy(d + c * n, d + (c + 1) * n, column.begin());
    mysort(column.data(), static_cast<int>(n));
    sigma[c] = column[static_cast<size_t>(kNeighbour)];
  }
  double* of[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  for (int i = 0; i < outputs; ++i) {
    out[i] = mxDuplicateArray(input);
    of[i] = mxGetPr(out[i]);
  }
  for (size_t c = 0; c < n; ++c)
    for (size_t r = 0; r < n; ++r) {
      const size_t at = c * n + r;
      double s = std::sqrt(sigma[r] * sigma[c]);
      if (kFloor > s) s = kFloor;
      double t = std::sqrt(sigma[r] * sigma[r]);
      if (kFloor > t) t = kFloor;
      of[0][at] = d[at] / s;
      if (of[1]) of[1][at] = std::exp(-(d[at] / s));
      if (of[2]) of[2][at] = s;
      if (of[3]) of[3][at] = std::exp(-d[at] / t) / std::sqrt(t);
      if (of[4]) of[4][at] = t;
    }
}

void BM_FullSortReference(benchmark::State& state) {
  const int outputs = static_cast<int>(state.range(0));
  mxArray* input = zel_standalone::DenseMatrix(kSites, kSites, Distances());
  for (auto _ : state) {
    std::vector<mxArray*> out(5, nullptr);
    FullSortReference(input, outputs, out);
    benchmark::DoNotOptimize(out[0]);
    state.PauseTiming();
    for (mxArray* array : out) mxDestroyArray(array);
    state.ResumeTiming();
  }
  mxDestroyArray(input);
}

// The figures mean something only if both compute the same thing.
void BM_SameResult(benchmark::State& state) {
  const int outputs = 5;
  std::vector<mxArray*> inputs = PluginInputs();
  std::vector<mxArray*> reference(5, nullptr);
  FullSortReference(inputs[0], outputs, reference);
  zel_standalone::Call call(outputs, inputs);
  bool same = !call.failed();
  for (int i = 0; same && i < outputs; ++i)
    same = zel_standalone::Values(call.output(i)) == zel_standalone::Values(reference[i]);
  for (mxArray* array : reference) mxDestroyArray(array);
  for (auto _ : state) {
  }
  if (!same) state.SkipWithError("plug-in and full-sort reference differ");
}

}  // namespace

BENCHMARK(BM_SameResult)->Iterations(1);
BENCHMARK(BM_Plugin)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullSortReference)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
