// neighbour_affinity through its mexFunction, outside a host: what Octave
// cannot show (scratch memory, which outputs exist) and the sort itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "base/standalone_mx_testing.h"

// Declared here by hand, so the signature must keep matching the definition this test links with;
// a changed parameter list shows up as a link error.
void mysort(double* values, int count);

namespace {

using zel_standalone::Call;
using zel_standalone::DenseMatrix;
using zel_standalone::LiveArrays;
using zel_standalone::LiveBlocks;
using zel_standalone::Scalar;
using zel_standalone::SparseFromDense;

// Column-major and symmetric with a zero diagonal: sites 0 and 1 are 1 apart, sites 0 and 2 are 2
// apart, sites 1 and 2 are 3 apart.
const std::vector<double> kThreeSites = {0, 1, 2, 1, 0, 3, 2, 3, 0};

struct SortCase {
  const char* name;
  std::vector<double> values;
};

std::vector<double> Ascending(size_t n) {
  std::vector<double> values(n);
  std::iota(values.begin(), values.end(), 0.0);
  return values;
}

// Compares with std::sort by ==, under which -0.0 equals 0.0, so either order of the two zeros
// passes. NaN equals nothing, not even itself, so no case can hold one.
TEST(Mysort, SortsAscendingAndKeepsTheValues) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> descending = Ascending(1000);
  std::reverse(descending.begin(), descending.end());
  const std::vector<SortCase> cases = {
      {"empty", {}},
      {"one", {3}},
      {"two reversed", {2, 1}},
      {"duplicates", {3, 1, 3, 2, 1, 3, 0}},
      {"constant", std::vector<double>(1000, 7.0)},
      {"descending", descending},
      {"signed zeros and infinities", {inf, 0.0, -inf, -0.0, -1.5, 2}},
      // A first-element pivot would recurse once per element here.
      {"long already sorted", Ascending(200000)},
  };
  for (const SortCase& c : cases) {
    std::vector<double> values = c.values;
    mysort(values.data(), static_cast<int>(values.size()));
    std::vector<double> expected = c.values;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(values, expected) << c.name;
  }
}

// The values are in descending order, so any element moved by a count of 1, 0 or -4 would show.
TEST(Mysort, CountBelowTwoLeavesTheArray) {
  std::vector<double> values = {3, 2, 1};
  mysort(values.data(), 1);
  mysort(values.data(), 0);
  mysort(values.data(), -4);
  EXPECT_EQ(values, (std::vector<double>{3, 2, 1}));
}

// Only the requested outputs are created, the scales are released, and a
// refused call leaves nothing behind either.
TEST(NeighbourAffinityGateway, CreatesOnlyRequestedOutputsAndFreesScratch) {
  const long arraysBefore = LiveArrays();
  const long blocksBefore = LiveBlocks();
  for (bool sparse : {false, true}) {
    for (int outputs = 1; outputs <= 5; ++outputs) {
      {
        mxArray* distances =
            sparse ? SparseFromDense(3, 3, kThreeSites) : DenseMatrix(3, 3, kThreeSites);
        Call call(outputs, {distances, Scalar(1)});
        ASSERT_FALSE(call.failed()) << call.error();
        // The call still holds its two inputs and the outputs: with three outputs requested, five
        // arrays more than at the start. They go at the end of the inner block, which the count
        // after it checks.
        EXPECT_EQ(LiveArrays(), arraysBefore + 2 + outputs);
        // Checked while the call is alive, so scratch blocks must be gone by the time the gateway
        // returns.
        EXPECT_EQ(LiveBlocks(), blocksBefore);
        for (int i = 0; i < outputs; ++i)
          EXPECT_EQ(mxIsSparse(call.output(static_cast<size_t>(i))), sparse);
      }
      EXPECT_EQ(LiveArrays(), arraysBefore);
    }
  }
  {
    // With three sites a dense matrix allows k from 0 to 2, so 3 is the first value refused.
    Call call(5, {DenseMatrix(3, 3, kThreeSites), Scalar(3)});
    EXPECT_TRUE(call.failed());
  }
  EXPECT_EQ(LiveArrays(), arraysBefore);
  EXPECT_EQ(LiveBlocks(), blocksBefore);
}

// The input is copied, never written.
TEST(NeighbourAffinityGateway, LeavesTheInputUntouched) {
  // The pointer is kept to read the input after the call. The read has to come before `call`
  // leaves its scope, because the inputs are destroyed with it.
  mxArray* distances = DenseMatrix(3, 3, kThreeSites);
  Call call(5, {distances, Scalar(1)});
  ASSERT_FALSE(call.failed()) << call.error();
  EXPECT_EQ(zel_standalone::Values(distances), kThreeSites);
}

}  // namespace
