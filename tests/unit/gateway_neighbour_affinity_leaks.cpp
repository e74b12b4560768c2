// Every error path of neighbour_affinity leaves nothing behind: the scales
// and the scratch columns are released, and so are the outputs already
// created when the host refuses a later one.
#include <cmath>
#include <vector>

#include "gateway_leak_check.h"

namespace {

using namespace zel_standalone;
using zel_leaks::FailingCall;

mxArray* Distances() { return DenseMatrix(3, 3, {0, 1, 2, 1, 0, 3, 2, 3, 0}); }

TEST(NeighbourAffinityLeaks, EveryRefusalLeavesNothingBehind) {
  const std::vector<FailingCall> cases = {
      {"no output", 0,
       [] {
         return std::vector<mxArray*>{Distances(), Scalar(1)};
       },
       "Too few output arguments."},
      {"six outputs", 6,
       [] {
         return std::vector<mxArray*>{Distances(), Scalar(1)};
       },
       "Too many output arguments."},
      {"one input", 1, [] { return std::vector<mxArray*>{Distances()}; },
       "Too few input arguments."},
      {"three inputs", 1,
       [] {
         return std::vector<mxArray*>{Distances(), Scalar(1), Scalar(1)};
       },
       "Too many input arguments."},
      {"not square", 1,
       [] {
         return std::vector<mxArray*>{DenseMatrix(2, 3, {}), Scalar(1)};
       },
       "Distance matrix must be square"},
      {"class", 5,
       [] {
         return std::vector<mxArray*>{mxCreateNumericMatrix(3, 3, mxSINGLE_CLASS, mxREAL),
                                      Scalar(1)};
       },
       "The distance matrix must be a real double matrix"},
      {"k not a number", 5,
       [] {
         return std::vector<mxArray*>{Distances(), Scalar(NAN)};
       },
       "k must be a finite number"},
      {"dense k", 5,
       [] {
         return std::vector<mxArray*>{Distances(), Scalar(3)};
       },
       "k must lie in 0..N-1"},
      {"sparse k", 5,
       [] {
         return std::vector<mxArray*>{SparseFromDense(2, 2, {0, 1, 1, 0}), Scalar(0)};
       },
       "k must be at least 1"},
      {"NaN distance", 5,
       [] {
         return std::vector<mxArray*>{DenseMatrix(2, 2, {0, NAN, 1, 0}), Scalar(1)};
       },
       "The distance matrix must not contain NaN"},
  };
  for (const FailingCall& c : cases) zel_leaks::ExpectCleanFailure(c);
}

// 16 sites: the scales (128 bytes) pass the limit, each 16-by-16 output
// (2 KB) does not, so the host refuses the first output after the scales
// were computed.
TEST(NeighbourAffinityLeaks, HostRefusingAnOutputReleasesTheScales) {
  const auto inputs = [](bool sparse) {
    std::vector<double> d(256, 1.0);
    for (int i = 0; i < 16; ++i) d[i * 17] = 0.0;
    return std::vector<mxArray*>{
        sparse ? SparseFromDense(16, 16, d) : DenseMatrix(16, 16, d), Scalar(2)};
  };
  zel_leaks::ExpectCleanFailure(
      {"dense", 5, [&] { return inputs(false); }, zel_leaks::kHostOutOfMemory, 1024});
  zel_leaks::ExpectCleanFailure(
      {"sparse", 5, [&] { return inputs(true); }, zel_leaks::kHostOutOfMemory, 1024});
}

}  // namespace
