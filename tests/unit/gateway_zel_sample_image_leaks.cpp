// Every error path of zel_sample_image releases what the call allocated:
// the sampler with its vectors, topic models and random source, and any
// output already created, whether a setter, the sweep, the log-likelihood
// or the host itself ends the call.
#include <cmath>
#include <vector>

#include "gateway_leak_check.h"
#include "sampler/zel_messages.h"

namespace {

namespace msg = zel_messages;
using namespace zel_standalone;
using zel_leaks::FailingCall;
using zel_leaks::Replace;

// Three sites with two-dimensional observations and every optional input
// but the visual words, which this plug-in cannot sweep with.
std::vector<mxArray*> Inputs() {
  return {DenseMatrix(3, 3, {1, .5, .5, .5, 1, .5, .5, .5, 1}),
          DenseMatrix(3, 2, {1, 2, 3, 4, 5, 1}),
          Row({1, 1}),
          Row({1, 2}),
          Column({1, 2, 1}),
          Column({0, 0, 2}),
          Row({.5, .5}),
          Empty(),
          Scalar(3),
          Scalar(.5),
          Scalar(5)};
}

TEST(ZelSampleImageLeaks, EveryFailureReleasesTheSamplerAndTheOutputs) {
  const std::vector<FailingCall> cases = {
      {"alpha", 3,
       [] {
         return Replace(Inputs(), 2, Row({1, -1}));
       },
       msg::kNegativeAlpha},
      {"observations", 3,
       [] {
         return Replace(Inputs(), 1, DenseMatrix(3, 2, {1, NAN, 3, 4, 5, 1}));
       },
       msg::kNonFiniteObservation},
      {"C", 3,
       [] {
         return Replace(Inputs(), 4, Column({1, 3, 1}));
       },
       msg::kInvalidLabelC},
      {"si", 3,
       [] {
         return Replace(Inputs(), 5, Column({.5, 0, 0}));
       },
       msg::kInvalidLabelsPI},
      {"negative lambda", 3,
       [] {
         return Replace(Inputs(), 6, Row({-1, .5}));
       },
       msg::kNegativeLambda},
      {"lambda above one", 3,
       [] {
         return Replace(Inputs(), 6, Row({.5, 2}));
       },
       msg::kLambdaAboveOne},
      {"lambda without X", 3, [] { return Replace(Inputs(), 1, Empty()); },
       msg::kNoObservationsForTerm},
      {"word not positive", 3,
       [] {
         return Replace(Inputs(), 7, Column({1, 0, 2}));
       },
       msg::kNonPositiveWord},
      {"word outside V", 3,
       [] {
         return Replace(Inputs(), 7, Column({1, 4, 2}));
       },
       msg::kWordNotInDictionary},
      // The first sample is collected, the second sweep fails.
      {"sweep", 3,
       [] {
         return Replace(Replace(Inputs(), 7, Column({1, 2, 3})), 3, Row({0, 1}));
       },
       msg::kTopicTablesNotReady},
      {"log-likelihood", 3,
       [] {
         return Replace(Inputs(), 2, Row({0, 0}));
       },
       "Error in function"},
  };
  for (const FailingCall& c : cases) zel_leaks::ExpectCleanFailure(c);
}

// The labels output (3 sites by 100 samples) is the one array above the
// limit: the host refuses it after the sampler is set up.
TEST(ZelSampleImageLeaks, HostRefusingTheOutputReleasesTheSampler) {
  zel_leaks::ExpectCleanFailure(
      {"labels output", 3,
       [] { return Replace(Inputs(), 3, Row(std::vector<double>(100, 0.0))); },
       zel_leaks::kHostOutOfMemory, 1024});
}

}  // namespace
