// Big inputs through zel_sample_image in the standalone host (not part of
// CI: it needs about 3.5 GB of memory):
//   - a dense affinity of N = 20000 sites (3.2 GB) runs a sweep, and the
//     peak resident memory of the whole process stays within the size of A
//     plus 10 %, so the plug-in does not copy A;
//   - a sparse affinity of N = 200000 sites runs a sweep.
// Prints what it measured; exits non-zero when a bound is not met.
//   bench/big_inputs.sh   (builds the big_inputs target in build-rel/ and
//                          runs it)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "base/standalone_mx_testing.h"

namespace {

using namespace zel_standalone;

double PeakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024.0;  // ru_maxrss is in KB
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Two halves with strong affinity inside and weak across.
mxArray* DenseBlocks(mwSize n) {
  mxArray* A = mxCreateDoubleMatrix(n, n, mxREAL);
  double* values = mxGetPr(A);
  for (mwSize c = 0; c < n; ++c)
    for (mwSize r = 0; r < n; ++r)
      values[c * n + r] = (r < n / 2) == (c < n / 2) ? 0.9 : 0.1;
  return A;
}

// A band: each site and its two neighbours.
mxArray* SparseBand(mwSize n) {
  mxArray* A = mxCreateSparse(n, n, 3 * n, mxREAL);
  double* pr = mxGetPr(A);
  mwIndex* ir = mxGetIr(A);
  mwIndex* jc = mxGetJc(A);
  mwIndex t = 0;
  for (mwSize c = 0; c < n; ++c) {
    jc[c] = t;
    for (mwSize r = c > 0 ? c - 1 : 0; r <= c + 1 && r < n; ++r) {
      ir[t] = r;
      pr[t] = r == c ? 1.0 : 0.5;
      ++t;
    }
  }
  jc[n] = t;
  return A;
}

bool LabelsInRange(const mxArray* labels, double K) {
  for (double label : Values(labels))
    if (!(label >= 1 && label <= K)) return false;
  return true;
}

bool RunSweep(const char* what, mxArray* A, mwSize n) {
  const auto start = std::chrono::steady_clock::now();
  Call call(1, {A, Empty(), Row({1, 1}), Scalar(1)});
  const double seconds = Seconds(start);
  if (call.failed()) {
    std::printf("%s: the call failed: %s\n", what, call.error().c_str());
    return false;
  }
  const mxArray* labels = call.output(0);
  const bool shaped = mxGetM(labels) == static_cast<size_t>(n) && mxGetN(labels) == 1;
  std::printf("%s: one sweep in %.2f s, labels %s\n", what, seconds,
              shaped && LabelsInRange(labels, 2) ? "well formed" : "WRONG");
  return shaped && LabelsInRange(labels, 2);
}

}  // namespace

int main() {
  bool ok = true;

  const mwSize sparseSites = 200000;
  ok = RunSweep("sparse N = 200000", SparseBand(sparseSites), sparseSites) && ok;

  const mwSize denseSites = 20000;
  const double aBytes = 8.0 * denseSites * denseSites;
  ok = RunSweep("dense N = 20000", DenseBlocks(denseSites), denseSites) && ok;
  const double peak = PeakResidentBytes();
  const bool withinBound = peak <= 1.10 * aBytes;
  std::printf("dense N = 20000: A is %.3f GB, peak resident %.3f GB (%.1f %% of A): %s\n",
              aBytes / 1e9, peak / 1e9, 100.0 * peak / aBytes,
              withinBound ? "A was not copied" : "ABOVE A + 10 %");
  ok = withinBound && ok;
  return ok ? 0 : 1;
}
