// A sparse affinity of 200000 sites is swept in its compressed form: the
// call completes quickly and every site gets a label. (The dense 3.2 GB
// case is bench/big_inputs.sh, outside CI.)
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "base/standalone_mx_testing.h"

namespace {

using namespace zel_standalone;

// Each site with itself and its two neighbours, in two halves that are
// not linked.
mxArray* SparseBand(mwSize n) {
  mxArray* A = mxCreateSparse(n, n, 3 * n, mxREAL);
  double* pr = mxGetPr(A);
  mwIndex* ir = mxGetIr(A);
  mwIndex* jc = mxGetJc(A);
  mwIndex t = 0;
  for (mwSize c = 0; c < n; ++c) {
    jc[c] = t;
    for (mwSize r = c > 0 ? c - 1 : 0; r <= c + 1 && r < n; ++r) {
      if ((r < n / 2) != (c < n / 2)) continue;
      ir[t] = r;
      pr[t] = r == c ? 1.0 : 0.5;
      ++t;
    }
  }
  jc[n] = t;
  return A;
}

TEST(ZelSampleImageBigInputs, SparseAffinityOf200000Sites) {
  const mwSize n = 200000;
  Call call(2, {SparseBand(n), Empty(), Row({1, 1}), Row({1, 1}), Empty(), Empty(),
                Row({0, 0}), Empty(), Scalar(0), Scalar(0), Scalar(11)});
  ASSERT_FALSE(call.failed()) << call.error();
  const mxArray* labels = call.output(0);
  ASSERT_EQ(mxGetM(labels), static_cast<size_t>(n));
  ASSERT_EQ(mxGetN(labels), 2u);
  for (double label : Values(labels)) ASSERT_TRUE(label == 1 || label == 2) << label;
  EXPECT_TRUE(std::isfinite(Values(call.output(1))[1]));
}

}  // namespace
