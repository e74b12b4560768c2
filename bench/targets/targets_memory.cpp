// Peak resident memory of a dense zel_sample_image call at N = 8000
// (A is 512 MB), against the size of A: run alone in its own process.
#include <sys/resource.h>

#include <cstdlib>

#include "base/standalone_mx_testing.h"
#include "targets_common.h"

using namespace zel_bench;

int main() {
  setenv("TOPICSEG_LOG", "quiet", 1);
  const size_t n = 8000;
  mxArray* A = mxCreateDoubleMatrix(n, n, mxREAL);
  FillAffinity(mxGetPr(A), n, 0, 3);
  {
    zel_standalone::Call call(
        1, {A, zel_standalone::Empty(), zel_standalone::Row({1, 1, 1, 1, 1}),
            zel_standalone::Scalar(1)});
    if (call.failed()) {
      std::fprintf(stderr, "%s\n", call.error().c_str());
      return 1;
    }
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  Figure("memory.peak", static_cast<double>(usage.ru_maxrss) * 1024.0);
  Figure("memory.A", 8.0 * n * n);
  return 0;
}
